#include <gtest/gtest.h>

#include "fakes/FakePlatform.h"
#include "platform/Tunables.h"
#include "saver/Form1.h"

namespace {

using platform::DesktopPoint;
using platform::Monitor;

// Outputs as Wayland lays them out: a logical corner, and device pixels at
// the output's scale, counted from that corner times the scale.
Monitor laidOut(int id, int logicalX, int logicalY, int logicalWidth, int logicalHeight, double scale) {
  const auto device = [scale](int logical) { return static_cast<int>(logical * scale); };
  return {id,
          {device(logicalX), device(logicalY), device(logicalWidth), device(logicalHeight)},
          scale,
          DesktopPoint{static_cast<double>(logicalX), static_cast<double>(logicalY)}};
}

struct FollowFixture : ::testing::Test {
  bool quitRequested = false;
  fakes::FakePlatform platform;
  std::unique_ptr<Form1> saver;

  void open(std::vector<Monitor> monitors, int primaryId) {
    platform.monitorsFake.monitors = std::move(monitors);
    platform.monitorsFake.primaryId = primaryId;
    saver = std::make_unique<Form1>(quitRequested, platform);
    saver->showWindow();
    saver->openingEffects();
  }
  fakes::FakeFormPeer& window() { return fakes::peerOf(*saver); }
  std::vector<Monitor> covered() {
    std::vector<Monitor> monitors;
    for (const auto& cover : saver->covers()) monitors.push_back(*fakes::peerOf(*cover).covered);
    return monitors;
  }
};

// Where the contest goes when its monitor goes: the primary one if it is
// still there, else the one at the top left of the layout, in layout pixels
// where the desktop lays monitors out at their scales.
struct NextCase {
  const char* name;
  std::vector<Monitor> monitors;
  int primaryAfter;
  int expected;
  platform::LayoutSize size;
};

void PrintTo(const NextCase& c, std::ostream* out) {
  *out << c.name;
}

class NextMonitor : public FollowFixture, public ::testing::WithParamInterface<NextCase> {};

TEST_P(NextMonitor, IsThePrimaryOrElseTheTopLeftOfTheLayout) {
  open(GetParam().monitors, GetParam().monitors.front().id);
  platform.monitorsFake.primaryId = GetParam().primaryAfter;
  window().drawing.log.clear();
  platform.monitorsFake.disconnect(GetParam().monitors.front().id);
  EXPECT_EQ(saver->monitor().id, GetParam().expected);
  EXPECT_EQ(window().covered, saver->monitor()) << "the window covers it at its device size and scale";
  EXPECT_TRUE(window().visible);
  EXPECT_EQ(window().drawing.log, (std::vector<std::string>{"clear"}));
  const std::optional<platform::LayoutSize> moved = saver->takeMove();
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->width, GetParam().size.width);
  EXPECT_EQ(moved->height, GetParam().size.height);
  for (const Monitor& cover : covered())
    EXPECT_NE(cover.id, GetParam().expected) << "no monitor covered twice";
  EXPECT_EQ(covered().size(), GetParam().monitors.size() - 2);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, NextMonitor,
    ::testing::Values(NextCase{"LaptopAtTwoUndockedLeavesTheMonitorAtOne",
                               {laidOut(1, 0, 0, 1920, 1080, 2), laidOut(2, 1920, 0, 1920, 1080, 1)},
                               0,
                               2,
                               {1920, 1080}},
                      NextCase{"MonitorAtOneUnpluggedLeavesTheLaptopAtTwo",
                               {laidOut(1, 0, 0, 1920, 1080, 1), laidOut(2, 1920, 0, 1920, 1080, 2)},
                               0,
                               2,
                               {1920, 1080}},
                      // In device pixels the one at 1 would be the higher: 500 against
                      // 600, where the layout has them at 500 and 300.
                      NextCase{"HigherInTheLayoutThoughLowerInDevicePixels",
                               {laidOut(1, 0, 0, 1000, 300, 1), laidOut(2, 1000, 500, 1280, 720, 1),
                                laidOut(3, 0, 300, 1000, 700, 2)},
                               0,
                               3,
                               {1000, 700}},
                      NextCase{"LeftmostOfTheTopmostInTheLayout",
                               {laidOut(1, 0, 0, 1280, 1024, 1), laidOut(2, 2560, 0, 800, 600, 1.5),
                                laidOut(3, 1280, 0, 1280, 720, 2), laidOut(4, 0, 1024, 1280, 1024, 1)},
                               0,
                               3,
                               {1280, 720}},
                      NextCase{"ThePrimaryOneWhereverItLies",
                               {laidOut(1, 0, 0, 1280, 1024, 1), laidOut(2, 1280, 0, 1280, 720, 2),
                                laidOut(3, 0, 1024, 960, 540, 1.25)},
                               3,
                               3,
                               {960, 540}},
                      // On X11 and Windows the desktop counts each monitor's own pixels.
                      NextCase{"DevicePixelsWhereTheDesktopCountsThem",
                               {{1, {0, 0, 1280, 1024}, 1},
                                {2, {1280, 600, 1920, 1080}, 1.5},
                                {3, {3200, 0, 2560, 1440}, 2}},
                               0,
                               3,
                               {1280, 720}}),
    [](const auto& row) { return std::string(row.param.name); });

// The first position stays where it was on the desktop, in the pixels of the
// monitor that plays after the change: the pointer at rest there ends
// nothing, and a device pixel away from it ends the saver.
struct CarryCase {
  const char* name;
  std::vector<Monitor> before;
  // The contest's monitor changes to the first of these, or goes where
  // there is no monitor of its id.
  std::vector<Monitor> after;
  std::pair<float, float> first;
  std::pair<int, int> carried;
};

void PrintTo(const CarryCase& c, std::ostream* out) {
  *out << c.name;
}

class FirstPositionCarried : public FollowFixture, public ::testing::WithParamInterface<CarryCase> {};

TEST_P(FirstPositionCarried, KeepsItsPlaceOnTheDesktop) {
  const CarryCase& c = GetParam();
  open(c.before, c.before.front().id);
  saver->Form_MouseMove(0, 0, c.first.first, c.first.second);
  platform.monitorsFake.monitors = c.after;
  if (c.after.front().id == c.before.front().id)
    platform.monitorsFake.change(c.after.front());
  else
    platform.monitorsFake.watches.front().second(c.before.front());
  ASSERT_TRUE(saver->takeMove());
  EXPECT_EQ(std::make_pair(saver->firstMouseX(), saver->firstMouseY()), c.carried);
  const Monitor& now = saver->monitor();
  // Where the compositor reports the pointer that did not move.
  const DesktopPoint still = platform::fromDesktop(
      now, platform::toDesktop(c.before.front(), static_cast<double>(c.first.first), c.first.second));
  saver->Form_MouseMove(0, 0, static_cast<float>(still.x), static_cast<float>(still.y));
  EXPECT_FALSE(quitRequested);
  saver->Form_MouseMove(0, 0, static_cast<float>(c.carried.first), static_cast<float>(c.carried.second + 1));
  EXPECT_TRUE(quitRequested);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, FirstPositionCarried,
    ::testing::Values(CarryCase{"ScaleOneToTwo",
                                {laidOut(1, 0, 0, 1920, 1080, 1)},
                                {laidOut(1, 0, 0, 1920, 1080, 2)},
                                {100.4f, 200.6f},
                                {201, 401}},
                      CarryCase{"ScaleTwoToOneAndAHalf",
                                {laidOut(1, 0, 0, 1920, 1080, 2)},
                                {laidOut(1, 0, 0, 1920, 1080, 1.5)},
                                {301, 401},
                                {226, 301}},
                      CarryCase{"ToTheMonitorAtTwoOnTheRight",
                                {laidOut(1, 0, 0, 1920, 1080, 1), laidOut(2, 1920, 0, 1920, 1080, 2)},
                                {laidOut(2, 1920, 0, 1920, 1080, 2)},
                                {100, 200},
                                {-3640, 400}},
                      CarryCase{"ToTheMonitorAtOneOnTheLeft",
                                {laidOut(2, 1280, 0, 1280, 720, 2), laidOut(1, 0, 0, 1280, 1024, 1)},
                                {laidOut(1, 0, 0, 1280, 1024, 1)},
                                {100, 200},
                                {1330, 100}},
                      CarryCase{"MovedInTheLayout",
                                {laidOut(1, 0, 0, 1920, 1080, 1.5)},
                                {laidOut(1, 100, 50, 1920, 1080, 1.5)},
                                {300, 150},
                                {150, 75}},
                      CarryCase{"DevicePixelsWhereTheDesktopCountsThem",
                                {{1, {0, 0, 1280, 1024}, 1}, {2, {1280, 0, 2560, 1440}, 2}},
                                {{2, {1280, 0, 2560, 1440}, 2}},
                                {100, 200},
                                {-1180, 200}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(FollowFixture, AScaleChangeOfItsMonitorStartsANewRoundThereAtTheNewScale) {
  open({laidOut(1, 0, 0, 1920, 1080, 1), laidOut(2, 1920, 0, 1280, 720, 1)}, 1);
  window().drawing.log.clear();
  const Monitor doubled = laidOut(1, 0, 0, 960, 540, 2);
  platform.monitorsFake.change(doubled);
  EXPECT_EQ(window().covered, doubled);
  EXPECT_EQ(window().drawing.log, (std::vector<std::string>{"clear"}));
  const std::optional<platform::LayoutSize> moved = saver->takeMove();
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->width, 960);
  EXPECT_EQ(moved->height, 540);
  EXPECT_EQ(covered(), (std::vector<Monitor>{laidOut(2, 1920, 0, 1280, 720, 1)}));
}

// Positions on a cover at another scale come through the layout into the
// playing monitor's pixels: the pointer at rest there ends nothing, a pixel
// away ends the saver.
TEST_F(FollowFixture, APointerOnACoverAtAnotherScaleIsPlacedThroughTheLayout) {
  open({laidOut(1, 0, 0, 960, 540, 2), laidOut(2, 960, 0, 1920, 1080, 1)}, 1);
  ASSERT_EQ(saver->covers().size(), 1u);
  CoverWindow& cover = *saver->covers().front();
  cover.Form_MouseMove(0, 0, 10, 500);
  EXPECT_EQ(saver->firstMouseX(), (960 + 10) * 2);
  EXPECT_EQ(saver->firstMouseY(), 500 * 2);
  cover.Form_MouseMove(0, 0, 10, 500);
  EXPECT_FALSE(quitRequested);
  cover.Form_MouseMove(0, 0, 11, 500);
  EXPECT_TRUE(quitRequested);
}

// The finished round's pause has nothing left to show once the picture is
// cleared for the move: it ends there, and the next round begins at once.
TEST_F(FollowFixture, AMoveEndsThePauseItCameIn) {
  open({laidOut(1, 0, 0, 1920, 1080, 1)}, 1);
  platform.pumpFake.at(700, [&] { platform.monitorsFake.change(laidOut(1, 0, 0, 1280, 720, 1.5)); });
  saver->pauseWatching(tunables::ROUND_PAUSE_PUMPS);
  EXPECT_EQ(platform.pumpFake.pumped, 700);
  EXPECT_TRUE(saver->takeMove());
  saver->pauseWatching(tunables::STEP_PAUSE_PUMPS);
  EXPECT_EQ(platform.pumpFake.pumped, 700 + tunables::STEP_PAUSE_PUMPS) << "the next pause is whole";
}

// Another monitor's change, or one plugged in, is its cover's alone: the
// round goes on undisturbed.
TEST_F(FollowFixture, OtherMonitorsChangesAreTheirCoversAlone) {
  open({laidOut(1, 0, 0, 1920, 1080, 1), laidOut(2, 1920, 0, 1280, 720, 1)}, 1);
  fakes::FakeFormPeer& cover = fakes::peerOf(*saver->covers().front());
  const Monitor rescaled = laidOut(2, 1920, 0, 640, 360, 2);
  platform.monitorsFake.change(rescaled);
  EXPECT_EQ(cover.covered, rescaled);
  EXPECT_TRUE(cover.visible);
  platform.monitorsFake.connect(laidOut(3, -800, 0, 800, 600, 1.25));
  EXPECT_EQ(saver->monitor().id, 1) << "a monitor plugged in at the left takes nothing from the contest";
  EXPECT_EQ(covered().size(), 2u);
  EXPECT_FALSE(saver->takeMove());
  EXPECT_TRUE(window().drawing.log.empty());
}

// Windows reports a monitor whose resolution changed as gone and come again.
TEST_F(FollowFixture, ItsMonitorGoneAndBackElsewhereGetsACover) {
  open({{1, {0, 0, 1920, 1080}, 1}, {2, {1920, 0, 1280, 1024}, 1}}, 1);
  platform.monitorsFake.disconnect(1);
  platform.monitorsFake.primaryId = 1;
  platform.monitorsFake.connect({1, {0, 0, 1280, 720}, 1});
  EXPECT_EQ(saver->monitor().id, 2) << "it moved as its monitor went, and stays";
  EXPECT_EQ(covered(), (std::vector<Monitor>{{1, {0, 0, 1280, 720}, 1}}));
}

// With no monitor left the contest stands still: the pause sleeps a look at
// a time until one comes, where the next round plays.
TEST_F(FollowFixture, WithNoMonitorItSleepsUntilOneComesAndPlaysThere) {
  open({laidOut(1, 0, 0, 1920, 1080, 2)}, 1);
  saver->Form_MouseMove(0, 0, 500, 300);
  platform.monitorsFake.disconnect(1);
  EXPECT_FALSE(saver->onMonitor());
  EXPECT_FALSE(window().visible);
  EXPECT_FALSE(saver->takeMove());
  const long looks = 3;
  const Monitor plugged = laidOut(5, 0, 0, 1280, 720, 1);
  fakes::ScriptedPump& pump = platform.pumpFake;
  pump.at(tunables::STEP_PAUSE_PUMPS + looks * tunables::NO_MONITOR_LOOK_PUMPS - 5,
          [&] { platform.monitorsFake.connect(plugged); });
  saver->pauseWatching(tunables::STEP_PAUSE_PUMPS);
  EXPECT_EQ(pump.pauses,
            (std::vector<int>{tunables::STEP_PAUSE_PUMPS, tunables::NO_MONITOR_LOOK_PUMPS,
                              tunables::NO_MONITOR_LOOK_PUMPS, tunables::NO_MONITOR_LOOK_PUMPS}));
  EXPECT_EQ(pump.pumped, tunables::STEP_PAUSE_PUMPS + looks * tunables::NO_MONITOR_LOOK_PUMPS - 5)
      << "the look ends as the monitor comes";
  EXPECT_TRUE(saver->onMonitor());
  EXPECT_EQ(saver->monitor(), plugged);
  EXPECT_TRUE(window().visible);
  const std::optional<platform::LayoutSize> moved = saver->takeMove();
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->width, 1280);
  EXPECT_EQ(saver->firstMouseX(), 250) << "the pointer's place on the desktop is kept";
  saver->Form_MouseMove(0, 0, 251, 150);
  EXPECT_TRUE(quitRequested);
}

TEST_F(FollowFixture, WithNoMonitorAKeyStillEndsIt) {
  open({laidOut(1, 0, 0, 1920, 1080, 1)}, 1);
  platform.monitorsFake.disconnect(1);
  platform.pumpFake.at(tunables::STEP_PAUSE_PUMPS + 10, [&] { saver->Form_KeyDown(0, 0); });
  EXPECT_THROW(saver->pauseWatching(tunables::STEP_PAUSE_PUMPS), fakes::ProgramEnded);
  EXPECT_EQ(platform.settings.count, 0);
}

}  // namespace
