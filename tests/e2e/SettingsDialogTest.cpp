// The settings dialog: what opens it, what it shows, and what closes it.

#include <functional>

#include "SharedChecks.h"

namespace e2e {
namespace {

using e2e::PrintTo;

struct Opening {
  const char* name;
  // Passed to the program as they stand; an empty list starts it with no arguments.
  std::vector<std::string> arguments;
};

class SettingsDialogOpens : public DesktopTest, public testing::WithParamInterface<Opening> {};

TEST_P(SettingsDialogOpens, WithItsCaptionSizeAndJapaneseText) {
  auto program = desktop.start(GetParam().arguments);
  const auto dialog = waitForWindow(*program, SETTINGS_TITLE);
  ASSERT_TRUE(dialog) << "no settings dialog mapped" << report(*program, desktop);
  printFigure("start to mapped settings dialog", millisSince(program->startedAt()), "ms");

  int dialogs = 0;
  // Each comparison adds 0 or 1, so a second dialog with the same title makes the count 2 and
  // fails the test.
  for (const WindowInfo& window : desktop.x().mappedWindows()) dialogs += window.title == SETTINGS_TITLE;
  EXPECT_EQ(dialogs, 1);

  // The X window is the client area: any frame is the window manager's.
  const Image shot = waitUntilPainted(*dialog);
  // Saved before the checks, so the picture is there to look at when one of them fails.
  shot.savePng(artifactPath("dialog"));
  // The shot holds the client area alone, so the client rectangle starts at (0, 0) and not at the
  // dialog's place on the screen.
  checkSettingsClientArea(*dialog, {0, 0, dialog->width, dialog->height}, shot);

  // Shows that the dialog stays open by itself, so the exit below is the answer to the close
  // request.
  EXPECT_TRUE(keepsRunning(*program, desktop, 300ms));
  desktop.x().sendDeleteWindow(dialog->id);
  EXPECT_TRUE(endsWithStatusZero(*program, desktop));
}

INSTANTIATE_TEST_SUITE_P(Arguments, SettingsDialogOpens,
                         testing::Values(Opening{"UpperC", {"/C"}}, Opening{"LowerC", {"/c"}},
                                         Opening{"NoArguments", {}}, Opening{"WithWindowHandle", {"/c:1234"}},
                                         Opening{"HandleAsNextArgument", {"/c", "1234"}}),
                         CaseName{});

// What the user does to the open dialog, and whether that ends it.
struct Gesture {
  const char* name;
  std::function<void(Desktop&, const WindowInfo&)> act;
  // True if the gesture must end the program with status 0, false if the dialog must survive it.
  bool ends;
};

// The control is given relative to the client area, so the dialog's position is added. The click
// goes to the middle: for the OK button, 120 + 73 / 2 = 156 across and 192 + 25 / 2 = 204 down
// from the dialog's corner.
void clickAt(Desktop& desktop, const WindowInfo& dialog, const Rect& control) {
  desktop.movePointer(dialog.x + control.x + control.width / 2, dialog.y + control.y + control.height / 2);
  desktop.xdotool({"click", "1"});
}

// No window manager runs, so the keyboard follows the pointer.
std::function<void(Desktop&, const WindowInfo&)> keys(std::vector<std::string> names) {
  // The names are captured by copy because the returned function runs long after this call has
  // ended.
  return [names](Desktop& desktop, const WindowInfo& dialog) {
    desktop.movePointer(dialog.x + BLANK_X, dialog.y + BLANK_Y);
    for (const std::string& name : names) desktop.xdotool({"key", name});
  };
}

class SettingsDialogInput : public DesktopTest, public testing::WithParamInterface<Gesture> {};

TEST_P(SettingsDialogInput, EndsTheProgramOnlyThroughAButtonOrTheCloseBox) {
  auto program = desktop.start({"/c"});
  const auto dialog = waitForWindow(*program, SETTINGS_TITLE);
  ASSERT_TRUE(dialog) << report(*program, desktop);
  // Only the waiting matters here; the picture is dropped. A gesture sent before the dialog is
  // drawn might be lost.
  waitUntilPainted(*dialog);

  GetParam().act(desktop, *dialog);
  if (GetParam().ends) {
    EXPECT_TRUE(endsWithStatusZero(*program, desktop));
    EXPECT_FALSE(desktop.x().findMapped(SETTINGS_TITLE));
  } else {
    // Watches for a full second, so that a delayed exit is caught too.
    EXPECT_TRUE(keepsRunning(*program, desktop, 1s));
    // The process could live on without its dialog, so the window is checked separately.
    EXPECT_TRUE(desktop.x().findMapped(SETTINGS_TITLE));
    // And it can still be closed.
    desktop.x().sendDeleteWindow(dialog->id);
    EXPECT_TRUE(endsWithStatusZero(*program, desktop));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Gestures, SettingsDialogInput,
    testing::Values(
        Gesture{"ClickOk", [](Desktop& d, const WindowInfo& w) { clickAt(d, w, OK_BUTTON); }, true},
        Gesture{"ClickCancel", [](Desktop& d, const WindowInfo& w) { clickAt(d, w, CANCEL_BUTTON); }, true},
        Gesture{"CloseBox", [](Desktop& d, const WindowInfo& w) { d.x().sendDeleteWindow(w.id); }, true},
        // OK has the focus when the dialog opens.
        Gesture{"Enter", keys({"Return"}), true}, Gesture{"KeypadEnter", keys({"KP_Enter"}), true},
        Gesture{"Space", keys({"space"}), true},
        Gesture{"TabToCancelThenEnter", keys({"Tab", "Return"}), true},
        Gesture{"Escape", keys({"Escape"}), false},
        Gesture{"ClickOnBackground",
                [](Desktop& d, const WindowInfo& w) {
                  // Half of a width or height of 1 is 0 in integer division, so the click lands
                  // exactly on the blank spot.
                  clickAt(d, w, {BLANK_X, BLANK_Y, 1, 1});
                },
                false},
        Gesture{"ClickOnLabel", [](Desktop& d, const WindowInfo& w) { clickAt(d, w, NOTHING_TO_SET_LABEL); },
                false}),
    CaseName{});

}  // namespace
}  // namespace e2e
