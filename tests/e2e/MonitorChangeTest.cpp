// The saver on X11 while RandR's monitors change under it, as a laptop
// docked to a monitor does: the contest's monitor pulled out moves the
// contest to the one left, in a new round, at the desktop's scale, and its
// cover there gives way to it.

#include <algorithm>
#include <sstream>

#include "Fixture.h"

namespace e2e {
namespace {

using e2e::PrintTo;

// How soon after a change the windows and the picture follow it: the
// change cuts the pause it comes in, and the next round is drawn at once.
constexpr Millis FOLLOWS_WITHIN = 2s;

// Two monitors side by side, large enough at 200 % for the picture.
constexpr Desktop::Size SCREEN{3840, 1200};
const Monitor LEFT{"LEFT", 0, 0, 1920, 1200, true};
const Monitor RIGHT{"RIGHT", 1920, 0, 1920, 1200};

Rect areaOf(const Monitor& monitor) {
  return {monitor.x, monitor.y, monitor.width, monitor.height};
}
Rect areaOf(const WindowInfo& window) {
  return {window.x, window.y, window.width, window.height};
}

std::vector<WindowInfo> saverWindows(Desktop& desktop) {
  std::vector<WindowInfo> found;
  for (const WindowInfo& window : desktop.x().mappedWindows())
    if (window.title == SAVER_TITLE) found.push_back(window);
  return found;
}

std::string describe(const std::vector<WindowInfo>& windows) {
  std::ostringstream out;
  for (const WindowInfo& window : windows) out << "\n    " << window;
  if (windows.empty()) out << " none";
  return out.str();
}

// The saver's windows stand over `monitors`, one each and no more.
bool coveredExactly(Desktop& desktop, const std::vector<Monitor>& monitors) {
  const std::vector<WindowInfo> windows = saverWindows(desktop);
  if (windows.size() != monitors.size()) return false;
  return std::all_of(monitors.begin(), monitors.end(), [&](const Monitor& monitor) {
    return std::any_of(windows.begin(), windows.end(),
                       [&](const WindowInfo& window) { return areaOf(window) == areaOf(monitor); });
  });
}

bool inside(const Rect& inner, const Rect& outer) {
  return inner.x >= outer.x && inner.y >= outer.y && inner.right() <= outer.right() &&
         inner.bottom() <= outer.bottom();
}

struct ChangeScale {
  const char* name;
  int xftDpi;
  double scale;
};

class MonitorChange : public DesktopTest, public testing::WithParamInterface<ChangeScale> {
 protected:
  MonitorChange() : DesktopTest(SCREEN) {}

  // Polls until `done` holds or the time is up.
  template <typename Condition>
  bool within(Millis span, Process& program, Condition done) {
    const auto deadline = Clock::now() + span;
    while (!done()) {
      if (Clock::now() >= deadline || !program.running()) return done();
      sleepFor(20ms);
    }
    return true;
  }
};

TEST_P(MonitorChange, CoversAndTheContestFollowTheMonitors) {
  const ChangeScale& c = GetParam();
  // The one that stays takes Xvfb's output, so that no monitor of RandR's
  // own comes in the primary's place as it goes.
  desktop.setMonitors({RIGHT, LEFT});
  desktop.setXftDpi(c.xftDpi);
  // At rest on the monitor that stays, away from its edges.
  desktop.movePointer(RIGHT.x + 300, 300);
  auto program = desktop.start({"/s"});
  ASSERT_TRUE(within(MAP_TIMEOUT, *program,
                     [&] {
                       return coveredExactly(desktop, {LEFT, RIGHT});
                     }))
      << "saver windows:" << describe(saverWindows(desktop)) << report(*program, desktop);
  std::string problem;
  const std::optional<Contest> first = waitForContest(desktop, *program, problem, c.scale);
  ASSERT_TRUE(first) << problem << report(*program, desktop);
  EXPECT_TRUE(inside(first->frame, areaOf(LEFT))) << "the contest is not on the primary monitor";

  // The primary is pulled out: the contest plays on the one that is left.
  desktop.removeMonitor(LEFT.name);
  ASSERT_TRUE(within(FOLLOWS_WITHIN, *program, [&] { return coveredExactly(desktop, {RIGHT}); }))
      << "saver windows:" << describe(saverWindows(desktop)) << report(*program, desktop);
  std::optional<Rect> moved;
  ASSERT_TRUE(within(FOLLOWS_WITHIN, *program,
                     [&] {
                       const FrameSearch frame = findSoleFrame(desktop.x().grabScreen(), c.scale);
                       if (frame.frame && inside(*frame.frame, areaOf(RIGHT))) moved = frame.frame;
                       return moved.has_value();
                     }))
      << "no frame on the monitor left" << report(*program, desktop);
  desktop.x().grabScreen().savePng(artifactPath(std::string("contest-moved-") + c.name));
  EXPECT_NEAR(moved->width, 501 * c.scale, 1);
  EXPECT_NEAR(moved->height, 501 * c.scale, 1);

  ASSERT_TRUE(keepsRunning(*program, desktop, 500ms)) << "the pointer at rest ended the saver";
  desktop.xdotool({"mousemove_relative", "--", "1", "0"});
  EXPECT_TRUE(endsWithStatusZero(*program, desktop));
}

INSTANTIATE_TEST_SUITE_P(Scales, MonitorChange,
                         testing::Values(ChangeScale{"At96Dpi", 96, 1}, ChangeScale{"At192Dpi", 192, 2}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace e2e
