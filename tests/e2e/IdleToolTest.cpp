// The two idle tools the README suggests, run as their users run them: each
// idle period starts the saver once, the contest shows until input ends it,
// and the screen-saver setting is the same after every period.

#include <fstream>

#include "Fixture.h"

namespace e2e {
namespace {

constexpr Pixel WALLPAPER = 0x336699;
constexpr int CYCLES = 3;

int linesIn(const std::filesystem::path& file) {
  std::ifstream in(file);
  int count = 0;
  std::string line;
  while (std::getline(in, line)) ++count;
  return count;
}

class IdleTool : public DesktopTest {
 protected:
  // What the tool runs: a line in the log for each start, then the saver.
  std::string lockerCommand() const {
    return "echo start >> '" + startsLog().string() + "'; exec '" + E2E_TARVOLIN + "' /s";
  }
  std::filesystem::path startsLog() const { return desktop.work() / "starts"; }

  void SetUp() override {
    desktop.x().paintDesktop(WALLPAPER);
    desktop.movePointer(700, 500);
  }

  // Waits until `file` has a line with `text`; false after `timeout`.
  static bool waitForLine(const std::filesystem::path& file, const std::string& text, Millis timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
      std::ifstream in(file);
      std::string line;
      while (std::getline(in, line))
        if (line == text) return true;
      if (Clock::now() >= deadline) return false;
      sleepFor(20ms);
    }
  }

  // Goes through the idle periods: `idle` is how long the tool waits for,
  // `watch` how long the contest must then stay in sight.
  void runCycles(Process& tool, Millis idle, Millis watch) {
    const ScreenSaver setting = desktop.x().screenSaver();
    for (int cycle = 1; cycle <= CYCLES; ++cycle) {
      SCOPED_TRACE("idle period " + std::to_string(cycle));
      const auto idleFrom = Clock::now();
      while (linesIn(startsLog()) < cycle && tool.running() && Clock::now() - idleFrom < idle + 30s)
        sleepFor(50ms);
      ASSERT_EQ(linesIn(startsLog()), cycle) << "the tool started no saver: " << tool.stderrText();
      printFigure("idle to saver start, period " + std::to_string(cycle), millisSince(idleFrom), "ms");

      const auto window = desktop.x().waitForWindow(SAVER_TITLE, MAP_TIMEOUT);
      ASSERT_TRUE(window) << "the saver mapped no window; the tool says: " << tool.stdoutText()
                          << tool.stderrText();
      std::optional<Rect> frame;
      const auto mapped = Clock::now();
      while (!frame && Clock::now() - mapped < MAP_TIMEOUT) {
        frame = findSoleFrame(desktop.x().grabScreen()).frame;
        if (!frame) sleepFor(30ms);
      }
      ASSERT_TRUE(frame) << "no contest on the screen";

      // Longer than the server's own timeout: the contest stays in sight.
      const auto shown = Clock::now();
      while (Clock::now() - shown < watch) {
        sleepFor(500ms);
        const Image shot = desktop.x().grabScreen();
        const long wallpaper = countPixels(shot, shot.rect(), [](Pixel p) { return p == WALLPAPER; });
        if (wallpaper != 0 || !findSoleFrame(shot).frame) {
          shot.savePng(artifactPath("period-" + std::to_string(cycle)));
          FAIL() << "the contest went out of sight " << millisSince(shown)
                 << " ms after it showed: " << wallpaper << " wallpaper pixels";
        }
      }
      EXPECT_EQ(linesIn(startsLog()), cycle) << "more than one start in the period";

      desktop.xdotool({"key", "x"});
      ASSERT_TRUE(desktop.x().waitUntilDestroyed(window->id, EXIT_TIMEOUT))
          << "the key did not end the saver";
      EXPECT_EQ(desktop.x().screenSaver(), setting);
      EXPECT_FALSE(desktop.x().pointerHidden());
      ASSERT_TRUE(tool.running()) << tool.stderrText();
    }
    EXPECT_EQ(linesIn(startsLog()), CYCLES);
  }
};

// ---------------------------------------------------------------------------

// Debian's xss-lock asks systemd-logind for its session before it does
// anything: a stand-in answers on a private system bus.
class XssLockCycles : public IdleTool {
 protected:
  void SetUp() override {
    IdleTool::SetUp();
    const std::filesystem::path bus = desktop.work() / "system-bus";
    systemBus =
        desktop.startTool(E2E_DBUS_DAEMON, {"--session", "--nofork", "--address=unix:path=" + bus.string()});
    const auto deadline = Clock::now() + 10s;
    while (!std::filesystem::exists(bus) && systemBus->running() && Clock::now() < deadline) sleepFor(10ms);
    ASSERT_TRUE(std::filesystem::exists(bus)) << "no bus: " << systemBus->stderrText();
    address = "unix:path=" + bus.string();
    logind = desktop.startTool(E2E_PYTHON3, {E2E_STAND_IN_LOGIND, address});
    // The tool's stdout is a file of the desktop's; its first line says it
    // owns the name.
    const auto ready = Clock::now() + 10s;
    while (logind->stdoutText().find("ready\n") == std::string::npos && logind->running() &&
           Clock::now() < ready)
      sleepFor(10ms);
    ASSERT_NE(logind->stdoutText().find("ready\n"), std::string::npos)
        << "the stand-in logind did not come up: " << logind->stderrText();
  }

  std::unique_ptr<Process> systemBus, logind;
  std::string address;
};

TEST_F(XssLockCycles, EachIdlePeriodStartsTheSaverOnceAndInputEndsIt) {
  desktop.xset({"s", "2", "2"});
  auto tool = desktop.startTool(E2E_XSS_LOCK, {"--", "/bin/sh", "-c", lockerCommand()},
                                {{"DBUS_SYSTEM_BUS_ADDRESS", address},
                                 {"XDG_RUNTIME_DIR", (desktop.work() / "runtime").string()},
                                 {"LANG", "C.UTF-8"},
                                 {"QT_QPA_PLATFORM", "xcb"}});
  runCycles(*tool, 2s, 5s);
  if (HasFailure()) ADD_FAILURE() << "the stand-in logind saw:\n" << logind->stdoutText();
}

// ---------------------------------------------------------------------------

// xautolock starts its locker with stdout and stderr closed. Started from a
// session without logind, XDG_RUNTIME_DIR is unset, and Qt has something to
// say about that. The server's own saver, at 3 s as in the README's
// troubles, draws its window over everything once it comes on.
class XautolockCycles : public IdleTool {};

TEST_F(XautolockCycles, EachIdlePeriodStartsTheSaverOnceAndInputEndsIt) {
#ifndef E2E_XAUTOLOCK
  GTEST_SKIP() << "xautolock is not installed (Debian 13 has no package of it); xss-lock carries the check";
#else
  desktop.xset({"s", "3", "3"});
  desktop.xset({"s", "noblank"});
  // One minute is the shortest time xautolock takes.
  auto tool = desktop.startTool(E2E_XAUTOLOCK, {"-time", "1", "-locker", lockerCommand()},
                                {{"LANG", "C.UTF-8"}, {"QT_QPA_PLATFORM", "xcb"}});
  runCycles(*tool, 60s, 6s);
#endif
}

}  // namespace
}  // namespace e2e
