// tarvolin.scr as Windows starts it: every switch of the mode table, and one
// copy at a time.

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <functional>

#include "../SharedChecks.h"
#include "WineSession.h"

namespace e2e::wine {
namespace {

using e2e::PrintTo;

// Runs the real program under Wine and judges it from outside, by exit status, stderr and the
// windows mapped on the X display. Two suites are driven by tables whose rows give the arguments
// and the expected outcome, one with a display and one without. Where a window is due, the test
// waits for it, checks that it stands alone and stays, and only then closes it with pointer or
// keyboard input. The last suite runs several processes in one Wine session, so that they can
// notice each other.
constexpr int SCREEN_WIDTH = 1280;
constexpr int SCREEN_HEIGHT = 1024;

// Wine maps small helper windows of its own (an input method's, 1 x 1); the
// program's windows are the ones a user can see.
std::vector<WindowInfo> visibleWindows(XClient& x) {
  std::vector<WindowInfo> shown;
  // Both sides must exceed one pixel: 1 x 1 and 200 x 1 are left out, 2 x 2 is kept.
  for (const WindowInfo& window : x.mappedWindows())
    if (window.width > 1 && window.height > 1) shown.push_back(window);
  return shown;
}

struct Row {
  const char* name;
  std::vector<std::string> arguments;
  const char* opens;  // the title of what it shows; null for nothing
};

class ModeTable : public WineDesktopTest, public testing::WithParamInterface<Row> {
 protected:
  // Ends whatever the row opened, as a user would.
  void close(const WindowInfo& window) {
    // Needs a row that opens something, since a std::string cannot be built from null; the test
    // returns before this for the other rows. The string also makes the comparisons below go by
    // characters, not by address.
    const std::string title = GetParam().opens;
    if (title == SAVER_TITLE) {
      desktop.xdotool({"mousemove_relative", "--", "1", "0"});
    } else if (title == MESSAGE_TITLE) {
      // A key goes to the window that has the focus, and no window manager runs to hand it out, so
      // the focus is set here, after the dialog has painted.
      waitUntilPainted(window);
      focus(window);
      desktop.xdotool({"key", "Return"});
    } else {
      // What is left is the settings dialog: the table has no fourth title.
      waitUntilPainted(window);
      focus(window);
      desktop.xdotool({"key", "space"});
    }
  }
};

TEST_P(ModeTable, OpensWhatTheSwitchAsksForAndEndsWithStatusZero) {
  // A known place well inside the screen, so that the one-pixel move in close() is a real move and
  // is not stopped at the right edge.
  desktop.movePointer(700, 500);
  auto program = desktop.start(GetParam().arguments);
  if (GetParam().opens == nullptr) {
    EXPECT_TRUE(endsWithStatusZero(*program, desktop));
    // Taken after the wait for the end, so the figure spans the whole run and not just the start.
    printFigure("preview run under Wine", millisSince(program->startedAt()), "ms");
    for (const WindowInfo& window : visibleWindows(desktop.x())) ADD_FAILURE() << "shown: " << window;
    return;
  }
  const auto window = waitForWindow(*program, GetParam().opens);
  ASSERT_TRUE(window) << "nothing titled " << GetParam().opens << " was mapped" << report(*program, desktop);
  int shown = 0;
  // Compared by id, not by title: a second window with the same title still counts as one too
  // many.
  for (const WindowInfo& other : visibleWindows(desktop.x())) shown += other.id != window->id;
  EXPECT_EQ(shown, 0) << "more windows than the one asked for" << report(*program, desktop);
  if (std::string(GetParam().opens) == SAVER_TITLE) {
    // Printed before the contest is checked, or the time of that check would be in the figure.
    printFigure("start to mapped saver under Wine", millisSince(program->startedAt()), "ms");
    checkCoversTheScreenWithAContest(desktop, *program, *window, SCREEN_WIDTH, SCREEN_HEIGHT);
  }
  // Without this, a program that maps its window and then ends by itself would pass the check for
  // status zero below.
  EXPECT_TRUE(keepsRunning(*program, desktop, 300ms));
  close(*window);
  EXPECT_TRUE(endsWithStatusZero(*program, desktop));
  EXPECT_EQ(program->stderrText(), "");
}

// Each letter comes in both cases, and handles come joined by a colon or as an argument of their
// own. No argument at all means the settings, but a lone slash or an unknown switch means the
// saver. The handles are plain numbers, not windows the test has made.
INSTANTIATE_TEST_SUITE_P(
    Switches, ModeTable,
    testing::Values(Row{"PasswordUpper", {"/A"}, MESSAGE_TITLE}, Row{"PasswordLower", {"/a"}, MESSAGE_TITLE},
                    Row{"PasswordWithHandle", {"/a", "1234"}, MESSAGE_TITLE},
                    Row{"SettingsUpper", {"/C"}, SETTINGS_TITLE},
                    Row{"SettingsLower", {"/c"}, SETTINGS_TITLE},
                    Row{"SettingsWithJoinedHandle", {"/c:1234"}, SETTINGS_TITLE},
                    Row{"SettingsWithHandleAfter", {"/c", "1234"}, SETTINGS_TITLE},
                    Row{"NoArguments", {}, SETTINGS_TITLE}, Row{"PreviewUpper", {"/P"}, nullptr},
                    Row{"PreviewLower", {"/p"}, nullptr}, Row{"PreviewWithHandle", {"/p", "4711"}, nullptr},
                    Row{"PreviewWithJoinedHandle", {"/p:4711"}, nullptr},
                    Row{"SaverLower", {"/s"}, SAVER_TITLE}, Row{"SaverUpper", {"/S"}, SAVER_TITLE},
                    Row{"SaverDash", {"-s"}, SAVER_TITLE}, Row{"LoneSlash", {"/"}, SAVER_TITLE},
                    Row{"UnknownSwitch", {"/x"}, SAVER_TITLE},
                    Row{"SaverWithMore", {"/s", "7"}, SAVER_TITLE}),
    CaseName{});

// ---------------------------------------------------------------------------

struct Displayless {
  const char* name;
  std::vector<std::string> arguments;
  // Also selects the stderr check: 0 demands silence, anything else a single line with the
  // program's prefix.
  int status;
};

class WithoutADisplay : public WineDesktopTest, public testing::WithParamInterface<Displayless> {};

// Wine without an X display can make no window: a mode that needs one must
// say so and end, not run on unseen for ever.
TEST_P(WithoutADisplay, AModeThatShowsSomethingEndsWithOneLineOnStderr) {
  Desktop::RunOptions options;
  options.env["DISPLAY"] = "";
  auto program = desktop.start(GetParam().arguments, options);
  const auto status = program->waitExit(EXIT_TIMEOUT);
  ASSERT_TRUE(status) << "still running " << EXIT_TIMEOUT.count() << " ms later" << report(*program, desktop);
  // An exit code counts only for a normal exit; a death by signal must not pass as a status.
  EXPECT_TRUE(status->exitedNormally());
  EXPECT_EQ(status->code(), GetParam().status);
  const std::string errors = program->stderrText();
  if (GetParam().status == 0) {
    EXPECT_EQ(errors, "");
  } else {
    // Searching backwards from position 0 can match only at index 0, so this tests how the text
    // starts.
    EXPECT_EQ(errors.rfind("tarvolin: ", 0), 0u) << errors;
    // Counts line ends: a message without its newline gives 0 and two lines give 2, and both fail.
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
  }
}

// Preview alone expects 0, as it shows no window even when there is a display.
INSTANTIATE_TEST_SUITE_P(Modes, WithoutADisplay,
                         testing::Values(Displayless{"Saver", {"/s"}, 1}, Displayless{"Settings", {"/c"}, 1},
                                         Displayless{"NoArguments", {}, 1},
                                         Displayless{"Password", {"/a"}, 1},
                                         Displayless{"Preview", {"/p"}, 0}),
                         CaseName{});

// ---------------------------------------------------------------------------

class OneCopy : public WineDesktopTest {};

TEST_F(OneCopy, SecondCopyInAnyModeEndsAtOnceAndShowsNothing) {
  auto first = desktop.start({"/c"});
  // The others start only once this dialog is mapped; earlier, one of them might become the first
  // copy itself.
  const auto dialog = waitForWindow(*first, SETTINGS_TITLE);
  ASSERT_TRUE(dialog) << report(*first, desktop);
  const struct {
    const char* name;
    std::vector<std::string> arguments;
  } starts[] = {{"settings", {"/c"}},
                {"no arguments", {}},
                {"saver", {"/s"}},
                {"message", {"/a"}},
                {"preview", {"/p"}}};
  for (const auto& start : starts) {
    SCOPED_TRACE(start.name);
    auto second = desktop.start(start.arguments);
    EXPECT_TRUE(endsWithStatusZero(*second, desktop));
    printFigure(std::string("second copy (") + start.name + ") under Wine", millisSince(second->startedAt()),
                "ms");
    // The one window is the first copy's dialog, which stays open throughout; 0 would fail as
    // well.
    EXPECT_EQ(visibleWindows(desktop.x()).size(), 1u) << "the second copy showed a window";
  }
  EXPECT_TRUE(first->running()) << report(*first, desktop);
}

TEST_F(OneCopy, CopiesStartedTogetherLeaveExactlyOneRunning) {
  // Declared before the copies and the options that point to it, so it is destroyed after them.
  StartingGate gate;
  std::vector<std::unique_ptr<Process>> copies;
  Desktop::RunOptions options;
  options.gate = &gate;
  // The first run starts the session's wineserver; the race is between
  // copies of the program, not between servers.
  auto warmup = desktop.start({"/p"});
  // The warm-up must have ended before the race, or it would be a seventh competitor.
  ASSERT_TRUE(endsWithStatusZero(*warmup, desktop));
  for (int i = 0; i < 6; ++i) copies.push_back(desktop.start({"/c"}, options));
  gate.open();
  // Waits on the display and not on one process, since any of the six may win.
  ASSERT_TRUE(desktop.x().waitForWindow(SETTINGS_TITLE, MAP_TIMEOUT));
  // The copies that lose end on their own, each as soon as it sees the
  // winner; however slow Wine's start, that is over once five have ended.
  const auto runningNow = [&] {
    return std::count_if(copies.begin(), copies.end(), [](auto& copy) { return copy->running(); });
  };
  const auto deadline = std::chrono::steady_clock::now() + EXIT_TIMEOUT;
  while (runningNow() > 1 && std::chrono::steady_clock::now() < deadline) sleepFor(50ms);
  // The loop also stops at the deadline or when no copy is left, so the count is taken again: it
  // must be 1, neither 0 nor more.
  EXPECT_EQ(runningNow(), 1);
  int dialogs = 0;
  for (const WindowInfo& window : visibleWindows(desktop.x())) dialogs += window.title == SETTINGS_TITLE;
  EXPECT_EQ(dialogs, 1);
}

TEST_F(OneCopy, ACopyKilledOutrightDoesNotBlockTheNext) {
  auto first = desktop.start({"/s"});
  ASSERT_TRUE(waitForWindow(*first, SAVER_TITLE)) << report(*first, desktop);
  // SIGKILL cannot be caught, so the program gets no chance to tidy up after itself.
  first->signal(SIGKILL);
  // The next copy must not start while the killed one still exists, or it could rightly give way
  // to it.
  ASSERT_TRUE(first->waitExit(EXIT_TIMEOUT));
  auto next = desktop.start({"/c"});
  const auto dialog = waitForWindow(*next, SETTINGS_TITLE);
  EXPECT_TRUE(dialog) << "the next copy did not open its dialog" << report(*next, desktop);
}

}  // namespace
}  // namespace e2e::wine
