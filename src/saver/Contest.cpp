/*
 * Plays out a round that startRound() has set up: beginStep() uses up one step of the budget,
 * moveRunner() moves a runner and lets it eat, and roundGoesOn() holds while pellets and steps
 * both remain. finishRound() belongs once at the end of a round, since each call can add a win.
 */
#include "saver/Contest.h"

#include <cmath>

void Contest::resetRun() {
  roundNumber_ = 0;
  for (Runner& runner : runners_) {
    runner.wins = 0;
    runner.totalEaten = 0;
  }
}

bool Contest::roundGoesOn() const {
  return runners_[0].roundScore + runners_[1].roundScore < PELLETS_PER_ROUND && stepsLeft_ > 0;
}

void Contest::beginStep() {
  --stepsLeft_;
}

void Contest::moveRunner(int runner, float u) {
  Runner& mover = runners_[runner];
  // A draw of 0.5 gives floor(2.5) = 2, a step left; below 0.2 the runner stays put.
  const int direction = static_cast<int>(std::floor(DIRECTIONS * u));
  const int from = mover.position;
  const int column = from % BOARD_SIDE;
  const int row = from / BOARD_SIDE;

  // The edge test comes first, so no cell off the board is ever read.
  int to = from;
  switch (direction) {
    case 1:
      if (column < BOARD_SIDE - 1) to = from + 1;
      break;
    case 2:
      if (column > 0) to = from - 1;
      break;
    case 3:
      if (row < BOARD_SIDE - 1) to = from + BOARD_SIDE;
      break;
    case 4:
      if (row > 0) to = from - BOARD_SIDE;
      break;
    default: break;
  }
  // Empty and pellet cells compare below BLOCKED. The cell under a runner is BLOCKED, so the two
  // never share one.
  if (to != from && board_[to] < BLOCKED) {
    board_[from] = EMPTY;
    mover.position = to;
  }

  const int standing = mover.position;
  if (board_[standing] == PELLET) {
    ++mover.roundScore;
    ++mover.totalEaten;
    board_[standing] = BLOCKED;
  }
  if (board_[standing] == EMPTY) board_[standing] = BLOCKED;
}

void Contest::finishRound() {
  // A tie gives neither runner a win.
  if (runners_[0].roundScore > runners_[1].roundScore) ++runners_[0].wins;
  if (runners_[1].roundScore > runners_[0].roundScore) ++runners_[1].wins;
}
