// The display's power while the saver runs. The saver holds the X server's
// idle timer off, and with it the server's own DPMS timer, so it follows the
// user's DPMS timeouts itself, counted from their last input; once the
// display is dark it sleeps. No headless X server has DPMS, so the program
// runs with a stand-in for the extension preloaded (support/FakeDpms.h); the
// rest is the real Xvfb with real XTest input.

#include "SharedChecks.h"
#include "support/FakeDpms.h"
#include "support/ProcStats.h"

namespace e2e {
namespace {

using e2e::PrintTo;
using support::FakeDpms;

// How late a forced level may come after its time, and how early (the two
// clocks read the same monotonic time, a millisecond apart at most).
constexpr Millis LATE = 1s;
constexpr Millis EARLY = 20ms;

FakeDpms::Settings timeouts(int standby, int suspend, int off) {
  FakeDpms::Settings settings;
  settings.standbySeconds = standby;
  settings.suspendSeconds = suspend;
  settings.offSeconds = off;
  return settings;
}

class DisplayPower : public DesktopTest {
 protected:
  // The user's last input, then `idle` of idleness before the idle tool
  // starts the saver.
  std::unique_ptr<Process> startAfterIdle(const FakeDpms::Settings& settings, Millis idle = 0ms) {
    dpms.emplace(desktop.work() / "dpms", settings);
    desktop.runProgramThrough({}, dpms->environment());
    desktop.movePointer(700, 500);
    lastInput = Clock::now();
    sleepFor(idle);
    // Not through startSaverAndFindContest(): its own move to the same spot
    // may count as input.
    auto program = desktop.start({"/s"});
    if (const auto window = desktop.x().waitForWindow(SAVER_TITLE, MAP_TIMEOUT, program.get()))
      saver = *window;
    std::string problem;
    contest = waitForContest(desktop, *program, problem);
    if (!contest) ADD_FAILURE() << "no contest on the screen: " << problem;
    return program;
  }

  // Waits until the saver has forced `count` levels; false after `timeout`.
  bool waitForForced(std::size_t count, Millis timeout) {
    const auto deadline = Clock::now() + timeout;
    while (savers().size() < count && Clock::now() < deadline) sleepFor(20ms);
    return savers().size() >= count;
  }
  std::vector<FakeDpms::Forced> savers() const {
    std::vector<FakeDpms::Forced> bySaver;
    for (const auto& forced : dpms->forced())
      if (forced.by != "other") bySaver.push_back(forced);
    return bySaver;
  }

  // The scoreboard's steps-left line, which changes at every step.
  std::vector<std::uint8_t> stepsLine() {
    return coverage(desktop.x().grabScreen(), Layout(contest->frame).panel(STEPS_ROW, 15));
  }

  std::optional<FakeDpms> dpms;
  Clock::time_point lastInput;
  WindowInfo saver;
  std::optional<Contest> contest;
};

// --- levels at their times --------------------------------------------------

struct Due {
  int level;
  Millis afterInput;
};

struct ScheduleCase {
  const char* name;
  FakeDpms::Settings settings;
  Millis idleBeforeStart;
  std::vector<Due> due;
};

class DisplayPowerSchedule : public DisplayPower, public testing::WithParamInterface<ScheduleCase> {};

TEST_P(DisplayPowerSchedule, ForcesEachLevelWithinASecondOfItsTimeFromTheLastInput) {
  const ScheduleCase& c = GetParam();
  auto program = startAfterIdle(c.settings, c.idleBeforeStart);
  ASSERT_TRUE(contest) << report(*program, desktop);
  ASSERT_TRUE(waitForForced(c.due.size(), c.due.back().afterInput + 5s))
      << savers().size() << " levels forced" << report(*program, desktop);
  // Nothing more comes once the deepest level is reached.
  sleepFor(2s);
  const auto forced = savers();
  ASSERT_EQ(forced.size(), c.due.size());
  for (std::size_t i = 0; i < forced.size(); ++i) {
    SCOPED_TRACE("level " + std::to_string(c.due[i].level));
    EXPECT_EQ(forced[i].level, c.due[i].level);
    const auto after = std::chrono::duration_cast<Millis>(forced[i].at - lastInput);
    printFigure(std::string("level ") + std::to_string(c.due[i].level) + " forced after the due time",
                (after - c.due[i].afterInput).count(), "ms");
    EXPECT_GE(after, c.due[i].afterInput - EARLY);
    EXPECT_LE(after, c.due[i].afterInput + LATE);
  }
  EXPECT_TRUE(program->running()) << report(*program, desktop);
}

const ScheduleCase SCHEDULES[] = {
    {"OffOnly", timeouts(0, 0, 3), 0ms, {{3, 3s}}},
    {"StandbySuspendOff", timeouts(2, 4, 6), 0ms, {{1, 2s}, {2, 4s}, {3, 6s}}},
    {"ZeroStandbySkipped", timeouts(0, 2, 4), 0ms, {{2, 2s}, {3, 4s}}},
    // Idle for 2 s before the idle tool started it: the display goes off 3 s
    // after the start, not 5.
    {"CountedFromTheLastInputNotTheStart", timeouts(0, 0, 5), 2s, {{3, 5s}}},
};
INSTANTIATE_TEST_SUITE_P(Dpms, DisplayPowerSchedule, testing::ValuesIn(SCHEDULES), CaseName{});

// --- nothing to do ----------------------------------------------------------

struct NoPowerCase {
  const char* name;
  FakeDpms::Settings settings;
};

class NoDisplayPower : public DisplayPower, public testing::WithParamInterface<NoPowerCase> {};

TEST_P(NoDisplayPower, ForcesNoLevelAndTheContestGoesOn) {
  auto program = startAfterIdle(GetParam().settings);
  ASSERT_TRUE(contest) << report(*program, desktop);
  checkKeepsPlaying(desktop, *program, *contest, {700, 500});
  EXPECT_TRUE(dpms->forced().empty());
}

FakeDpms::Settings with(FakeDpms::Settings settings, bool FakeDpms::Settings::*flag) {
  settings.*flag = false;
  return settings;
}

const NoPowerCase NO_POWER[] = {
    {"Disabled", with(timeouts(1, 2, 3), &FakeDpms::Settings::enabled)},
    {"NoExtension", with(timeouts(1, 2, 3), &FakeDpms::Settings::present)},
    {"NotCapable", with(timeouts(1, 2, 3), &FakeDpms::Settings::capable)},
    {"EveryTimeoutZero", timeouts(0, 0, 0)},
};
INSTANTIATE_TEST_SUITE_P(Dpms, NoDisplayPower, testing::ValuesIn(NO_POWER), CaseName{});

// --- the dark display ---------------------------------------------------------

TEST_F(DisplayPower, SleepsWhileTheDisplayIsOffAndAPointerMoveStillEndsIt) {
  const ScreenSaver before = desktop.x().screenSaver();
  auto program = startAfterIdle(timeouts(0, 0, 2));
  ASSERT_TRUE(contest) << report(*program, desktop);
  ASSERT_TRUE(waitForForced(1, 6s)) << report(*program, desktop);
  sleepFor(500ms);
  const auto still = stepsLine();

  const long long cpuBefore = support::scheduledNanos(program->pid());
  const auto switchesBefore = support::contextSwitches(program->pid());
  const auto measured = Clock::now();
  sleepFor(5s);
  const double seconds = support::millisOf(Clock::now() - measured) / 1000;
  const double cpuMs = static_cast<double>(support::scheduledNanos(program->pid()) - cpuBefore) / 1e6;
  const double wakeUps =
      static_cast<double>(support::contextSwitches(program->pid()).voluntary - switchesBefore.voluntary);
  printFigure("saver CPU with the display off, per 5 s", static_cast<long long>(cpuMs * 1000), "us");
  printFigure("saver wake-ups a minute with the display off", static_cast<long long>(wakeUps / seconds * 60),
              "");
  EXPECT_LT(cpuMs / (seconds * 1000), 0.002) << cpuMs << " ms of CPU in " << seconds << " s";
  EXPECT_LT(wakeUps / seconds, 1.0) << wakeUps << " wake-ups in " << seconds << " s";
  EXPECT_EQ(stepsLine(), still) << "the contest went on with the display off";

  desktop.xdotool({"mousemove_relative", "--", "1", "0"});
  checkEndedAndDesktopBack(desktop, *program, saver.id, before);
  EXPECT_EQ(savers().size(), 1u);
}

// Another client lights the display without input: the contest goes on from
// where it stopped, and the level it chose stays.
TEST_F(DisplayPower, GoesOnWhenAnotherClientLightsTheDisplay) {
  auto program = startAfterIdle(timeouts(0, 0, 2));
  ASSERT_TRUE(contest) << report(*program, desktop);
  ASSERT_TRUE(waitForForced(1, 6s)) << report(*program, desktop);
  sleepFor(500ms);
  const auto stopped = stepsLine();

  dpms->forceAsAnotherClient(0);
  const auto lit = Clock::now();
  bool moving = false;
  while (!moving && Clock::now() - lit < 5s) {
    sleepFor(100ms);
    moving = stepsLine() != stopped;
  }
  ASSERT_TRUE(moving) << "the contest still stands 5 s after the display came on"
                      << report(*program, desktop);
  printFigure("display lit by another client to the contest moving", millisSince(lit), "ms");
  sleepFor(3s);
  EXPECT_EQ(savers().size(), 1u) << "the saver put the display out again";
  EXPECT_TRUE(program->running()) << report(*program, desktop);
}

// --- settings changed while it runs ---------------------------------------------

TEST_F(DisplayPower, FollowsShorterTimeoutsSetWhileItRuns) {
  auto program = startAfterIdle(timeouts(0, 0, 600));
  ASSERT_TRUE(contest) << report(*program, desktop);
  dpms->set(timeouts(0, 0, 6));  // xset dpms 0 0 6
  ASSERT_TRUE(waitForForced(1, 10s)) << report(*program, desktop);
  const auto after = std::chrono::duration_cast<Millis>(savers().front().at - lastInput);
  EXPECT_EQ(savers().front().level, 3);
  EXPECT_GE(after, 6s - EARLY);
  EXPECT_LE(after, 6s + LATE);
}

TEST_F(DisplayPower, ForcesNothingOnceDpmsIsTurnedOffWhileItRuns) {
  auto program = startAfterIdle(timeouts(0, 0, 5));
  ASSERT_TRUE(contest) << report(*program, desktop);
  dpms->set(with(timeouts(0, 0, 5), &FakeDpms::Settings::enabled));  // xset -dpms
  sleepFor(7s);
  EXPECT_TRUE(dpms->forced().empty());
  checkKeepsPlaying(desktop, *program, *contest, {700, 500});
}

}  // namespace
}  // namespace e2e
