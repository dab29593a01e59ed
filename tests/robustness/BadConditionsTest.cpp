// The saver under bad conditions, on a private Xvfb each: limits too low to
// start, stop signals at any moment of the start, screens the server lacks
// and a server that dies while the program starts; the saver's window
// hidden by another client while it plays; a Wayland socket that never
// answers; no font at all; two copies in two network namespaces; a
// runtime directory that is not there; a session bus or an X server that
// never answers. Every case sets the
// desktop's screen saver to "0 77" first, the values that a restore missed
// or a mark left behind would change, and checks how the program ended, what
// it said, how long it took, and that the values are back.

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "../e2e/Fixture.h"

namespace e2e {
namespace {

using e2e::PrintTo;

// Every case ends within this, however it ends.
constexpr Millis END_LIMIT = 3s;

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// The saver's own "0 77", not a value any start or end would leave.
ScreenSaver markedValues(Desktop& desktop) {
  desktop.xset({"s", "0", "77"});
  return desktop.x().screenSaver();
}

// The program, run through a shell that sets a limit first.
void runUnderLimit(Desktop& desktop, const std::string& limit) {
  desktop.runProgramThrough({"/bin/sh", "-c", "ulimit " + limit + " && exec \"$@\"", "sh"}, {});
}

class BadConditions : public DesktopTest {
 protected:
  // The program fails at once: status 1 and the one line, within the limit,
  // with the desktop as it was.
  void expectOneLineFailure(Process& program, const std::string& lineStart, const ScreenSaver& before,
                            const std::string& what) {
    const std::optional<ExitStatus> status = program.waitExit(END_LIMIT);
    ASSERT_TRUE(status) << "still running after " << END_LIMIT.count() << " ms" << report(program, desktop);
    printFigure("start to end, " + what, millisSince(program.startedAt()), "ms");
    EXPECT_TRUE(status->exitedNormally()) << "ended with " << *status << report(program, desktop);
    EXPECT_EQ(status->code(), 1) << report(program, desktop);
    const std::vector<std::string> lines = linesOf(program.stderrText());
    ASSERT_EQ(lines.size(), 1u) << report(program, desktop);
    EXPECT_TRUE(lines[0].starts_with(lineStart)) << lines[0];
    EXPECT_EQ(desktop.x().screenSaver(), before);
    EXPECT_FALSE(desktop.x().pointerHidden());
  }

  // `stop` ends a running saver: status 0 within the limit, nothing said,
  // the desktop as it was.
  void expectEndAfter(Process& program, const std::function<void()>& stop, const ScreenSaver& before,
                      const std::string& what) {
    const auto asked = Clock::now();
    stop();
    const std::optional<ExitStatus> status = program.waitExit(END_LIMIT);
    ASSERT_TRUE(status) << "still running " << END_LIMIT.count() << " ms after " << what
                        << report(program, desktop);
    printFigure(what + " to end", millisSince(asked), "ms");
    EXPECT_TRUE(status->exitedZero()) << "ended with " << *status << report(program, desktop);
    EXPECT_EQ(program.stderrText(), "");
    EXPECT_EQ(desktop.x().screenSaver(), before);
    EXPECT_FALSE(desktop.x().pointerHidden());
  }
};

// ---------------------------------------------------------------------------

// Limits a user or a service manager may set. Short of descriptors, GLib
// aborts as it makes its wake-up pipes; short of address space, Qt waits
// for ever on a thread that could not start, under a black window that
// takes no input. Either is said in one line before anything changes.
struct Limit {
  const char* name;
  std::string ulimit;
  // The start of the one line; null where the saver has enough.
  const char* failure;
};

class ProcessLimits : public BadConditions, public testing::WithParamInterface<Limit> {};

TEST_P(ProcessLimits, TooLowFailsInOneLineElseTheSaverRunsAndEndsOnSigterm) {
  const Limit& limit = GetParam();
  const ScreenSaver before = markedValues(desktop);
  runUnderLimit(desktop, limit.ulimit);
  auto program = desktop.start({"/s"});
  if (limit.failure != nullptr) {
    expectOneLineFailure(*program, limit.failure, before, limit.name);
    EXPECT_FALSE(desktop.x().findMapped(SAVER_TITLE)) << "a saver window is left";
    return;
  }
  const auto window = waitForWindow(*program, SAVER_TITLE);
  ASSERT_TRUE(window) << report(*program, desktop);
  std::string problem;
  ASSERT_TRUE(waitForContest(desktop, *program, problem)) << problem << report(*program, desktop);
  EXPECT_NE(desktop.x().screenSaver(), before) << "the setting is not marked while the saver runs";
  expectEndAfter(
      *program, [&] { program->signal(SIGTERM); }, before, std::string("SIGTERM, ") + limit.name);
}

constexpr char TOO_FEW_FDS[] = "tarvolin: too few file descriptors to start: ";
constexpr char TOO_LITTLE_SPACE[] = "tarvolin: too little address space to start: ";

INSTANTIATE_TEST_SUITE_P(
    Limits, ProcessLimits,
    testing::Values(Limit{"Descriptors5", "-n 5", TOO_FEW_FDS}, Limit{"Descriptors6", "-n 6", TOO_FEW_FDS},
                    Limit{"Descriptors7", "-n 7", TOO_FEW_FDS}, Limit{"Descriptors8", "-n 8", TOO_FEW_FDS},
                    Limit{"Descriptors9", "-n 9", TOO_FEW_FDS}, Limit{"Descriptors64", "-n 64", nullptr},
                    Limit{"AddressSpace80MB", "-v 81920", TOO_LITTLE_SPACE},
                    Limit{"AddressSpace100MB", "-v 102400", TOO_LITTLE_SPACE},
                    Limit{"AddressSpace1GB", "-v 1048576", nullptr}),
    CaseName{});

// ---------------------------------------------------------------------------

// Whether the process catches SIGTERM now, as /proc says.
bool catchesSigterm(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("SigCgt:")) return (std::stoull(line.substr(7), nullptr, 16) >> (SIGTERM - 1)) & 1;
  return false;
}

// A moment of the start, swept across it.
struct Moment {
  const char* name;
  Millis after;
};

// A stop signal at any moment from the program's first instruction on ends
// it with status 0 and the desktop as it was: before the saver has marked
// anything there is nothing to put back, and it marks nothing before its
// handler is in. Only the loader's own work, before the program's first
// instruction, is out of its reach. The moments count from when the
// program catches SIGTERM.
class StopSignalAtStart : public BadConditions, public testing::WithParamInterface<Moment> {};

TEST_P(StopSignalAtStart, EndsWithStatusZeroAndThePutBackSetting) {
  const ScreenSaver before = markedValues(desktop);
  desktop.movePointer(700, 500);
  auto program = desktop.start({"/s"});
  const auto deadline = Clock::now() + MAP_TIMEOUT;
  while (!catchesSigterm(program->pid()) && program->running() && Clock::now() < deadline)
    std::this_thread::sleep_for(100us);
  ASSERT_TRUE(catchesSigterm(program->pid())) << report(*program, desktop);
  printFigure("exec to SIGTERM caught", millisSince(program->startedAt()), "ms");
  sleepFor(GetParam().after);
  expectEndAfter(
      *program, [&] { program->signal(SIGTERM); }, before, std::string("SIGTERM at ") + GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(Moments, StopSignalAtStart,
                         testing::Values(Moment{"Once", 0ms}, Moment{"After1ms", 1ms},
                                         Moment{"After3ms", 3ms}, Moment{"After6ms", 6ms},
                                         Moment{"After10ms", 10ms}, Moment{"After15ms", 15ms},
                                         Moment{"After25ms", 25ms}, Moment{"After40ms", 40ms},
                                         Moment{"After70ms", 70ms}, Moment{"After150ms", 150ms}),
                         CaseName{});

// ---------------------------------------------------------------------------

// A DISPLAY whose server is there but has no such screen: Qt aborted on
// ":N.1" and crashed on ":N.-1". They are no display to open.
struct ScreenNumber {
  const char* name;
  const char* suffix;
};

class MissingScreen : public BadConditions, public testing::WithParamInterface<ScreenNumber> {};

TEST_P(MissingScreen, SaysItCannotOpenTheDisplayInOneLine) {
  const ScreenSaver before = markedValues(desktop);
  const std::string display = desktop.display() + GetParam().suffix;
  auto program = desktop.start({"/s"}, {.env = {{"DISPLAY", display}}});
  expectOneLineFailure(*program, "tarvolin: cannot open display \"" + display + "\"", before,
                       GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(Screens, MissingScreen,
                         testing::Values(ScreenNumber{"Second", ".1"}, ScreenNumber{"Negative", ".-1"},
                                         ScreenNumber{"Ninth", ".9"}),
                         CaseName{});

// ---------------------------------------------------------------------------

// The X server killed at moments swept across the start, while Qt connects
// and asks the server about itself: Qt aborted, crashed, or said its own
// lines. The program says one of its two lines, by whether it had reached
// the server, and exits with status 1. The moments count from the
// program's start.
class ServerGoneAtStart : public BadConditions, public testing::WithParamInterface<Moment> {};

TEST_P(ServerGoneAtStart, EndsWithStatusOneAndOneLineOfItsOwn) {
  auto program = desktop.start({"/s"});
  sleepFor(std::max(
      0ms, GetParam().after - std::chrono::duration_cast<Millis>(Clock::now() - program->startedAt())));
  // Killed, its number kept from other servers until the program has
  // ended: a server of another test that started on the freed number would
  // be one the program could reach instead.
  desktop.server().killKeepingItsNumber();
  const auto killed = Clock::now();
  struct ClearedAtTheEnd {
    XServer& server;
    ~ClearedAtTheEnd() { server.killOutright(); }
  } cleared{desktop.server()};
  const std::optional<ExitStatus> status = program->waitExit(END_LIMIT);
  ASSERT_TRUE(status) << "still running " << END_LIMIT.count() << " ms after the server died"
                      << report(*program, desktop);
  printFigure(std::string("server killed at ") + GetParam().name + " to end", millisSince(killed), "ms");
  EXPECT_TRUE(status->exitedNormally()) << "ended with " << *status << "\n" << program->stderrText();
  EXPECT_EQ(status->code(), 1) << program->stderrText();
  const std::vector<std::string> lines = linesOf(program->stderrText());
  ASSERT_EQ(lines.size(), 1u) << program->stderrText();
  const std::string quoted = "\"" + desktop.display() + "\"";
  EXPECT_TRUE(lines[0] == "tarvolin: cannot open display " + quoted ||
              lines[0] == "tarvolin: the connection to the X display " + quoted + " broke")
      << lines[0];
}

INSTANTIATE_TEST_SUITE_P(Moments, ServerGoneAtStart,
                         testing::Values(Moment{"At2ms", 2ms}, Moment{"At4ms", 4ms}, Moment{"At6ms", 6ms},
                                         Moment{"At7ms", 7ms}, Moment{"At8ms", 8ms}, Moment{"At9ms", 9ms},
                                         Moment{"At10ms", 10ms}, Moment{"At12ms", 12ms},
                                         Moment{"At14ms", 14ms}, Moment{"At17ms", 17ms},
                                         Moment{"At20ms", 20ms}, Moment{"At25ms", 25ms},
                                         Moment{"At35ms", 35ms}, Moment{"At60ms", 60ms}),
                         CaseName{});

// ---------------------------------------------------------------------------

// The saver's window taken off the screen by another client while it
// plays: the user has the screen back, so the saver ends as on input and
// puts the setting back, rather than play on unseen with the setting
// marked and the server's own saver held off.
struct Hiding {
  const char* name;
  const char* windowManager;         // none: the bare server
  std::vector<std::string> xdotool;  // "%w" stands for the saver's window
};

class HiddenByAnotherClient : public BadConditions, public testing::WithParamInterface<Hiding> {
 protected:
  void SetUp() override {
    if (GetParam().windowManager == nullptr) return;
    const std::filesystem::path home = desktop.work() / "session-home";
    std::filesystem::create_directory(home);
    // xfwm4 reaches its settings over a session bus; without one GLib
    // would autolaunch a bus that outlives the test.
    const std::filesystem::path bus = desktop.work() / "session-bus";
    sessionBus_ =
        desktop.startTool(E2E_DBUS_DAEMON, {"--session", "--nofork", "--address=unix:path=" + bus.string()});
    const auto deadline = Clock::now() + MAP_TIMEOUT;
    while (!std::filesystem::exists(bus) && sessionBus_->running() && Clock::now() < deadline) sleepFor(10ms);
    ASSERT_TRUE(std::filesystem::exists(bus)) << "no session bus: " << sessionBus_->stderrText();
    windowManager_ = desktop.startTool(
        GetParam().windowManager, {},
        {{"HOME", home.string()}, {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + bus.string()}});
    while (!desktop.x().windowManagerRunning() && windowManager_->running() && Clock::now() < deadline)
      sleepFor(10ms);
    ASSERT_TRUE(desktop.x().windowManagerRunning())
        << GetParam().windowManager << " did not come up: " << windowManager_->stderrText();
  }

  std::unique_ptr<Process> sessionBus_, windowManager_;
};

TEST_P(HiddenByAnotherClient, EndsTheSaverAsInputWouldAndPutsTheSettingBack) {
  const ScreenSaver before = markedValues(desktop);
  desktop.movePointer(700, 500);
  auto program = desktop.start({"/s"});
  // Under a window manager, inside its frame.
  const std::optional<WindowInfo> saver = desktop.x().waitForClient(SAVER_TITLE, MAP_TIMEOUT, program.get());
  ASSERT_TRUE(saver) << report(*program, desktop);
  std::string problem;
  ASSERT_TRUE(waitForContest(desktop, *program, problem)) << problem << report(*program, desktop);
  ASSERT_TRUE(keepsRunning(*program, desktop, 300ms));
  EXPECT_NE(desktop.x().screenSaver(), before) << "the setting is not marked while the saver runs";
  std::vector<std::string> arguments = GetParam().xdotool;
  for (std::string& argument : arguments)
    if (argument == "%w") argument = std::to_string(saver->id);
  expectEndAfter(
      *program, [&] { desktop.xdotool(arguments); }, before, std::string(GetParam().name));
}

INSTANTIATE_TEST_SUITE_P(
    Ways, HiddenByAnotherClient,
    testing::Values(Hiding{"UnmappedOnABareServer", nullptr, {"windowunmap", "%w"}},
                    Hiding{"MinimizedUnderOpenbox", E2E_OPENBOX, {"windowminimize", "%w"}},
                    Hiding{"AnotherDesktopUnderOpenbox", E2E_OPENBOX, {"set_desktop", "1"}},
                    Hiding{"UnmappedUnderOpenbox", E2E_OPENBOX, {"windowunmap", "%w"}},
                    Hiding{"MinimizedUnderXfwm4", E2E_XFWM4, {"windowminimize", "%w"}},
                    Hiding{"AnotherDesktopUnderXfwm4", E2E_XFWM4, {"set_desktop", "1"}}),
    CaseName{});

// ---------------------------------------------------------------------------

// A socket where WAYLAND_DISPLAY points that is no working compositor: one
// that takes the connection and never says a word, one whose backlog is
// full so the connect itself waits, and one that sends bytes that never
// make a whole message. The saver blocked in poll() or connect() for as
// long as it stayed so; now, within the bound of about 2 s, it says so in
// one line and goes on through X11, or with no X display fails in that one
// line with status 1.
enum class StandIn { Silent, FullBacklog, Garbage };

class StandInServer {
 public:
  StandInServer(const std::filesystem::path& path, StandIn kind) : kind_(kind) {
    listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, kind == StandIn::FullBacklog ? 0 : 8) != 0)
      ADD_FAILURE() << "cannot listen on " << path << ": " << std::strerror(errno);
    // Connections of ours that nobody accepts, until the kernel takes no
    // more.
    while (kind == StandIn::FullBacklog) {
      const int filler = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
      fillers_.push_back(filler);
      if (connect(filler, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) break;
    }
  }
  ~StandInServer() {
    for (const int fd : fillers_) close(fd);
    for (const int fd : accepted_) close(fd);
    close(listener_);
  }

  // The garbage goes to the program once it has connected.
  void answer(Millis timeout) {
    if (kind_ != StandIn::Garbage) return;
    pollfd waiting{listener_, POLLIN, 0};
    if (poll(&waiting, 1, static_cast<int>(timeout.count())) != 1) return;
    const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    accepted_.push_back(connection);
    // Less than a message header, and a header that promises more.
    const unsigned char garbage[] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0xff, 0x7f, 0x02};
    [[maybe_unused]] const ssize_t sent = send(connection, garbage, sizeof garbage, MSG_NOSIGNAL);
  }

 private:
  StandIn kind_;
  int listener_ = -1;
  std::vector<int> fillers_, accepted_;
};

struct DeadCompositor {
  const char* name;
  StandIn kind;
  bool x11;  // whether there is an X display to fall back on
  // The start of the line, before "; trying X11" or ", and DISPLAY is not
  // set".
  const char* problem;
};

class UnansweringCompositor : public BadConditions, public testing::WithParamInterface<DeadCompositor> {
 protected:
  std::unique_ptr<Process> startAgainstStandIn(std::unique_ptr<StandInServer>& standIn) {
    const std::filesystem::path runtime = desktop.work() / "wayland-runtime";
    std::filesystem::create_directory(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    standIn = std::make_unique<StandInServer>(runtime / "wayland-stand-in", GetParam().kind);
    Desktop::RunOptions options;
    options.env = {{"XDG_RUNTIME_DIR", runtime.string()}, {"WAYLAND_DISPLAY", "wayland-stand-in"}};
    if (!GetParam().x11) options.env["DISPLAY"] = "";
    auto program = desktop.start({"/s"}, options);
    standIn->answer(MAP_TIMEOUT);
    return program;
  }
};

TEST_P(UnansweringCompositor, GivesUpWithinTheBoundInOneLine) {
  const DeadCompositor& dead = GetParam();
  const ScreenSaver before = markedValues(desktop);
  desktop.movePointer(700, 500);
  std::unique_ptr<StandInServer> standIn;
  auto program = startAgainstStandIn(standIn);
  if (!dead.x11) {
    expectOneLineFailure(*program, dead.problem, before, dead.name);
    EXPECT_TRUE(program->stderrText().ends_with(", and DISPLAY is not set\n")) << program->stderrText();
    return;
  }
  const auto window = waitForWindow(*program, SAVER_TITLE);
  ASSERT_TRUE(window) << report(*program, desktop);
  printFigure(std::string("start to the X11 saver mapped, ") + dead.name, millisSince(program->startedAt()),
              "ms");
  const std::vector<std::string> lines = linesOf(program->stderrText());
  ASSERT_EQ(lines.size(), 1u) << report(*program, desktop);
  EXPECT_TRUE(lines[0].starts_with(dead.problem) && lines[0].ends_with("; trying X11")) << lines[0];
  const auto asked = Clock::now();
  desktop.xdotool({"mousemove", "705", "500"});
  const std::optional<ExitStatus> status = program->waitExit(END_LIMIT);
  ASSERT_TRUE(status) << "still running after a move" << report(*program, desktop);
  printFigure(std::string("move to end, ") + dead.name, millisSince(asked), "ms");
  EXPECT_TRUE(status->exitedZero()) << "ended with " << *status << report(*program, desktop);
  EXPECT_EQ(desktop.x().screenSaver(), before);
  EXPECT_FALSE(desktop.x().pointerHidden());
}

// While the program waits for the compositor, SIGTERM ends it at once; it
// killed it before, with no handler in yet.
TEST_P(UnansweringCompositor, SigtermWhileItWaitsEndsItAtOnce) {
  const ScreenSaver before = markedValues(desktop);
  std::unique_ptr<StandInServer> standIn;
  auto program = startAgainstStandIn(standIn);
  sleepFor(500ms);
  ASSERT_TRUE(program->running()) << report(*program, desktop);
  ASSERT_FALSE(desktop.x().findMapped(SAVER_TITLE)) << "the saver did not wait for the compositor";
  expectEndAfter(
      *program, [&] { program->signal(SIGTERM); }, before, std::string("SIGTERM, ") + GetParam().name);
}

constexpr char NO_ANSWER[] = "tarvolin: the Wayland compositor did not answer within ";
constexpr char NOT_TAKEN[] = "tarvolin: the Wayland compositor did not take the connection in time";

INSTANTIATE_TEST_SUITE_P(
    StandIns, UnansweringCompositor,
    testing::Values(DeadCompositor{"SilentWithX11", StandIn::Silent, true, NO_ANSWER},
                    DeadCompositor{"SilentWithoutX11", StandIn::Silent, false, NO_ANSWER},
                    DeadCompositor{"FullBacklogWithX11", StandIn::FullBacklog, true, NOT_TAKEN},
                    DeadCompositor{"FullBacklogWithoutX11", StandIn::FullBacklog, false, NOT_TAKEN},
                    DeadCompositor{"GarbageWithX11", StandIn::Garbage, true, NO_ANSWER},
                    DeadCompositor{"GarbageWithoutX11", StandIn::Garbage, false, NO_ANSWER}),
    CaseName{});

// ---------------------------------------------------------------------------

// A fontconfig with no font at all: the saver said its one line about
// boxes, then ninety of Qt's QPainter warnings, one for each character it
// tried to render. Now the one line is all; the contest plays in its frame
// without text, as there is not even a box to draw, and ends as usual.
TEST_F(BadConditions, NoFontAtAllSaysOneLineAndTheContestPlaysOnWithoutText) {
  const std::filesystem::path empty = desktop.work() / "no-fonts";
  std::filesystem::create_directory(empty);
  const std::filesystem::path config = desktop.work() / "no-fonts.conf";
  std::ofstream(config)
      << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n  <dir>"
      << empty.string() << "</dir>\n  <cachedir>" << (desktop.work() / "font-cache").string()
      << "</cachedir>\n</fontconfig>\n";
  const ScreenSaver before = markedValues(desktop);
  desktop.movePointer(700, 500);
  auto program = desktop.start({"/s"}, {.env = {{"FONTCONFIG_FILE", config.string()}}});
  ASSERT_TRUE(waitForWindow(*program, SAVER_TITLE)) << report(*program, desktop);
  std::string problem;
  const std::optional<Contest> contest = waitForContest(desktop, *program, problem);
  ASSERT_TRUE(contest) << problem << report(*program, desktop);
  // Long enough for a few steps of the runners and the scoreboard.
  ASSERT_TRUE(keepsRunning(*program, desktop, 500ms));
  desktop.x().grabScreen().savePng(artifactPath("no-font-at-all"));
  const std::vector<std::string> lines = linesOf(program->stderrText());
  ASSERT_EQ(lines.size(), 1u) << report(*program, desktop);
  EXPECT_TRUE(lines[0].starts_with("tarvolin: no installed font has ")) << lines[0];
  const auto asked = Clock::now();
  desktop.xdotool({"key", "x"});
  const std::optional<ExitStatus> status = program->waitExit(END_LIMIT);
  ASSERT_TRUE(status) << "still running after a key" << report(*program, desktop);
  printFigure("key to end, no font at all", millisSince(asked), "ms");
  EXPECT_TRUE(status->exitedZero()) << "ended with " << *status << report(*program, desktop);
  EXPECT_EQ(linesOf(program->stderrText()).size(), 1u) << program->stderrText();
  EXPECT_EQ(desktop.x().screenSaver(), before);
  EXPECT_FALSE(desktop.x().pointerHidden());
}

// ---------------------------------------------------------------------------

// Two starts on one display from two network namespaces (`unshare -n`), in
// which Linux's abstract sockets, the first one-copy key, do not meet: both
// ran, and the second took the first's marked setting for the user's and
// left it behind. The key on the X server holds for every client of it.
TEST_F(BadConditions, OneCopyRunsAcrossNetworkNamespaces) {
  {
    auto probe = desktop.startTool("/usr/bin/unshare", {"-n", "/bin/true"});
    const std::optional<ExitStatus> status = probe->waitExit(EXIT_TIMEOUT);
    if (!status || !status->exitedZero())
      GTEST_SKIP() << "unshare -n is not allowed here: " << probe->stderrText();
  }
  const ScreenSaver before = markedValues(desktop);
  desktop.movePointer(700, 500);
  desktop.runProgramThrough({"/usr/bin/unshare", "-n"}, {});
  auto first = desktop.start({"/s"});
  ASSERT_TRUE(waitForWindow(*first, SAVER_TITLE)) << report(*first, desktop);
  std::string problem;
  ASSERT_TRUE(waitForContest(desktop, *first, problem)) << problem << report(*first, desktop);
  desktop.x().takeMapNotifies();

  auto second = desktop.start({"/s"});
  const std::optional<ExitStatus> status = second->waitExit(END_LIMIT);
  ASSERT_TRUE(status) << "a second copy runs in another network namespace" << report(*second, desktop);
  printFigure("second copy in another network namespace to end", millisSince(second->startedAt()), "ms");
  EXPECT_TRUE(status->exitedZero()) << "ended with " << *status << report(*second, desktop);
  EXPECT_EQ(second->stderrText(), "");
  EXPECT_TRUE(desktop.x().takeMapNotifies().empty()) << "the second copy mapped a window";
  ASSERT_TRUE(first->running()) << report(*first, desktop);

  expectEndAfter(
      *first,
      [&] {
        desktop.xdotool({"key", "x"});
      },
      before, "key, first copy");
}

// ---------------------------------------------------------------------------

// XDG_RUNTIME_DIR naming a folder that is not there: Qt made it as it
// started, though the program writes nothing. It is taken as unset now.
struct WindowedMode {
  const char* name;
  const char* argument;
  const char* title;
};

// Each mode that shows a window.
const auto WINDOWED_MODES =
    testing::Values(WindowedMode{"Saver", "/s", SAVER_TITLE}, WindowedMode{"Settings", "/c", SETTINGS_TITLE},
                    WindowedMode{"Message", "/a", MESSAGE_TITLE});

class MissingRuntimeDir : public BadConditions, public testing::WithParamInterface<WindowedMode> {};

TEST_P(MissingRuntimeDir, IsNotMadeAndNothingIsSaid) {
  const std::filesystem::path missing = desktop.work() / "no-such-runtime";
  const ScreenSaver before = markedValues(desktop);
  desktop.movePointer(700, 500);
  auto program = desktop.start({GetParam().argument}, {.env = {{"XDG_RUNTIME_DIR", missing.string()}}});
  const auto window = waitForWindow(*program, GetParam().title);
  ASSERT_TRUE(window) << report(*program, desktop);
  ASSERT_TRUE(keepsRunning(*program, desktop, 300ms));
  expectEndAfter(
      *program, [&] { desktop.x().sendDeleteWindow(window->id); }, before,
      std::string("close, ") + GetParam().name);
  EXPECT_FALSE(std::filesystem::exists(missing)) << missing << " was made";
}

INSTANTIATE_TEST_SUITE_P(Modes, MissingRuntimeDir, WINDOWED_MODES, CaseName{});

// ---------------------------------------------------------------------------

// A session bus that takes the connection and never answers: Qt waited 25 s
// at each of its first calls on it, the first window's show among them, so
// the dialogs came up after half a minute and the saver's black window
// took neither input nor SIGTERM. The saver keeps Qt off the bus; the
// dialogs give a bus that does not answer within half a second up.
class SilentSessionBus : public BadConditions, public testing::WithParamInterface<WindowedMode> {};

TEST_P(SilentSessionBus, TheWindowComesUpAndSigtermEndsIt) {
  const std::filesystem::path bus = desktop.work() / "silent-bus";
  StandInServer silent(bus, StandIn::Silent);
  const ScreenSaver before = markedValues(desktop);
  desktop.movePointer(700, 500);
  auto program = desktop.start({GetParam().argument},
                               {.env = {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + bus.string()}}});
  const auto window = waitForWindow(*program, GetParam().title);
  ASSERT_TRUE(window) << report(*program, desktop);
  printFigure(std::string("start to window with a silent bus, ") + GetParam().name,
              millisSince(program->startedAt()), "ms");
  ASSERT_TRUE(keepsRunning(*program, desktop, 300ms));
  expectEndAfter(
      *program, [&] { program->signal(SIGTERM); }, before, std::string("SIGTERM, ") + GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(Modes, SilentSessionBus, WINDOWED_MODES, CaseName{});

// ---------------------------------------------------------------------------

// A local X socket where something listens that is no working X server:
// silent, with its backlog full, or sending part of an answer. xcb's
// connect, the program's own and Qt's, waited on it for ever; the program
// gives it 2 s and says it did not answer, in one line, with status 1.
struct DeadXServer {
  const char* name;
  StandIn kind;
};

class UnansweringXServer : public BadConditions, public testing::WithParamInterface<DeadXServer> {};

TEST_P(UnansweringXServer, GivesUpWithinTheBoundInOneLine) {
  // A number no server and no other test has: the socket goes where X
  // servers put theirs, and is taken away with the stand-in.
  int number = 30000 + getpid() % 20000;
  while (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number)) ||
         std::filesystem::exists("/tmp/.X" + std::to_string(number) + "-lock"))
    ++number;
  const std::filesystem::path path = "/tmp/.X11-unix/X" + std::to_string(number);
  struct RemovedAtTheEnd {
    std::filesystem::path path;
    ~RemovedAtTheEnd() { std::filesystem::remove(path); }
  } removed{path};
  StandInServer standIn(path, GetParam().kind);
  const std::string display = ":" + std::to_string(number);
  auto program = desktop.start({"/s"}, {.env = {{"DISPLAY", display}}});
  standIn.answer(MAP_TIMEOUT);
  const ScreenSaver untouched = desktop.x().screenSaver();
  expectOneLineFailure(*program, "tarvolin: the X display \"" + display + "\" did not answer within ",
                       untouched, GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(StandIns, UnansweringXServer,
                         testing::Values(DeadXServer{"Silent", StandIn::Silent},
                                         DeadXServer{"FullBacklog", StandIn::FullBacklog},
                                         DeadXServer{"Garbage", StandIn::Garbage}),
                         CaseName{});

}  // namespace
}  // namespace e2e
