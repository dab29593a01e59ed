#include <gtest/gtest.h>

#include <algorithm>

#include "fakes/FakePlatform.h"
#include "platform/Tunables.h"
#include "saver/ContestScripts.h"
#include "saver/Form1.h"
#include "saver/RoundLoop.h"

namespace {

using tunables::ROUND_PAUSE_PUMPS;
using tunables::STEP_PAUSE_PUMPS;

// Puts the window's part of the loop into the same log as the drawing, so
// one list shows the order of everything.
class LoggingWindow final : public SaverWindow {
 public:
  LoggingWindow(Form1& form, std::vector<std::string>& log) : form_(form), log_(log) {}
  void showWindow() override {
    log_.push_back("show");
    form_.showWindow();
  }
  void openingEffects() override {
    log_.push_back("open");
    form_.openingEffects();
  }
  void refreshWindow() override { log_.push_back("refresh"); }
  void pauseWatching(int count) override {
    log_.push_back("pause " + std::to_string(count));
    form_.pauseWatching(count);
  }
  std::optional<platform::LayoutSize> takeMove() override {
    std::optional<platform::LayoutSize> moved = form_.takeMove();
    if (moved)
      log_.push_back("moved " + std::to_string(static_cast<int>(moved->width)) + "x" +
                     std::to_string(static_cast<int>(moved->height)));
    return moved;
  }

 private:
  Form1& form_;
  std::vector<std::string>& log_;
};

constexpr int W = 1280;
constexpr int H = 1024;

// Members are built in the order they are declared, and later ones hold references or pointers to
// earlier ones: random needs canvas.log, window needs form, and loop needs window, canvas and
// random. Keep that order when adding members.
struct LoopFixture : ::testing::Test {
  bool quitRequested = false;
  fakes::RecordingCanvas canvas;
  // Once the pushed values run out, draws fall back to STAY, so a test pushes no more than it
  // cares about.
  fakes::ScriptedRandom random{{}, draws::STAY, &canvas.log};
  fakes::FakePlatform platform;
  fakes::ScriptedPump& pump = platform.pumpFake;
  fakes::RecordingSystemSettings& settings = platform.settings;
  Form1 form{quitRequested, platform};
  LoggingWindow window{form, canvas.log};
  RoundLoop loop{window, canvas, random, W, H};

  // Runs the loop until the scripted input closes the saver.
  void runUntilClosed() { EXPECT_THROW(loop.run(), fakes::ProgramEnded); }

  static std::string at(float x, float y) { return fakes::RecordingCanvas::at({x, y}); }

  // A write: the anchor pixel, then the text from there.
  static std::vector<std::string> write(float x, float y, const std::string& text) {
    return {"pixel " + at(x, y), "print " + text + " @" + at(x, y)};
  }
};

TEST_F(LoopFixture, OpensThenDrawsTheRoundInOrderAndLeavesTheStepRowsEmpty) {
  // In order of use: one draw before the colour is set, two for the board's place, then runner 0's
  // move. Runner 1's move is left to the fallback.
  for (float u : {0.5f, 0.25f, 0.5f, draws::RIGHT}) random.push(u);
  pump.at(1, [this] { form.Form_Click(); });
  runUntilClosed();

  // The board's place is a draw times the room left over: 0.25 * (1280 - 700) = 145 across and 0.5
  // * (1024 - 530) = 247 down.
  const float ox = 0.25f * (W - 700);
  const float oy = 0.5f * (H - 530);
  std::vector<std::string> expected = {"show", "seed", "open",   "refresh", "draw", "fore 250,225,255",
                                       "draw", "draw", "font 13"};
  expected.push_back("line " + at(ox + 15, oy + 15) + "-" + at(ox + 515, oy + 15));
  expected.push_back("line " + at(ox + 515, oy + 15) + "-" + at(ox + 515, oy + 515));
  expected.push_back("line " + at(ox + 15, oy + 515) + "-" + at(ox + 515, oy + 515));
  expected.push_back("line " + at(ox + 15, oy + 15) + "-" + at(ox + 15, oy + 515));
  const auto append = [&](const std::vector<std::string>& entries) {
    expected.insert(expected.end(), entries.begin(), entries.end());
  };
  // Sixteen cells make a row, so 16 is column 0 of row 1 and 239 is column 15 of row 14. Rows 0
  // and 15, where the runners start, get no pellets.
  for (int cell = 16; cell <= 239; ++cell)
    append(write(ox + 30 + 30.0f * static_cast<float>(cell % 16),
                 oy + 30 + 30.0f * static_cast<float>(cell / 16), "＠"));
  append(write(ox + 530, oy + 300, " 1 "));
  append(write(ox + 30, oy + 30, "♪"));
  append(write(ox + 530, oy + 330, "♪: 0 "));
  append(write(ox + 530, oy + 390, "♪: 0 "));
  append(write(ox + 530, oy + 450, "♪: 0 "));
  append(write(ox + 480, oy + 480, "〒"));
  append(write(ox + 530, oy + 345, "〒: 0 "));
  append(write(ox + 530, oy + 405, "〒: 0 "));
  append(write(ox + 530, oy + 465, "〒: 0 "));
  // The first step: runner 0 moves right, runner 1 stays.
  expected.push_back("draw");
  expected.push_back("box " + at(ox + 30, oy + 30) + "-" + at(ox + 45, oy + 45));
  append(write(ox + 60, oy + 30, "♪"));
  expected.push_back("draw");
  expected.push_back("box " + at(ox + 480, oy + 480) + "-" + at(ox + 495, oy + 495));
  append(write(ox + 480, oy + 480, "〒"));
  // The box wipes everything from 390 down, so the rows there are written again, while the wins
  // rows at 330 and 345 stay as first drawn. The rows at 500 and 515 get their first text here.
  expected.push_back("box " + at(ox + 530, oy + 390) + "-" + at(ox + 700, oy + 530));
  append(write(ox + 530, oy + 390, "♪: 0 "));
  append(write(ox + 530, oy + 450, "♪: 0 "));
  append(write(ox + 530, oy + 405, "〒: 0 "));
  append(write(ox + 530, oy + 465, "〒: 0 "));
  append(write(ox + 530, oy + 500, " 519 "));
  append(write(ox + 530, oy + 515, " 520 "));
  expected.push_back("pause 1500");

  EXPECT_EQ(canvas.log, expected);
}

TEST_F(LoopFixture, ClickInAStepPauseClosesBeforeTheNextStepIsDrawn) {
  // With 1500 pumps to a step pause this is pump 2200, 700 into the second pause. Two steps have
  // been drawn by then, which leaves 520 - 2 = 518.
  pump.at(STEP_PAUSE_PUMPS + 700, [this] { form.Form_Click(); });
  runUntilClosed();
  EXPECT_EQ(canvas.log.back(), "pause 1500");
  EXPECT_EQ(std::count(canvas.log.begin(), canvas.log.end(), "pause 1500"), 2);
  EXPECT_EQ(loop.contest().stepsLeft(), 518);
  EXPECT_EQ(settings.count, 0) << "the pointer is given back";
}

TEST_F(LoopFixture, ClickInTheRoundPauseClosesBeforeTheScreenIsCleared) {
  for (float u : {0.f, 0.f, 0.f}) random.push(u);
  for (float u : snakeThroughEveryPellet()) random.push(u);
  // The round pause starts once all the step pauses have run out, and this key comes 5000 pumps
  // into its 150000.
  pump.at(long{SNAKE_STEPS} * STEP_PAUSE_PUMPS + 5000, [this] { form.Form_KeyDown('A', 0); });
  runUntilClosed();
  EXPECT_EQ(canvas.log.back(), "pause 150000");
  EXPECT_EQ(std::count(canvas.log.begin(), canvas.log.end(), "clear"), 0);
}

// The pause after the step that eats the last pellet still comes, then the
// round's own pause.
TEST_F(LoopFixture, RoundThatEndsOnItsLastPelletGetsItsStepPauseThenTheRoundPause) {
  for (float u : {0.f, 0.f, 0.f}) random.push(u);
  for (float u : snakeThroughEveryPellet()) random.push(u);
  // One pump past the round pause falls in the first step pause of round 2, so the list of pauses
  // ends with one more step pause.
  pump.at(long{SNAKE_STEPS} * STEP_PAUSE_PUMPS + ROUND_PAUSE_PUMPS + 1, [this] { form.Form_Click(); });
  runUntilClosed();
  std::vector<int> expected(SNAKE_STEPS, STEP_PAUSE_PUMPS);
  expected.push_back(ROUND_PAUSE_PUMPS);
  expected.push_back(STEP_PAUSE_PUMPS);
  EXPECT_EQ(pump.pauses, expected);
  EXPECT_EQ(std::count(canvas.log.begin(), canvas.log.end(), "clear"), 1);
  EXPECT_EQ(loop.contest().roundNumber(), 2);
}

// Round 1 is won by runner 0 with a single pellet; its win shows only from
// round 2's scoreboard on.
TEST_F(LoopFixture, WinsRowsShowTheWinsFromBeforeTheRound) {
  // The three zeros put the board at 0,0. Runner 0 then moves down from cell 0 to cell 16 and eats
  // the pellet there, while runner 1 stays.
  for (float u : {0.f, 0.f, 0.f, draws::DOWN, draws::STAY}) random.push(u);
  // Step 1 has used two of the round's 2 * 520 = 1040 move draws, so the count starts at 2. The
  // rest are pushed rather than left to the fallback because round 2's three zeros must come after
  // them.
  for (int i = 2; i < 2 * 520; ++i) random.push(draws::STAY);
  for (float u : {0.f, 0.f, 0.f}) random.push(u);
  // 520 * 1500 + 150000 = 930000 pumps, so the click at 930001 comes after round 2's scoreboard is
  // drawn.
  const long roundOnePumps = 520L * STEP_PAUSE_PUMPS + ROUND_PAUSE_PUMPS;
  pump.at(roundOnePumps + 1, [this] { form.Form_Click(); });
  runUntilClosed();
  const auto& log = canvas.log;
  const auto clear = std::find(log.begin(), log.end(), "clear");
  ASSERT_NE(clear, log.end());
  // The " @" picks the print entries and passes over the pixel entries for the same spot. The
  // fixed coordinates work because both rounds place the board at 0,0.
  const auto winsLines = [](auto from, auto to) {
    std::vector<std::string> lines;
    for (auto it = from; it != to; ++it)
      if (it->find(" @530,330") != std::string::npos || it->find(" @530,345") != std::string::npos)
        lines.push_back(*it);
    return lines;
  };
  EXPECT_EQ(winsLines(log.begin(), clear),
            (std::vector<std::string>{"print ♪: 0  @530,330", "print 〒: 0  @530,345"}));
  EXPECT_EQ(winsLines(clear, log.end()),
            (std::vector<std::string>{"print ♪: 1  @530,330", "print 〒: 0  @530,345"}));
  // Nothing is drawn between the round's last step pause and its round pause.
  const auto roundPause = std::find(log.begin(), log.end(), "pause 150000");
  EXPECT_EQ(*(roundPause - 1), "pause 1500");
}

// Two monitors; the contest plays on the first until it goes.
struct MovingLoopFixture : ::testing::Test {
  bool quitRequested = false;
  fakes::RecordingCanvas canvas;
  fakes::ScriptedRandom random{{}, draws::STAY, &canvas.log};
  fakes::FakePlatform platform;
  bool laidOut = (platform.monitorsFake.monitors = {{1, {0, 0, W, H}}, {2, {W, 0, 800, 600}}}, true);
  fakes::ScriptedPump& pump = platform.pumpFake;
  Form1 form{quitRequested, platform};
  LoggingWindow window{form, canvas.log};
  RoundLoop loop{window, canvas, random, W, H};

  static std::string at(float x, float y) { return fakes::RecordingCanvas::at({x, y}); }
};

// The monitor it plays on goes in a step's pause: the round stops there,
// unfinished, and the next is laid out on the monitor it moved to, where
// it is drawn from the frame on.
TEST_F(MovingLoopFixture, WhenItsMonitorGoesInAStepANewRoundStartsOnTheOneItMovedTo) {
  const long goneAt = 2L * STEP_PAUSE_PUMPS + 700;
  pump.at(goneAt, [this] { platform.monitorsFake.disconnect(1); });
  // The pause it went in ends there; the click comes in the new round's
  // first step pause.
  pump.at(goneAt + STEP_PAUSE_PUMPS / 2, [this] { form.Form_Click(); });
  EXPECT_THROW(loop.run(), fakes::ProgramEnded);
  const auto& log = canvas.log;
  const auto moved = std::find(log.begin(), log.end(), "moved 800x600");
  ASSERT_NE(moved, log.end());
  EXPECT_EQ(*(moved - 1), "pause 1500");
  EXPECT_EQ(std::count(log.begin(), log.begin() + (moved - log.begin()), "pause 1500"), 3);
  // The new look: colour, then the frame at 0.1 of the room the 800 x 600
  // screen leaves (the random draws are all 0.1 here).
  const float ox = draws::STAY * (800.f - 700);
  const float oy = draws::STAY * (600.f - 530);
  const std::vector<std::string> look(moved + 1, moved + std::min<std::ptrdiff_t>(log.end() - moved, 7));
  EXPECT_EQ(look, (std::vector<std::string>{"draw", "fore 250,205,255", "draw", "draw", "font 13",
                                            "line " + at(ox + 15, oy + 15) + "-" + at(ox + 515, oy + 15)}));
  EXPECT_EQ(loop.contest().roundNumber(), 2);
  EXPECT_EQ(loop.contest().wins(0) + loop.contest().wins(1), 0) << "the cut round counts for nobody";
  EXPECT_EQ(loop.contest().stepsLeft(), Contest::stepBudgetOf(2) - 1);
  EXPECT_EQ(form.monitor().id, 2);
  EXPECT_TRUE(form.covers().empty());
}

// In the round's pause it starts the next round there without a clear of
// its own: the window was cleared as it moved.
TEST_F(MovingLoopFixture, WhenItsMonitorGoesInTheRoundPauseTheNextRoundIsOnTheOneItMovedTo) {
  for (float u : {0.f, 0.f, 0.f}) random.push(u);
  for (float u : snakeThroughEveryPellet()) random.push(u);
  const long roundPauseStart = long{SNAKE_STEPS} * STEP_PAUSE_PUMPS;
  pump.at(roundPauseStart + 10, [this] { platform.monitorsFake.disconnect(1); });
  pump.at(roundPauseStart + ROUND_PAUSE_PUMPS + 1, [this] { form.Form_Click(); });
  EXPECT_THROW(loop.run(), fakes::ProgramEnded);
  const auto& log = canvas.log;
  const auto moved = std::find(log.begin(), log.end(), "moved 800x600");
  ASSERT_NE(moved, log.end());
  EXPECT_EQ(*(moved - 1), "pause 150000");
  EXPECT_EQ(std::count(log.begin(), log.end(), "clear"), 0);
  EXPECT_EQ(loop.contest().roundNumber(), 2);
  EXPECT_EQ(loop.contest().wins(0) + loop.contest().wins(1), 0) << "round 1 was a tie of 112 each";
}

TEST_F(LoopFixture, DrawsComeThreeARoundThenTwoAStep) {
  // This is the last pump of the third step's pause: three steps have drawn their moves and the
  // fourth has not begun, which makes 9 draws.
  pump.at(3L * STEP_PAUSE_PUMPS, [this] { form.Form_Click(); });
  runUntilClosed();
  EXPECT_EQ(random.seeds, 1);
  EXPECT_EQ(random.drawsTaken, 3 + 2 * 3);
}

}  // namespace
