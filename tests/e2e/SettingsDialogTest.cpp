// The settings dialog: what opens it, what it shows, and what closes it.

#include <functional>

#include "Fixture.h"

namespace e2e {
namespace {

using e2e::PrintTo;

constexpr int CLIENT_WIDTH = 340;
constexpr int CLIENT_HEIGHT = 246;
// Client-area rectangles of the label that says there is nothing to set and
// of the two buttons.
constexpr Rect NOTHING_TO_SET_LABEL{104, 88, 169, 25};
constexpr Rect OK_BUTTON{120, 192, 73, 25};
constexpr Rect CANCEL_BUTTON{216, 192, 81, 25};
// A spot of plain background, away from every control.
constexpr int BLANK_X = 20, BLANK_Y = 150;

struct Opening {
  const char* name;
  std::vector<std::string> arguments;
};

class SettingsDialogOpens : public DesktopTest, public testing::WithParamInterface<Opening> {};

TEST_P(SettingsDialogOpens, WithItsCaptionSizeAndJapaneseText) {
  auto program = desktop.start(GetParam().arguments);
  const auto dialog = waitForWindow(*program, SETTINGS_TITLE);
  ASSERT_TRUE(dialog) << "no settings dialog mapped" << report(*program, desktop);
  printFigure("start to mapped settings dialog", millisSince(program->startedAt()), "ms");

  EXPECT_EQ(dialog->width, CLIENT_WIDTH) << *dialog;
  EXPECT_EQ(dialog->height, CLIENT_HEIGHT) << *dialog;
  int dialogs = 0;
  for (const WindowInfo& window : desktop.x().mappedWindows()) dialogs += window.title == SETTINGS_TITLE;
  EXPECT_EQ(dialogs, 1);

  const Image shot = waitUntilPainted(*dialog);
  shot.savePng(artifactPath("dialog"));
  // Nine characters: a font that lacks them draws nine hollow boxes instead,
  // or nothing at all.
  const GlyphRuns text = darkGlyphRuns(shot, NOTHING_TO_SET_LABEL);
  EXPECT_GE(text.runs.size(), 8u) << "ink in the label's area falls into too few separate glyphs";
  EXPECT_EQ(text.hollowBoxes, 0) << "the label shows missing-glyph boxes";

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
  bool ends;
};

void clickAt(Desktop& desktop, const WindowInfo& dialog, const Rect& control) {
  desktop.movePointer(dialog.x + control.x + control.width / 2, dialog.y + control.y + control.height / 2);
  desktop.xdotool({"click", "1"});
}

// No window manager runs, so the keyboard follows the pointer.
std::function<void(Desktop&, const WindowInfo&)> keys(std::vector<std::string> names) {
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
  waitUntilPainted(*dialog);

  GetParam().act(desktop, *dialog);
  if (GetParam().ends) {
    EXPECT_TRUE(endsWithStatusZero(*program, desktop));
    EXPECT_FALSE(desktop.x().findMapped(SETTINGS_TITLE));
  } else {
    EXPECT_TRUE(keepsRunning(*program, desktop, 1s));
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
                  clickAt(d, w, {BLANK_X, BLANK_Y, 1, 1});
                },
                false},
        Gesture{"ClickOnLabel", [](Desktop& d, const WindowInfo& w) { clickAt(d, w, NOTHING_TO_SET_LABEL); },
                false}),
    CaseName{});

}  // namespace
}  // namespace e2e
