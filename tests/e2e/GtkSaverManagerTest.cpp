// mate-screensaver and xfce4-screensaver, its port to Xfce, run for real,
// with Tarvolin picked as their theme from the entry the package installs:
// the contest shows in the manager's window for 10 s with no unlock prompt
// and no restart, deactivating ends it, and the preferences' preview holds
// the whole picture and ends with its pane.

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>

#include "HostWindow.h"
#include "ManagerSession.h"
#include "SharedChecks.h"
#include "support/ProcStats.h"

namespace e2e {
namespace {

using e2e::PrintTo;

// Where the managers run the programs of their themes from, xscreensaver's
// folder among them; the package's entry names its link there.
constexpr char ENGINES[] = "/usr/libexec/xscreensaver";

std::string readAll(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::vector<std::string>> mountTable(const std::string& pid) {
  std::vector<std::vector<std::string>> table;
  std::ifstream in("/proc/" + pid + "/mountinfo");
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::vector<std::string>& row = table.emplace_back();
    for (std::string field; fields >> field;) row.push_back(field);
  }
  return table;
}

// How unshare is to set the propagation of our namespace's mounts, or why
// a bind mount there could show outside it. Where "/" is a mount of ours,
// making all of them private keeps the bind inside. In a chroot "/" is no
// mount at all, unshare cannot change it, and the mount that holds the
// engines' folder lies out of the chroot's sight: the bind stays inside
// only where the machine's mounts of that file system share nothing. The
// first process's table shows them, where it is of our namespace: mount
// ids are the system's, so ours are in it then.
struct Propagation {
  std::string option;
  std::string problem;
};
Propagation bindPropagation() {
  const auto ours = mountTable("self");
  for (const auto& row : ours)
    if (row.size() > 4 && row[4] == "/") return {"private", ""};
  const std::string unseen = "\"/\" is no mount here (a chroot?), and ";
  const auto machines = mountTable("1");
  const bool sameNamespace =
      !ours.empty() && std::any_of(machines.begin(), machines.end(), [&](const auto& row) {
        return !row.empty() && !ours.front().empty() && row[0] == ours.front()[0];
      });
  if (!sameNamespace) return {"", unseen + "the mounts that hold it are out of sight"};
  struct stat engines {};
  if (stat(ENGINES, &engines) != 0) return {"", std::string(ENGINES) + " is missing"};
  const std::string device =
      std::to_string(major(engines.st_dev)) + ":" + std::to_string(minor(engines.st_dev));
  for (const auto& row : machines) {
    if (row.size() < 7 || row[2] != device) continue;
    for (std::size_t i = 6; i < row.size() && row[i] != "-"; ++i)
      if (row[i].starts_with("shared:"))
        return {"", unseen + "the mount that holds " + ENGINES +
                        " is shared, so a bind there would show outside the test"};
  }
  return {"unchanged", ""};
}

struct Manager {
  const char* name;
  // Empty where the manager is not installed; `missing` says why.
  const char* daemon;
  // What keeps it in the foreground, where it would go off on its own.
  const char* foreground;
  const char* command;
  const char* preferences;
  const char* missing;
  // Its settings, in a file the session's user owns: the lock off, and one
  // theme, Tarvolin's by its entry's id.
  const char* settingsPath;
  const char* settings;
  const char* desktop;
  // The process name of its unlock prompt.
  const char* prompt;
  // A window manager the desktop runs it under, or null.
  const char* windowManager;
  // The size of its preferences' preview pane, where it is known.
  int paneWidth, paneHeight;
};

#ifdef E2E_MATE_SCREENSAVER
constexpr char MATE_SETTINGS[] = R"([org/mate/screensaver]
mode='single'
themes=['screensavers-tarvolin']
lock-enabled=false
idle-activation-enabled=false
)";
#endif

#ifdef E2E_XFCE4_SCREENSAVER
constexpr char XFCE_SETTINGS[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-screensaver" version="1.0">
  <property name="saver" type="empty">
    <property name="mode" type="int" value="2"/>
    <property name="themes" type="empty">
      <property name="list" type="array">
        <value type="string" value="screensavers-tarvolin"/>
      </property>
    </property>
    <property name="idle-activation" type="empty">
      <property name="enabled" type="bool" value="false"/>
    </property>
  </property>
  <property name="lock" type="empty">
    <property name="enabled" type="bool" value="false"/>
  </property>
</channel>
)";
#endif

const Manager MANAGERS[] = {
#ifdef E2E_MATE_SCREENSAVER
    {"MateScreensaver", E2E_MATE_SCREENSAVER, "--no-daemon", E2E_MATE_SCREENSAVER_COMMAND,
     E2E_MATE_SCREENSAVER_PREFERENCES, "", ".config/glib-2.0/settings/keyfile", MATE_SETTINGS, "MATE",
     "mate-screensaver-dialog", nullptr, 480, 300},
#else
    {"MateScreensaver", nullptr, nullptr, nullptr, nullptr,
     "mate-screensaver is not installed (Debian: mate-screensaver), or was not when the build was configured",
     nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0},
#endif
#ifdef E2E_XFCE4_SCREENSAVER
    // It has no daemon mode, and takes no --no-daemon.
    {"Xfce4Screensaver", E2E_XFCE4_SCREENSAVER, nullptr, E2E_XFCE4_SCREENSAVER_COMMAND,
     E2E_XFCE4_SCREENSAVER_PREFERENCES, "", ".config/xfce4/xfconf/xfce-perchannel-xml/xfce4-screensaver.xml",
     XFCE_SETTINGS, "XFCE", "xfce4-screensaver-dialog", E2E_XFWM4, 0, 0},
#else
    {"Xfce4Screensaver", nullptr, nullptr, nullptr, nullptr,
     "xfce4-screensaver is not installed: Debian 12 has none (Debian 13 has it), or it was not when the "
     "build was "
     "configured",
     nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0},
#endif
};

// The manager finds the entry through XDG_DATA_DIRS, in a scratch prefix
// that holds the file as the package installs it. The entry names its
// program by the absolute path the package puts it at; that path is made
// to lead to the program under test by a bind mount in a mount namespace
// of the session's own, so the machine's /usr stays as it is and tests
// side by side do not meet. A bus of the session's own serves the
// manager's programs and their commands (and Xfce's settings daemon).
class GtkSaverManager : public DesktopTest, public testing::WithParamInterface<Manager> {
 protected:
  void SetUp() override {
    const Manager& m = GetParam();
    if (m.daemon == nullptr) GTEST_SKIP() << m.missing;
    if (const auto reason = ManagerSession::unavailable()) GTEST_SKIP() << *reason;
    if (geteuid() != 0)
      GTEST_SKIP() << "the entry's program path is bound in a mount namespace, which needs root";
    struct stat engines {};
    if (stat(ENGINES, &engines) != 0 || !S_ISDIR(engines.st_mode))
      GTEST_SKIP() << ENGINES
                   << " is missing (Debian: xscreensaver-data), and the entry's program is bound there";
    propagation = bindPropagation();
    if (!propagation.problem.empty()) GTEST_SKIP() << propagation.problem;
    session = std::make_unique<ManagerSession>(desktop);
    session->writeFile(session->root() / "share/applications/screensavers/tarvolin.desktop",
                       readAll(E2E_SCREENSAVER_ENTRY));
    session->writeFile(session->home() / m.settingsPath, m.settings);
    bus = "unix:path=" + (session->home() / "bus").string();
    sessionEnv = {{"DBUS_SESSION_BUS_ADDRESS", bus},
                  {"GSETTINGS_BACKEND", "keyfile"},
                  {"XDG_CURRENT_DESKTOP", m.desktop},
                  {"XDG_CONFIG_HOME", (session->home() / ".config").string()},
                  {"XDG_DATA_DIRS", (session->root() / "share").string() + ":/usr/share"}};
    daemon = session->start({E2E_DBUS_DAEMON, "--session", "--nofork", "--address=" + bus},
                            session->root() / "bus.log", sessionEnv);
    const auto busUp = Clock::now() + MAP_TIMEOUT;
    while (!std::filesystem::exists(session->home() / "bus") && Clock::now() < busUp && daemon->running())
      sleepFor(20ms);
    ASSERT_TRUE(std::filesystem::exists(session->home() / "bus")) << readAll(session->root() / "bus.log");
    if (m.windowManager != nullptr) {
      windowManager = session->start({m.windowManager}, session->root() / "wm.log", sessionEnv);
      const auto until = Clock::now() + MAP_TIMEOUT;
      while (!desktop.x().windowManagerRunning() && Clock::now() < until && windowManager->running())
        sleepFor(20ms);
      ASSERT_TRUE(desktop.x().windowManagerRunning()) << readAll(session->root() / "wm.log");
    }
  }
  void TearDown() override {
    for (auto* process : {&manager, &windowManager, &daemon})
      if (*process) (*process)->stop(SIGTERM, EXIT_TIMEOUT);
  }

  // `argv` as the session's user, with the entry's program path bound.
  void startWithEnginesBound(const std::vector<std::string>& argv) {
    std::vector<std::string> bound = {E2E_UNSHARE,
                                      "--mount",
                                      "--propagation",
                                      propagation.option,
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
  std::string command(const std::string& what) {
    return session->run({GetParam().command, what}, sessionEnv);
  }
  // The contest's frame in the area `where` gives, at the scale the
  // picture has fitted there, and that area in `at`; every miss is a
  // failure of the test. The area is asked for afresh at each look, since
  // a dialog may lay out its pane after it started the saver, which then
  // fits the picture to the pane anew.
  std::optional<Rect> waitForFrame(const std::function<Rect()>& where, Rect* at = nullptr) {
    std::optional<Rect> frame;
    std::string problem = "nothing looked at";
    Rect area = where();
    const auto until = Clock::now() + MAP_TIMEOUT;
    while (!frame && Clock::now() < until && manager->running()) {
      area = where();
      endedBeforeShown = session->endedSavers();
      const FrameSearch search =
          findSoleFrame(desktop.x().grab(area.x, area.y, area.width, area.height), fittedScale(area));
      frame = search.frame;
      problem = search.problem;
      if (!frame) sleepFor(50ms);
    }
    if (!frame)
      ADD_FAILURE() << "no contest in " << describe(area) << ": " << problem << "\n" << readAll(log);
    if (at != nullptr) *at = area;
    return frame;
  }
  // A picture of 700 x 530 layout pixels in `area`, at scale 1 where it fits.
  static double fittedScale(const Rect& area) {
    return std::min({1.0, area.width / 700.0, area.height / 530.0});
  }
  bool promptRuns() {
    for (pid_t pid : support::processesWithEnvironment("HOME=" + session->home().string()))
      if (readAll("/proc/" + std::to_string(pid) + "/cmdline").find(GetParam().prompt) != std::string::npos)
        return true;
    return false;
  }

  Propagation propagation;
  std::unique_ptr<ManagerSession> session;
  std::string bus;
  std::map<std::string, std::string> sessionEnv;
  std::unique_ptr<Process> daemon;
  std::unique_ptr<Process> windowManager;
  std::unique_ptr<Process> manager;
  // The savers that had ended as the look that found the contest began.
  std::vector<std::string> endedBeforeShown;
  std::filesystem::path log = desktop.work() / "manager.log";
};

TEST_P(GtkSaverManager, PlaysTheEntrysThemeInItsWindowUntilDeactivated) {
  std::vector<std::string> argv = {GetParam().daemon, "--debug"};
  if (GetParam().foreground != nullptr) argv.push_back(GetParam().foreground);
  startWithEnginesBound(argv);
  const auto ready = Clock::now() + MAP_TIMEOUT;
  while (command("--query").find("inactive") == std::string::npos && Clock::now() < ready &&
         manager->running())
    sleepFor(50ms);
  ASSERT_NE(command("--query").find("inactive"), std::string::npos) << readAll(log);
  command("--activate");

  ASSERT_TRUE(waitForFrame([&] {
    return Rect{0, 0, desktop.x().screenWidth(), desktop.x().screenHeight()};
  }));
  EXPECT_NE(readAll(log).find("/usr/libexec/xscreensaver/tarvolin /s"), std::string::npos)
      << "the theme's command is not the entry's:\n"
      << readAll(log);
  ASSERT_EQ(session->runningSavers().size(), 1u);
  const pid_t saver = session->runningSavers().front();

  // Shown for 10 s, with no prompt to unlock and the same saver all along.
  // Xfce's window, just mapped, is reported obscured for a moment
  // under xfwm4's compositor, and Xfce ends the saver it forked 3 ms
  // before, too soon for that to show anything, and starts it again: a
  // saver ended before the contest showed is the manager's own doing.
  // From the contest's first showing on, none ends.
  const std::vector<std::string> before = endedBeforeShown;
  const auto watched = Clock::now();
  while (Clock::now() - watched < 10s) {
    ASSERT_EQ(session->endedSavers(), before) << "ended while the contest showed\n" << readAll(log);
    ASSERT_FALSE(promptRuns()) << "the manager's unlock prompt came up";
    sleepFor(200ms);
  }
  EXPECT_EQ(session->runningSavers(), std::vector<pid_t>{saver}) << "the saver was started again";
  const Image shot = desktop.x().grabScreen();
  shot.savePng(artifactPath("manager"));
  EXPECT_TRUE(findSoleFrame(shot).frame) << "the contest is no longer shown";

  command("--deactivate");
  const auto until = Clock::now() + EXIT_TIMEOUT;
  while ((session->endedSavers().size() == before.size() || !session->runningSavers().empty()) &&
         Clock::now() < until)
    sleepFor(20ms);
  std::vector<std::string> expected = before;
  expected.push_back(std::to_string(saver) + " 0");
  ASSERT_EQ(session->endedSavers(), expected) << readAll(log);
  EXPECT_TRUE(session->runningSavers().empty());
}

// The preferences' preview of the theme in their pane: the whole picture
// there, no window of the saver's own, and the pane's end ends it.
TEST_P(GtkSaverManager, PreferencesPreviewHoldsTheWholePictureAndItsEndEndsTheSaver) {
  startWithEnginesBound({E2E_DBUS_RUN_SESSION, "--", GetParam().preferences});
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
  // The dialog may start the saver before it has laid the pane out.
  Rect pane = windowOnRoot(desktop.display(), paneId);
  if (GetParam().paneWidth != 0) {
    const auto laidOut = Clock::now() + MAP_TIMEOUT;
    while ((pane.width != GetParam().paneWidth || pane.height != GetParam().paneHeight) &&
           Clock::now() < laidOut) {
      sleepFor(20ms);
      pane = windowOnRoot(desktop.display(), paneId);
    }
    EXPECT_EQ(pane.width, GetParam().paneWidth);
    EXPECT_EQ(pane.height, GetParam().paneHeight);
  }
  const std::optional<Rect> frame =
      waitForFrame([&] { return windowOnRoot(desktop.display(), paneId); }, &pane);
  ASSERT_TRUE(frame);
  const double scale = fittedScale(pane);
  desktop.x().grabScreen().savePng(artifactPath("preferences"));
  EXPECT_GT(frame->x, 0);
  EXPECT_GT(frame->y, 0);
  EXPECT_LT(frame->right(), pane.width);
  EXPECT_LT(frame->bottom(), pane.height);
  EXPECT_LE(frame->right() + 184 * scale, pane.width + 1) << "the scoreboard is cut";
  for (const WindowInfo& window : desktop.x().mappedWindows())
    EXPECT_EQ(window.title.find("Form1"), std::string::npos) << "a window of the saver's own: " << window;

  destroyWindow(desktop.display(), paneId);
  const auto ended = Clock::now() + EXIT_TIMEOUT;
  while ((!session->runningSavers().empty() || session->endedSavers().empty()) && Clock::now() < ended)
    sleepFor(20ms);
  EXPECT_TRUE(session->runningSavers().empty()) << "the saver outlived its pane";
  ASSERT_FALSE(session->endedSavers().empty()) << readAll(log);
  EXPECT_EQ(session->endedSavers().front(), std::to_string(saver) + " 0");
}

INSTANTIATE_TEST_SUITE_P(Managers, GtkSaverManager, testing::ValuesIn(MANAGERS), CaseName{});

}  // namespace
}  // namespace e2e
