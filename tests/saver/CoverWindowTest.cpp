/*
 * Tests the windows that cover the monitors the saver itself does not use. A cover turns pointer
 * positions into desktop coordinates and hands clicks, keys and moves to callbacks; the saver
 * turns positions into its own monitor's coordinates and applies its usual quit rules. The fake
 * platform supplies the monitors and lets a test connect or disconnect one while the saver is
 * open.
 */
#include <gtest/gtest.h>

#include "fakes/FakePlatform.h"
#include "saver/CoverWindow.h"
#include "saver/Form1.h"

namespace {

using platform::Monitor;

TEST(CoverWindow, IsASaverScreenOverItsMonitorAndHandsOnInputInGlobalCoordinates) {
  fakes::FakePlatform platform;
  std::vector<std::string> seen;
  const Monitor monitor{2, {1280, 40, 300, 200}};
  CoverWindow cover(platform, monitor,
                    {[&] { seen.push_back("click"); }, [&] { seen.push_back("key"); },
                     [&](float x, float y) {
                       seen.push_back("move " + std::to_string(int(x)) + "," + std::to_string(int(y)));
                     }});
  // The position is local to the cover, whose monitor starts at 1280, 40, so 5, 7 is handed on as
  // 1285, 47.
  cover.Form_MouseMove(0, 0, 5, 7);
  cover.Form_Click();
  cover.Form_KeyDown(0x11, platform::CTRL_MASK);
  EXPECT_EQ(seen, (std::vector<std::string>{"move 1285,47", "click", "key"}));
  const fakes::FakeFormPeer& peer = fakes::peerOf(cover);
  EXPECT_EQ(peer.style, platform::WindowStyle::SaverScreen);
  EXPECT_EQ(peer.caption, "Form1");
  EXPECT_EQ(peer.covered, monitor);
}

const Monitor PRIMARY{1, {0, 0, 1280, 1024}};
const Monitor RIGHT{2, {1280, 0, 1280, 1024}};
const Monitor LEFT{3, {-800, 0, 800, 600}};

struct CoversFixture : ::testing::Test {
  // The flag and the platform are declared before the saver, which uses both, so they are
  // destroyed after it.
  bool quitRequested = false;
  fakes::FakePlatform platform;
  std::unique_ptr<Form1> saver;

  // The monitors, and the primary's id if a test changes it, must be set before the saver is
  // built, since it picks its own monitor then.
  void open(std::vector<Monitor> monitors) {
    platform.monitorsFake.monitors = std::move(monitors);
    saver = std::make_unique<Form1>(quitRequested, platform);
    saver->showWindow();
  }

  // Also checks that each cover is shown, so a test comparing ids checks that along the way.
  std::vector<int> coveredIds() const {
    std::vector<int> ids;
    for (const auto& cover : saver->covers()) {
      ids.push_back(cover->monitor().id);
      EXPECT_TRUE(fakes::peerOf(*cover).visible) << "cover of monitor " << cover->monitor().id;
    }
    return ids;
  }
};

TEST_F(CoversFixture, EveryMonitorButTheSaversOwnGetsOneShownCover) {
  open({PRIMARY, RIGHT, LEFT});
  EXPECT_EQ(coveredIds(), (std::vector<int>{2, 3}));
  EXPECT_EQ(fakes::peerOf(*saver->covers()[1]).covered, LEFT);
}

TEST_F(CoversFixture, ConnectedMonitorsGetACoverAndDisconnectedOnesLoseIt) {
  open({PRIMARY});
  EXPECT_TRUE(saver->covers().empty()) << "the saver's own monitor needs no cover";
  platform.monitorsFake.connect(RIGHT);
  platform.monitorsFake.connect(LEFT);
  EXPECT_EQ(coveredIds(), (std::vector<int>{2, 3}));
  platform.monitorsFake.disconnect(RIGHT.id);
  EXPECT_EQ(coveredIds(), (std::vector<int>{3}));
  // The two windows left are the saver's and the cover on LEFT.
  EXPECT_EQ(platform.peers.size(), 2u) << "the gone monitor's window is gone too";
  saver->coverOther(LEFT);
  EXPECT_EQ(coveredIds(), (std::vector<int>{3})) << "one cover a monitor";
}

// Moving from one monitor to the next by a pixel is a move like any other;
// the first position seen on a cover counts as the saver's own.
TEST_F(CoversFixture, PointerOnAnotherMonitorGoesThroughTheSaversFirstPositionRule) {
  open({PRIMARY, RIGHT});
  CoverWindow& cover = *saver->covers().front();
  // The left edge of the cover on RIGHT is 1280 on the desktop. It becomes the recorded position,
  // so the saver's own 1279 below is one pixel away and quits.
  cover.Form_MouseMove(0, 0, 0, 500);
  EXPECT_FALSE(quitRequested);
  EXPECT_EQ(saver->firstMouseX(), 1280);
  EXPECT_EQ(saver->firstMouseY(), 500);
  saver->Form_MouseMove(0, 0, 1279, 500);
  EXPECT_TRUE(quitRequested);
}

// Positions are taken from the saver's own monitor, also when that one does
// not start at the desktop's origin.
TEST_F(CoversFixture, PositionsOnACoverAreRelativeToTheSaversMonitor) {
  platform.monitorsFake.primaryId = RIGHT.id;
  open({PRIMARY, RIGHT});
  ASSERT_EQ(coveredIds(), (std::vector<int>{1}));
  saver->covers().front()->Form_MouseMove(0, 0, 1279, 10);
  // The saver is on RIGHT here, which starts at 1280, so desktop position 1279 is -1 to it.
  EXPECT_EQ(saver->firstMouseX(), -1);
  EXPECT_EQ(saver->firstMouseY(), 10);
  saver->covers().front()->Form_KeyDown(0, 0);
  EXPECT_TRUE(quitRequested);
}

TEST_F(CoversFixture, ClickOnACoverRequestsTheQuit) {
  open({PRIMARY, RIGHT});
  saver->covers().front()->Form_Click();
  EXPECT_TRUE(quitRequested);
}

}  // namespace
