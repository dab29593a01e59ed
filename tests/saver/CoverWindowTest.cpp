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

// The monitor the contest plays on goes (a laptop undocked): the saver's
// window moves to the one that is now the primary, cleared, and that one's
// cover gives way to it; the contest is told of the new screen's size.
TEST_F(CoversFixture, WhenItsOwnMonitorGoesTheSaverMovesToThePrimaryOneInPlaceOfItsCover) {
  open({PRIMARY, RIGHT, LEFT});
  platform.monitorsFake.primaryId = LEFT.id;
  fakes::FakeFormPeer& window = fakes::peerOf(*saver);
  window.drawing.log.clear();
  platform.monitorsFake.disconnect(PRIMARY.id);
  EXPECT_EQ(saver->monitor(), LEFT);
  EXPECT_EQ(window.covered, LEFT);
  EXPECT_TRUE(window.visible);
  EXPECT_EQ(window.drawing.log, (std::vector<std::string>{"clear"}));
  EXPECT_EQ(coveredIds(), (std::vector<int>{2})) << "the new monitor's cover is gone, the other's stays";
  const std::optional<platform::LayoutSize> moved = saver->takeMove();
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->width, 800);
  EXPECT_EQ(moved->height, 600);
  EXPECT_FALSE(saver->takeMove()) << "told once";
  // Another monitor going only takes its cover.
  platform.monitorsFake.disconnect(RIGHT.id);
  EXPECT_TRUE(saver->covers().empty());
  EXPECT_FALSE(saver->takeMove());
}

// A backend that still lists the monitor as it says that it goes, and calls
// it the primary one: the next is the one at the top left of the rest.
TEST_F(CoversFixture, AMonitorThatGoesIsNeverTheOneMovedTo) {
  const Monitor LOWER{4, {0, 1024, 1280, 1024}};
  open({PRIMARY, LOWER, RIGHT});
  platform.monitorsFake.watches.front().second(PRIMARY);
  EXPECT_EQ(saver->monitor(), RIGHT);
  EXPECT_EQ(coveredIds(), (std::vector<int>{4}));
}

// The first position stays where it was on the desktop, though positions
// are now taken from another monitor's corner: the pointer at rest ends
// nothing, and a pixel away ends the saver.
TEST_F(CoversFixture, TheFirstPositionStaysPutOnTheDesktopAsTheSaverMoves) {
  open({PRIMARY, RIGHT});
  saver->Form_MouseMove(0, 0, 100, 200);
  platform.monitorsFake.disconnect(PRIMARY.id);
  ASSERT_EQ(saver->monitor(), RIGHT);
  EXPECT_EQ(saver->firstMouseX(), 100 - 1280);
  EXPECT_EQ(saver->firstMouseY(), 200);
  saver->Form_MouseMove(0, 0, 100 - 1280, 200);
  EXPECT_FALSE(quitRequested);
  saver->Form_MouseMove(0, 0, 101 - 1280, 200);
  EXPECT_TRUE(quitRequested);
}

TEST_F(CoversFixture, ClickOnACoverRequestsTheQuit) {
  open({PRIMARY, RIGHT});
  saver->covers().front()->Form_Click();
  EXPECT_TRUE(quitRequested);
}

}  // namespace
