#pragma once

// Where the contest puts things, as the e2e tests of every build find them
// on the screen: the numbers of the program's layout, counted from a round's
// frame.

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "Picture.h"

namespace e2e {

inline constexpr int PICTURE_WIDTH = 700;
inline constexpr int PICTURE_HEIGHT = 530;
// Text on the last scoreboard row reaches a little below the picture.
inline constexpr int TEXT_OVERHANG = 15;
inline constexpr int BOARD_SIDE = 16;
inline constexpr int FIRST_PELLET_CELL = 16;
inline constexpr int LAST_PELLET_CELL = 239;

// Where things stand in one round's picture, found from its frame: the frame
// runs from origin + (15, 15), and every other position is a whole number of
// pixels from there.
struct Layout {
  explicit Layout(const Rect& frame) : x(frame.x - 15), y(frame.y - 15) {}
  Rect picture() const { return {x, y, PICTURE_WIDTH, PICTURE_HEIGHT + TEXT_OVERHANG}; }
  Rect cell(int index) const {
    return {x + 30 + 30 * (index % BOARD_SIDE), y + 30 + 30 * (index / BOARD_SIDE), 30, 30};
  }
  // A scoreboard band from `top` (relative to the origin), `height` high.
  Rect panel(int top, int height) const { return {x + 530, y + top, PICTURE_WIDTH - 530, height}; }
  // One text line of the scoreboard without its neighbours' ink.
  Rect line(int top) const { return panel(top + 1, 14); }
  int x, y;
};

inline constexpr int ROUND_ROW = 300, WINS_ROW = 330, TOTAL_ROW = 390, ROUND_SCORE_ROW = 450, STEPS_ROW = 500,
                     BUDGET_ROW = 515, RUNNER_PITCH = 15;

inline bool paleInk(Pixel p) {
  return p != FRAME_COLOR && blue(p) > 100;
}

// The commonest cell picture among the pellet cells, and how many cells show it.
inline std::pair<std::vector<std::uint8_t>, int> commonestPelletCell(const Image& shot, const Layout& at) {
  std::map<std::vector<std::uint8_t>, int> counts;
  for (int cell = FIRST_PELLET_CELL; cell <= LAST_PELLET_CELL; ++cell)
    ++counts[coverage(shot, at.cell(cell))];
  auto best = counts.begin();
  for (auto it = counts.begin(); it != counts.end(); ++it)
    if (it->second > best->second) best = it;
  return *best;
}

}  // namespace e2e
