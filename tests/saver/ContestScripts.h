#pragma once

#include <vector>

#include "saver/Contest.h"

// Draws that give each direction: floor(5 u) of these is 0 to 4.
namespace draws {
inline constexpr float STAY = 0.1f;
inline constexpr float RIGHT = 0.3f;
inline constexpr float LEFT = 0.5f;
inline constexpr float DOWN = 0.7f;
inline constexpr float UP = 0.9f;
}  // namespace draws

// Per-step draws, runner 0's then runner 1's, that eat every pellet in 112
// steps: runner 0 snakes through rows 1 to 7 from the top-left, runner 1
// through rows 14 to 8 from the bottom-right, so they never meet.
inline std::vector<float> snakeThroughEveryPellet() {
  std::vector<float> top;
  std::vector<float> bottom;
  for (int row = 0; row < 7; ++row) {
    top.push_back(draws::DOWN);
    bottom.push_back(draws::UP);
    for (int column = 0; column < 15; ++column) {
      top.push_back(row % 2 == 0 ? draws::RIGHT : draws::LEFT);
      bottom.push_back(row % 2 == 0 ? draws::LEFT : draws::RIGHT);
    }
  }
  std::vector<float> steps;
  for (std::size_t i = 0; i < top.size(); ++i) {
    steps.push_back(top[i]);
    steps.push_back(bottom[i]);
  }
  return steps;
}

inline constexpr int SNAKE_STEPS = 112;

// Counts what the rules promise to hold while a round runs.
struct BoardCensus {
  int blocked = 0;
  int pellets = 0;
  bool runnersOnBlocked = false;

  explicit BoardCensus(const Contest& contest) {
    for (int index = 0; index < Contest::CELL_COUNT; ++index) {
      if (contest.cell(index) == Contest::BLOCKED) ++blocked;
      if (contest.cell(index) == Contest::PELLET) ++pellets;
    }
    runnersOnBlocked = contest.cell(contest.position(0)) == Contest::BLOCKED &&
                       contest.cell(contest.position(1)) == Contest::BLOCKED &&
                       contest.position(0) != contest.position(1);
  }
};
