/*
 * Drives a Form1 against a fake platform and checks what it does to the quit flag, the pointer,
 * the screen saver setting, its window and the first picture drawn. Input is either called
 * straight on the form or scheduled at a pump count, so that it arrives while the form is pausing.
 * The end of the program shows up as a ProgramEnded exception, which lets a test look at the state
 * left behind. Most tests call openingEffects() first, because the fixture's flag starts out
 * raised.
 */
#include <gtest/gtest.h>

#include "fakes/FakePlatform.h"
#include "saver/Form1.h"

namespace {

using platform::Monitor;

// Member order matters: the form is built from the flag and the platform, and the peer is looked
// up from the form, so each must be declared after what it needs.
struct SaverFixture : ::testing::Test {
  bool quitRequested = true;  // opening must set it false
  fakes::FakePlatform platform;
  Form1 form{quitRequested, platform};
  fakes::FakeFormPeer& window = fakes::peerOf(form);
};

// One run of pointer moves, fed in order, with the flag and the remembered first position expected
// after the last of them.
struct PointerCase {
  const char* name;
  std::vector<std::pair<float, float>> moves;
  bool quits;
  std::pair<int, int> recorded;
};

// GoogleTest finds this by argument-dependent lookup and prints a row's name instead of its raw
// bytes.
void PrintTo(const PointerCase& c, std::ostream* out) {
  *out << c.name;
}

class FirstPosition : public SaverFixture, public ::testing::WithParamInterface<PointerCase> {};

TEST_P(FirstPosition, OnlyAMoveAwayFromTheFirstRecordedPositionQuits) {
  // Without this the flag would still be true from the fixture, and the rows that expect no quit
  // would fail.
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
  constexpr int SHIFT_KEY = 0x10;
  form.openingEffects();
  form.Form_KeyDown(SHIFT_KEY, platform::SHIFT_MASK);
  EXPECT_TRUE(quitRequested);
  // Opening again lowers the flag, so the click is tested apart from the key.
  form.openingEffects();
  EXPECT_FALSE(quitRequested);
  form.Form_Click();
  EXPECT_TRUE(quitRequested);
}

TEST_F(SaverFixture, OpeningRemembersTheScreenSaverMarksItActiveAndHidesThePointer) {
  form.openingEffects();
  EXPECT_FALSE(quitRequested);
  // The order is part of the check: activating before remembering would lose the user's own
  // setting.
  EXPECT_EQ(
      platform.settings.calls,
      (std::vector<std::string>{"rememberScreenSaver()", "activateScreenSaver()", "showCursor(false)"}));
  EXPECT_EQ(platform.settings.screenSaver, "active");
  EXPECT_LT(platform.settings.count, 0);
}

// Closing must leave the desktop as it was found: the pointer shown and the
// user's own screen saver, not "off" and not "active".
TEST_F(SaverFixture, ClosingPutsBackTheScreenSaverAndThePointerThenEnds) {
  platform.settings.screenSaver = "timeout 321, cycle 123";
  form.openingEffects();
  // Drops the calls made by opening, so the list below holds only those of closing.
  platform.settings.calls.clear();
  // The form was never shown here; raising the flag by hand gives the later check something to see
  // change.
  window.visible = true;
  EXPECT_THROW(form.closeSaver(), fakes::ProgramEnded);
  EXPECT_EQ(platform.settings.screenSaver, "timeout 321, cycle 123");
  EXPECT_EQ(platform.settings.calls, (std::vector<std::string>{"restoreScreenSaver()", "showCursor(true)"}));
  EXPECT_EQ(platform.settings.count, 0);
  EXPECT_EQ(platform.endingFake.ends, 1);
  EXPECT_FALSE(window.visible);
  EXPECT_EQ(window.drawing.log.back(), "clear") << "the saver goes black before it goes away";
}

// However the window goes (the close box too), the desktop is put back.
TEST_F(SaverFixture, UnloadFromOutsideAlsoPutsTheDesktopBack) {
  form.openingEffects();
  EXPECT_THROW(window.closeBox(), fakes::ProgramEnded);
  // This test sets no screen saver, so the value expected back is the one the fake held before
  // opening.
  EXPECT_EQ(platform.settings.screenSaver, "off");
  EXPECT_EQ(platform.settings.count, 0);
}

TEST_F(SaverFixture, PauseWithoutInputPumpsItsCountAndReturns) {
  form.openingEffects();
  form.pauseWatching(1500);
  EXPECT_EQ(platform.pumpFake.pumped, 1500);
  EXPECT_EQ(platform.endingFake.ends, 0);
}

TEST_F(SaverFixture, PauseClosesRightAfterThePumpThatRaisedTheQuit) {
  form.openingEffects();
  form.show();
  // The click lands within pump 40 of 1500. The pause has to look at the flag after each pump, so
  // the other 1460 must not run.
  platform.pumpFake.at(40, [this] { form.Form_Click(); });
  EXPECT_THROW(form.pauseWatching(1500), fakes::ProgramEnded);
  EXPECT_EQ(platform.pumpFake.pumped, 40);
  EXPECT_EQ(platform.settings.count, 0);
  EXPECT_FALSE(window.visible);
}

TEST_F(SaverFixture, WindowIsASaverScreenCalledForm1OverThePrimaryMonitor) {
  // The primary monitor is listed second, so taking the first entry would fail. The fixture's form
  // was built before this line, hence a second one below.
  platform.monitorsFake.monitors = {{7, {1920, 0, 1280, 1024}}, {3, {0, 0, 1920, 1080}}};
  platform.monitorsFake.primaryId = 3;
  Form1 saver(quitRequested, platform);
  const fakes::FakeFormPeer& peer = fakes::peerOf(saver);
  EXPECT_EQ(peer.style, platform::WindowStyle::SaverScreen);
  EXPECT_EQ(peer.caption, "Form1");
  EXPECT_EQ(peer.covered, (Monitor{3, {0, 0, 1920, 1080}}));
  EXPECT_TRUE(peer.controls.empty());
  EXPECT_FALSE(peer.visible) << "shown only when the round loop opens it";
  saver.showWindow();
  EXPECT_TRUE(peer.visible);
}

// The contest is laid out on the primary monitor's size, and a font without
// the three glyphs is told of once, on stderr.
TEST_F(SaverFixture, LoadPlaysOnThePrimaryMonitorsSizeAndWarnsOfMissingGlyphs) {
  platform.monitorsFake.monitors = {{1, {0, 0, 800, 600}}};
  Form1 saver(quitRequested, platform);
  fakes::FakeFormPeer& peer = fakes::peerOf(saver);
  peer.drawing.drawsAll = false;
  // A round draws its colour first, then its place across, then its place down.
  platform.randomFake.push(0.f);
  platform.randomFake.push(0.5f);  // half the room the 800 x 600 screen leaves
  platform.randomFake.push(0.5f);
  // The first pump comes in the first step's pause, when the picture is already drawn; the click
  // there is what ends load().
  platform.pumpFake.at(1, [&] { saver.Form_Click(); });
  ::testing::internal::CaptureStderr();
  EXPECT_THROW(saver.load(), fakes::ProgramEnded);
  const std::string stderrText = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(stderrText.find("no installed font has ♪, 〒 and ＠"), std::string::npos) << stderrText;
  EXPECT_EQ(std::count(stderrText.begin(), stderrText.end(), '\n'), 1);
  // The picture's origin is at (50, 35); the frame's top line starts 15
  // pixels in from there.
  const auto frame = std::find_if(peer.drawing.log.begin(), peer.drawing.log.end(),
                                  [](const std::string& entry) { return entry.starts_with("line "); });
  ASSERT_NE(frame, peer.drawing.log.end());
  EXPECT_EQ(*frame, "line 65,50-565,50");
}

// On a monitor at 150 % the picture is laid out on the monitor's size in
// layout pixels: 1920 x 1080 device pixels are a 1280 x 720 screen.
TEST_F(SaverFixture, AScaledMonitorIsLaidOutInLayoutPixels) {
  platform.monitorsFake.monitors = {{1, {0, 0, 1920, 1080}, 1.5}};
  Form1 saver(quitRequested, platform);
  fakes::FakeFormPeer& peer = fakes::peerOf(saver);
  platform.randomFake.push(0.f);
  platform.randomFake.push(0.5f);  // half the room: (1280 - 700) / 2 across, (720 - 530) / 2 down
  platform.randomFake.push(0.5f);
  platform.pumpFake.at(1, [&] { saver.Form_Click(); });
  EXPECT_THROW(saver.load(), fakes::ProgramEnded);
  const auto frame = std::find_if(peer.drawing.log.begin(), peer.drawing.log.end(),
                                  [](const std::string& entry) { return entry.starts_with("line "); });
  ASSERT_NE(frame, peer.drawing.log.end());
  // The origin is (290, 95), so the line runs from 290 + 15 to 290 + 515 at height 95 + 15. Laid
  // out in device pixels it would start at 625,290 instead.
  EXPECT_EQ(*frame, "line 305,110-805,110");
}

TEST_F(SaverFixture, FontWithTheGlyphsGivesNoWarning) {
  platform.pumpFake.at(1, [this] { form.Form_Click(); });
  ::testing::internal::CaptureStderr();
  EXPECT_THROW(form.load(), fakes::ProgramEnded);
  // Comparing with an empty text also catches any other output on stderr.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

}  // namespace
