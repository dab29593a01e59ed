// mate-screensaver, run for real, with Tarvolin picked as its theme from
// the entry the package installs: the contest shows in MATE's window for
// 10 s with no unlock prompt and no restart, and deactivating ends it.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "HostWindow.h"
#include "ManagerSession.h"
#include "SharedChecks.h"
#include "support/ProcStats.h"

namespace e2e {
namespace {

#ifdef E2E_MATE_SCREENSAVER
// Where MATE runs the programs of its themes from, xscreensaver's folder
// among them; the package's entry names its link there.
constexpr char ENGINES[] = "/usr/libexec/xscreensaver";

// The lock off, one theme: Tarvolin's, by its entry's id.
constexpr char SETTINGS[] = R"([org/mate/screensaver]
mode='single'
themes=['screensavers-tarvolin']
lock-enabled=false
idle-activation-enabled=false
)";

std::string readAll(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}
#endif

// MATE finds the entry through XDG_DATA_DIRS, in a scratch prefix that
// holds the file as the package installs it. The entry names its program
// by the absolute path the package puts it at; that path is made to lead
// to the program under test by a bind mount in a mount namespace of the
// session's own, so the machine's /usr stays as it is and tests side by
// side do not meet. A bus of the session's own serves MATE's programs and
// their commands.
class MateScreensaver : public DesktopTest {
 protected:
  void SetUp() override {
#ifndef E2E_MATE_SCREENSAVER
    GTEST_SKIP()
        << "mate-screensaver is not installed (Debian: mate-screensaver), or was not when the build was "
           "configured";
#else
    if (const auto reason = ManagerSession::unavailable()) GTEST_SKIP() << *reason;
    if (geteuid() != 0)
      GTEST_SKIP() << "the entry's program path is bound in a mount namespace, which needs root";
    struct stat engines {};
    if (stat(ENGINES, &engines) != 0 || !S_ISDIR(engines.st_mode))
      GTEST_SKIP() << ENGINES
                   << " is missing (Debian: xscreensaver-data), and the entry's program is bound there";
    session = std::make_unique<ManagerSession>(desktop);
    session->writeFile(session->root() / "share/applications/screensavers/tarvolin.desktop",
                       readAll(E2E_SCREENSAVER_ENTRY));
    session->writeFile(session->home() / ".config/glib-2.0/settings/keyfile", SETTINGS);
    bus = "unix:path=" + (session->home() / "bus").string();
    sessionEnv = {{"DBUS_SESSION_BUS_ADDRESS", bus},
                  {"GSETTINGS_BACKEND", "keyfile"},
                  {"XDG_CURRENT_DESKTOP", "MATE"},
                  {"XDG_DATA_DIRS", (session->root() / "share").string() + ":/usr/share"}};
    daemon = session->start({E2E_DBUS_DAEMON, "--session", "--nofork", "--address=" + bus},
                            session->root() / "bus.log", sessionEnv);
    const auto busUp = Clock::now() + MAP_TIMEOUT;
    while (!std::filesystem::exists(session->home() / "bus") && Clock::now() < busUp && daemon->running())
      sleepFor(20ms);
    ASSERT_TRUE(std::filesystem::exists(session->home() / "bus")) << readAll(session->root() / "bus.log");
#endif
  }
  void TearDown() override {
    for (auto& process : {&manager, &daemon})
      if (*process) (*process)->stop(SIGTERM, EXIT_TIMEOUT);
  }

#ifdef E2E_MATE_SCREENSAVER
  // `argv` as the session's user, with the entry's program path bound.
  void startWithEnginesBound(const std::vector<std::string>& argv) {
    std::vector<std::string> bound = {E2E_UNSHARE,
                                      "--mount",
                                      "--propagation",
                                      "private",
                                      "/bin/sh",
                                      "-c",
                                      "mount --bind \"$0\" \"$1\" && shift && exec \"$@\"",
                                      session->bin().string(),
                                      ENGINES};
    for (const std::string& arg : session->asUser(argv)) bound.push_back(arg);
    Process::Setup setup;
    setup.argv = bound;
    setup.env = session->env();
    for (const auto& [key, value] : sessionEnv) setup.env[key] = value;
    setup.stdoutPath = log;
    setup.stderrPath = log;
    manager = std::make_unique<Process>(setup);
  }
#endif

  std::unique_ptr<ManagerSession> session;
  std::string bus;
  std::map<std::string, std::string> sessionEnv;
  std::unique_ptr<Process> daemon;
  std::unique_ptr<Process> manager;
  std::filesystem::path log = desktop.work() / "manager.log";
};

#ifdef E2E_MATE_SCREENSAVER
TEST_F(MateScreensaver, PlaysTheEntrysThemeInItsWindowUntilDeactivated) {
  startWithEnginesBound({E2E_MATE_SCREENSAVER, "--no-daemon", "--debug"});
  Process& mate = *manager;
  const auto command = [&](const std::string& what) {
    return session->run({E2E_MATE_SCREENSAVER_COMMAND, what}, sessionEnv);
  };
  const auto ready = Clock::now() + MAP_TIMEOUT;
  while (command("--query").find("inactive") == std::string::npos && Clock::now() < ready && mate.running())
    sleepFor(50ms);
  ASSERT_NE(command("--query").find("inactive"), std::string::npos) << readAll(log);
  command("--activate");

  std::string problem = "nothing looked at";
  const auto shown = Clock::now() + MAP_TIMEOUT;
  std::optional<Rect> frame;
  while (!frame && Clock::now() < shown && mate.running()) {
    const FrameSearch search = findSoleFrame(desktop.x().grabScreen());
    frame = search.frame;
    problem = search.problem;
    if (!frame) sleepFor(50ms);
  }
  ASSERT_TRUE(frame) << "no contest: " << problem << "\n" << readAll(log);
  EXPECT_NE(readAll(log).find("'/usr/libexec/xscreensaver/tarvolin /s'"), std::string::npos)
      << "the theme's command is not the entry's:\n"
      << readAll(log);
  ASSERT_EQ(session->runningSavers().size(), 1u);
  const pid_t saver = session->runningSavers().front();

  // Shown for 10 s, with no prompt to unlock and the same saver all along.
  const auto watched = Clock::now();
  while (Clock::now() - watched < 10s) {
    ASSERT_TRUE(session->endedSavers().empty())
        << testing::PrintToString(session->endedSavers()) << readAll(log);
    for (pid_t pid : support::processesWithEnvironment("HOME=" + session->home().string()))
      ASSERT_EQ(readAll("/proc/" + std::to_string(pid) + "/cmdline").find("mate-screensaver-dialog"),
                std::string::npos)
          << "MATE's unlock prompt runs: pid " << pid;
    sleepFor(200ms);
  }
  EXPECT_EQ(session->runningSavers(), std::vector<pid_t>{saver}) << "the saver was started again";
  const Image shot = desktop.x().grabScreen();
  shot.savePng(artifactPath("mate-screensaver"));
  EXPECT_TRUE(findSoleFrame(shot).frame) << "the contest is no longer shown";

  command("--deactivate");
  const auto until = Clock::now() + EXIT_TIMEOUT;
  while ((session->endedSavers().empty() || !session->runningSavers().empty()) && Clock::now() < until)
    sleepFor(20ms);
  ASSERT_EQ(session->endedSavers(), std::vector<std::string>{std::to_string(saver) + " 0"}) << readAll(log);
  EXPECT_TRUE(session->runningSavers().empty());
}

// The preferences' preview of the theme, in its 480 x 300 pane: the whole
// picture there, no window of the saver's own, and the pane's end ends it.
TEST_F(MateScreensaver, PreferencesPreviewHoldsTheWholePictureAndItsEndEndsTheSaver) {
  startWithEnginesBound({E2E_DBUS_RUN_SESSION, "--", E2E_MATE_SCREENSAVER_PREFERENCES});
  const auto started = Clock::now() + MAP_TIMEOUT;
  while (session->runningSavers().empty() && Clock::now() < started && manager->running()) sleepFor(20ms);
  ASSERT_EQ(session->runningSavers().size(), 1u) << readAll(log);
  const pid_t saver = session->runningSavers().front();
  // The pane is the window the saver was given.
  std::string environ = readAll("/proc/" + std::to_string(saver) + "/environ");
  std::replace(environ.begin(), environ.end(), '\0', '\n');
  const std::size_t named = environ.find("XSCREENSAVER_WINDOW=");
  ASSERT_NE(named, std::string::npos);
  const auto paneId = static_cast<xcb_window_t>(std::stoul(environ.substr(named + 20), nullptr, 0));
  const Rect pane = windowOnRoot(desktop.display(), paneId);
  EXPECT_EQ(pane.width, 480);
  EXPECT_EQ(pane.height, 300);
  const double scale = std::min({1.0, pane.width / 700.0, pane.height / 530.0});
  std::optional<Rect> frame;
  std::string problem = "nothing looked at";
  const auto until = Clock::now() + MAP_TIMEOUT;
  while (!frame && Clock::now() < until) {
    const FrameSearch search =
        findSoleFrame(desktop.x().grab(pane.x, pane.y, pane.width, pane.height), scale);
    frame = search.frame;
    problem = search.problem;
    if (!frame) sleepFor(50ms);
  }
  ASSERT_TRUE(frame) << "no contest in the pane " << describe(pane) << ": " << problem << "\n"
                     << readAll(log);
  desktop.x().grabScreen().savePng(artifactPath("mate-screensaver-preferences"));
  EXPECT_GT(frame->x, 0);
  EXPECT_GT(frame->y, 0);
  EXPECT_LT(frame->right(), pane.width);
  EXPECT_LT(frame->bottom(), pane.height);
  EXPECT_LE(frame->x - 15 * scale + 700 * scale, pane.width + 1) << "the scoreboard is cut";
  for (const WindowInfo& window : desktop.x().mappedWindows())
    EXPECT_NE(window.title.find("creensaver"), std::string::npos)
        << "a window not of the dialog's: " << window;

  destroyWindow(desktop.display(), paneId);
  const auto ended = Clock::now() + EXIT_TIMEOUT;
  while ((!session->runningSavers().empty() || session->endedSavers().empty()) && Clock::now() < ended)
    sleepFor(20ms);
  EXPECT_TRUE(session->runningSavers().empty()) << "the saver outlived its pane";
  ASSERT_FALSE(session->endedSavers().empty()) << readAll(log);
  EXPECT_EQ(session->endedSavers().front(), std::to_string(saver) + " 0");
}
#else
// SetUp says why it is skipped.
TEST_F(MateScreensaver, PlaysTheEntrysThemeInItsWindowUntilDeactivated) {}
#endif

}  // namespace
}  // namespace e2e
