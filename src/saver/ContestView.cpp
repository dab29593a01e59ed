#include "saver/ContestView.h"

#include <cmath>

#include "platform/Tunables.h"

using platform::PointF;

namespace {

// Scoreboard rows, relative to the origin.
constexpr float PANEL_X = 530;
constexpr float ROUND_ROW = 300;
constexpr float WINS_ROW = 330;
constexpr float TOTAL_ROW = 390;
constexpr float ROUND_SCORE_ROW = 450;
constexpr float STEPS_LEFT_ROW = 500;
constexpr float BUDGET_ROW = 515;
// Rows with a line per runner put the second one this much lower: the wins stand at 330 and 345.
constexpr float RUNNER_ROW_PITCH = 15;
constexpr float FRAME_NEAR = 15;
constexpr float FRAME_FAR = 515;

// The draw's place in the range, rounded once to a whole layout pixel the
// way a canvas rounds at a scale of 1. Every edge of the picture is then the
// origin plus a whole number, exact in single precision, so the frame's two
// sides round alike at any scale: a fractional origin near a half used to
// round them a device pixel apart, and the frame came out 502 pixels wide.
float wholeLayoutPixels(float draw, float range) {
  return static_cast<float>(std::floor(static_cast<double>(draw) * range + 0.5));
}

}  // namespace

ContestView::ContestView(const Contest& contest, platform::Canvas& canvas, float screenWidth,
                         float screenHeight)
    : contest_(contest), canvas_(canvas), screenWidth_(screenWidth), screenHeight_(screenHeight) {}

const char* ContestView::runnerGlyph(int runner) {
  return runner == 0 ? "♪" : "〒";
}

void ContestView::pickRoundLook(platform::Random& random) {
  const float green = random.draw();
  foreColor_ = {250, static_cast<std::uint8_t>(200 + static_cast<int>(std::floor(50 * green))), 255};
  canvas_.setForeColor(foreColor_);
  // On a screen smaller than the picture these ranges are negative, and the
  // picture is cut at the left or top edge.
  origin_.x = wholeLayoutPixels(random.draw(), screenWidth_ - PICTURE_WIDTH);
  origin_.y = wholeLayoutPixels(random.draw(), screenHeight_ - PICTURE_HEIGHT);
  canvas_.setFontSize(tunables::CONTEST_FONT_POINTS);
}

void ContestView::drawFrame() {
  const auto at = [this](float x, float y) { return PointF{origin_.x + x, origin_.y + y}; };
  canvas_.drawLine(at(FRAME_NEAR, FRAME_NEAR), at(FRAME_FAR, FRAME_NEAR), FRAME_COLOR);
  canvas_.drawLine(at(FRAME_FAR, FRAME_NEAR), at(FRAME_FAR, FRAME_FAR), FRAME_COLOR);
  canvas_.drawLine(at(FRAME_NEAR, FRAME_FAR), at(FRAME_FAR, FRAME_FAR), FRAME_COLOR);
  canvas_.drawLine(at(FRAME_NEAR, FRAME_NEAR), at(FRAME_NEAR, FRAME_FAR), FRAME_COLOR);
}

PointF ContestView::cellAnchor(int cell) const {
  const auto column = static_cast<float>(cell % Contest::BOARD_SIDE);
  const auto row = static_cast<float>(cell / Contest::BOARD_SIDE);
  // The extra pitch keeps column 0 and row 0 one cell in from the origin. Cell 17 is column 1, row
  // 1, so it lands two pitches in on both axes.
  return {origin_.x + CELL_PITCH + CELL_PITCH * column, origin_.y + CELL_PITCH + CELL_PITCH * row};
}

void ContestView::write(float x, float y, const std::string& text) {
  canvas_.setPixel({x, y});
  canvas_.print(text);
}

void ContestView::drawPellet(int cell) {
  const PointF anchor = cellAnchor(cell);
  write(anchor.x, anchor.y, PELLET_GLYPH);
}

void ContestView::drawRunner(int runner) {
  // This takes the position as it is now and erases nothing. To clear the cell a runner left, the
  // caller must note its index before the move.
  const PointF anchor = cellAnchor(contest_.position(runner));
  write(anchor.x, anchor.y, runnerGlyph(runner));
}

void ContestView::eraseCell(int cell) {
  const PointF anchor = cellAnchor(cell);
  // The box starts at the same anchor as the glyphs, so a change to cellAnchor() moves drawing and
  // erasing together.
  canvas_.fillBox(anchor, {anchor.x + CELL_SIZE, anchor.y + CELL_SIZE}, ERASE_COLOR);
}

void ContestView::writeRunnerLine(float y, int runner, long long value) {
  write(origin_.x + PANEL_X, origin_.y + y + RUNNER_ROW_PITCH * static_cast<float>(runner),
        std::string(runnerGlyph(runner)) + ":" + platform::printedNumber(value));
}

void ContestView::drawRoundNumber() {
  write(origin_.x + PANEL_X, origin_.y + ROUND_ROW, platform::printedNumber(contest_.roundNumber()));
}

void ContestView::drawWinsLine(int runner) {
  writeRunnerLine(WINS_ROW, runner, contest_.wins(runner));
}

void ContestView::drawTotalLine(int runner) {
  writeRunnerLine(TOTAL_ROW, runner, contest_.totalEaten(runner));
}

void ContestView::drawRoundScoreLine(int runner) {
  writeRunnerLine(ROUND_SCORE_ROW, runner, contest_.roundScore(runner));
}

void ContestView::erasePanel() {
  // The box starts at the totals, so the round number and the wins, which begin higher up, are not
  // cleared with the rows below.
  canvas_.fillBox({origin_.x + PANEL_X, origin_.y + TOTAL_ROW},
                  {origin_.x + PICTURE_WIDTH, origin_.y + PICTURE_HEIGHT}, ERASE_COLOR);
}

void ContestView::drawStepsLeft() {
  write(origin_.x + PANEL_X, origin_.y + STEPS_LEFT_ROW, platform::printedNumber(contest_.stepsLeft()));
}

void ContestView::drawBudget() {
  // The budget follows from the round number and stays the same while the steps left run down:
  // round 3 shows 500 + 60 = 560.
  write(origin_.x + PANEL_X, origin_.y + BUDGET_ROW, platform::printedNumber(contest_.stepBudget()));
}
