// The saver on a desktop of more than one monitor: the contest on the
// primary one, every other one black, input anywhere ending it, and monitors
// that come and go while it runs.

#include <algorithm>
#include <functional>
#include <sstream>

#include "Fixture.h"

namespace e2e {
namespace {

using e2e::PrintTo;

// One X screen of two monitors side by side, as Xvfb can be made to show:
// the screen is one wide framebuffer and RandR cuts it in two.
constexpr Desktop::Size WIDE_SCREEN{2560, 1024};
const Monitor LEFT{"LEFT", 0, 0, 1280, 1024};
const Monitor RIGHT{"RIGHT", 1280, 0, 1280, 1024};

const Monitor SMALL_LEFT{"LEFT", 0, 0, 800, 600};
const Monitor WIDE_RIGHT{"RIGHT", 800, 0, 1760, 1024};

Monitor asPrimary(Monitor monitor) {
  monitor.primary = true;
  return monitor;
}

Rect areaOf(const Monitor& monitor) {
  return {monitor.x, monitor.y, monitor.width, monitor.height};
}
Rect areaOf(const WindowInfo& window) {
  return {window.x, window.y, window.width, window.height};
}

long nonBlack(const Image& shot, const Rect& area) {
  return countPixels(shot, area, [](Pixel p) { return p != 0; });
}

bool inside(const Rect& inner, const Rect& outer) {
  return inner.x >= outer.x && inner.y >= outer.y && inner.right() <= outer.right() &&
         inner.bottom() <= outer.bottom();
}

// The 700 x 530 a round's picture is laid out in, which the saver places on
// the primary monitor; text of its last line may reach a little lower.
Rect placeOf(const Rect& frame) {
  Rect place = pictureOf(frame);
  place.height = 530;
  return place;
}

std::vector<WindowInfo> saverWindows(Desktop& desktop) {
  std::vector<WindowInfo> found;
  for (const WindowInfo& window : desktop.x().mappedWindows())
    if (window.title == SAVER_TITLE) found.push_back(window);
  return found;
}

std::string describeWindows(const std::vector<WindowInfo>& windows) {
  std::ostringstream out;
  for (const WindowInfo& window : windows) out << "\n    " << window;
  if (windows.empty()) out << " none";
  return out.str();
}

// Waits until the saver's windows stand exactly over `monitors`, one each,
// and hands them back in the order of `monitors`.
std::optional<std::vector<WindowInfo>> waitForCovers(Desktop& desktop, Process& program,
                                                     const std::vector<Monitor>& monitors, Millis timeout,
                                                     std::string& problem) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    const std::vector<WindowInfo> windows = saverWindows(desktop);
    std::vector<WindowInfo> matched;
    for (const Monitor& monitor : monitors) {
      const auto over = std::find_if(windows.begin(), windows.end(),
                                     [&](const WindowInfo& w) { return areaOf(w) == areaOf(monitor); });
      if (over != windows.end()) matched.push_back(*over);
    }
    if (matched.size() == monitors.size() && windows.size() == monitors.size()) return matched;
    if (Clock::now() >= deadline || !program.running()) {
      problem = "saver windows:" + describeWindows(windows);
      return std::nullopt;
    }
    sleepFor(5ms);
  }
}

// Mapped is not yet painted: how much of `area` is still not black once it
// has gone black, or after a few seconds.
long inkLeftAfterAWhile(Desktop& desktop, const Rect& area) {
  const auto deadline = Clock::now() + 5s;
  long drawn = nonBlack(desktop.x().grabScreen(), area);
  while (drawn != 0 && Clock::now() < deadline) {
    sleepFor(20ms);
    drawn = nonBlack(desktop.x().grabScreen(), area);
  }
  return drawn;
}

class MonitorTest : public DesktopTest {
 protected:
  MonitorTest() : DesktopTest(WIDE_SCREEN) {}

  // Starts the saver with the pointer at (x, y) and waits until a window
  // stands over each of `monitors`, the first being the primary with the
  // contest on it.
  std::unique_ptr<Process> startSaver(int x, int y, const std::vector<Monitor>& monitors) {
    desktop.movePointer(x, y);
    auto program = desktop.start({"/s"});
    std::string problem;
    const auto windows = waitForCovers(desktop, *program, monitors, MAP_TIMEOUT, problem);
    if (!windows) {
      ADD_FAILURE() << "the monitors were not covered one window each: " << problem
                    << report(*program, desktop);
      return program;
    }
    covers = *windows;
    contest = waitForContest(desktop, *program, problem);
    if (!contest) ADD_FAILURE() << "no contest on the screen: " << problem << report(*program, desktop);
    return program;
  }

  // Cuts the screen into `monitors` on a desktop that is not black, so a
  // black monitor proves something.
  void useMonitors(const std::vector<Monitor>& monitors) {
    desktop.setMonitors(monitors);
    desktop.x().paintDesktop(rgb(90, 110, 160));
    const Image bare = desktop.x().grabScreen();
    ASSERT_EQ(nonBlack(bare, bare.rect()), long(bare.width()) * bare.height())
        << "the wallpaper did not take";
  }

  std::vector<WindowInfo> covers;
  std::optional<Contest> contest;
};

// Two monitors, the primary first.
struct Pair {
  const char* name;
  Monitor primary, other;
};

class TwoMonitors : public MonitorTest, public testing::WithParamInterface<Pair> {};

TEST_P(TwoMonitors, BothGoBlackWithTheContestOnThePrimaryAndStaySoWithoutInput) {
  const Monitor primary = GetParam().primary, other = GetParam().other;
  useMonitors({primary, other});
  ASSERT_FALSE(HasFatalFailure());
  // On the other monitor, where only the black window is.
  const int pointerX = other.x + 620, pointerY = 500;
  auto program = startSaver(pointerX, pointerY, {primary, other});
  ASSERT_TRUE(contest);
  printFigure("start to both monitors covered", millisSince(program->startedAt()), "ms");
  const WindowInfo saver = covers[0], cover = covers[1];

  const auto expectBlackBesideTheContest = [&](const Image& shot) {
    const FrameSearch frame = findSoleFrame(shot);
    ASSERT_TRUE(frame.frame) << frame.problem;
    EXPECT_TRUE(inside(placeOf(*frame.frame), areaOf(primary)))
        << "the contest at " << describe(placeOf(*frame.frame)) << " is not all on the primary monitor";
    EXPECT_EQ(nonBlack(shot, areaOf(other)), 0) << "the other monitor is not all black";
    EXPECT_EQ(nonBlackOutside(shot, areaOf(primary), pictureOf(*frame.frame)), 0)
        << "ink on the primary monitor outside the contest";
  };
  EXPECT_EQ(inkLeftAfterAWhile(desktop, areaOf(other)), 0);
  expectBlackBesideTheContest(desktop.x().grabScreen());
  EXPECT_TRUE(desktop.x().pointerHidden()) << "the pointer shows over the other monitor";
  EXPECT_TRUE(desktop.x().keyboardGrabbedElsewhere());
  EXPECT_TRUE(desktop.x().pointerGrabbedElsewhere());

  EXPECT_TRUE(keepsRunning(*program, desktop, 5s));
  const Image later = desktop.x().grabScreen();
  later.savePng(artifactPath("screen"));
  expectBlackBesideTheContest(later);
  EXPECT_EQ(desktop.x().pointer(), std::make_pair(pointerX, pointerY));
  EXPECT_TRUE(desktop.x().pointerHidden());
  std::string problem;
  const auto still = waitForCovers(desktop, *program, {primary, other}, 0ms, problem);
  ASSERT_TRUE(still) << problem;
  EXPECT_EQ((*still)[0].id, saver.id);
  EXPECT_EQ((*still)[1].id, cover.id);

  desktop.xdotool({"key", "x"});
  EXPECT_TRUE(endsWithStatusZero(*program, desktop));
  EXPECT_EQ(program->stderrText(), "");
}

// The primary is RandR's choice, not the leftmost monitor nor the one at
// the screen's origin.
INSTANTIATE_TEST_SUITE_P(Primary, TwoMonitors,
                         testing::Values(Pair{"OnTheLeft", asPrimary(LEFT), RIGHT},
                                         Pair{"OnTheRight", asPrimary(RIGHT), LEFT},
                                         // Room for the contest on the primary alone, and
                                         // a part of the screen that is on no monitor.
                                         Pair{"SmallerThanTheOther", asPrimary(SMALL_LEFT), WIDE_RIGHT}),
                         CaseName{});

// ---------------------------------------------------------------------------

struct Ending {
  const char* name;
  int pointerX, pointerY;  // where the pointer is when the saver starts
  std::vector<std::string> xdotool;
  Monitor primary = asPrimary(LEFT), other = RIGHT;
};

class TwoMonitorEnding : public MonitorTest, public testing::WithParamInterface<Ending> {};

TEST_P(TwoMonitorEnding, EndsAndPutsTheDesktopBack) {
  const Monitor primary = GetParam().primary, other = GetParam().other;
  useMonitors({primary, other});
  ASSERT_FALSE(HasFatalFailure());
  desktop.xset({"s", "321", "123"});
  const ScreenSaver before = desktop.x().screenSaver();
  ASSERT_FALSE(desktop.x().pointerHidden());

  auto program = startSaver(GetParam().pointerX, GetParam().pointerY, {primary, other});
  ASSERT_TRUE(contest);
  EXPECT_TRUE(desktop.x().pointerHidden());
  ASSERT_TRUE(keepsRunning(*program, desktop, 300ms));

  desktop.xdotool(GetParam().xdotool);
  EXPECT_TRUE(endsWithStatusZero(*program, desktop));
  EXPECT_EQ(program->stderrText(), "");
  for (const WindowInfo& window : covers)
    EXPECT_TRUE(desktop.x().waitUntilDestroyed(window.id, EXIT_TIMEOUT)) << window << " outlived the saver";
  EXPECT_EQ(desktop.x().screenSaver(), before);
  EXPECT_FALSE(desktop.x().pointerHidden());
}

INSTANTIATE_TEST_SUITE_P(
    Input, TwoMonitorEnding,
    testing::Values(
        Ending{"PointerMovesOnePixelOnTheSecond", RIGHT.x + 620, 500, {"mousemove_relative", "--", "1", "0"}},
        // Beyond the primary's width and height in its own coordinates.
        Ending{"PointerMovesOnePixelUpInTheSecondsFarCorner",
               RIGHT.x + RIGHT.width - 1,
               RIGHT.height - 1,
               {"mousemove_relative", "--", "0", "-1"}},
        Ending{"KeyWithThePointerOnTheSecond", RIGHT.x + 620, 500, {"key", "x"}},
        Ending{"ClickOnTheSecond", RIGHT.x + 620, 500, {"click", "1"}},
        Ending{"PointerCrossesOnePixelOntoTheSecond",
               RIGHT.x - 1,
               500,
               {"mousemove", std::to_string(RIGHT.x), "500"}},
        Ending{"PointerCrossesOnePixelOntoThePrimary",
               RIGHT.x,
               500,
               {"mousemove", std::to_string(RIGHT.x - 1), "500"}},
        // Left of the primary, where positions in its coordinates are negative.
        Ending{"PointerMovesOnePixelLeftOfThePrimary",
               620,
               500,
               {"mousemove_relative", "--", "1", "0"},
               asPrimary(RIGHT),
               LEFT},
        Ending{"ClickLeftOfThePrimary", 0, 0, {"click", "3"}, asPrimary(RIGHT), LEFT}),
    CaseName{});

// ---------------------------------------------------------------------------

// A monitor that comes and goes while the saver runs on another.
struct Hotplug {
  const char* name;
  Monitor primary, added;
  int pointerX, pointerY;
  // How the saver is ended afterwards, to show input still ends it.
  std::vector<std::string> ending;
};

class MonitorHotplug : public MonitorTest, public testing::WithParamInterface<Hotplug> {};

TEST_P(MonitorHotplug, AddedMonitorGoesBlackAndRemovedOneIsGivenBack) {
  const Hotplug& plug = GetParam();
  // Until the test adds a monitor, its part of the screen belongs to none.
  useMonitors({plug.primary});
  ASSERT_FALSE(HasFatalFailure());
  auto program = startSaver(plug.pointerX, plug.pointerY, {plug.primary});
  ASSERT_TRUE(contest);
  const WindowInfo saver = covers[0];
  const bool pointerOnAdded = areaOf(plug.added).contains(plug.pointerX, plug.pointerY);

  const auto expectContestOnThePrimary = [&] {
    const Image shot = desktop.x().grabScreen();
    const FrameSearch frame = findSoleFrame(shot);
    ASSERT_TRUE(frame.frame) << frame.problem;
    EXPECT_TRUE(inside(placeOf(*frame.frame), areaOf(plug.primary)))
        << "the contest moved to " << describe(placeOf(*frame.frame));
  };

  // Twice, so a cover that leaves something behind shows on the second round.
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const auto asked = Clock::now();
    desktop.addMonitor(plug.added);
    std::string problem;
    const auto windows = waitForCovers(desktop, *program, {plug.primary, plug.added}, 10s, problem);
    ASSERT_TRUE(windows) << "no window came over the added monitor: " << problem << report(*program, desktop);
    printFigure("monitor added to its window mapped", millisSince(asked), "ms");
    EXPECT_EQ((*windows)[0].id, saver.id) << "the saver's own window changed";
    const WindowInfo cover = (*windows)[1];

    EXPECT_EQ(inkLeftAfterAWhile(desktop, areaOf(plug.added)), 0) << "the added monitor does not go black";
    if (pointerOnAdded) {
      EXPECT_TRUE(desktop.x().pointerHidden()) << "the pointer shows over the added monitor";
    }
    expectContestOnThePrimary();
    ASSERT_TRUE(program->running()) << report(*program, desktop);

    const auto removing = Clock::now();
    desktop.removeMonitor(plug.added.name);
    EXPECT_TRUE(desktop.x().waitUntilDestroyed(cover.id, 10s))
        << "the removed monitor's window stayed" << report(*program, desktop);
    printFigure("monitor removed to its window destroyed", millisSince(removing), "ms");
    ASSERT_TRUE(keepsRunning(*program, desktop, 500ms));
    const auto left = waitForCovers(desktop, *program, {plug.primary}, 0ms, problem);
    ASSERT_TRUE(left) << problem;
    EXPECT_EQ((*left)[0].id, saver.id);
    expectContestOnThePrimary();
  }
  EXPECT_TRUE(desktop.x().keyboardGrabbedElsewhere()) << "the saver lost its keyboard grab";
  EXPECT_TRUE(desktop.x().pointerGrabbedElsewhere()) << "the saver lost its pointer grab";

  desktop.xdotool(plug.ending);
  EXPECT_TRUE(endsWithStatusZero(*program, desktop));
  EXPECT_EQ(program->stderrText(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Monitors, MonitorHotplug,
    testing::Values(
        // The pointer waits where the monitor appears, so its cursor there
        // can be read.
        Hotplug{"RightOfThePrimaryUnderThePointer", asPrimary(LEFT), RIGHT, RIGHT.x + 620, 500, {"key", "x"}},
        // The first position, taken before any monitor came, still holds.
        Hotplug{"LeftOfThePrimary",
                asPrimary(RIGHT),
                LEFT,
                RIGHT.x + 620,
                500,
                {"mousemove_relative", "--", "1", "0"}}),
    CaseName{});

}  // namespace
}  // namespace e2e
