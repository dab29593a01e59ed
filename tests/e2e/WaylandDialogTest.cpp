// The dialog and the message natively on a Wayland session, through Qt's
// Wayland plugin: caption, client size, focus and keys as on X11, in a
// headless sway with a virtual keyboard.

#include <signal.h>

#include <sstream>

#include "Harness.h"
#include "SwaySaver.h"

namespace e2e {
namespace {

using e2e::PrintTo;

// evdev codes.
constexpr std::uint32_t KEY_ESC = 1;
constexpr std::uint32_t KEY_TAB = 15;
constexpr std::uint32_t KEY_ENTER = 28;
constexpr std::uint32_t KEY_SPACE = 57;
constexpr std::uint32_t KEY_KPENTER = 96;
// The settings dialog's client area: 5100 x 3690 twips.
constexpr support::Rect SETTINGS_CLIENT{0, 0, 340, 246};

class WaylandDialogs : public SwaySaverTest {
 protected:
  WaylandDialogs()
      : SwaySaverTest(Route::Wayland, {.width = 1024, .height = 768, .config = {}, .xwayland = false}) {}

  std::unique_ptr<Process> start(const std::string& argument) {
    return std::make_unique<Process>(saverSetup({argument}));
  }
};

TEST_F(WaylandDialogs, TheSettingsDialogIsANativeWindowWithItsCaptionSizeAndFocus) {
  auto program = start("/c");
  const std::optional<support::SwayWindow> window = sway.waitForWindow(SETTINGS_TITLE, MAP_TIMEOUT);
  ASSERT_TRUE(window) << "no window 設定: " << program->stderrText();
  EXPECT_FALSE(window->xwayland) << "the dialog went through Xwayland";
  EXPECT_EQ(window->appId, "tarvolin");
  EXPECT_EQ(window->content.width, SETTINGS_CLIENT.width);
  EXPECT_EQ(window->content.height, SETTINGS_CLIENT.height);
  // A dialog of a fixed size floats, as it does under a window manager.
  EXPECT_TRUE(window->floating);
  EXPECT_TRUE(window->focused);
  input.tap(KEY_ENTER);
  const std::optional<ExitStatus> status = program->waitExit(EXIT_TIMEOUT);
  ASSERT_TRUE(status) << "Enter on OK did not end it";
  EXPECT_TRUE(status->exitedZero()) << *status;
}

struct KeyCase {
  const char* name;
  std::vector<std::uint32_t> keys;
  bool ends;
};

class WaylandDialogKeys : public WaylandDialogs, public testing::WithParamInterface<KeyCase> {};

TEST_P(WaylandDialogKeys, EndTheDialogOnlyThroughAButton) {
  auto program = start("/c");
  ASSERT_TRUE(sway.waitForWindow(SETTINGS_TITLE, MAP_TIMEOUT)) << program->stderrText();
  for (const std::uint32_t key : GetParam().keys) input.tap(key);
  if (GetParam().ends) {
    const std::optional<ExitStatus> status = program->waitExit(EXIT_TIMEOUT);
    ASSERT_TRUE(status) << "still open";
    EXPECT_TRUE(status->exitedZero()) << *status;
  } else {
    // A key that is not to end the dialog has had this long to do it.
    sleepFor(STAYS_FOR);
    EXPECT_TRUE(program->running()) << "it ended";
  }
}

INSTANTIATE_TEST_SUITE_P(Keys, WaylandDialogKeys,
                         testing::Values(KeyCase{"Enter", {KEY_ENTER}, true},
                                         KeyCase{"KeypadEnter", {KEY_KPENTER}, true},
                                         KeyCase{"Space", {KEY_SPACE}, true},
                                         KeyCase{"TabToCancelThenEnter", {KEY_TAB, KEY_ENTER}, true},
                                         KeyCase{"Escape", {KEY_ESC}, false}),
                         CaseName{});

TEST_F(WaylandDialogs, ThePasswordMessageIsANativeWindowThatEnterDismisses) {
  auto program = start("/a");
  const std::optional<support::SwayWindow> window = sway.waitForWindow(MESSAGE_TITLE, MAP_TIMEOUT);
  ASSERT_TRUE(window) << "no window Tarvolin: " << program->stderrText();
  EXPECT_FALSE(window->xwayland);
  EXPECT_TRUE(window->focused);
  input.tap(KEY_ENTER);
  const std::optional<ExitStatus> status = program->waitExit(EXIT_TIMEOUT);
  ASSERT_TRUE(status) << "Enter did not dismiss it";
  EXPECT_TRUE(status->exitedZero()) << *status;
}

struct Shown {
  const char* name;
  const char* argument;
  const char* title;
};

class WaylandDialogsLosingTheCompositor : public WaylandDialogs, public testing::WithParamInterface<Shown> {};

// Qt's connection and ours both go with the compositor. Whichever of them
// is found broken first, and whatever Qt then does (it ends the process up
// to 6.10, and from 6.11 on only leaves its loop), the program says so in
// one line and fails. Qt up to 6.10 also reads its connection on a thread
// of its own, which says so in a line of Qt's (once from each of its
// threads that saw it) and ends the process with status 1 itself: that
// line may come first, or just before ours.
TEST_P(WaylandDialogsLosingTheCompositor, EndsWithOneLineAndStatusOne) {
  const Shown& shown = GetParam();
  auto program = start(shown.argument);
  ASSERT_TRUE(sway.waitForWindow(shown.title, MAP_TIMEOUT)) << program->stderrText();
  const auto killed = Clock::now();
  sway.process().signal(SIGKILL);
  const std::optional<ExitStatus> status = program->waitExit(EXIT_TIMEOUT);
  ASSERT_TRUE(status) << "still running without its compositor";
  printFigure(std::string("compositor killed to program gone (") + shown.name + ")",
              std::chrono::duration_cast<Millis>(*program->endedAt() - killed).count(), "ms");
  EXPECT_TRUE(status->exitedNormally() && status->code() == 1) << *status;
  const std::string error = program->stderrText();
  std::istringstream lines(error);
  int ours = 0, qts = 0, others = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("tarvolin: lost the Wayland compositor"))
      ++ours;
    else if (line.starts_with("The Wayland connection broke"))
      ++qts;
    else
      ++others;
  }
  EXPECT_EQ(others, 0) << error;
  EXPECT_LE(ours, 1) << error;
  EXPECT_GE(ours + qts, 1) << error;
}

INSTANTIATE_TEST_SUITE_P(Shown, WaylandDialogsLosingTheCompositor,
                         testing::Values(Shown{"Settings", "/c", SETTINGS_TITLE},
                                         Shown{"Message", "/a", MESSAGE_TITLE}),
                         CaseName{});

}  // namespace
}  // namespace e2e
