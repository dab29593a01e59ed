#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <string>
#include <vector>

#include "platform/Tunables.h"
#include "platform/qt/BeforeSleep.h"
#include "platform/x11/X11TestPlatform.h"

// A step's picture goes out before the pause sleeps only if every canvas
// settles before any peer sends, and every peer sends before the
// connections are flushed, whatever order they registered in.
namespace {

using Stage = platform::BeforeSleep::Stage;

TEST(BeforeSleep, RunsItsStagesInOrderWhateverOrderTheyCameIn) {
  platform::BeforeSleep sequence;
  std::vector<std::string> ran;
  const auto flush = sequence.add(Stage::Flush, [&] { ran.push_back("flush"); });
  const auto send = sequence.add(Stage::Send, [&] { ran.push_back("send"); });
  const auto settleFirst = sequence.add(Stage::Settle, [&] { ran.push_back("settle 1"); });
  const auto settleSecond = sequence.add(Stage::Settle, [&] { ran.push_back("settle 2"); });
  Q_EMIT QAbstractEventDispatcher::instance()->aboutToBlock();
  EXPECT_EQ(ran, (std::vector<std::string>{"settle 1", "settle 2", "send", "flush"}));
}

TEST(BeforeSleep, ARegistrationEndsWithItsKeeper) {
  platform::BeforeSleep sequence;
  int runs = 0;
  {
    const auto kept = sequence.add(Stage::Send, [&] { ++runs; });
    sequence.run();
  }
  sequence.run();
  EXPECT_EQ(runs, 1);
}

// A peer that goes while the sequence runs, as a form unloaded by what an
// earlier stage did, is not run after it has gone.
TEST(BeforeSleep, OneThatEndsAnotherWhileRunningLeavesItOut) {
  platform::BeforeSleep sequence;
  std::vector<std::string> ran;
  platform::BeforeSleep::Registration later;
  const auto first = sequence.add(Stage::Send, [&] {
    ran.push_back("first");
    later.end();
  });
  later = sequence.add(Stage::Send, [&] { ran.push_back("later"); });
  sequence.run();
  EXPECT_EQ(ran, (std::vector<std::string>{"first"}));
}

TEST(BeforeSleep, ThePlatformsPauseRunsItBeforeItSleeps) {
  qttest::TestPlatform qt;
  int runs = 0;
  const auto counted = qt.platform.beforeSleep().add(Stage::Send, [&] { ++runs; });
  const bool never = false;
  qt.platform.pump().pump(tunables::STEP_PAUSE_PUMPS, never);
  EXPECT_GE(runs, 1);
}

}  // namespace
