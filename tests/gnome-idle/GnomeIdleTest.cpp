// tarvolin-gnome-idle against a stand-in for Mutter's idle monitor on a
// private session bus, with a stand-in saver that notes each start. The
// test plays the user through the stand-in's control interface.

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/Files.h"
#include "support/Process.h"
#include "support/Time.h"

namespace {

using namespace support;

constexpr Millis READY_TIMEOUT = 10s;
// How long the runner may take to answer a move of the user's; it answers
// in a few ms, the margin is for a loaded machine.
constexpr Millis REACTION_TIMEOUT = 10s;
constexpr Millis EXIT_TIMEOUT = 10s;
constexpr Millis POLL = 10ms;

// The interface user() calls. It sits on the same bus name and object path as the idle monitor, so
// only the interface tells control calls from the runner's own.
constexpr const char* CONTROL = "net.tarvolin.Test.IdleControl";
constexpr const char* MONITOR_PATH = "/org/gnome/Mutter/IdleMonitor/Core";
constexpr const char* MONITOR_NAME = "org.gnome.Mutter.IdleMonitor";

// Tries the predicate before looking at the clock, so a condition that already holds passes
// whatever the timeout. The predicate runs many times and must be repeatable. A timeout gives
// false instead of a test failure, which leaves the message to the caller.
template <typename Predicate>
bool waitUntil(Predicate done, Millis timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!done()) {
    if (Clock::now() >= deadline) return false;
    sleepFor(POLL);
  }
  return true;
}

// A final newline adds no empty line: "a\nb\n" gives two lines. Text after the last newline is
// returned as a line too.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A pid that is gone, not a zombie waiting for its parent.
bool reaped(pid_t pid) {
  // A zombie keeps its /proc entry until its parent waits for it, so a missing entry shows that
  // the parent did. Sending signal 0 could not tell, as it succeeds on a zombie.
  return !std::filesystem::exists("/proc/" + std::to_string(pid));
}

// Every table's rows are named by their first field.
struct CaseName {
  template <typename Row>
  std::string operator()(const testing::TestParamInfo<Row>& row) const {
    return row.param.name;
  }
};

// One line of the starts file: the pid, then the rest of the line as the saver's arguments.
struct SaverStart {
  pid_t pid = 0;
  std::string arguments;
};

class GnomeIdle : public testing::Test {
 protected:
  // The order matters: startMonitor() hands on the address that startBus() fills in.
  void SetUp() override {
    startBus();
    startMonitor();
  }

  void TearDown() override {
    if (HasFailure() && monitor) ADD_FAILURE() << "the stand-in monitor saw:\n" << monitor->stdoutText();
    // Savers that stay would outlive the test.
    for (const auto& start : starts()) ::kill(start.pid, SIGKILL);
    // Null when set-up failed before the connection was made, and g_object_unref() takes no null.
    if (control) g_object_unref(control);
  }

  void startBus() {
    const auto socket = dir.path() / "bus";
    // With --nofork the daemon stays the process that `bus` holds, so running() and kill() act on
    // the bus itself. The socket lies in the test's own directory, which keeps tests run side by
    // side on separate buses.
    bus = std::make_unique<Process>(Process::Setup{
        .argv = {GNOME_IDLE_DBUS_DAEMON, "--session", "--nofork", "--address=unix:path=" + socket.string()},
        .env = {},
        .stderrPath = dir.path() / "bus.err"});
    // A daemon that dies also ends the wait, so a failed start is reported at once and not after
    // the full timeout. The next assertion tells the two outcomes apart.
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(socket) || !bus->running(); }, READY_TIMEOUT));
    ASSERT_TRUE(std::filesystem::exists(socket)) << "no bus: " << bus->stderrText();
    address = "unix:path=" + socket.string();
  }

  void startMonitor() {
    monitor = std::make_unique<Process>(Process::Setup{
        .argv = {GNOME_IDLE_PYTHON3, GNOME_IDLE_STAND_IN_MONITOR, address},
        .env = {},
        .stdoutPath = dir.path() / "monitor.out",
        .stderrPath = dir.path() / "monitor.err"});
    // The newline is part of the match, so a half-written line does not count as ready. This line
    // stays at the top of the log, where calls() passes over it because its first word is no
    // method name.
    ASSERT_TRUE(waitUntil(
        [&] { return monitor->stdoutText().starts_with("ready\n") || !monitor->running(); }, READY_TIMEOUT));
    ASSERT_TRUE(monitor->stdoutText().starts_with("ready\n"))
        << "the stand-in monitor did not come up: " << monitor->stderrText();
    GError* error = nullptr;
    // A connection made for this address alone: g_bus_get_sync() would take the address from the
    // test process's environment. The message bus flag makes GDBus say Hello to the daemon,
    // without which the bus would not route the calls.
    control = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    ASSERT_NE(control, nullptr) << error->message;
  }

  std::map<std::string, std::string> environment(const std::map<std::string, std::string>& extra = {}) const {
    std::map<std::string, std::string> env = {{"DBUS_SESSION_BUS_ADDRESS", address},
                                              {"PATH", "/usr/bin:/bin"},
                                              {"TARVOLIN_TEST_STARTS", startsFile().string()}};
    // Applied last, so an extra entry replaces a default of the same name, as the default saver
    // tests do with PATH.
    for (const auto& [name, value] : extra) env[name] = value;
    return env;
  }

  // The output files have fixed names within the test's directory, so a test can have one runner
  // at a time. `program` lets a test run a copy of the runner from another place.
  std::unique_ptr<Process> startRunner(std::vector<std::string> arguments,
                                       const std::map<std::string, std::string>& env,
                                       const std::string& program = GNOME_IDLE_RUNNER) {
    arguments.insert(arguments.begin(), program);
    return std::make_unique<Process>(Process::Setup{.argv = arguments,
                                                    .env = env,
                                                    .stdoutPath = dir.path() / "runner.out",
                                                    .stderrPath = dir.path() / "runner.err"});
  }

  // The runner with the stand-in saver, once it has armed its first watch.
  std::unique_ptr<Process> startWatchingRunner(const std::map<std::string, std::string>& extra = {}) {
    auto runner = startRunner({"--timeout", "5", "--saver", GNOME_IDLE_STAND_IN_SAVER}, environment(extra));
    // ASSERT macros need a function that returns void, so this one adds a failure and still
    // returns the runner; the test goes on from there.
    if (!waitForCalls("AddIdleWatch", 1)) {
      ADD_FAILURE() << "the runner armed no idle watch: " << runner->stderrText();
    }
    return runner;
  }

  // A control method of the stand-in: the user goes idle, comes back...
  void user(const char* method, GVariant* parameters = nullptr) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(control, MONITOR_NAME, MONITOR_PATH, CONTROL, method, parameters,
                                                  nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    ASSERT_NE(reply, nullptr) << method << ": " << error->message;
    g_variant_unref(reply);
  }

  // The stand-in's log lines for one method, each split into its words.
  std::vector<std::vector<std::string>> calls(const std::string& method) const {
    // Parses the whole log afresh each time. Word 0 is the method, so for AddIdleWatch at(1) is
    // the interval and back() the watch id: "AddIdleWatch 5000 1" is watch 1 after 5000 ms.
    std::vector<std::vector<std::string>> found;
    for (const auto& line : linesOf(monitor->stdoutText())) {
      std::istringstream in(line);
      std::vector<std::string> words;
      for (std::string word; in >> word;) words.push_back(word);
      if (!words.empty() && words[0] == method) found.push_back(words);
    }
    return found;
  }

  bool waitForCalls(const std::string& method, std::size_t count) const {
    // Satisfied by more calls than asked for, so a test that must rule out extra ones compares the
    // exact size afterwards.
    return waitUntil([&] { return calls(method).size() >= count; }, REACTION_TIMEOUT);
  }

  // The id ends the line, so this is the last word of the latest call, or 0 when there was none.
  std::uint32_t lastWatch(const std::string& method) const {
    const auto found = calls(method);
    return found.empty() ? 0 : static_cast<std::uint32_t>(std::stoul(found.back().back()));
  }

  std::filesystem::path startsFile() const { return dir.path() / "starts"; }

  std::vector<SaverStart> starts() const {
    std::vector<SaverStart> found;
    for (const auto& line : linesOf(readFile(startsFile()))) {
      std::istringstream in(line);
      SaverStart start;
      in >> start.pid;
      // std::ws drops the blank after the pid, so "1234 /s" gives "/s"; blanks between arguments
      // are kept.
      std::getline(in >> std::ws, start.arguments);
      found.push_back(start);
    }
    return found;
  }

  bool waitForStarts(std::size_t count) const {
    return waitUntil([&] { return starts().size() >= count; }, REACTION_TIMEOUT);
  }

  // One idle period: the saver starts, ends on the user's input, and the
  // runner arms its idle watch again.
  void idlePeriod(std::size_t period) {
    // `period` counts from 1 over the whole test, and the earlier periods must be complete. Period
    // 2 waits for two starts, two user-active watches and three idle watches, since the one armed
    // at startup counts too.
    user("BecomeIdle");
    ASSERT_TRUE(waitForStarts(period)) << "period " << period << ": no start";
    // Input may come only once this watch is armed; sooner, it would have no watch to fire.
    ASSERT_TRUE(waitForCalls("AddUserActiveWatch", period)) << "period " << period;
    user("BecomeActive");
    ASSERT_TRUE(waitForCalls("AddIdleWatch", period + 1)) << "period " << period << ": idle watch not armed again";
  }

  // Declared first and so destroyed last, after the processes whose socket and output files lie in
  // it.
  TempDir dir{"tarvolin-gnome-idle"};
  // The monitor is destroyed before the bus it is connected to, being declared after it.
  std::unique_ptr<Process> bus, monitor;
  std::string address;
  GDBusConnection* control = nullptr;
};

// ---------------------------------------------------------------------------
// Idle periods and the saver

TEST_F(GnomeIdle, EachOfThreeIdlePeriodsStartsTheSaverOnce) {
  auto runner = startWatchingRunner();
  constexpr std::size_t PERIODS = 3;
  for (std::size_t period = 1; period <= PERIODS; ++period) {
    // A failed ASSERT inside idlePeriod() only returns from idlePeriod(); this macro is what stops
    // the test.
    ASSERT_NO_FATAL_FAILURE(idlePeriod(period));
  }
  const auto started = starts();
  ASSERT_EQ(started.size(), PERIODS);
  for (const auto& start : started) {
    EXPECT_EQ(start.arguments, "/s");
    // Polled, because the runner may arm its next watch before the ended saver has been waited
    // for.
    EXPECT_TRUE(waitUntil([&] { return reaped(start.pid); }, REACTION_TIMEOUT))
        << "saver " << start.pid << " left a zombie";
  }
  // Each period's idle watch is taken out once it has fired, so that only
  // input arms the next.
  std::vector<std::string> removed;
  for (const auto& call : calls("RemoveWatch")) removed.push_back(call.at(1));
  const auto armed = calls("AddIdleWatch");
  // One watch from startup and one after each period: four for three periods. The loop below
  // leaves out the last, which has not fired and is rightly still armed.
  ASSERT_EQ(armed.size(), PERIODS + 1);
  for (std::size_t period = 0; period < PERIODS; ++period) {
    const auto& id = armed[period].back();
    EXPECT_NE(std::find(removed.begin(), removed.end(), id), removed.end()) << "idle watch " << id << " left armed";
  }
  EXPECT_TRUE(runner->running()) << runner->stderrText();
  EXPECT_EQ(runner->stderrText(), "");
}

TEST_F(GnomeIdle, InputAndStrayFiringsStartNoSaver) {
  auto runner = startWatchingRunner();
  // Taken now, because once idlePeriod(1) is over lastWatch() gives the watch armed after it.
  const auto firstIdleWatch = lastWatch("AddIdleWatch");
  // Input before any idle period, and another client's watch.
  user("BecomeActive");
  user("FireWatch", g_variant_new("(u)", 4242u));
  ASSERT_NO_FATAL_FAILURE(idlePeriod(1));
  // Our own watches once they are spent: the first idle watch, removed,
  // and the user-active watch that has fired.
  user("FireWatch", g_variant_new("(u)", firstIdleWatch));
  user("FireWatch", g_variant_new("(u)", lastWatch("AddUserActiveWatch")));
  // The stand-in's signals reach the runner in order, so by the time this
  // period's start is seen, the stray ones have been handled.
  user("BecomeIdle");
  ASSERT_TRUE(waitForStarts(2));
  ASSERT_TRUE(waitForCalls("AddUserActiveWatch", 2));
  // The waits above accept more than they ask for, so the exact counts are what show that the
  // strays did nothing. Two idle watches are the one from startup and the one after period 1; the
  // second period has not ended, so a third would come from a stray firing.
  EXPECT_EQ(starts().size(), 2u);
  EXPECT_EQ(calls("AddUserActiveWatch").size(), 2u);
  EXPECT_EQ(calls("AddIdleWatch").size(), 2u);
}

TEST_F(GnomeIdle, NoSecondSaverWhileTheFirstStillRuns) {
  // The saver stays through input here, yet idlePeriod() still completes, as the runner arms its
  // idle watch on the input and not on the saver's end.
  auto runner = startWatchingRunner({{"TARVOLIN_TEST_SAVER_STAYS", "1"}});
  ASSERT_NO_FATAL_FAILURE(idlePeriod(1));
  const pid_t first = starts().at(0).pid;
  // The saver did not end on that input (it may have missed it); the next
  // idle period finds it still running.
  user("BecomeIdle");
  // No start is expected in this period, so the second user-active watch is the sign that the
  // runner has handled the idle firing. Only after the third idle watch is the count of starts
  // checked.
  ASSERT_TRUE(waitForCalls("AddUserActiveWatch", 2));
  user("BecomeActive");
  ASSERT_TRUE(waitForCalls("AddIdleWatch", 3));
  EXPECT_EQ(starts().size(), 1u);

  ASSERT_EQ(::kill(first, SIGTERM), 0);
  // The next idle period must not begin before this, or the runner could still take the first
  // saver for a running one.
  ASSERT_TRUE(waitUntil([&] { return reaped(first); }, REACTION_TIMEOUT)) << "the ended saver was not reaped";
  user("BecomeIdle");
  ASSERT_TRUE(waitForStarts(2)) << "no saver once the first had ended";
  ASSERT_TRUE(waitForCalls("AddUserActiveWatch", 3));
  EXPECT_EQ(starts().size(), 2u);
}

// Input that comes between the idle firing and the runner's user-active
// watch fires nothing; the runner must still arm the idle watch again, or
// the saver would never come back.
TEST_F(GnomeIdle, InputBeforeTheUserActiveWatchStillArmsTheIdleWatch) {
  auto runner = startWatchingRunner();
  // Called ahead of BecomeIdle, so that it is in force when the runner adds its user-active watch.
  user("ActiveBeforeNextWatch");
  user("BecomeIdle");
  ASSERT_TRUE(waitForStarts(1));
  // No BecomeActive is sent in this period, so the second idle watch can't be owed to a call from
  // the test.
  ASSERT_TRUE(waitForCalls("AddIdleWatch", 2)) << "the idle watch was not armed again";
  ASSERT_NO_FATAL_FAILURE(idlePeriod(2));
  EXPECT_EQ(starts().size(), 2u);
}

// ---------------------------------------------------------------------------
// Which saver, and after how long

struct TimeoutCase {
  const char* name;
  std::vector<std::string> arguments;
  // What the runner must ask of the monitor, in milliseconds, while --timeout is in seconds: 5
  // becomes 5000, and ten minutes by default are 600000.
  std::uint64_t intervalMs;
};

class GnomeIdleTimeout : public GnomeIdle, public testing::WithParamInterface<TimeoutCase> {};

TEST_P(GnomeIdleTimeout, IdleWatchWaitsTheTimeout) {
  auto arguments = GetParam().arguments;
  // Naming the saver keeps these cases, the one without options included, independent of an
  // installed tarvolin.
  arguments.insert(arguments.end(), {"--saver", GNOME_IDLE_STAND_IN_SAVER});
  auto runner = startRunner(arguments, environment());
  ASSERT_TRUE(waitForCalls("AddIdleWatch", 1)) << runner->stderrText();
  EXPECT_EQ(calls("AddIdleWatch").at(0).at(1), std::to_string(GetParam().intervalMs));
}

INSTANTIATE_TEST_SUITE_P(Timeouts, GnomeIdleTimeout,
                         testing::Values(TimeoutCase{"TenMinutesByDefault", {}, 600000},
                                         TimeoutCase{"Seconds", {"--timeout", "5"}, 5000},
                                         TimeoutCase{"SecondsAfterEquals", {"--timeout=90"}, 90000},
                                         TimeoutCase{"LastOneCounts", {"--timeout", "1", "--timeout", "7"}, 7000}),
                         CaseName());

// Without --saver the runner starts the tarvolin of its own installation,
// else the one on PATH.
struct DefaultSaverCase {
  const char* name;
  bool besideRunner;
};

class GnomeIdleDefaultSaver : public GnomeIdle, public testing::WithParamInterface<DefaultSaverCase> {};

TEST_P(GnomeIdleDefaultSaver, StartsTarvolin) {
  const auto bin = dir.path() / "bin";
  const auto onPath = dir.path() / "path";
  std::filesystem::create_directories(bin);
  std::filesystem::create_directories(onPath);
  const auto runnerCopy = bin / "tarvolin-gnome-idle";
  // A copy in a directory of the test's own decides what lies beside the runner; the place it was
  // built in could hold a tarvolin already.
  std::filesystem::copy_file(GNOME_IDLE_RUNNER, runnerCopy);
  std::filesystem::permissions(runnerCopy, std::filesystem::perms::owner_all);
  const auto saverDir = GetParam().besideRunner ? bin : onPath;
  std::filesystem::copy_file(GNOME_IDLE_STAND_IN_SAVER, saverDir / "tarvolin");
  std::filesystem::permissions(saverDir / "tarvolin", std::filesystem::perms::owner_all);

  auto runner = startRunner({"--timeout", "5"}, environment({{"PATH", onPath.string() + ":/usr/bin:/bin"}}),
                            runnerCopy.string());
  ASSERT_TRUE(waitForCalls("AddIdleWatch", 1)) << runner->stderrText();
  ASSERT_NO_FATAL_FAILURE(idlePeriod(1));
  EXPECT_EQ(starts().at(0).arguments, "/s");
}

INSTANTIATE_TEST_SUITE_P(Places, GnomeIdleDefaultSaver,
                         testing::Values(DefaultSaverCase{"BesideTheRunner", true},
                                         DefaultSaverCase{"OnPath", false}),
                         CaseName());

// ---------------------------------------------------------------------------
// How it ends

struct TerminationCase {
  const char* name;
  int signal;
};

class GnomeIdleTermination : public GnomeIdle, public testing::WithParamInterface<TerminationCase> {};

// A signal ends the runner cleanly; the saver it started is the user's to
// end with input, and stays.
TEST_P(GnomeIdleTermination, EndsCleanlyAndLeavesTheSaver) {
  auto runner = startWatchingRunner({{"TARVOLIN_TEST_SAVER_STAYS", "1"}});
  user("BecomeIdle");
  ASSERT_TRUE(waitForStarts(1));
  // Makes sure the signal reaches a runner that has finished handling the idle firing, not one
  // halfway through it.
  ASSERT_TRUE(waitForCalls("AddUserActiveWatch", 1));
  runner->signal(GetParam().signal);
  const auto status = runner->waitExit(EXIT_TIMEOUT);
  ASSERT_TRUE(status) << "the runner did not end";
  EXPECT_TRUE(status->exitedZero()) << *status << ": " << runner->stderrText();
  EXPECT_EQ(runner->stderrText(), "");
  // Signal 0 sends nothing and only asks whether the pid exists. TearDown() ends this saver
  // afterwards.
  EXPECT_EQ(::kill(starts().at(0).pid, 0), 0) << "the saver went with the runner";
}

INSTANTIATE_TEST_SUITE_P(Signals, GnomeIdleTermination,
                         testing::Values(TerminationCase{"Sigterm", SIGTERM}, TerminationCase{"Sigint", SIGINT}),
                         CaseName());

// One line on stderr that names the program, and nothing on stdout.
void expectOneLineError(Process& runner, int expectedStatus, const std::string& mentions) {
  // The exit comes first, so the output read below is complete.
  const auto status = runner.waitExit(EXIT_TIMEOUT);
  ASSERT_TRUE(status) << "the runner hung";
  EXPECT_TRUE(status->exitedNormally()) << *status;
  EXPECT_EQ(status->code(), expectedStatus) << runner.stderrText();
  const auto text = runner.stderrText();
  // Exactly one newline means a single message that is also properly ended.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
  EXPECT_TRUE(text.starts_with("tarvolin-gnome-idle: ")) << text;
  EXPECT_NE(text.find(mentions), std::string::npos) << text;
  EXPECT_EQ(runner.stdoutText(), "");
}

// MonitorKilled takes the whole process away, and the bus drops its name with the connection;
// NameReleased gives up the name through a control call. The runner must report both in the same
// words.
enum class Loss { MonitorKilled, NameReleased, BusKilled };

struct LossCase {
  const char* name;
  Loss loss;
  const char* mentions;
};

class GnomeIdleLoss : public GnomeIdle, public testing::WithParamInterface<LossCase> {};

TEST_P(GnomeIdleLoss, EndsWithAnError) {
  auto runner = startWatchingRunner();
  switch (GetParam().loss) {
    case Loss::MonitorKilled: monitor->kill(); break;
    case Loss::NameReleased: user("ReleaseName"); break;
    // This cuts the test's control connection too, so no user() call can follow; the logs are
    // files and stay readable.
    case Loss::BusKilled: bus->kill(); break;
  }
  expectOneLineError(*runner, 1, GetParam().mentions);
}

INSTANTIATE_TEST_SUITE_P(
    WhileRunning, GnomeIdleLoss,
    testing::Values(LossCase{"MonitorKilled", Loss::MonitorKilled, "org.gnome.Mutter.IdleMonitor left"},
                    LossCase{"NameReleased", Loss::NameReleased, "org.gnome.Mutter.IdleMonitor left"},
                    LossCase{"BusKilled", Loss::BusKilled, "session bus closed"}),
    CaseName());

// ---------------------------------------------------------------------------
// What stops it from starting

enum class World { Ready, NoBus, NoBusAddress, NoMonitor, NoSaverInstalled };

// In the table, status 2 goes with a command line the runner can't accept, and 1 with surroundings
// that lack a bus, a monitor or an installed saver.
struct RefusalCase {
  const char* name;
  std::vector<std::string> arguments;
  World world;
  int status;
  const char* mentions;
};

class GnomeIdleRefusal : public GnomeIdle, public testing::WithParamInterface<RefusalCase> {};

TEST_P(GnomeIdleRefusal, SaysWhyInOneLine) {
  const auto& refusal = GetParam();
  auto env = environment();
  const auto emptyDir = dir.path() / "empty";
  std::filesystem::create_directories(emptyDir);
  std::vector<std::string> arguments = refusal.arguments;
  if (refusal.world != World::NoSaverInstalled) {
    // Put in front, so the row's own options come last. Behind them, a closing "--timeout" without
    // a value would take "--saver" as its value, and the case would test something else.
    arguments.insert(arguments.begin(), {"--saver", GNOME_IDLE_STAND_IN_SAVER});
  }
  switch (refusal.world) {
    case World::Ready: break;
    case World::NoBus: env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + (emptyDir / "bus").string(); break;
    // With the variable unset, GDBus looks for a socket named "bus" in XDG_RUNTIME_DIR. The empty
    // directory keeps it from finding the session bus of whoever runs the tests.
    case World::NoBusAddress:
      env.erase("DBUS_SESSION_BUS_ADDRESS");
      env["XDG_RUNTIME_DIR"] = emptyDir.string();
      break;
    case World::NoMonitor: monitor->kill(); break;
    // Replaces the default PATH altogether, so a tarvolin installed on the machine is not found.
    case World::NoSaverInstalled: env["PATH"] = emptyDir.string(); break;
  }
  // The runner must not start while the monitor may still hold its name on the bus.
  if (refusal.world == World::NoMonitor) {
    ASSERT_TRUE(waitUntil([&] { return !monitor->running(); }, EXIT_TIMEOUT));
  }
  auto runner = startRunner(arguments, env);
  expectOneLineError(*runner, refusal.status, refusal.mentions);
  // A refusal has to come before any watch is armed. The log can be read even where the monitor
  // was killed.
  EXPECT_TRUE(calls("AddIdleWatch").empty());
}

// The limits are chosen to fall just or far outside the range: a week is 7 * 24 * 3600 = 604800
// seconds, so 604801 is one too many, and the twenty nines do not fit into 64 bits.
INSTANTIATE_TEST_SUITE_P(
    AtStart, GnomeIdleRefusal,
    testing::Values(
        RefusalCase{"UnknownOption", {"--bogus"}, World::Ready, 2, "--bogus"},
        RefusalCase{"StrayArgument", {"600"}, World::Ready, 2, "600"},
        RefusalCase{"TimeoutWithoutValue", {"--timeout"}, World::Ready, 2, "--timeout"},
        RefusalCase{"TimeoutZero", {"--timeout", "0"}, World::Ready, 2, "--timeout"},
        RefusalCase{"TimeoutNegative", {"--timeout", "-5"}, World::Ready, 2, "-5"},
        RefusalCase{"TimeoutWithUnit", {"--timeout", "10s"}, World::Ready, 2, "10s"},
        RefusalCase{"TimeoutEmpty", {"--timeout="}, World::Ready, 2, "--timeout"},
        RefusalCase{"TimeoutOverflowing", {"--timeout", "99999999999999999999"}, World::Ready, 2, "--timeout"},
        RefusalCase{"TimeoutBeyondAWeek", {"--timeout", "604801"}, World::Ready, 2, "604801"},
        RefusalCase{"SaverWithoutValue", {"--timeout", "5", "--saver"}, World::Ready, 2, "--saver"},
        RefusalCase{"SaverMissing", {"--saver", "/nonexistent/tarvolin"}, World::Ready, 2, "/nonexistent/tarvolin"},
        RefusalCase{"SaverNotOnPath", {"--saver", "no-such-saver"}, World::Ready, 2, "no-such-saver"},
        RefusalCase{"SaverNotExecutable", {"--saver", GNOME_IDLE_PLAIN_FILE}, World::Ready, 2, GNOME_IDLE_PLAIN_FILE},
        RefusalCase{"NoSaverInstalled", {}, World::NoSaverInstalled, 1, "tarvolin"},
        RefusalCase{"NoSessionBus", {}, World::NoBus, 1, "session bus"},
        RefusalCase{"NoSessionBusAddress", {}, World::NoBusAddress, 1, "session bus"},
        RefusalCase{"NoIdleMonitor", {}, World::NoMonitor, 1, "org.gnome.Mutter.IdleMonitor"}),
    CaseName());

}  // namespace
