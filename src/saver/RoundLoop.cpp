/*
 * Plays rounds without end: each picks a look, draws the board, then takes steps with a pause
 * after each until the contest stops. After a pause it checks for a move, which drops the round
 * and lays out the next for the new screen size.
 */
#include "saver/RoundLoop.h"

#include "platform/Tunables.h"

RoundLoop::RoundLoop(SaverWindow& window, platform::Canvas& canvas, platform::Random& random, float screenWidth,
                     float screenHeight)
    : window_(window), canvas_(canvas), random_(random), view_(contest_, canvas, screenWidth, screenHeight) {}

void RoundLoop::run() {
  window_.showWindow();
  random_.seedFromClock();
  contest_.resetRun();
  window_.openingEffects();
  window_.refreshWindow();
  for (;;) playRound();
}

void RoundLoop::playRound() {
  // Comes first, since it sets the origin, colour and font that the drawing below uses.
  view_.pickRoundLook(random_);
  view_.drawFrame();
  contest_.startRound([this](int cell) { view_.drawPellet(cell); });
  view_.drawRoundNumber();
  for (int runner = 0; runner < Contest::RUNNER_COUNT; ++runner) {
    view_.drawRunner(runner);
    view_.drawWinsLine(runner);
    view_.drawTotalLine(runner);
    view_.drawRoundScoreLine(runner);
  }
  while (contest_.roundGoesOn()) {
    playStep();
    // A round cut short by the move is not finished: nobody wins it.
    if (movedAway()) return;
  }
  contest_.finishRound();
  // The finished round stays on screen through this pause.
  window_.pauseWatching(tunables::ROUND_PAUSE_PUMPS);
  if (movedAway()) return;
  canvas_.clear();
}

bool RoundLoop::movedAway() {
  // Taking the size also empties it in Form1, so one move ends one round.
  const std::optional<platform::LayoutSize> screen = window_.takeMove();
  if (!screen) return false;
  view_.setScreenSize(screen->width, screen->height);
  return true;
}

void RoundLoop::playStep() {
  contest_.beginStep();
  for (int runner = 0; runner < Contest::RUNNER_COUNT; ++runner) {
    const float u = random_.draw();
    // Erased before the move, while position() still gives the old cell.
    view_.eraseCell(contest_.position(runner));
    contest_.moveRunner(runner, u);
    view_.drawRunner(runner);
  }
  // The erased box starts at the totals row, so the round number and wins stay and the four kinds
  // of line below are redrawn.
  view_.erasePanel();
  for (int runner = 0; runner < Contest::RUNNER_COUNT; ++runner) {
    view_.drawTotalLine(runner);
    view_.drawRoundScoreLine(runner);
  }
  view_.drawStepsLeft();
  view_.drawBudget();
  window_.pauseWatching(tunables::STEP_PAUSE_PUMPS);
}
