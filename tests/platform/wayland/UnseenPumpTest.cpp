/*
 * Tests the heartbeat and the pause built on it with a clock that moves only when a test or the
 * fake sleep adds to now, so hours pass at no cost. The heartbeat reads that clock through a
 * lambda; the pump is given the heartbeat, a recording inner pump and the fake sleep. A pump test
 * sets how long the callback has waited, runs the pump once, and then reads which sleeps and inner
 * pauses were asked for.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <vector>

#include "platform/Tunables.h"
#include "platform/wayland/FrameHeartbeat.h"
#include "platform/wayland/UnseenPump.h"

// The Wayland saver's heartbeat, frame callbacks asked for now and then,
// and the pause that sleeps while the compositor shows nothing of it.
namespace {

using namespace std::chrono_literals;
using Clock = platform::FrameHeartbeat::Clock;
using tunables::WAYLAND_FRAME_HEARTBEAT;
using tunables::WAYLAND_UNSEEN_AFTER;
using tunables::WAYLAND_UNSEEN_LOOK_INTERVAL;

struct HeartbeatFixture : ::testing::Test {
  Clock::time_point now = Clock::time_point{} + 1h;
  platform::FrameHeartbeat heartbeat{[this] { return now; }};
};

TEST_F(HeartbeatFixture, AsksAtTheFirstCommitThenOnceABeatAfterEachAnswer) {
  ASSERT_TRUE(heartbeat.due());
  heartbeat.asked();
  EXPECT_FALSE(heartbeat.due()) << "one at a time";
  now += 16ms;
  heartbeat.answered();
  EXPECT_TRUE(heartbeat.waitOver());
  EXPECT_FALSE(heartbeat.due()) << "not one a step: a step comes every 30 ms";
  // The beat is counted from the answer, not from the question: this moment is 16 ms plus a beat
  // less 1 ms after asking, already 15 ms past a beat, and still nothing is due.
  now += WAYLAND_FRAME_HEARTBEAT - 1ms;
  EXPECT_FALSE(heartbeat.due());
  now += 1ms;
  EXPECT_TRUE(heartbeat.due());
  heartbeat.asked();
  EXPECT_FALSE(heartbeat.waitOver());
}

struct UnseenCase {
  const char* name;
  // How long the callback has waited; negative: none outstanding.
  std::chrono::milliseconds waited;
  bool unseen;
};

void PrintTo(const UnseenCase& c, std::ostream* out) {
  *out << c.name;
}

class Unseen : public HeartbeatFixture, public ::testing::WithParamInterface<UnseenCase> {};

TEST_P(Unseen, OnlyACallbackUnansweredPastTheThresholdMeansNothingIsShown) {
  // A negative wait skips asked() altogether, so the clock stays put and no callback is
  // outstanding.
  if (GetParam().waited >= 0ms) {
    heartbeat.asked();
    now += GetParam().waited;
  }
  EXPECT_EQ(heartbeat.unseen(), GetParam().unseen);
}

INSTANTIATE_TEST_SUITE_P(
    Waits, Unseen,
    ::testing::Values(UnseenCase{"NoneAskedFor", -1ms, false}, UnseenCase{"JustAsked", 0ms, false},
                      UnseenCase{"AFrameLate", 33ms, false},
                      UnseenCase{"JustBeforeTheThreshold", WAYLAND_UNSEEN_AFTER - 1ms, false},
                      UnseenCase{"AtTheThreshold", WAYLAND_UNSEEN_AFTER, true},
                      UnseenCase{"AllNight", 8h, true}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(HeartbeatFixture, ASurfaceThatGoesBeforeItsAnswerLeavesNothingToWaitFor) {
  heartbeat.asked();
  now += 10s;
  ASSERT_TRUE(heartbeat.unseen());
  // Forgetting makes the next question due at once, where an answer would first start a beat's
  // wait.
  heartbeat.forgotten();
  EXPECT_FALSE(heartbeat.unseen());
  EXPECT_TRUE(heartbeat.waitOver());
  EXPECT_TRUE(heartbeat.due());
}

// The inner pump and the sleep write down what they were asked; the sleep
// lets a test act as the compositor or the user would meanwhile.
struct UnseenPumpFixture : HeartbeatFixture {
  struct Inner final : platform::EventPump {
    void pump(int pumps, const bool&) override { pauses.push_back(pumps); }
    std::vector<int> pauses;
  } inner;
  std::vector<std::chrono::milliseconds> sleeps;
  // Does nothing by default, since calling an empty std::function throws.
  std::function<void(int look)> duringSleep = [](int) {};
  platform::UnseenPump pump{inner, heartbeat,
                            [this](std::chrono::milliseconds duration, const bool&, const bool& woken) {
                              // Compared by address: an answer during the sleep must show through
                              // this reference, which a copy of the flag would miss.
                              EXPECT_EQ(&woken, &heartbeat.waitOver());
                              sleeps.push_back(duration);
                              duringSleep(static_cast<int>(sleeps.size()));
                              // A sleep that was cut short takes no fake time; one that ran out
                              // moves the clock the heartbeat reads.
                              if (!woken) now += duration;
                            }};
  bool quit = false;

  void goUnseen() {
    heartbeat.asked();
    now += WAYLAND_UNSEEN_AFTER;
  }
};

TEST_F(UnseenPumpFixture, WhileShownItIsThePauseItWraps) {
  heartbeat.asked();
  pump.pump(tunables::STEP_PAUSE_PUMPS, quit);
  EXPECT_TRUE(sleeps.empty());
  EXPECT_EQ(inner.pauses, (std::vector<int>{tunables::STEP_PAUSE_PUMPS}));
}

// Dark for three looks, a second each, then shown: the contest goes on
// with the pause it stood still in.
TEST_F(UnseenPumpFixture, WhileUnseenItSleepsASecondALookUntilTheAnswerThenGoesOn) {
  goUnseen();
  // Looks 1 to 3 run out and the answer comes during look 4, so four sleeps are recorded before
  // the single inner pause.
  duringSleep = [this](int look) {
    if (look == 4) heartbeat.answered();
  };
  pump.pump(tunables::STEP_PAUSE_PUMPS, quit);
  EXPECT_EQ(sleeps, std::vector<std::chrono::milliseconds>(4, WAYLAND_UNSEEN_LOOK_INTERVAL));
  EXPECT_EQ(inner.pauses, (std::vector<int>{tunables::STEP_PAUSE_PUMPS}));
}

TEST_F(UnseenPumpFixture, InputThatEndsTheSaverWhileUnseenEndsThePauseAtOnce) {
  goUnseen();
  duringSleep = [this](int look) {
    if (look == 2) quit = true;
  };
  pump.pump(tunables::STEP_PAUSE_PUMPS, quit);
  // quit is set in the second sleep and passed by reference, so the pump sees it before a third
  // sleep or the inner pause.
  EXPECT_EQ(sleeps.size(), 2u);
  EXPECT_TRUE(inner.pauses.empty()) << "nothing runs after a quit";
}

}  // namespace
