#include <gtest/gtest.h>

#include <vector>

#include "platform/Tunables.h"
#include "platform/x11/DisplayPower.h"
#include "platform/x11/DisplayPowerWatch.h"
#include "platform/x11/PowerSavingPump.h"

// The saver following the user's DPMS settings while it holds the server's
// timer off: when each level comes, what it leaves to other clients, and the
// pause that sleeps while the display is dark.
namespace {

using namespace std::chrono_literals;
using platform::DpmsState;
using platform::PowerLevel;
using platform::PowerStep;
using Clock = platform::DisplayPowerWatch::Clock;

DpmsState dpms(std::chrono::seconds standby, std::chrono::seconds suspend, std::chrono::seconds off) {
  return DpmsState{true, standby, suspend, off, PowerLevel::On};
}

// --- the schedule ---------------------------------------------------------

struct ScheduleCase {
  const char* name;
  DpmsState state;
  std::chrono::milliseconds idle;
  PowerLevel reached;
  PowerLevel due;
  std::optional<PowerStep> next;
};

void PrintTo(const ScheduleCase& c, std::ostream* out) {
  *out << c.name;
}

class Schedule : public ::testing::TestWithParam<ScheduleCase> {};

TEST_P(Schedule, GivesTheLevelDueNowAndTheNextOneToCome) {
  const ScheduleCase& c = GetParam();
  EXPECT_EQ(platform::levelDueAt(c.state, c.idle), c.due);
  EXPECT_EQ(platform::nextPowerStep(c.state, c.reached), c.next);
}

const ScheduleCase SCHEDULES[] = {
    {"FreshInputNothingYet", dpms(600s, 900s, 1200s), 0ms, PowerLevel::On, PowerLevel::On,
     PowerStep{PowerLevel::Standby, 600s}},
    {"JustBeforeStandby", dpms(600s, 900s, 1200s), 599'999ms, PowerLevel::On, PowerLevel::On,
     PowerStep{PowerLevel::Standby, 600s}},
    {"StandbyOnTheDot", dpms(600s, 900s, 1200s), 600s, PowerLevel::On, PowerLevel::Standby,
     PowerStep{PowerLevel::Standby, 600s}},
    {"StandbyReachedSuspendNext", dpms(600s, 900s, 1200s), 700s, PowerLevel::Standby, PowerLevel::Standby,
     PowerStep{PowerLevel::Suspend, 900s}},
    {"IdlePastEveryTimeoutAlready", dpms(600s, 900s, 1200s), 5000s, PowerLevel::On, PowerLevel::Off,
     PowerStep{PowerLevel::Standby, 600s}},
    {"OffReachedNothingLeft", dpms(600s, 900s, 1200s), 5000s, PowerLevel::Off, PowerLevel::Off, std::nullopt},
    {"ZeroTimeoutsAreSkipped", dpms(0s, 0s, 30s), 10s, PowerLevel::On, PowerLevel::On,
     PowerStep{PowerLevel::Off, 30s}},
    {"ZeroStandbyAfterSuspend", dpms(0s, 60s, 120s), 90s, PowerLevel::Suspend, PowerLevel::Suspend,
     PowerStep{PowerLevel::Off, 120s}},
    {"EveryTimeoutZero", dpms(0s, 0s, 0s), 5000s, PowerLevel::On, PowerLevel::On, std::nullopt},
    {"Disabled", DpmsState{false, 600s, 900s, 1200s, PowerLevel::On}, 5000s, PowerLevel::On, PowerLevel::On,
     std::nullopt},
    // The server refuses such an order; a deeper level still never comes
    // before the one above it.
    {"ShorterDeeperTimeoutWaitsForTheLevelAbove", dpms(600s, 300s, 0s), 400s, PowerLevel::On, PowerLevel::On,
     PowerStep{PowerLevel::Standby, 600s}},
};
INSTANTIATE_TEST_SUITE_P(Dpms, Schedule, ::testing::ValuesIn(SCHEDULES),
                         [](const auto& test) { return std::string(test.param.name); });

// --- the watch -------------------------------------------------------------

// A server's DPMS: its settings, the level another client may set, and the
// levels forced on it.
class FakeDpms final : public platform::DpmsServer {
 public:
  std::optional<DpmsState> state() override {
    ++reads;
    return current;
  }
  std::optional<std::chrono::milliseconds> idleTime() override { return idle; }
  void forceLevel(PowerLevel level) override {
    forced.push_back(level);
    if (current) current->level = level;
  }

  std::optional<DpmsState> current;
  std::optional<std::chrono::milliseconds> idle = 0ms;
  std::vector<PowerLevel> forced;
  int reads = 0;
};

struct WatchFixture : ::testing::Test {
  FakeDpms server;
  Clock::time_point now{1000s};
  platform::DisplayPowerWatch watch{server, [this] { return now; }};

  // Lets time pass, following the watch at each of its checks on the way.
  void runFor(std::chrono::milliseconds span) {
    const Clock::time_point end = now + span;
    for (;;) {
      watch.follow();
      if (watch.nextCheck() > end) break;
      now = std::max(now, watch.nextCheck());
    }
    now = end;
    watch.follow();
  }
};

// Levels come when the user's idle time reaches their timeouts, however long
// they were idle before the saver started.
TEST_F(WatchFixture, ForcesEachLevelOnceAtItsTimeCountedFromTheLastInput) {
  server.current = dpms(10s, 0s, 20s);
  server.idle = 4s;
  watch.takeOver();

  runFor(5'999ms);
  EXPECT_TRUE(server.forced.empty());
  EXPECT_FALSE(watch.dark());
  runFor(1ms);
  EXPECT_EQ(server.forced, std::vector{PowerLevel::Standby});
  EXPECT_TRUE(watch.dark());
  runFor(9'999ms);
  EXPECT_EQ(server.forced, std::vector{PowerLevel::Standby});
  runFor(1ms);
  EXPECT_EQ(server.forced, (std::vector{PowerLevel::Standby, PowerLevel::Off}));
  runFor(1h);
  EXPECT_EQ(server.forced.size(), 2u) << "a level was forced twice";
}

// An idle tool that starts the saver late finds the display due to sleep
// already; the opening's reset lit it, so the first pause puts it out.
TEST_F(WatchFixture, ALevelDueBeforeTheOpeningIsForcedAtTheFirstPause) {
  server.current = dpms(0s, 0s, 300s);
  server.idle = 301s;
  watch.takeOver();
  EXPECT_TRUE(server.forced.empty()) << "forced before the opening was done";
  watch.follow();
  EXPECT_EQ(server.forced, std::vector{PowerLevel::Off});
}

TEST_F(WatchFixture, LeavesALevelThatAnotherClientForcesAfterwards) {
  server.current = dpms(0s, 0s, 5s);
  watch.takeOver();
  runFor(5s);
  ASSERT_TRUE(watch.dark());
  server.current->level = PowerLevel::On;  // xset dpms force on
  runFor(tunables::DISPLAY_POWER_CHECK_INTERVAL);
  EXPECT_FALSE(watch.dark()) << "the contest should go on on the lit display";
  runFor(1h);
  EXPECT_EQ(server.forced, std::vector{PowerLevel::Off});
}

TEST_F(WatchFixture, ADisplayThatAnotherClientPutsOutIsDarkToo) {
  server.current = dpms(0s, 0s, 600s);
  watch.takeOver();
  runFor(1s);
  server.current->level = PowerLevel::Suspend;
  runFor(tunables::DISPLAY_POWER_CHECK_INTERVAL);
  EXPECT_TRUE(watch.dark());
  EXPECT_TRUE(server.forced.empty());
}

TEST_F(WatchFixture, FollowsTimeoutsChangedWhileItRuns) {
  server.current = dpms(0s, 0s, 600s);
  watch.takeOver();
  runFor(1s);
  server.current->off = 10s;  // xset dpms 0 0 10
  runFor(8'999ms);
  EXPECT_TRUE(server.forced.empty());
  runFor(1ms);
  EXPECT_EQ(server.forced, std::vector{PowerLevel::Off});
}

TEST_F(WatchFixture, ForcesNothingOnceDpmsIsTurnedOffWhileItRuns) {
  server.current = dpms(0s, 0s, 10s);
  watch.takeOver();
  runFor(2s);
  server.current->enabled = false;  // xset -dpms
  runFor(1h);
  EXPECT_TRUE(server.forced.empty());
}

struct QuietCase {
  const char* name;
  std::optional<DpmsState> state;
  bool looksAgain;
};

void PrintTo(const QuietCase& c, std::ostream* out) {
  *out << c.name;
}

class QuietWatch : public WatchFixture, public ::testing::WithParamInterface<QuietCase> {};

// Without DPMS, or with nothing set, the display is left as the server has
// it. Where the extension is missing or the display cannot sleep, it never
// asks again: that cannot change while the server runs.
TEST_P(QuietWatch, NeverForcesALevel) {
  server.current = GetParam().state;
  watch.takeOver();
  const int readsAtOpening = server.reads;
  runFor(24h);
  EXPECT_TRUE(server.forced.empty());
  EXPECT_FALSE(watch.dark());
  if (GetParam().looksAgain)
    EXPECT_GT(server.reads, readsAtOpening);
  else
    EXPECT_EQ(server.reads, readsAtOpening);
}

const QuietCase QUIET[] = {
    {"NoDpmsOrNotCapable", std::nullopt, false},
    {"Disabled", DpmsState{false, 600s, 900s, 1200s, PowerLevel::On}, true},
    {"EveryTimeoutZero", dpms(0s, 0s, 0s), true},
};
INSTANTIATE_TEST_SUITE_P(Dpms, QuietWatch, ::testing::ValuesIn(QUIET),
                         [](const auto& test) { return std::string(test.param.name); });

// --- the pause -------------------------------------------------------------

// A pump that lets the test's clock pass by the time it is asked for, and
// raises the quit flag at a set time, as input would.
class ClockPump final : public platform::EventPump {
 public:
  explicit ClockPump(Clock::time_point& now) : now_(now) {}
  void pump(int pumps, const bool& quit) override {
    calls.push_back(pumps);
    const Clock::time_point end = now_ + pumps * tunables::PUMP_DURATION;
    if (inputAt && *inputAt <= end) {
      now_ = std::max(now_, *inputAt);
      const_cast<bool&>(quit) = true;
      return;
    }
    now_ = end;
  }
  std::vector<int> calls;
  std::optional<Clock::time_point> inputAt;

 private:
  Clock::time_point& now_;
};

struct PumpFixture : WatchFixture {
  ClockPump inner{now};
  platform::PowerSavingPump pump{inner, watch, [this] { return now; }};
  bool quit = false;
};

TEST_F(PumpFixture, PausesAsUsualWhileTheDisplayIsLit) {
  server.current = dpms(0s, 0s, 600s);
  watch.takeOver();
  pump.pump(tunables::STEP_PAUSE_PUMPS, quit);
  EXPECT_EQ(inner.calls, std::vector{tunables::STEP_PAUSE_PUMPS});
}

// Dark, the pause sleeps from check to check, with nothing drawn between,
// and input still ends it.
TEST_F(PumpFixture, SleepsFromCheckToCheckWhileDarkAndInputStillEndsIt) {
  server.current = dpms(0s, 0s, 1s);
  server.idle = 1s;
  watch.takeOver();
  inner.inputAt = now + 10s;
  pump.pump(tunables::STEP_PAUSE_PUMPS, quit);
  EXPECT_TRUE(quit);
  EXPECT_EQ(server.forced, std::vector{PowerLevel::Off});
  const int checkPumps = static_cast<int>(tunables::DISPLAY_POWER_CHECK_INTERVAL / tunables::PUMP_DURATION);
  ASSERT_FALSE(inner.calls.empty());
  for (const int pumps : inner.calls) EXPECT_EQ(pumps, checkPumps);
  EXPECT_EQ(inner.calls.size(), 4u) << "10 s of sleep in checks 3 s apart";
}

// Lit again by another client, the contest goes on from the pause it
// stopped in.
TEST_F(PumpFixture, ReturnsToTheContestOnceTheDisplayIsLitAgain) {
  server.current = dpms(0s, 0s, 1s);
  server.idle = 1s;
  watch.takeOver();
  watch.follow();
  ASSERT_TRUE(watch.dark());
  server.current->level = PowerLevel::On;
  pump.pump(tunables::STEP_PAUSE_PUMPS, quit);
  EXPECT_FALSE(quit);
  ASSERT_GE(inner.calls.size(), 2u);
  EXPECT_EQ(inner.calls.back(), tunables::STEP_PAUSE_PUMPS);
}

}  // namespace
