// mate-screensaver, run for real, with Tarvolin picked as its theme from
// the entry the package installs: the contest shows in MATE's window for
// 10 s with no unlock prompt and no restart, and deactivating ends it.

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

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

class MateScreensaver : public DesktopTest {};

// MATE finds the entry through XDG_DATA_DIRS, in a scratch prefix that
// holds the file as the package installs it. The entry names its program
// by the absolute path the package puts it at; that path is made to lead
// to the program under test by a bind mount in a mount namespace of the
// session's own, so the machine's /usr stays as it is and tests side by
// side do not meet.
TEST_F(MateScreensaver, PlaysTheEntrysThemeInItsWindowUntilDeactivated) {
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

  ManagerSession session(desktop);
  session.writeFile(session.root() / "share/applications/screensavers/tarvolin.desktop",
                    readAll(E2E_SCREENSAVER_ENTRY));
  session.writeFile(session.home() / ".config/glib-2.0/settings/keyfile", SETTINGS);
  const std::string bus = "unix:path=" + (session.home() / "bus").string();
  const std::map<std::string, std::string> sessionEnv = {
      {"DBUS_SESSION_BUS_ADDRESS", bus},
      {"GSETTINGS_BACKEND", "keyfile"},
      {"XDG_CURRENT_DESKTOP", "MATE"},
      {"XDG_DATA_DIRS", (session.root() / "share").string() + ":/usr/share"}};
  auto daemon = session.start({E2E_DBUS_DAEMON, "--session", "--nofork", "--address=" + bus},
                              session.root() / "bus.log", sessionEnv);
  const auto busUp = Clock::now() + MAP_TIMEOUT;
  while (!std::filesystem::exists(session.home() / "bus") && Clock::now() < busUp && daemon->running())
    sleepFor(20ms);
  ASSERT_TRUE(std::filesystem::exists(session.home() / "bus")) << readAll(session.root() / "bus.log");

  std::vector<std::string> manager = session.asUser({E2E_MATE_SCREENSAVER, "--no-daemon", "--debug"});
  manager.insert(manager.begin(), {"/bin/sh", "-c", "mount --bind \"$0\" \"$1\" && shift && exec \"$@\"",
                                   session.bin().string(), ENGINES});
  manager.insert(manager.begin(), {E2E_UNSHARE, "--mount", "--propagation", "private"});
  Process::Setup setup;
  setup.argv = manager;
  setup.env = session.env();
  for (const auto& [key, value] : sessionEnv) setup.env[key] = value;
  const std::filesystem::path log = session.root() / "mate-screensaver.log";
  setup.stdoutPath = log;
  setup.stderrPath = log;
  Process mate(setup);

  const auto command = [&](const std::string& what) {
    return session.run({E2E_MATE_SCREENSAVER_COMMAND, what}, sessionEnv);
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
  ASSERT_EQ(session.runningSavers().size(), 1u);
  const pid_t saver = session.runningSavers().front();

  // Shown for 10 s, with no prompt to unlock and the same saver all along.
  const auto watched = Clock::now();
  while (Clock::now() - watched < 10s) {
    ASSERT_TRUE(session.endedSavers().empty())
        << testing::PrintToString(session.endedSavers()) << readAll(log);
    for (pid_t pid : support::processesWithEnvironment("HOME=" + session.home().string()))
      ASSERT_EQ(readAll("/proc/" + std::to_string(pid) + "/cmdline").find("mate-screensaver-dialog"),
                std::string::npos)
          << "MATE's unlock prompt runs: pid " << pid;
    sleepFor(200ms);
  }
  EXPECT_EQ(session.runningSavers(), std::vector<pid_t>{saver}) << "the saver was started again";
  const Image shot = desktop.x().grabScreen();
  shot.savePng(artifactPath("mate-screensaver"));
  EXPECT_TRUE(findSoleFrame(shot).frame) << "the contest is no longer shown";

  command("--deactivate");
  const auto until = Clock::now() + EXIT_TIMEOUT;
  while ((session.endedSavers().empty() || !session.runningSavers().empty()) && Clock::now() < until)
    sleepFor(20ms);
  ASSERT_EQ(session.endedSavers(), std::vector<std::string>{std::to_string(saver) + " 0"}) << readAll(log);
  EXPECT_TRUE(session.runningSavers().empty());
  mate.stop(SIGTERM, EXIT_TIMEOUT);
  daemon->stop(SIGTERM, EXIT_TIMEOUT);
#endif
}

}  // namespace
}  // namespace e2e
