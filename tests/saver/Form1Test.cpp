#include <gtest/gtest.h>

#include "fakes/Fakes.h"
#include "saver/Form1.h"

namespace {

struct SaverFixture : ::testing::Test {
  bool quitRequested = true;  // opening must set it false
  fakes::ScriptedPump pump;
  fakes::ScriptedRandom random;
  fakes::RecordingSystemSettings settings;
  fakes::ThrowingEnding ending;
  Form1 form{quitRequested, {pump, random, settings, ending}};
};

struct PointerCase {
  const char* name;
  std::vector<std::pair<float, float>> moves;
  bool quits;
  std::pair<int, int> recorded;
};

void PrintTo(const PointerCase& c, std::ostream* out) { *out << c.name; }

class FirstPosition : public SaverFixture, public ::testing::WithParamInterface<PointerCase> {};

TEST_P(FirstPosition, OnlyAMoveAwayFromTheFirstRecordedPositionQuits) {
  form.openingEffects();
  for (const auto& [x, y] : GetParam().moves) form.Form_MouseMove(0, 0, x, y);
  EXPECT_EQ(quitRequested, GetParam().quits);
  EXPECT_EQ(std::make_pair(form.firstMouseX(), form.firstMouseY()), GetParam().recorded);
}

INSTANTIATE_TEST_SUITE_P(
    Moves, FirstPosition,
    ::testing::Values(
        PointerCase{"FirstEventAnywhereNeverQuits", {{1279, 1023}}, false, {1279, 1023}},
        PointerCase{"OriginLeavesItUnrecorded", {{0, 0}, {640, 512}}, false, {640, 512}},
        PointerCase{"OriginThenAMoveAwayQuits", {{0, 0}, {640, 512}, {641, 512}}, true, {640, 512}},
        PointerCase{"OnePixelInXAloneQuits", {{100, 200}, {101, 200}}, true, {100, 200}},
        PointerCase{"OnePixelInYAloneQuits", {{100, 200}, {100, 199}}, true, {100, 200}},
        PointerCase{
            "SameRoundedPositionStays", {{100.4f, 200}, {99.6f, 200.3f}, {100, 200}}, false, {100, 200}},
        PointerCase{
            "DriftIsMeasuredFromTheFirstPosition", {{100, 200}, {100, 200}, {101, 200}}, true, {100, 200}},
        PointerCase{"HalfRoundsDownToEvenZero", {{0.5f, 0.5f}, {3, 3}}, false, {3, 3}},
        PointerCase{"OneAndAHalfRoundsUpToEvenTwo", {{1.5f, 1.5f}, {2, 2}}, false, {2, 2}},
        PointerCase{"TwoAndAHalfRoundsDownToEvenTwo", {{2.5f, 2.5f}, {2, 2}}, false, {2, 2}},
        PointerCase{"FractionalFirstThenWholeOneAwayQuits", {{10.25f, 10.75f}, {10, 12}}, true, {10, 11}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(SaverFixture, ClickAndAnyKeyRequestTheQuit) {
  form.openingEffects();
  form.Form_KeyDown(Qt::Key_Shift, 1);
  EXPECT_TRUE(quitRequested);
  form.openingEffects();
  EXPECT_FALSE(quitRequested);
  form.Form_Click();
  EXPECT_TRUE(quitRequested);
}

TEST_F(SaverFixture, OpeningRemembersTheScreenSaverMarksItActiveAndHidesThePointer) {
  settings.values = platform::ScreenSaverValues{0, 123, 1, 1};
  form.openingEffects();
  EXPECT_FALSE(quitRequested);
  EXPECT_EQ(settings.calls, (std::vector<std::string>{"screenSaverValues()", "setScreenSaverActive(true)",
                                                      "showCursor(false)"}));
  EXPECT_LT(settings.count, 0);
}

struct ScreenSaverCase {
  const char* name;
  std::optional<platform::ScreenSaverValues> before;
};

void PrintTo(const ScreenSaverCase& c, std::ostream* out) { *out << c.name; }

class ClosingPutsBack : public SaverFixture, public ::testing::WithParamInterface<ScreenSaverCase> {};

// Closing must leave the desktop as it was found: the pointer shown and the
// user's own screen-saver values, not "off".
TEST_P(ClosingPutsBack, TheScreenSaverValuesAndThePointer) {
  settings.values = GetParam().before;
  form.openingEffects();
  EXPECT_THROW(form.closeSaver(), fakes::ProgramEnded);
  EXPECT_EQ(settings.values, GetParam().before);
  EXPECT_EQ(settings.count, 0);
  EXPECT_EQ(settings.calls.back(), "showCursor(true)");
  EXPECT_EQ(ending.ends, 1);
  EXPECT_FALSE(form.window().isVisible());
}

INSTANTIATE_TEST_SUITE_P(Desktops, ClosingPutsBack,
                         ::testing::Values(ScreenSaverCase{"Distinctive",
                                                           platform::ScreenSaverValues{321, 123, 0, 1}},
                                           ScreenSaverCase{"Off", platform::ScreenSaverValues{0, 600, 1, 1}},
                                           ScreenSaverCase{"NoXServer", std::nullopt}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(SaverFixture, PauseWithoutInputPumpsItsCountAndReturns) {
  form.openingEffects();
  form.pauseWatching(1500);
  EXPECT_EQ(pump.pumped, 1500);
  EXPECT_EQ(ending.ends, 0);
}

TEST_F(SaverFixture, PauseClosesRightAfterThePumpThatRaisedTheQuit) {
  form.openingEffects();
  form.window().show();
  pump.at(40, [this] { form.Form_Click(); });
  EXPECT_THROW(form.pauseWatching(1500), fakes::ProgramEnded);
  EXPECT_EQ(pump.pumped, 40);
  EXPECT_EQ(settings.count, 0);
  EXPECT_FALSE(form.window().isVisible());
}

TEST_F(SaverFixture, WindowIsABorderlessBlackFullScreenToolWindowCalledForm1) {
  const QWidget& window = form.window();
  EXPECT_EQ(window.windowTitle(), "Form1");
  EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(window.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(window.windowFlags() & Qt::WindowType_Mask, Qt::Tool);
  EXPECT_EQ(window.palette().window().color(), QColor(Qt::black));
  form.showWindow();
  EXPECT_TRUE(window.isFullScreen());
}

}  // namespace
