#pragma once

#include <array>
#include <cstdint>

// The contest of two runners eating pellets on a 16 x 16 board: its state and
// rules, and nothing about how it is shown.
//
// The counters are 64-bit: a night of rounds takes the run's totals past
// what 16 bits hold (round 147 at the earliest), and the scoreboard has to
// show true values.
class Contest {
 public:
  enum CellState : std::int16_t { EMPTY = 0, PELLET = 1, BLOCKED = 2 };

  static constexpr int BOARD_SIDE = 16;
  static constexpr int CELL_COUNT = BOARD_SIDE * BOARD_SIDE;
  static constexpr int RUNNER_COUNT = 2;
  static constexpr int FIRST_PELLET_CELL = 16;
  static constexpr int LAST_PELLET_CELL = 239;
  static constexpr int PELLETS_PER_ROUND = LAST_PELLET_CELL - FIRST_PELLET_CELL + 1;
  static constexpr int DIRECTIONS = 5;

  void resetRun();

  // Sets up the next round. `onPellet(cell)` runs as each cell becomes a
  // pellet, in index order, so the board can be drawn as it fills.
  template <typename OnPellet>
  void startRound(OnPellet&& onPellet);
  void startRound() {
    startRound([](int) {});
  }

  bool roundGoesOn() const;
  void beginStep();
  // One runner's turn with one draw 0 <= u < 1.
  void moveRunner(int runner, float u);
  void finishRound();

  CellState cell(int index) const { return board_[index]; }
  int position(int runner) const { return runners_[runner].position; }
  std::int64_t roundScore(int runner) const { return runners_[runner].roundScore; }
  std::int64_t totalEaten(int runner) const { return runners_[runner].totalEaten; }
  std::int64_t wins(int runner) const { return runners_[runner].wins; }
  std::int64_t roundNumber() const { return roundNumber_; }
  std::int64_t stepsLeft() const { return stepsLeft_; }
  std::int64_t stepBudget() const { return stepBudgetOf(roundNumber_); }

  static constexpr std::int64_t stepBudgetOf(std::int64_t round) { return 500 + 20 * round; }

 private:
  struct Runner {
    int position = 0;
    std::int64_t roundScore = 0;
    std::int64_t totalEaten = 0;
    std::int64_t wins = 0;
  };

  std::array<CellState, CELL_COUNT> board_{};
  std::array<Runner, RUNNER_COUNT> runners_{};
  std::int64_t roundNumber_ = 0;
  std::int64_t stepsLeft_ = 0;
};

template <typename OnPellet>
void Contest::startRound(OnPellet&& onPellet) {
  ++roundNumber_;
  stepsLeft_ = stepBudgetOf(roundNumber_);
  for (Runner& runner : runners_) runner.roundScore = 0;
  board_[0] = BLOCKED;
  for (int index = 1; index < FIRST_PELLET_CELL; ++index) board_[index] = EMPTY;
  for (int index = FIRST_PELLET_CELL; index <= LAST_PELLET_CELL; ++index) {
    board_[index] = PELLET;
    onPellet(index);
  }
  for (int index = LAST_PELLET_CELL + 1; index < CELL_COUNT - 1; ++index) board_[index] = EMPTY;
  board_[CELL_COUNT - 1] = BLOCKED;
  runners_[0].position = 0;
  runners_[1].position = CELL_COUNT - 1;
}
