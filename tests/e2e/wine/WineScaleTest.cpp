// tarvolin.scr at Windows' display scales, under Wine with the screen's DPI
// set as Windows sets it: the saver covers the screen in device pixels and
// draws the contest at the scale's size and resolution, a one-pixel move
// still ends it, and the settings dialog looks as it always has at that DPI.

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <vector>

#include "../SharedChecks.h"
#include "WineSession.h"

namespace e2e::wine {
namespace {

using e2e::PrintTo;

struct DisplayScale {
  const char* name;
  int logPixels;
  // Large enough for the picture's 700 x 545 layout pixels at the scale.
  Desktop::Size screen;
  double scale() const { return logPixels / 96.0; }
};

const DisplayScale SCALES[] = {
    {"At100", 96, {1280, 1024}},
    {"At125", 120, {1280, 1024}},
    {"At150", 144, {1280, 1024}},
    {"At200", 192, {2560, 1440}},
};

// Where a round's picture lies on a screen at scale s, found from its frame.
// The frame's left and top sides start where the origin plus 15 lands on
// the device, rounded; every other place is the origin plus a whole number
// of layout pixels, scaled, so it is known to within a device pixel.
struct ScaledLayout {
  ScaledLayout(const Rect& frame, double scale)
      : s(scale), originX(frame.x / scale - 15), originY(frame.y / scale - 15) {}
  // From half a layout pixel before the place, so the place lies in its
  // first scaled layout pixel.
  int deviceX(double layout) const { return static_cast<int>(std::floor((originX + layout - 0.5) * s)); }
  int deviceY(double layout) const { return static_cast<int>(std::floor((originY + layout - 0.5) * s)); }
  int length(double layout) const { return static_cast<int>(std::round(layout * s)); }
  // A board cell's 30 x 30 layout pixels.
  Rect cell(int index) const {
    return {deviceX(30 + 30 * (index % BOARD_SIDE)), deviceY(30 + 30 * (index / BOARD_SIDE)), length(30),
            length(30)};
  }
  // A scoreboard line drawn at `top`, from 3 layout pixels right of its
  // anchor: clear of the anchor's dot, which lies between the line above's
  // ink and its own, and still on every glyph of it.
  Rect line(int top) const { return {deviceX(533), deviceY(top), length(PICTURE_WIDTH - 533), length(15)}; }

  double s;
  double originX, originY;
};

// A cell's ink, cut to its bounds: the same glyph drawn at two whole device
// pixels gives the same picture.
std::vector<std::uint8_t> inkPicture(const Image& shot, const Rect& cell) {
  const Rect ink = inkBounds(shot, cell, [](Pixel p) { return p != 0; });
  std::vector<std::uint8_t> picture = coverage(shot, ink);
  picture.push_back(static_cast<std::uint8_t>(ink.width));
  picture.push_back(static_cast<std::uint8_t>(ink.height));
  return picture;
}

// Two scoreboard lines one under the other keep a blank device row between
// their ink.
bool linesApart(const Image& shot, const ScaledLayout& at, int top) {
  const Rect both{at.line(top).x, at.line(top).y, at.line(top).width, at.length(30)};
  const Rect first = inkBounds(shot, at.line(top), paleInk);
  const Rect second = inkBounds(shot, at.line(top + RUNNER_PITCH), paleInk);
  if (first.empty() || second.empty()) return false;
  // Any ink in a row between the first line's top ink and the second's
  // bottom ink belongs to one of them; a blank row parts them.
  for (int y = first.y + 1; y < second.bottom() - 1; ++y)
    if (countPixels(shot, {both.x, y, both.width, 1}, paleInk) == 0) return true;
  return false;
}

class WineScaled : public WineDesktopTest, public testing::WithParamInterface<DisplayScale> {
 public:
  WineScaled() : WineDesktopTest(GetParam().screen, GetParam().logPixels) {}

  std::unique_ptr<Process> startSaver(int x, int y) {
    return startSaverAndFindContest(desktop, x, y, window, &contest, GetParam().scale());
  }
  std::string figureName(const std::string& what) const {
    return what + " at LogPixels " + std::to_string(GetParam().logPixels);
  }

  WindowInfo window;
  std::optional<Contest> contest;
};

TEST_P(WineScaled, DrawsTheContestAtTheScreensScaleAndLeavesNoTrail) {
  const double s = GetParam().scale();
  auto program = startSaver(GetParam().screen.width / 2, GetParam().screen.height / 2);
  ASSERT_TRUE(contest);
  checkCoversTheScreen(window, GetParam().screen.width, GetParam().screen.height);
  // 501 layout pixels from one outer edge to the other, both sides drawn.
  EXPECT_NEAR(contest->frame.width, 501 * s, 1);
  EXPECT_NEAR(contest->frame.height, 501 * s, 1);
  printFigure(figureName("frame's outer width"), contest->frame.width, "device pixels");
  printFigure(figureName("frame's outer height"), contest->frame.height, "device pixels");

  // About 200 steps of 30 ms.
  sleepFor(6s);
  const Image shot = desktop.x().grabScreen();
  shot.savePng(artifactPath("after-200-steps"));
  ASSERT_TRUE(program->running()) << report(*program, desktop);
  const FrameSearch frame = findSoleFrame(shot, s);
  ASSERT_TRUE(frame.frame) << frame.problem;
  ASSERT_EQ(*frame.frame, contest->frame) << "still round 1: the frame stays";
  const ScaledLayout at(*frame.frame, s);

  // The pellet: the commonest picture among the board's cells that hold a
  // glyph's worth of ink. At 1.25 a cell's place falls on one of two
  // sub-pixel phases across and down (30 layout pixels are 37.5 device
  // pixels), and its anchor's dot is one or two device pixels wide, so
  // there is one pellet picture a phase. In one phase an eaten pellet
  // leaves a device pixel's sliver of its edge past the erase box (15
  // layout pixels are 18 or 19 device pixels), and where the runners have
  // eaten more than half, the blank or that sliver would be the commonest.
  const auto phase = [](int cell) { return cell % 2 + 2 * (cell / BOARD_SIDE % 2); };
  std::map<std::vector<std::uint8_t>, int> counts[4];
  for (int cell = FIRST_PELLET_CELL; cell <= LAST_PELLET_CELL; ++cell) {
    const Rect ink = inkBounds(shot, at.cell(cell), [](Pixel p) { return p != 0; });
    if (ink.width >= at.length(10) && ink.height >= at.length(10))
      ++counts[phase(cell)][inkPicture(shot, at.cell(cell))];
  }
  std::vector<std::uint8_t> pellets[4];
  for (int p = 0; p < 4; ++p) {
    ASSERT_FALSE(counts[p].empty()) << "no pellet left on the board";
    const auto commonest = std::max_element(counts[p].begin(), counts[p].end(),
                                            [](const auto& a, const auto& b) { return a.second < b.second; });
    EXPECT_GE(commonest->second, 10) << "too few cells show the same pellet";
    pellets[p] = commonest->first;
  }
  const auto isPellet = [&](int cell) { return inkPicture(shot, at.cell(cell)) == pellets[phase(cell)]; };

  // Each cell's anchor, exactly, from the dot that a pellet's drawing
  // puts there first, at the top left of all its ink.
  std::vector<int> anchorX(BOARD_SIDE), anchorY(BOARD_SIDE);
  for (int i = 0; i < BOARD_SIDE; ++i) {
    anchorX[i] = at.cell(i).x + at.length(0.5);
    anchorY[i] = at.cell(i * BOARD_SIDE).y + at.length(0.5);
  }
  std::vector<bool> fixedX(BOARD_SIDE), fixedY(BOARD_SIDE);
  for (int cell = FIRST_PELLET_CELL; cell <= LAST_PELLET_CELL; ++cell) {
    const Rect box = at.cell(cell);
    if (!isPellet(cell)) continue;
    const Rect ink = inkBounds(shot, box, [](Pixel p) { return p != 0; });
    const int column = cell % BOARD_SIDE, row = cell / BOARD_SIDE;
    if (!fixedX[column]) anchorX[column] = ink.x, fixedX[column] = true;
    if (!fixedY[row]) anchorY[row] = ink.y, fixedY[row] = true;
  }
  // A row or column with no pellet left (the first and last rows have
  // none) takes its place from the nearest that has one, 30 scaled layout
  // pixels a cell away: a device pixel off at most.
  const auto fillIn = [&](std::vector<int>& anchors, const std::vector<bool>& fixed) {
    for (int i = 0; i < BOARD_SIDE; ++i) {
      if (fixed[i]) continue;
      for (int d = 1; d < BOARD_SIDE; ++d) {
        const int near = i - d >= 0 && fixed[i - d] ? i - d : i + d < BOARD_SIDE && fixed[i + d] ? i + d : -1;
        if (near < 0) continue;
        anchors[i] = anchors[near] + static_cast<int>(std::round(30 * s * (i - near)));
        break;
      }
    }
  };
  fillIn(anchorX, fixedX);
  fillIn(anchorY, fixedY);
  // The erase box's side is 15 layout pixels, scaled and rounded edge by
  // edge: at 1.5 either 22 or 23 device pixels. Its surely erased part:
  const int eraseSide = static_cast<int>(std::floor(15 * s));
  // The erase takes away most of a glyph, at every scale as at 100 %: a
  // font out of step with the board would leave half of it.
  {
    const int cell = [&] {
      for (int c = FIRST_PELLET_CELL; c <= LAST_PELLET_CELL; ++c)
        if (isPellet(c)) return c;
      return -1;
    }();
    ASSERT_GE(cell, 0);
    const Rect box = at.cell(cell);
    const Rect pelletInk = inkBounds(shot, box, [](Pixel p) { return p != 0; });
    printFigure(figureName("a pellet's ink, the anchor's dot with it, across"), pelletInk.width,
                "device pixels");
    printFigure(figureName("a pellet's ink, the anchor's dot with it, down"), pelletInk.height,
                "device pixels");
    const Rect erased{anchorX[cell % BOARD_SIDE], anchorY[cell / BOARD_SIDE], eraseSide, eraseSide};
    long inside = 0, all = 0;
    for (int y = box.y; y < box.bottom(); ++y)
      for (int x = box.x; x < box.right(); ++x) {
        const int ink = blue(shot.at(x, y));
        all += ink;
        if (erased.contains(x, y)) inside += ink;
      }
    ASSERT_GT(all, 0) << "no ink where the pellet is";
    printFigure(figureName("share of a pellet's ink outside its erase box, per mille"),
                1000 * (all - inside) / all, "");
    EXPECT_LE(4 * (all - inside), all) << "the erase box leaves more than a quarter of a pellet";
  }

  int runnerCells = 0, leftCells = 0;
  std::ostringstream unclear;
  for (int cell = 0; cell < BOARD_SIDE * BOARD_SIDE; ++cell) {
    const Rect box = at.cell(cell);
    const Rect ink = inkBounds(shot, box, [](Pixel p) { return p != 0; });
    const bool hadAPellet = cell >= FIRST_PELLET_CELL && cell <= LAST_PELLET_CELL;
    if (ink.empty()) {
      // Erased without a trace: eaten, or never visited in the empty rows.
      leftCells += hadAPellet;
      continue;
    }
    if (isPellet(cell)) {
      // No glyph reaches out of its own cell: its ink stays a scaled layout
      // pixel clear of the cell's far edges.
      EXPECT_LE(ink.right(), box.right() - at.length(1)) << "a pellet reaches into the next cell: " << cell;
      EXPECT_LE(ink.bottom(), box.bottom() - at.length(1)) << "a pellet reaches into the next cell: " << cell;
      continue;
    }
    // A cell a runner left keeps only what lies outside its erased box of
    // the glyphs drawn there: nothing in the box, nothing above or left of
    // it (where the anchor's dot would be, had the erase missed it).
    const int column = cell % BOARD_SIDE, row = cell / BOARD_SIDE;
    const int slackX = fixedX[column] ? 0 : 1, slackY = fixedY[row] ? 0 : 1;
    const int x0 = anchorX[column], y0 = anchorY[row];
    const Rect erased{x0 + slackX, y0 + slackY, eraseSide - 2 * slackX, eraseSide - 2 * slackY};
    const bool erasedAsTheRulesSay = ink.x >= x0 - slackX && ink.y >= y0 - slackY &&
                                     countPixels(shot, erased, [](Pixel p) { return p != 0; }) == 0;
    if (!erasedAsTheRulesSay) {
      ++runnerCells;
      unclear << " " << cell << " (ink " << ink.x - x0 << ", " << ink.y - y0 << ", " << ink.width << " x "
              << ink.height << " from its anchor)";
    } else
      leftCells += hadAPellet;
  }
  EXPECT_LE(runnerCells, 2) << "cells that neither show the pellet nor were cleared as the rules clear them:"
                            << unclear.str();
  EXPECT_GE(leftCells, 20) << "the runners have eaten hardly any pellets";
  printFigure(figureName("pellets eaten, their cells left as the erase leaves them"), leftCells, "cells");

  for (const int top : {WINS_ROW, TOTAL_ROW, ROUND_SCORE_ROW, STEPS_ROW})
    EXPECT_TRUE(linesApart(shot, at, top))
        << "the scoreboard lines at " << top << " and " << top + RUNNER_PITCH << " run into each other";

  focus(window);
  desktop.xdotool({"key", "x"});
  EXPECT_TRUE(endsWithStatusZero(*program, desktop));
}

TEST_P(WineScaled, EndsOnAOnePixelMoveWithTheDesktopPutBack) {
  desktop.xset({"s", "321", "123"});
  const ScreenSaver before = desktop.x().screenSaver();
  auto program = startSaver(GetParam().screen.width / 2 + 1, GetParam().screen.height / 2 + 1);
  ASSERT_TRUE(contest);
  EXPECT_TRUE(desktop.x().pointerHidden());
  ASSERT_TRUE(keepsRunning(*program, desktop, 1s));
  desktop.xdotool({"mousemove_relative", "--", "1", "0"});
  checkEndedAndDesktopBack(desktop, *program, window.id, before);
}

INSTANTIATE_TEST_SUITE_P(LogPixels, WineScaled, testing::ValuesIn(SCALES), CaseName{});

}  // namespace
}  // namespace e2e::wine
