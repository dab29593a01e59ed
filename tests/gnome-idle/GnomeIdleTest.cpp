// tarvolin-gnome-idle against stand-ins for Mutter's idle monitor,
// gnome-session's inhibitors and the shell's shield on a private session
// bus, with GNOME's idle-delay in a key file the test writes, and a
// stand-in saver that notes each start. The test plays the user through
// the monitor's control interface, and an app that inhibits idle.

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
#include <optional>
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
// How long to watch for a start that must not come: the runner starts the
// saver within a few ms of the answers it asked for.
constexpr Millis QUIET = 500ms;

constexpr const char* CONTROL = "net.tarvolin.Test.IdleControl";
constexpr const char* MONITOR_PATH = "/org/gnome/Mutter/IdleMonitor/Core";
constexpr const char* MONITOR_NAME = "org.gnome.Mutter.IdleMonitor";
constexpr const char* SESSION_NAME = "org.gnome.SessionManager";
constexpr const char* SESSION_PATH = "/org/gnome/SessionManager";
// The shield under the shell's own name, and the public one of GNOME's proxy.
constexpr const char* SHELL_SHIELD_NAME = "org.gnome.Shell.ScreenShield";
constexpr const char* SHIELD_NAME = "org.gnome.ScreenSaver";
constexpr const char* SHIELD_PATH = "/org/gnome/ScreenSaver";
constexpr const char* SHIELD_INTERFACE = "org.gnome.ScreenSaver";
// gnome-session's inhibitor flags: what a film player asks for, and one
// that leaves idle alone.
constexpr std::uint32_t INHIBIT_IDLE = 8;
constexpr std::uint32_t INHIBIT_SUSPEND = 4;

GDBusConnection* connectTo(const std::string& address) {
  GError* error = nullptr;
  GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
      address.c_str(),
      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                           G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  if (!connection) {
    ADD_FAILURE() << "cannot reach the test's bus: " << error->message;
    g_error_free(error);
  }
  return connection;
}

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
  void SetUp() override {
    startBus();
    startMonitor();
    startSession(sessionArguments());
  }

  void TearDown() override {
    if (HasFailure() && monitor) ADD_FAILURE() << "the stand-in monitor saw:\n" << monitor->stdoutText();
    if (HasFailure() && session) ADD_FAILURE() << "the stand-in session saw:\n" << session->stdoutText();
    // Savers that stay would outlive the test; SIGTERM takes their pause
    // along. Only ours: the pid of one that ended may be another's now.
    for (const auto& start : starts()) {
      const auto command = readFile("/proc/" + std::to_string(start.pid) + "/cmdline");
      if (command.find("stand-in-saver") != std::string::npos) ::kill(start.pid, SIGTERM);
    }
    if (app) g_object_unref(app);
    if (control) g_object_unref(control);
  }

  // gnome-session and the shield both there, by default.
  virtual std::vector<std::string> sessionArguments() const { return {}; }

  void startBus() {
    const auto socket = dir.path() / "bus";
    bus = std::make_unique<Process>(Process::Setup{
        .argv = {GNOME_IDLE_DBUS_DAEMON, "--config-file=" GNOME_IDLE_BUS_CONFIG, "--nofork",
                 "--address=unix:path=" + socket.string()},
        .env = {},
        .stderrPath = dir.path() / "bus.err"});
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(socket) || !bus->running(); }, READY_TIMEOUT));
    ASSERT_TRUE(std::filesystem::exists(socket)) << "no bus: " << bus->stderrText();
    address = "unix:path=" + socket.string();
  }

  // `log` names its files: a monitor that comes in another's place as the
  // shell restarts writes its own.
  void startMonitor(const std::string& log = "monitor") {
    monitor = std::make_unique<Process>(Process::Setup{
        .argv = {GNOME_IDLE_PYTHON3, GNOME_IDLE_STAND_IN_MONITOR, address},
        .env = {},
        .stdoutPath = dir.path() / (log + ".out"),
        .stderrPath = dir.path() / (log + ".err")});
    ASSERT_TRUE(waitUntil(
        [&] { return monitor->stdoutText().starts_with("ready\n") || !monitor->running(); }, READY_TIMEOUT));
    ASSERT_TRUE(monitor->stdoutText().starts_with("ready\n"))
        << "the stand-in monitor did not come up: " << monitor->stderrText();
    if (control == nullptr) control = connectTo(address);
    ASSERT_NE(control, nullptr);
  }

  void startSession(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {GNOME_IDLE_PYTHON3, GNOME_IDLE_STAND_IN_SESSION, address};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    session = std::make_unique<Process>(Process::Setup{.argv = argv,
                                                       .env = {},
                                                       .stdoutPath = dir.path() / "session.out",
                                                       .stderrPath = dir.path() / "session.err"});
    ASSERT_TRUE(waitUntil(
        [&] { return session->stdoutText().starts_with("ready\n") || !session->running(); }, READY_TIMEOUT));
    ASSERT_TRUE(session->stdoutText().starts_with("ready\n"))
        << "the stand-in session did not come up: " << session->stderrText();
  }

  // GNOME's settings as the runner reads them: a key file of ours (GLib's
  // keyfile backend follows it as it changes) and a schema of the one key,
  // none of the machine's.
  std::map<std::string, std::string> environment(const std::map<std::string, std::string>& extra = {}) const {
    const auto nothing = dir.path() / "no-data";
    std::filesystem::create_directories(nothing);
    std::map<std::string, std::string> env = {{"DBUS_SESSION_BUS_ADDRESS", address},
                                              {"PATH", "/usr/bin:/bin"},
                                              {"HOME", dir.path().string()},
                                              {"GSETTINGS_BACKEND", "keyfile"},
                                              {"GSETTINGS_SCHEMA_DIR", GNOME_IDLE_SCHEMA_DIR},
                                              {"XDG_CONFIG_HOME", (dir.path() / "config").string()},
                                              {"XDG_DATA_HOME", nothing.string()},
                                              {"XDG_DATA_DIRS", nothing.string()},
                                              {"TARVOLIN_TEST_STARTS", startsFile().string()},
                                              {"TARVOLIN_TEST_ENDS", endsFile().string()}};
    for (const auto& [name, value] : extra) env[name] = value;
    return env;
  }

  // As Settings writes it: the whole file at once.
  void setIdleDelay(std::uint32_t seconds) const {
    const auto folder = dir.path() / "config" / "glib-2.0" / "settings";
    std::filesystem::create_directories(folder);
    {
      std::ofstream out(folder / "keyfile.new", std::ios::trunc);
      out << "[org/gnome/desktop/session]\nidle-delay=" << seconds << "\n";
    }
    std::filesystem::rename(folder / "keyfile.new", folder / "keyfile");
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

  bool nameHasOwner(const char* name) {
    GVariant* reply = g_dbus_connection_call_sync(
        control, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
        g_variant_new("(s)", name), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (reply == nullptr) return false;
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    return owned;
  }

  // An app's call to gnome-session or the shield, as a film player makes
  // it; the app is a connection of its own, so it can leave the bus.
  GVariant* appCall(const char* name, const char* path, const char* interface, const char* method,
                    GVariant* parameters) {
    if (!app) app = connectTo(address);
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(app, name, path, interface, method, parameters, nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    if (!reply) {
      ADD_FAILURE() << method << ": " << error->message;
      g_error_free(error);
    }
    return reply;
  }

  void inhibit(std::uint32_t flags) {
    GVariant* reply = appCall(SESSION_NAME, SESSION_PATH, SESSION_NAME, "Inhibit",
                              g_variant_new("(susu)", "org.example.Films", 0u, "Playing a film", flags));
    if (!reply) return;
    guint32 cookie = 0;
    g_variant_get(reply, "(u)", &cookie);
    g_variant_unref(reply);
    cookies.push_back(cookie);
  }

  void uninhibitOldest() {
    ASSERT_FALSE(cookies.empty());
    if (GVariant* reply =
            appCall(SESSION_NAME, SESSION_PATH, SESSION_NAME, "Uninhibit", g_variant_new("(u)", cookies.front())))
      g_variant_unref(reply);
    cookies.erase(cookies.begin());
  }

  void appQuits() {
    ASSERT_NE(app, nullptr);
    g_dbus_connection_close_sync(app, nullptr, nullptr);
    g_object_unref(app);
    app = nullptr;
    cookies.clear();
  }

  void setShield(bool active) {
    const auto arguments = sessionArguments();
    const bool publicName = std::find(arguments.begin(), arguments.end(), "--public-shield") != arguments.end();
    if (GVariant* reply = appCall(publicName ? SHIELD_NAME : SHELL_SHIELD_NAME, SHIELD_PATH, SHIELD_INTERFACE,
                                  "SetActive", g_variant_new("(b)", active)))
      g_variant_unref(reply);
  }

  // A stand-in's log lines for one method, each split into its words.
  static std::vector<std::vector<std::string>> callsIn(const Process& standIn, const std::string& method) {
    std::vector<std::vector<std::string>> found;
    for (const auto& line : linesOf(standIn.stdoutText())) {
      std::istringstream in(line);
      std::vector<std::string> words;
      for (std::string word; in >> word;) words.push_back(word);
      if (!words.empty() && words[0] == method) found.push_back(words);
    }
    return found;
  }

  std::vector<std::vector<std::string>> calls(const std::string& method) const { return callsIn(*monitor, method); }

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
  std::filesystem::path endsFile() const { return dir.path() / "ends"; }

  // The savers that SIGTERM ended.
  std::vector<pid_t> terminated() const {
    std::vector<pid_t> found;
    for (const auto& line : linesOf(readFile(endsFile()))) {
      std::istringstream in(line);
      pid_t pid = 0;
      if (in >> pid) found.push_back(pid);
    }
    return found;
  }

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

  TempDir dir{"tarvolin-gnome-idle"};
  std::unique_ptr<Process> bus, monitor, session;
  std::string address;
  GDBusConnection* control = nullptr;
  GDBusConnection* app = nullptr;
  std::vector<std::uint32_t> cookies;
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
// GNOME's manners: apps that inhibit idle and the shield hold the saver back

// What happens in turn in one case: the user, an app, the shell.
enum class Act {
  Idle,         // the idle time passes and the idle watch fires
  IdleHeld,     // it passes, but Mutter holds the watch (idle inhibited)
  Active,       // the user comes back
  Inhibit,      // an app inhibits idle, as a film player does
  InhibitSuspend,  // an app inhibits only suspend
  Release,      // the oldest inhibitor goes
  AppQuits,     // the app leaves the bus, its inhibitors with it
  SessionQuits, // gnome-session (and the shield's stand-in) leave the bus
  SessionBack,  // and come back, with no inhibitor and the shield down
  ShieldUp,     // GNOME blanks or locks the screen
  ShieldDown,
};

struct Step {
  Act act;
  // Savers started so far, and savers ended by SIGTERM so far, once the
  // runner has taken the step in.
  std::size_t starts;
  std::size_t terminated = 0;
};

struct GuardCase {
  const char* name;
  std::vector<Step> steps;
  // How gnome-session and the shield are there (see stand-in-session.py).
  std::vector<std::string> standIn = {};
  bool saverStays = false;
};

class GnomeIdleGuard : public GnomeIdle, public testing::WithParamInterface<GuardCase> {
 protected:
  std::vector<std::string> sessionArguments() const override { return GetParam().standIn; }

  void take(const Step& step) {
    const auto activeWatches = calls("AddUserActiveWatch").size();
    const auto idleWatches = calls("AddIdleWatch").size();
    switch (step.act) {
      case Act::Idle:
        user("BecomeIdle");
        // Held back or not, the period waits for the user's return.
        ASSERT_TRUE(waitForCalls("AddUserActiveWatch", activeWatches + 1)) << "the runner missed the idle time";
        break;
      case Act::IdleHeld: user("BecomeIdleHeld"); break;
      case Act::Active:
        user("BecomeActive");
        ASSERT_TRUE(waitForCalls("AddIdleWatch", idleWatches + 1)) << "the runner missed the user's return";
        break;
      case Act::Inhibit: inhibit(INHIBIT_IDLE); break;
      case Act::InhibitSuspend: inhibit(INHIBIT_SUSPEND); break;
      case Act::Release: ASSERT_NO_FATAL_FAILURE(uninhibitOldest()); break;
      case Act::AppQuits: ASSERT_NO_FATAL_FAILURE(appQuits()); break;
      case Act::SessionQuits:
        session->kill();
        ASSERT_TRUE(session->waitExit(EXIT_TIMEOUT));
        break;
      case Act::SessionBack: ASSERT_NO_FATAL_FAILURE(startSession(sessionArguments())); break;
      case Act::ShieldUp: setShield(true); break;
      case Act::ShieldDown: setShield(false); break;
    }
    ASSERT_TRUE(waitForStarts(step.starts)) << "no start";
    ASSERT_TRUE(waitUntil([&] { return terminated().size() >= step.terminated; }, REACTION_TIMEOUT))
        << "the saver was not ended";
    // What must not come has had its chance.
    sleepFor(QUIET);
    EXPECT_EQ(starts().size(), step.starts);
    EXPECT_EQ(terminated().size(), step.terminated);
  }
};

TEST_P(GnomeIdleGuard, StartsOnlyWhenNothingHoldsItBack) {
  const auto& row = GetParam();
  std::map<std::string, std::string> extra;
  if (row.saverStays) extra["TARVOLIN_TEST_SAVER_STAYS"] = "1";
  auto runner = startWatchingRunner(extra);
  for (std::size_t step = 0; step < row.steps.size(); ++step) {
    SCOPED_TRACE("step " + std::to_string(step + 1));
    ASSERT_NO_FATAL_FAILURE(take(row.steps[step]));
  }
  // Each saver ended by SIGTERM is gone, not a zombie.
  for (const pid_t pid : terminated()) {
    EXPECT_TRUE(waitUntil([&] { return reaped(pid); }, REACTION_TIMEOUT)) << "saver " << pid << " left a zombie";
  }
  EXPECT_TRUE(runner->running()) << runner->stderrText();
  EXPECT_EQ(runner->stderrText(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Manners, GnomeIdleGuard,
    testing::Values(
        GuardCase{"Inhibited", {{Act::Inhibit, 0}, {Act::Idle, 0}, {Act::Active, 0}, {Act::Idle, 0}}},
        GuardCase{"ReleasedWhileTheUserIsAway", {{Act::Inhibit, 0}, {Act::Idle, 0}, {Act::Release, 1}}},
        GuardCase{"ReleasedAfterTheUserCameBack",
                  {{Act::Inhibit, 0}, {Act::Idle, 0}, {Act::Active, 0}, {Act::Release, 0}, {Act::Idle, 1}}},
        GuardCase{"LastOfTwoReleased",
                  {{Act::Inhibit, 0}, {Act::Inhibit, 0}, {Act::Idle, 0}, {Act::Release, 0}, {Act::Release, 1}}},
        GuardCase{"InhibitedAgainInTheNextPeriod",
                  {{Act::Inhibit, 0}, {Act::Idle, 0}, {Act::Release, 1}, {Act::Active, 1}, {Act::Inhibit, 1},
                   {Act::Idle, 1}, {Act::Release, 2}}},
        GuardCase{"InhibitingAppQuits", {{Act::Inhibit, 0}, {Act::Inhibit, 0}, {Act::Idle, 0}, {Act::AppQuits, 1}}},
        // Whether the screen is locked, or a film plays, is not known until
        // gnome-session and the shield are back.
        GuardCase{"SessionManagerQuitsAndComesBack",
                  {{Act::Inhibit, 0}, {Act::Idle, 0}, {Act::SessionQuits, 0}, {Act::SessionBack, 1}}},
        GuardCase{"ReleasedWhileMutterHeldTheWatch",
                  {{Act::Inhibit, 0}, {Act::IdleHeld, 0}, {Act::Release, 1}, {Act::Active, 1}, {Act::Idle, 2}}},
        GuardCase{"ReleaseToldByTheInhibitedActionsAlone",
                  {{Act::Inhibit, 0}, {Act::Idle, 0}, {Act::Release, 1}},
                  {"--signals=properties"}},
        GuardCase{"ReleaseToldByInhibitorRemovedAlone",
                  {{Act::Inhibit, 0}, {Act::Idle, 0}, {Act::Release, 1}},
                  {"--signals=inhibitors"}},
        GuardCase{"SuspendInhibitedOnly", {{Act::InhibitSuspend, 0}, {Act::Idle, 1}}},
        GuardCase{"ShieldUpBeforeTheIdleTime", {{Act::ShieldUp, 0}, {Act::Idle, 0}, {Act::Active, 0}}},
        GuardCase{"ShieldDownWhileTheUserIsAway", {{Act::ShieldUp, 0}, {Act::Idle, 0}, {Act::ShieldDown, 1}}},
        GuardCase{"ShieldDownWhileStillInhibited",
                  {{Act::Inhibit, 0}, {Act::ShieldUp, 0}, {Act::Idle, 0}, {Act::ShieldDown, 0}, {Act::Release, 1}}},
        GuardCase{"ShieldUpWhileTheSaverRuns",
                  {{Act::Idle, 1}, {Act::ShieldUp, 1, 1}, {Act::Active, 1, 1}, {Act::ShieldDown, 1, 1},
                   {Act::Idle, 2, 1}},
                  {},
                  true},
        GuardCase{"ShieldUpWhileTheSaverRunsThroughThePublicName",
                  {{Act::ShieldUp, 0}, {Act::Idle, 0}, {Act::ShieldDown, 1}, {Act::ShieldUp, 1, 1}},
                  {"--public-shield"},
                  true},
        GuardCase{"InhibitedWhileTheSaverRunsLeavesIt",
                  {{Act::Idle, 1}, {Act::Inhibit, 1}, {Act::Release, 1}}, {}, true}),
    CaseName());

// Another desktop's session bus: the runner says once what it goes without,
// and starts the saver as before.
struct AbsenceCase {
  const char* name;
  std::vector<std::string> standIn;
  std::vector<const char*> mentions;
};

class GnomeIdleAbsence : public GnomeIdle, public testing::WithParamInterface<AbsenceCase> {
 protected:
  std::vector<std::string> sessionArguments() const override { return GetParam().standIn; }
};

TEST_P(GnomeIdleAbsence, SaysSoOnceAndGoesOn) {
  auto runner = startWatchingRunner();
  for (std::size_t period = 1; period <= 2; ++period) {
    ASSERT_NO_FATAL_FAILURE(idlePeriod(period));
  }
  const auto said = linesOf(runner->stderrText());
  ASSERT_EQ(said.size(), 1u) << runner->stderrText();
  EXPECT_TRUE(said[0].starts_with("tarvolin-gnome-idle: no ")) << said[0];
  for (const char* name : GetParam().mentions) EXPECT_NE(said[0].find(name), std::string::npos) << said[0];
  EXPECT_TRUE(runner->running());
}

INSTANTIATE_TEST_SUITE_P(
    OtherDesktops, GnomeIdleAbsence,
    testing::Values(AbsenceCase{"NoSessionManager", {"--no-session"}, {SESSION_NAME, "inhibit"}},
                    AbsenceCase{"NoShield", {"--no-shield"}, {SHELL_SHIELD_NAME, SHIELD_NAME, "lock screen"}},
                    AbsenceCase{"Neither",
                                {"--no-session", "--no-shield"},
                                {SESSION_NAME, SHELL_SHIELD_NAME, SHIELD_NAME}}),
    CaseName());

// A shell that builds its shield after the runner has started (GNOME 48
// does, a moment after its idle monitor is up): heeded from then on.
class GnomeIdleLateShield : public GnomeIdle {
 protected:
  std::vector<std::string> sessionArguments() const override { return {"--no-shield"}; }
};

TEST_F(GnomeIdleLateShield, IsHeededOnceItComes) {
  auto runner = startWatchingRunner();
  ASSERT_EQ(linesOf(runner->stderrText()).size(), 1u) << runner->stderrText();
  GError* error = nullptr;
  GVariant* reply =
      g_dbus_connection_call_sync(control, "net.tarvolin.Test.Session", "/net/tarvolin/Test/Session",
                                  "net.tarvolin.Test.SessionControl", "AddShield", nullptr, nullptr,
                                  G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
  ASSERT_NE(reply, nullptr) << error->message;
  g_variant_unref(reply);
  setShield(true);
  user("BecomeIdle");
  ASSERT_TRUE(waitForCalls("AddUserActiveWatch", 1));
  sleepFor(QUIET);
  EXPECT_TRUE(starts().empty()) << "the saver started under the shield";
  setShield(false);
  EXPECT_TRUE(waitForStarts(1)) << "no start once the shield was down";
  EXPECT_EQ(linesOf(runner->stderrText()).size(), 1u) << runner->stderrText();
}

// ---------------------------------------------------------------------------
// Which saver, and after how long

// GNOME's settings as the runner finds them.
enum class Settings { Default, Set, NoSchema };

struct TimeoutCase {
  const char* name;
  std::vector<std::string> arguments;
  Settings settings;
  // idle-delay, where set.
  std::uint32_t idleDelay;
  std::uint64_t intervalMs;
  // Whether it says, in one line, that GNOME blanks the screen first.
  bool blankedFirst;
};

class GnomeIdleTimeout : public GnomeIdle, public testing::WithParamInterface<TimeoutCase> {};

TEST_P(GnomeIdleTimeout, IdleWatchWaitsTheTimeout) {
  const auto& row = GetParam();
  auto arguments = row.arguments;
  arguments.insert(arguments.end(), {"--saver", GNOME_IDLE_STAND_IN_SAVER});
  if (row.settings == Settings::Set) setIdleDelay(row.idleDelay);
  auto env = environment();
  if (row.settings == Settings::NoSchema) env.erase("GSETTINGS_SCHEMA_DIR");
  auto runner = startRunner(arguments, env);
  ASSERT_TRUE(waitForCalls("AddIdleWatch", 1)) << runner->stderrText();
  EXPECT_EQ(calls("AddIdleWatch").at(0).at(1), std::to_string(row.intervalMs));
  // Said before the watch is armed.
  const auto said = linesOf(runner->stderrText());
  if (row.blankedFirst) {
    ASSERT_EQ(said.size(), 1u) << runner->stderrText();
    EXPECT_TRUE(said[0].starts_with("tarvolin-gnome-idle: ")) << said[0];
    EXPECT_NE(said[0].find("GNOME blanks the screen first"), std::string::npos) << said[0];
    EXPECT_NE(said[0].find(std::to_string(row.idleDelay) + " s"), std::string::npos) << said[0];
  } else {
    EXPECT_TRUE(said.empty()) << runner->stderrText();
  }
  EXPECT_TRUE(runner->running());
}

INSTANTIATE_TEST_SUITE_P(
    Timeouts, GnomeIdleTimeout,
    testing::Values(
        // A minute before GNOME blanks, by GNOME's own 5 minutes.
        TimeoutCase{"DefaultBeforeGnomesOwnIdleDelay", {}, Settings::Default, 300, 240000, false},
        TimeoutCase{"DefaultBeforeAnIdleDelayOfFifteenMinutes", {}, Settings::Set, 900, 840000, false},
        TimeoutCase{"DefaultNeverBelowItsFloor", {}, Settings::Set, 60, 30000, false},
        TimeoutCase{"DefaultAtItsFloorPastAShortIdleDelay", {}, Settings::Set, 20, 30000, true},
        TimeoutCase{"TenMinutesWhereGnomeNeverBlanks", {}, Settings::Set, 0, 600000, false},
        TimeoutCase{"TenMinutesWithoutGnomesSettings", {}, Settings::NoSchema, 0, 600000, false},
        TimeoutCase{"Seconds", {"--timeout", "5"}, Settings::Default, 300, 5000, false},
        TimeoutCase{"SecondsAfterEquals", {"--timeout=90"}, Settings::Default, 300, 90000, false},
        TimeoutCase{"LastOneCounts", {"--timeout", "1", "--timeout", "7"}, Settings::Default, 300, 7000, false},
        TimeoutCase{"JustBeforeIdleDelay", {"--timeout", "299"}, Settings::Default, 300, 299000, false},
        TimeoutCase{"AtIdleDelay", {"--timeout", "300"}, Settings::Default, 300, 300000, true},
        TimeoutCase{"PastIdleDelay", {"--timeout", "1200"}, Settings::Set, 900, 1200000, true},
        TimeoutCase{"PastAnIdleDelayOfNever", {"--timeout", "1200"}, Settings::Set, 0, 1200000, false},
        TimeoutCase{"PastIdleDelayWithoutGnomesSettings", {"--timeout", "1200"}, Settings::NoSchema, 0, 1200000,
                    false}),
    CaseName());

// GNOME's idle-delay changed in Settings while the runner waits: the armed
// watch is replaced by one of the new time, and a --timeout that GNOME's
// blanking now comes before is told of once.
TEST_F(GnomeIdle, DefaultFollowsIdleDelayAsItChanges) {
  auto runner = startRunner({"--saver", GNOME_IDLE_STAND_IN_SAVER}, environment());
  ASSERT_TRUE(waitForCalls("AddIdleWatch", 1)) << runner->stderrText();
  EXPECT_EQ(calls("AddIdleWatch").back().at(1), "240000");

  const std::vector<std::pair<std::uint32_t, std::string>> changes = {{600, "540000"}, {0, "600000"}, {120, "60000"}};
  for (std::size_t change = 0; change < changes.size(); ++change) {
    const auto& [delay, interval] = changes[change];
    const auto replaced = lastWatch("AddIdleWatch");
    setIdleDelay(delay);
    ASSERT_TRUE(waitForCalls("AddIdleWatch", change + 2)) << "idle-delay " << delay << ": " << runner->stderrText();
    EXPECT_EQ(calls("AddIdleWatch").back().at(1), interval) << "idle-delay " << delay;
    const auto removed = calls("RemoveWatch");
    ASSERT_FALSE(removed.empty());
    EXPECT_EQ(removed.back().at(1), std::to_string(replaced)) << "the old watch stayed armed";
  }
  // A period at the last time; while the saver runs, a change is for the
  // next period.
  user("BecomeIdle");
  ASSERT_TRUE(waitForStarts(1));
  ASSERT_TRUE(waitForCalls("AddUserActiveWatch", 1));
  user("BecomeActive");
  ASSERT_TRUE(waitForCalls("AddIdleWatch", changes.size() + 2));
  EXPECT_EQ(calls("AddIdleWatch").back().at(1), "60000");
  user("BecomeIdle");
  ASSERT_TRUE(waitForCalls("AddUserActiveWatch", 2));
  setIdleDelay(300);
  user("BecomeActive");
  // Whether the change or the input reaches the runner first, the new time
  // is the one that stays armed.
  EXPECT_TRUE(waitUntil([&] { return calls("AddIdleWatch").back().at(1) == "240000"; }, REACTION_TIMEOUT))
      << "armed " << calls("AddIdleWatch").back().at(1);
  EXPECT_EQ(runner->stderrText(), "");
}

TEST_F(GnomeIdle, TimeoutPastAChangedIdleDelayIsToldOnce) {
  setIdleDelay(900);
  auto runner = startRunner({"--timeout", "400", "--saver", GNOME_IDLE_STAND_IN_SAVER}, environment());
  ASSERT_TRUE(waitForCalls("AddIdleWatch", 1)) << runner->stderrText();
  EXPECT_EQ(runner->stderrText(), "");
  setIdleDelay(360);
  ASSERT_TRUE(waitUntil([&] { return !runner->stderrText().empty(); }, REACTION_TIMEOUT)) << "nothing said";
  // Still past it: nothing more to say; and a --timeout is never moved.
  setIdleDelay(400);
  setIdleDelay(390);
  sleepFor(QUIET);
  const auto said = linesOf(runner->stderrText());
  ASSERT_EQ(said.size(), 1u) << runner->stderrText();
  EXPECT_NE(said[0].find("--timeout 400 s is not shorter than GNOME's idle-delay of 360 s"), std::string::npos)
      << said[0];
  EXPECT_EQ(calls("AddIdleWatch").size(), 1u);
  EXPECT_TRUE(calls("RemoveWatch").empty());
}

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

// GNOME Shell restarts (Alt+F2 r on Xorg, or after a crash): Mutter's idle
// monitor leaves the bus for a moment. The runner stays, starts nothing
// while it cannot tell whether the user is idle, says in one line that the
// shell went and came back, and watches the new monitor.
enum class Restart { MonitorKilled, NameReleased };

struct RestartCase {
  const char* name;
  Restart how;
};

class GnomeIdleShellRestart : public GnomeIdle, public testing::WithParamInterface<RestartCase> {};

TEST_P(GnomeIdleShellRestart, WaitsForTheMonitorAndWatchesItAgain) {
  auto runner = startWatchingRunner();
  // An app holds idle off as the user goes, and lets go while the monitor
  // is away: nobody can tell then whether the user is still away.
  inhibit(INHIBIT_IDLE);
  user("BecomeIdle");
  ASSERT_TRUE(waitForCalls("AddUserActiveWatch", 1));
  if (GetParam().how == Restart::MonitorKilled) {
    monitor->kill();
    ASSERT_TRUE(monitor->waitExit(EXIT_TIMEOUT));
  } else {
    user("ReleaseName");
    ASSERT_TRUE(waitUntil([&] { return !nameHasOwner(MONITOR_NAME); }, REACTION_TIMEOUT));
  }
  ASSERT_NO_FATAL_FAILURE(uninhibitOldest());
  sleepFor(QUIET);
  EXPECT_TRUE(runner->running()) << runner->stderrText();
  EXPECT_TRUE(starts().empty()) << "a saver started while the idle monitor was away";

  ASSERT_NO_FATAL_FAILURE(startMonitor("monitor-after-restart"));
  ASSERT_TRUE(waitForCalls("AddIdleWatch", 1))
      << "no watch on the monitor that came back: " << runner->stderrText();
  ASSERT_TRUE(waitUntil([&] { return !runner->stderrText().empty(); }, REACTION_TIMEOUT));
  const std::string text = runner->stderrText();
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
  EXPECT_TRUE(text.starts_with("tarvolin-gnome-idle: ")) << text;
  EXPECT_NE(text.find("came back"), std::string::npos) << text;
  EXPECT_TRUE(starts().empty()) << "the new monitor's user is not idle";
  ASSERT_NO_FATAL_FAILURE(idlePeriod(1));
  EXPECT_TRUE(runner->running());
  EXPECT_EQ(runner->stderrText(), text) << "said more than once";
}

INSTANTIATE_TEST_SUITE_P(WhileRunning, GnomeIdleShellRestart,
                         testing::Values(RestartCase{"MonitorKilled", Restart::MonitorKilled},
                                         RestartCase{"NameReleased", Restart::NameReleased}),
                         CaseName());

enum class Loss { BusKilled };

struct LossCase {
  const char* name;
  Loss loss;
  const char* mentions;
};

class GnomeIdleLoss : public GnomeIdle, public testing::WithParamInterface<LossCase> {};

TEST_P(GnomeIdleLoss, EndsWithAnError) {
  auto runner = startWatchingRunner();
  switch (GetParam().loss) {
    case Loss::BusKilled: bus->kill(); break;
  }
  expectOneLineError(*runner, 1, GetParam().mentions);
}

INSTANTIATE_TEST_SUITE_P(
    WhileRunning, GnomeIdleLoss,
    testing::Values(LossCase{"BusKilled", Loss::BusKilled, "session bus closed"}),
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
