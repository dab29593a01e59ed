// The pump: a pause sleeps until input or its end, and hands control back
// right after the handler that asked for the quit.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "Win32TestSupport.h"
#include "platform/Tunables.h"

namespace platform::win32 {
namespace {

using namespace std::chrono_literals;
using test::Event;
using test::RecordingForm;
using Clock = std::chrono::steady_clock;

class MessagePumpTest : public ::testing::Test {
 protected:
  MessagePumpTest() : platform(test::uniqueName(L"pump")), form(platform) {
    form.setStyle(WindowStyle::SaverScreen);
    form.coverMonitor({1, {0, 0, 320, 240}});
    window = form.window();
  }

  // How long a pause of `pumps` took, and whether it saw the quit.
  Clock::duration pause(int pumps) {
    const auto start = Clock::now();
    platform.pump().pump(pumps, form.quit);
    return Clock::now() - start;
  }

  Win32Platform platform;
  RecordingForm form;
  HWND window = nullptr;
};

TEST_F(MessagePumpTest, ReturnsRightAfterTheHandlerThatRaisedTheQuit) {
  PostMessageW(window, WM_KEYDOWN, 'X', 0);
  PostMessageW(window, WM_KEYDOWN, 'Y', 0);
  EXPECT_LT(pause(tunables::ROUND_PAUSE_PUMPS), 1s);
  EXPECT_EQ(form.events, (std::vector<Event>{{Event::KeyDown, 'X'}}));
  MSG next;
  EXPECT_TRUE(PeekMessageW(&next, window, WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE))
      << "the pump went on dispatching after the quit";
}

// The saver's window moved in the pause: it ends there, as for a quit.
TEST_F(MessagePumpTest, ReturnsRightAfterTheHandlerThatCutThePause) {
  PostMessageW(window, WM_KEYDOWN, 'X', 0);
  PostMessageW(window, WM_KEYDOWN, 'Y', 0);
  const bool noQuit = false;
  const auto start = Clock::now();
  platform.pump().pumpOrCut(tunables::ROUND_PAUSE_PUMPS, noQuit, form.quit);
  EXPECT_LT(Clock::now() - start, 1s);
  EXPECT_EQ(form.events, (std::vector<Event>{{Event::KeyDown, 'X'}}));
}

TEST_F(MessagePumpTest, WakesForInputThatComesWhileItSleeps) {
  std::thread later([this] {
    std::this_thread::sleep_for(200ms);
    PostMessageW(window, WM_LBUTTONUP, 0, 0);
  });
  const auto took = pause(tunables::ROUND_PAUSE_PUMPS);
  later.join();
  EXPECT_TRUE(form.quit);
  EXPECT_GE(took, 150ms);
  EXPECT_LT(took, 2s) << "the click waited for the end of the pause";
}

TEST_F(MessagePumpTest, HandlesMessagesSentFromAnotherThreadWhileItSleeps) {
  std::thread later([this] {
    std::this_thread::sleep_for(100ms);
    SendMessageW(window, WM_KEYDOWN, VK_SPACE, 0);
  });
  const auto took = pause(tunables::ROUND_PAUSE_PUMPS);
  later.join();
  EXPECT_EQ(form.events, (std::vector<Event>{{Event::KeyDown, VK_SPACE}}));
  EXPECT_LT(took, 2s);
}

TEST_F(MessagePumpTest, WithoutInputAPauseLastsItsPumps) {
  constexpr int STEPS = 10;
  const auto start = Clock::now();
  for (int step = 0; step < STEPS; ++step) pause(tunables::STEP_PAUSE_PUMPS);
  const auto took = Clock::now() - start;
  EXPECT_FALSE(form.quit);
  // Pauses in a row keep one schedule, so together they last their sum;
  // only the first may start up to the slack before its nominal start.
  EXPECT_GE(took,
            STEPS * tunables::STEP_PAUSE_PUMPS * tunables::PUMP_DURATION - tunables::PUMP_SCHEDULE_SLACK);
}

TEST_F(MessagePumpTest, APauseOfNoPumpsStillDispatchesWhatIsQueued) {
  PostMessageW(window, WM_MOUSEMOVE, 0, MAKELPARAM(12, 34));
  EXPECT_LT(pause(0), 1s);
  EXPECT_EQ(form.events, (std::vector<Event>{{Event::MouseMove, 0, 12, 34}}));
}

}  // namespace
}  // namespace platform::win32
