#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fakes/FakePlatform.h"
#include "launcher/Module1.h"
#include "platform/Tunables.h"
#include "platform/x11/HostFit.h"
#include "platform/x11/HostedPlatform.h"

// The saver in a saver manager's window: it draws there and leaves the rest
// of the desktop to the manager.
namespace {

using platform::HostedPlatform;

// The manager's window: a preview pane, which the test maps and unmaps.
struct FakeHost final : platform::HostedScreen {
  explicit FakeHost(fakes::FakePlatform& inner) : inner_(inner) {}

  platform::Monitor monitor() override { return fitted; }
  std::unique_ptr<platform::FormPeer> createSaverPeer(platform::Form& form) override {
    auto peer = std::make_unique<fakes::FakeFormPeer>(inner_, form);
    saver = peer.get();
    ++saverPeers;
    return peer;
  }
  const bool& mapped() override { return isMapped; }
  void sleep(std::chrono::milliseconds duration, const bool& quit, const bool& wake) override {
    sleeps.push_back(duration);
    wokenBy.push_back(&wake);
    if (whileAsleep) whileAsleep(quit);
  }
  void onResize(std::function<void(const platform::Monitor&)> resized) override {
    resize = std::move(resized);
  }
  // What the window's new size does, as the X server reports it.
  void resizeTo(int width, int height) {
    const platform::Monitor before = fitted;
    fitted = platform::fitPictureInHost(width, height, 1);
    fitted.id = before.id + 1;
    resize(before);
  }

  platform::Monitor fitted = platform::fitPictureInHost(480, 300, 1);
  bool isMapped = true;
  fakes::FakeFormPeer* saver = nullptr;
  int saverPeers = 0;
  std::vector<std::chrono::milliseconds> sleeps;
  std::vector<const bool*> wokenBy;
  std::function<void(const bool& quit)> whileAsleep;
  std::function<void(const platform::Monitor&)> resize;

 private:
  fakes::FakePlatform& inner_;
};

struct HostedRun : ::testing::Test {
  // Runs Main to its end; true where the program ended.
  bool run(std::string arguments) {
    inner.arguments = std::move(arguments);
    try {
      Module1::Main(hosted);
    } catch (const fakes::ProgramEnded&) {
      return true;
    }
    return false;
  }
  // A stop request (the manager's SIGTERM) at this pump. What the saver's
  // window showed then is kept, as the window goes with the form.
  void stopAt(long pump) {
    inner.pumpFake.at(pump, [this] {
      drawnAtStop = host.saver->drawing.log;
      coveredAtStop = host.saver->covered;
      inner.stop();
    });
  }

  std::vector<std::string> drawnAtStop;
  std::optional<platform::Monitor> coveredAtStop;

  fakes::FakePlatform inner;
  std::unique_ptr<FakeHost> made = std::make_unique<FakeHost>(inner);
  FakeHost& host = *made;
  HostedPlatform hosted{inner, std::move(made)};
};

TEST_F(HostedRun, TheSaverDrawsInTheHostAndLeavesPointerSettingAndPowerAlone) {
  stopAt(tunables::STEP_PAUSE_PUMPS * 20);
  ASSERT_TRUE(run("/s"));
  EXPECT_EQ(inner.log.back(), "end");
  ASSERT_EQ(host.saverPeers, 1);
  EXPECT_EQ(inner.peersMade, 0) << "a window of its own beside the host's";
  EXPECT_TRUE(inner.settings.calls.empty())
      << "the pointer or X's screen saver touched: " << ::testing::PrintToString(inner.settings.calls);
  ASSERT_TRUE(coveredAtStop);
  EXPECT_EQ(*coveredAtStop, host.fitted) << "the picture plays in the host's fitted part";
  EXPECT_NE(std::find(drawnAtStop.begin(), drawnAtStop.end(), "line 15,15-515,15"), drawnAtStop.end())
      << "the centred picture stands at the fitted part's origin";
  EXPECT_TRUE(host.sleeps.empty()) << "slept with the host mapped";
}

TEST_F(HostedRun, ADialogStartedWithAHostIsTheInnerPlatformsWindow) {
  inner.whileServing = [this] { inner.peers.front()->click(0); };
  ASSERT_TRUE(run("/c"));
  EXPECT_EQ(host.saverPeers, 0);
  EXPECT_EQ(inner.peersMade, 1);
}

// MATE and Xfce unmap their window while the unlock dialog is up: nobody
// sees the contest then, so it stands still and the thread sleeps, waking
// on the window's map.
TEST_F(HostedRun, WhileTheHostIsUnmappedTheContestStandsStillAsleep) {
  std::vector<std::size_t> drawnAtEachSleep;
  host.whileAsleep = [this, &drawnAtEachSleep](const bool&) {
    drawnAtEachSleep.push_back(host.saver->drawing.log.size());
    if (drawnAtEachSleep.size() == 4) host.isMapped = true;
  };
  // Unmapped during the tenth step's pause; the saver ends in a later one.
  inner.pumpFake.at(tunables::STEP_PAUSE_PUMPS * 10 - 5, [this] { host.isMapped = false; });
  stopAt(tunables::STEP_PAUSE_PUMPS * 12);
  ASSERT_TRUE(run("/s"));
  ASSERT_EQ(drawnAtEachSleep.size(), 4u);
  for (std::size_t drawn : drawnAtEachSleep)
    EXPECT_EQ(drawn, drawnAtEachSleep.front()) << "drew while unmapped";
  for (const bool* wake : host.wokenBy) EXPECT_EQ(wake, &host.isMapped) << "a sleep the map does not end";
  for (auto slept : host.sleeps) EXPECT_EQ(slept, tunables::HOST_UNMAPPED_LOOK_INTERVAL);
  EXPECT_GT(drawnAtStop.size(), drawnAtEachSleep.front()) << "the contest did not go on once mapped";
  // The pause that was cut by the unmap went on, and the pumps after the
  // sleep are those of the steps that followed: none was skipped.
  EXPECT_EQ(inner.pumpFake.pumped, tunables::STEP_PAUSE_PUMPS * 12);
}

// A preview pane takes its size as its dialog is laid out, after the saver
// has started in it: the round cut short goes, and the next one is fitted
// to the new size, on a cleared canvas.
TEST_F(HostedRun, AHostResizedMidRoundStartsARoundFittedToItsNewSize) {
  std::vector<std::string> drawnAfter;
  inner.pumpFake.at(tunables::STEP_PAUSE_PUMPS * 5, [this, &drawnAfter] {
    host.resizeTo(725, 407);
    drawnAfter = host.saver->drawing.log;
  });
  stopAt(tunables::STEP_PAUSE_PUMPS * 8);
  ASSERT_TRUE(run("/s"));
  ASSERT_TRUE(coveredAtStop);
  EXPECT_EQ(*coveredAtStop, host.fitted) << "the contest stayed fitted to the old size";
  EXPECT_EQ(host.saverPeers, 1) << "a window of its own for the new size";
  ASSERT_FALSE(drawnAfter.empty());
  EXPECT_EQ(drawnAfter.back(), "clear") << "the old size's picture was left to be drawn over";
  // The new round begins with a new look and its frame.
  const auto round = std::find(drawnAtStop.begin() + static_cast<long>(drawnAfter.size()), drawnAtStop.end(),
                               "line 15,15-515,15");
  EXPECT_NE(round, drawnAtStop.end()) << "no new round after the resize";
}

TEST_F(HostedRun, AStopRequestEndsItWhileTheHostIsUnmapped) {
  host.isMapped = false;
  host.whileAsleep = [this](const bool&) {
    if (host.sleeps.size() == 2) inner.stop();
  };
  ASSERT_TRUE(run("/s"));
  EXPECT_EQ(host.sleeps.size(), 2u);
  EXPECT_EQ(inner.pumpFake.pumped, 0) << "a step was paused for under an unmapped host";
  EXPECT_TRUE(inner.settings.calls.empty());
}

}  // namespace
