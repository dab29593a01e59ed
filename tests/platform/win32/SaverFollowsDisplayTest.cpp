// The saver on Windows as the display changes under it: a new DPI on its
// monitor (WM_DPICHANGED), a resolution changed and a monitor unplugged
// (WM_DISPLAYCHANGE). The monitors are the test's own, as the system would
// list them after the change; Wine cannot change them itself.

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "Win32TestSupport.h"
#include "saver/Form1.h"

namespace platform::win32 {
namespace {

RECT windowRect(HWND window) {
  RECT rect{};
  GetWindowRect(window, &rect);
  return rect;
}

bool sameRect(const RECT& rect, const PixelRect& area) {
  return rect.left == area.x && rect.top == area.y && rect.right == area.x + area.width &&
         rect.bottom == area.y + area.height;
}

const Monitor MAIN{1, {0, 0, 1920, 1080}, 1};
const Monitor SIDE{2, {1920, 0, 1280, 1024}, 1};

struct DisplayFixture : ::testing::Test {
  std::vector<ListedMonitor> listing{{MAIN, true}, {SIDE, false}};
  Win32Platform platform{test::uniqueName(L"follows"), [this] { return listing; }};
  bool quitRequested = false;
  Form1 saver{quitRequested, platform};

  HWND windowOf(Form& form) { return static_cast<Win32FormPeer&>(form.peer()).window(); }
  DibCanvas& canvasOf(Form& form) { return static_cast<Win32FormPeer&>(form.peer()).dibCanvas(); }
  void displayChanged() { SendMessageW(HWND_BROADCAST, WM_DISPLAYCHANGE, 32, MAKELPARAM(1280, 720)); }
};

// The DPI of the monitor it plays on goes from 100 to 150 %: the round that
// follows is laid out on the monitor's new size in layout pixels, drawn at
// the new scale.
TEST_F(DisplayFixture, AfterANewDpiTheRoundIsLaidOutAtIt) {
  saver.showWindow();
  Canvas& drawing = saver.canvas();
  ASSERT_FALSE(saver.takeMove());
  listing = {{{1, MAIN.area, 1.5}, true}, {SIDE, false}};
  RECT suggested{0, 0, 1920, 1080};
  SendMessageW(windowOf(saver), WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
  const std::optional<LayoutSize> moved = saver.takeMove();
  ASSERT_TRUE(moved) << "the round loop was not told";
  EXPECT_EQ(moved->width, 1280);
  EXPECT_EQ(moved->height, 720);
  EXPECT_EQ(saver.monitor().scale, 1.5);
  EXPECT_EQ(&saver.canvas(), &drawing) << "the contest draws on the canvas it was given";
  EXPECT_EQ(canvasOf(saver).scale(), 1.5);
  EXPECT_TRUE(sameRect(windowRect(windowOf(saver)), MAIN.area));
  ASSERT_EQ(saver.covers().size(), 1u);
  EXPECT_EQ(saver.covers().front()->monitor(), SIDE) << "the other monitor's cover stays as it was";
}

// The resolution of its monitor changes and the other monitor is pulled out:
// the saver covers its monitor at the new size and plays a new round laid
// out on it, and the gone monitor's cover goes.
TEST_F(DisplayFixture, AfterADisplayChangeTheCoversAndTheContestFollow) {
  saver.showWindow();
  ASSERT_EQ(saver.covers().size(), 1u);
  const Monitor smaller{1, {0, 0, 1280, 720}, 1};
  listing = {{smaller, true}};
  displayChanged();
  EXPECT_EQ(saver.monitor(), smaller);
  EXPECT_TRUE(sameRect(windowRect(windowOf(saver)), smaller.area));
  const std::optional<LayoutSize> moved = saver.takeMove();
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->width, 1280);
  EXPECT_EQ(moved->height, 720);
  EXPECT_TRUE(saver.covers().empty());
}

// Windows lists a monitor at a new resolution as before: the contest stays
// on it rather than take it for gone and move to the other.
TEST_F(DisplayFixture, ItsMonitorAtANewResolutionKeepsTheContest) {
  saver.showWindow();
  const Monitor smaller{1, {0, 0, 1280, 720}, 1};
  listing = {{smaller, true}, {SIDE, false}};
  displayChanged();
  EXPECT_EQ(saver.monitor(), smaller);
  ASSERT_EQ(saver.covers().size(), 1u);
  EXPECT_EQ(saver.covers().front()->monitor(), SIDE);
  EXPECT_TRUE(saver.takeMove());
}

// Another monitor's new resolution is its cover's alone: the cover follows
// it, and the round goes on.
TEST_F(DisplayFixture, AnotherMonitorsNewResolutionMovesOnlyItsCover) {
  saver.showWindow();
  const Monitor wider{2, {1920, 0, 2560, 1440}, 1};
  listing = {{MAIN, true}, {wider, false}};
  displayChanged();
  EXPECT_FALSE(saver.takeMove());
  EXPECT_EQ(saver.monitor(), MAIN);
  ASSERT_EQ(saver.covers().size(), 1u);
  CoverWindow& cover = *saver.covers().front();
  EXPECT_EQ(cover.monitor(), wider);
  EXPECT_TRUE(sameRect(windowRect(windowOf(cover)), wider.area));
  EXPECT_TRUE(IsWindowVisible(windowOf(cover)));
}

}  // namespace
}  // namespace platform::win32
