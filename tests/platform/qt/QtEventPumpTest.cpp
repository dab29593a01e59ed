#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QSocketNotifier>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <csignal>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "platform/Tunables.h"
#include "platform/x11/X11TestPlatform.h"

// The pump that the saver's pauses sleep in.
namespace {

using qttest::widgetOf;

class KeyForm final : public platform::Form {
 public:
  KeyForm(platform::Platform& platform, bool& quit) : Form(platform), quit_(quit) {}
  void Form_KeyDown(int, int) override {
    ++keys;
    quit_ = true;
  }
  int keys = 0;

 private:
  bool& quit_;
};

void postKey(QWidget& window) {
  QCoreApplication::postEvent(&window, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier));
}

// A form on screen whose key handler raises the pause's flag, as the
// saver's does.
class QtEventPumpWithAForm : public testing::Test {
 protected:
  void SetUp() override {
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widgetOf(form)));
  }

  qttest::TestPlatform qt;
  bool quit = false;
  KeyForm form{qt.platform, quit};
};

// A round's pause lasts three seconds; a key in it must end it right after
// its handler, long before a timer due a second later fires.
TEST_F(QtEventPumpWithAForm, ReturnsRightAfterTheHandlerThatRaisedTheFlag) {
  bool later = false;
  QTimer::singleShot(std::chrono::seconds(1), [&] { later = true; });
  postKey(widgetOf(form));
  qt.platform.pump().pump(tunables::ROUND_PAUSE_PUMPS, quit);
  EXPECT_TRUE(quit);
  EXPECT_EQ(form.keys, 1);
  EXPECT_FALSE(later) << "the pause went on after the quit";
}

// The saver's window moved in the pause: it has nothing left to show, and
// ends as for a quit, which it is not.
TEST_F(QtEventPumpWithAForm, ReturnsRightAfterTheHandlerThatCutThePause) {
  bool later = false;
  QTimer::singleShot(std::chrono::seconds(1), [&] { later = true; });
  postKey(widgetOf(form));
  const bool noQuit = false;
  qt.platform.pump().pumpOrCut(tunables::ROUND_PAUSE_PUMPS, noQuit, quit);
  EXPECT_EQ(form.keys, 1);
  EXPECT_FALSE(later) << "the pause went on after the cut";
}

TEST_F(QtEventPumpWithAForm, RaisedFlagPumpsNothing) {
  postKey(widgetOf(form));
  bool alreadyRaised = true;
  qt.platform.pump().pump(tunables::STEP_PAUSE_PUMPS, alreadyRaised);
  EXPECT_EQ(form.keys, 0);
  QCoreApplication::processEvents();
}

// SIGTERM reaches the stop request from inside a pause, which then ends at
// once, so `kill` closes the saver the way a key does.
TEST(QtEventPump, StopRequestFromASignalEndsThePause) {
  qttest::TestPlatform qt;
  bool quit = false;
  qt.platform.onStopRequest([&] { quit = true; });
  raise(SIGTERM);
  qt.platform.pump().pump(tunables::ROUND_PAUSE_PUMPS, quit);
  EXPECT_TRUE(quit);
}

using Clock = std::chrono::steady_clock;

// Input comes from Qt's X reader thread, which posts it and wakes the main
// thread; a pause must wake for such a post at once, not at its deadline.
TEST_F(QtEventPumpWithAForm, PostFromAnotherThreadWakesThePause) {
  QWidget& window = widgetOf(form);
  // Made here: the event looks its keyboard up, which Qt keeps on the GUI
  // thread. Only the post comes from the other thread, as the X reader's do.
  auto* key = new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
  std::thread reader([&window, key] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    QCoreApplication::postEvent(&window, key);
  });
  const auto start = Clock::now();
  qt.platform.pump().pump(tunables::ROUND_PAUSE_PUMPS, quit);
  const auto took = Clock::now() - start;
  reader.join();
  EXPECT_TRUE(quit);
  EXPECT_EQ(form.keys, 1);
  EXPECT_LT(took, tunables::PUMP_DURATION * tunables::ROUND_PAUSE_PUMPS / 3)
      << "the post did not wake the pause";
}

// A saver manager stops the saver (SIGSTOP) while its unlock dialog is
// up, and lets it go on (SIGCONT) later. Each pause is counted from its own
// start, so the pause the stop cut ends at once and the ones after it are
// whole: the contest goes on at its pace, with no burst of steps to make up
// the time it stood still. A handler that holds the thread stands in for
// the stop, which the process cannot send itself.
TEST(QtEventPump, AfterTheProcessStoodStillThePausesAreWholeWithNoCatchingUp) {
  qttest::TestPlatform qt;
  bool quit = false;
  constexpr auto STOPPED = std::chrono::milliseconds(300);
  QTimer::singleShot(std::chrono::milliseconds(5), Qt::PreciseTimer,
                     [&] { std::this_thread::sleep_for(STOPPED); });
  qt.platform.pump().pump(tunables::STEP_PAUSE_PUMPS, quit);
  constexpr int STEPS = 5;
  const auto start = Clock::now();
  for (int step = 0; step < STEPS; ++step) qt.platform.pump().pump(tunables::STEP_PAUSE_PUMPS, quit);
  const auto took = Clock::now() - start;
  EXPECT_GE(took, STEPS * tunables::PUMP_DURATION * tunables::STEP_PAUSE_PUMPS)
      << "pauses were cut short to catch up with the stop";
}

// With nothing coming the pause lasts its whole time, and Qt's own timers
// that fall due in it still fire there, on time, without cutting it short.
TEST(QtEventPump, PauseLastsItsTimeAndServesQtTimersInIt) {
  qttest::TestPlatform qt;
  bool quit = false;
  std::optional<Clock::duration> firedAfter;
  const auto start = Clock::now();
  QTimer::singleShot(std::chrono::milliseconds(10), Qt::PreciseTimer,
                     [&] { firedAfter = Clock::now() - start; });
  qt.platform.pump().pump(tunables::STEP_PAUSE_PUMPS, quit);
  const auto took = Clock::now() - start;
  EXPECT_FALSE(quit);
  EXPECT_GE(took, tunables::PUMP_DURATION * tunables::STEP_PAUSE_PUMPS);
  ASSERT_TRUE(firedAfter.has_value()) << "a timer due in the pause did not fire in it";
  EXPECT_GE(*firedAfter, std::chrono::milliseconds(10));
  EXPECT_LT(*firedAfter, took);
}

// A connection whose traffic needs nothing of Qt, a byte at a time here:
// "q" is all there is to it, "x" raises the pause's flag.
class QuietConnection : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    // Qt watches it, as the Wayland client's notifier does.
    notifier = std::make_unique<QSocketNotifier>(ends[0], QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, [this] {
      ++seenByQt;
      char byte = 0;
      (void)read(ends[0], &byte, 1);
    });
    qt.platform.serveQuietly(ends[0], [this] {
      char byte = 0;
      if (read(ends[0], &byte, 1) != 1) return false;
      ++servedQuietly;
      if (byte == 'x') quit = true;
      return byte == 'q';
    });
  }
  void TearDown() override {
    notifier.reset();
    close(ends[0]);
    close(ends[1]);
  }
  // Sends `bytes`, one every 20 ms, from another thread.
  std::thread sendLater(std::string bytes) {
    return std::thread([this, bytes] {
      for (const char byte : bytes) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        (void)write(ends[1], &byte, 1);
      }
    });
  }

  qttest::TestPlatform qt;
  int ends[2] = {-1, -1};
  std::unique_ptr<QSocketNotifier> notifier;
  int seenByQt = 0;
  int servedQuietly = 0;
  bool quit = false;
};

TEST_F(QuietConnection, WhatNeedsNothingOfQtIsServedInThePauseWhichGoesOn) {
  std::thread sender = sendLater("qqq");
  const auto start = Clock::now();
  // 200 ms: the bytes come at 20, 40 and 60 ms.
  qt.platform.pump().pump(10000, quit);
  const auto took = Clock::now() - start;
  sender.join();
  EXPECT_EQ(servedQuietly, 3);
  EXPECT_EQ(seenByQt, 0) << "Qt's loop ran for traffic that needed nothing of it";
  EXPECT_GE(took, tunables::PUMP_DURATION * 10000);
}

TEST_F(QuietConnection, WhatRaisesTheFlagEndsThePauseAtOnce) {
  std::thread sender = sendLater("qx");
  const auto start = Clock::now();
  qt.platform.pump().pump(tunables::ROUND_PAUSE_PUMPS, quit);
  const auto took = Clock::now() - start;
  sender.join();
  EXPECT_TRUE(quit);
  EXPECT_EQ(servedQuietly, 2);
  EXPECT_LT(took, tunables::PUMP_DURATION * tunables::ROUND_PAUSE_PUMPS / 3)
      << "the pause went on after the flag";
}

// The benchmarks put their own pump around Qt's; a handler still wakes it.
TEST(QtEventPump, WrappedPumpIsHandedOutAndTheOwnOneStillHearsTheHandlers) {
  struct Counting final : platform::EventPump {
    explicit Counting(platform::EventPump& inner) : inner_(inner) {}
    void pump(int pumps, const bool& quit) override {
      ++pauses;
      inner_.pump(pumps, quit);
    }
    int pauses = 0;
    platform::EventPump& inner_;
  };
  qttest::TestPlatform qt;
  Counting* counting = nullptr;
  qt.platform.wrapPump([&](platform::EventPump& own) {
    auto wrapped = std::make_unique<Counting>(own);
    counting = wrapped.get();
    return wrapped;
  });
  bool quit = false;
  KeyForm form(qt.platform, quit);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&widgetOf(form)));
  bool later = false;
  QTimer::singleShot(std::chrono::seconds(1), [&] { later = true; });
  postKey(widgetOf(form));
  qt.platform.pump().pump(tunables::ROUND_PAUSE_PUMPS, quit);
  ASSERT_NE(counting, nullptr);
  EXPECT_EQ(counting->pauses, 1);
  EXPECT_EQ(form.keys, 1);
  EXPECT_FALSE(later) << "the pause went on after the quit";
}

}  // namespace
