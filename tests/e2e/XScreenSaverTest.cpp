// xscreensaver, run for real, with Tarvolin as its one saver from the line
// the README gives for its programs list: the contest shows inside each
// monitor's window of xscreensaver's, one saver a monitor, X's screen-saver
// values are xscreensaver's, and a key ends it all.

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "HostWindow.h"
#include "ManagerSession.h"
#include "SharedChecks.h"

namespace e2e {
namespace {

using e2e::PrintTo;

#ifdef E2E_XSCREENSAVER
// Lock, fading and the splash off; activated by command, not by idleness.
constexpr char SETTINGS[] = R"(mode:		one
selected:	0
timeout:	0:30:00
lock:		False
fade:		False
unfade:		False
splash:		False
dpmsEnabled:	False
programs:								      \
  tarvolin /s \n\

)";

int count(const std::string& text, const std::string& what) {
  int found = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++found;
  return found;
}

std::string readAll(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}
#endif

struct MonitorsCase {
  const char* name;
  ScreenSize screen;
  std::vector<Monitor> monitors;  // empty: Xvfb's own one
  // Xft.dpi where it is set, and the scale the picture then has in a
  // monitor's window.
  int dpi = 0;
  double scale = 1;
};

class XScreenSaver : public DesktopTest, public testing::WithParamInterface<MonitorsCase> {
 protected:
  XScreenSaver() : DesktopTest(GetParam().screen) {}
};

TEST_P(XScreenSaver, ShowsTheContestInEachMonitorsWindowAndAKeyEndsIt) {
#ifndef E2E_XSCREENSAVER
  GTEST_SKIP()
      << "xscreensaver is not installed (Debian: xscreensaver), or was not when the build was configured";
#else
  if (const auto reason = ManagerSession::unavailable()) GTEST_SKIP() << *reason;
  if (!GetParam().monitors.empty()) desktop.setMonitors(GetParam().monitors);
  if (GetParam().dpi != 0) desktop.setXftDpi(GetParam().dpi);
  std::vector<Rect> monitors;
  for (const Monitor& monitor : GetParam().monitors)
    monitors.push_back({monitor.x, monitor.y, monitor.width, monitor.height});
  if (monitors.empty()) monitors.push_back({0, 0, GetParam().screen.width, GetParam().screen.height});

  ManagerSession session(desktop);
  session.writeFile(session.home() / ".xscreensaver", SETTINGS);
  const std::filesystem::path log = session.root() / "xscreensaver.log";
  auto manager = session.start({E2E_XSCREENSAVER, "-no-splash", "-verbose"}, log);
  // Ready once its command tool reaches it.
  const auto deadline = Clock::now() + MAP_TIMEOUT;
  std::string answer;
  while (Clock::now() < deadline && manager->running()) {
    answer = session.run({E2E_XSCREENSAVER_COMMAND, "-version"});
    if (answer.find("XScreenSaver") != std::string::npos &&
        answer.find("no screensaver") == std::string::npos)
      break;
    sleepFor(50ms);
  }
  ASSERT_TRUE(manager->running()) << readAll(log);
  const ScreenSaver managersValues = desktop.x().screenSaver();
  session.run({E2E_XSCREENSAVER_COMMAND, "-activate"});

  for (std::size_t i = 0; i < monitors.size(); ++i) {
    const Rect& at = monitors[i];
    std::string problem = "nothing looked at";
    std::optional<Rect> frame;
    const auto until = Clock::now() + MAP_TIMEOUT;
    while (!frame && Clock::now() < until) {
      const FrameSearch search =
          findSoleFrame(desktop.x().grab(at.x, at.y, at.width, at.height), GetParam().scale);
      frame = search.frame;
      problem = search.problem;
      if (!frame) sleepFor(50ms);
    }
    ASSERT_TRUE(frame) << "no contest on monitor " << i << ": " << problem << "\n" << readAll(log);
    // Inside xscreensaver's window, not in one of its own over it.
    std::vector<WindowInfo> mapped = desktop.x().mappedWindows();
    for (const WindowInfo& window : mapped)
      EXPECT_NE(window.title, SAVER_TITLE) << "a window of the saver's own: " << window;
  }
  desktop.x().grabScreen().savePng(artifactPath("xscreensaver"));

  // Started once a monitor, and kept: no saver ends by itself.
  const auto watched = Clock::now();
  while (Clock::now() - watched < 10s) {
    ASSERT_TRUE(session.endedSavers().empty())
        << testing::PrintToString(session.endedSavers()) << readAll(log);
    sleepFor(200ms);
  }
  const std::string during = readAll(log);
  EXPECT_EQ(count(during, "forked \"tarvolin /s\""), static_cast<int>(monitors.size())) << during;
  EXPECT_EQ(session.runningSavers().size(), monitors.size());
  EXPECT_EQ(desktop.x().screenSaver(), managersValues) << "X's screen-saver values are xscreensaver's";

  desktop.xdotool({"key", "a"});
  const auto until = Clock::now() + EXIT_TIMEOUT;
  while (Clock::now() < until &&
         (session.endedSavers().size() < monitors.size() || !session.runningSavers().empty()))
    sleepFor(20ms);
  const std::vector<std::string> ended = session.endedSavers();
  ASSERT_EQ(ended.size(), monitors.size()) << testing::PrintToString(ended) << readAll(log);
  for (const std::string& line : ended) EXPECT_EQ(line.substr(line.find(' ') + 1), "0") << line;
  EXPECT_TRUE(session.runningSavers().empty()) << "a saver is left running";
  manager->stop(SIGTERM, EXIT_TIMEOUT);
#endif
}

INSTANTIATE_TEST_SUITE_P(
    Monitors, XScreenSaver,
    testing::Values(MonitorsCase{"OneMonitor", {1280, 1024}, {}},
                    MonitorsCase{"TwoMonitors",
                                 {2560, 1024},
                                 {{"LEFT", 0, 0, 1280, 1024, true}, {"RIGHT", 1280, 0, 1280, 1024, false}}},
                    // At 200 % the picture's 1400 x 1060 device pixels are a
                    // little too large for the window, and it is fitted to it.
                    MonitorsCase{"OneMonitorAtXftDpi192", {1280, 1024}, {}, 192, 1280.0 / 700}),
    CaseName{});

class XScreenSaverPreview : public DesktopTest {};

// xscreensaver's settings show the selected saver in a pane of their
// dialog: the whole picture fits there, the saver maps no window of its
// own, and the pane's end ends it.
TEST_F(XScreenSaverPreview, ThePaneHoldsTheWholePictureAndItsEndEndsTheSaver) {
#if !defined(E2E_XSCREENSAVER) || !defined(E2E_XSCREENSAVER_SETTINGS)
  GTEST_SKIP()
      << "xscreensaver's settings are not installed (Debian: xscreensaver), or were not when the build "
         "was configured";
#else
  if (const auto reason = ManagerSession::unavailable()) GTEST_SKIP() << *reason;
  ManagerSession session(desktop);
  session.writeFile(session.home() / ".xscreensaver", SETTINGS);
  const std::filesystem::path log = session.root() / "settings.log";
  auto settings = session.start({E2E_DBUS_RUN_SESSION, "--", E2E_XSCREENSAVER_SETTINGS}, log);
  const std::optional<WindowInfo> pane =
      desktop.x().waitForClient("XScreenSaver Settings Preview", MAP_TIMEOUT, settings.get());
  ASSERT_TRUE(pane) << readAll(log);
  const double scale = std::min({1.0, pane->width / 700.0, pane->height / 530.0});
  std::string problem = "nothing looked at";
  std::optional<Rect> frame;
  Image shot;
  const auto until = Clock::now() + MAP_TIMEOUT;
  while (!frame && Clock::now() < until) {
    shot = desktop.x().grab(pane->x, pane->y, pane->width, pane->height);
    const FrameSearch search = findSoleFrame(shot, scale);
    frame = search.frame;
    problem = search.problem;
    if (!frame) sleepFor(50ms);
  }
  ASSERT_TRUE(frame) << "no contest in the " << pane->width << "x" << pane->height << " pane: " << problem
                     << "\n"
                     << readAll(log);
  desktop.x().grabScreen().savePng(artifactPath("xscreensaver-settings"));
  EXPECT_GT(frame->x, 0);
  EXPECT_GT(frame->y, 0);
  EXPECT_LT(frame->right(), pane->width);
  EXPECT_LT(frame->bottom(), pane->height);
  EXPECT_LE(frame->x - 15 * scale + 700 * scale, pane->width + 1) << "the scoreboard is cut";
  for (const WindowInfo& window : desktop.x().mappedWindows())
    EXPECT_NE(window.title.find("XScreenSaver"), std::string::npos)
        << "a window not of the dialog's: " << window;
  ASSERT_EQ(session.runningSavers().size(), 1u);

  destroyWindow(desktop.display(), pane->id);
  const auto ended = Clock::now() + EXIT_TIMEOUT;
  while ((!session.runningSavers().empty() || session.endedSavers().empty()) && Clock::now() < ended)
    sleepFor(20ms);
  EXPECT_TRUE(session.runningSavers().empty()) << "the saver outlived its pane";
  const std::vector<std::string> statuses = session.endedSavers();
  ASSERT_FALSE(statuses.empty()) << readAll(log);
  EXPECT_EQ(statuses.front().substr(statuses.front().find(' ') + 1), "0") << testing::PrintToString(statuses);
  settings->stop(SIGTERM, EXIT_TIMEOUT);
#endif
}

}  // namespace
}  // namespace e2e
