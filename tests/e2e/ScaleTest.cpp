// Under a scale factor Qt's pointer positions are fractions of the screen's
// pixels: 301 screen pixels are 200.67 at 1.5. A saver that rounded those
// would miss some one-pixel moves.
#include <cmath>

#include "SharedChecks.h"

namespace e2e {

struct ScaledMove {
  const char* name;
  int startX;
  int dx;
  int dy;
};

namespace {

class ScaledSaver : public DesktopTest, public testing::WithParamInterface<ScaledMove> {};

TEST_P(ScaledSaver, StaysWhileLeftAloneAndEndsOnAOnePixelMove) {
  const ScaledMove& move = GetParam();
  desktop.movePointer(move.startX, 301);
  auto program = desktop.start({"/s"}, {.env = {{"QT_SCALE_FACTOR", "1.5"}}});
  ASSERT_TRUE(waitForWindow(*program, SAVER_TITLE)) << report(*program, desktop);
  ASSERT_TRUE(keepsRunning(*program, desktop, 1500ms));
  desktop.xdotool({"mousemove_relative", "--", std::to_string(move.dx), std::to_string(move.dy)});
  EXPECT_TRUE(endsWithStatusZero(*program, desktop));
}

// Every start position modulo 3 screen pixels lands on a different fraction.
INSTANTIATE_TEST_SUITE_P(OnePixel, ScaledSaver,
                         testing::Values(ScaledMove{"RightFromWhole", 300, 1, 0},
                                         ScaledMove{"RightFromTwoThirds", 301, 1, 0},
                                         ScaledMove{"RightFromOneThird", 302, 1, 0},
                                         ScaledMove{"DownFromTwoThirds", 301, 0, 1},
                                         ScaledMove{"LeftFromOneThird", 302, -1, 0}),
                         CaseName{});

}  // namespace
}  // namespace e2e

// The saver on a desktop at a display scale, as GNOME and KDE set it up on
// X11 (Xft.dpi) or a user does for Qt alone (QT_SCALE_FACTOR): the contest is
// laid out in 96-dpi pixels and drawn s times as large, at the screen's own
// resolution.
namespace e2e {

struct DisplayScale {
  const char* name;
  int xftDpi;  // 0: none set
  const char* qtScaleFactor;
  ScreenSize screen;
  double scale;
};

namespace {

bool drawn(Pixel p) {
  return p != 0 && p != FRAME_COLOR;
}

// What each board cell shows now, judged against the round's first picture
// `start`, both with the frame at `frame`.
struct CellCensus {
  int pellets = 0;  // as at the start
  int blank = 0;
  int others = 0;  // the runners' cells
  std::vector<int> trails;
};

CellCensus cellCensus(const Image& start, const Image& now, const Rect& frame, double s) {
  const auto device = [s](double layout) { return static_cast<int>(std::lround(layout * s)); };
  // The loose place of a cell from the frame, a little up and left of its
  // anchor: a glyph's ink starts at the anchor, and its neighbours' stay
  // well away.
  const auto around = [&](int column, int row) {
    return Rect{frame.x + device(15 + 30 * column) - 2, frame.y + device(15 + 30 * row) - 2, device(30),
                device(30)};
  };
  // Each anchor exactly, from the pellets of the round's start: a written
  // glyph's pixel at the anchor is its top-left ink. Rows 0 and 15 have no
  // pellets, and the runners may have left them already: their anchors are
  // two pitches, 60 layout pixels, from those two rows in. At 1.25 a pitch
  // is 37 or 38 device pixels, two of them always 75.
  std::vector<int> anchorX(BOARD_SIDE, 1 << 30), anchorY(BOARD_SIDE, 1 << 30);
  for (int cell = FIRST_PELLET_CELL; cell <= LAST_PELLET_CELL; ++cell) {
    const int column = cell % BOARD_SIDE, row = cell / BOARD_SIDE;
    const Rect ink = inkBounds(start, around(column, row), paleInk);
    if (ink.empty()) continue;
    anchorX[column] = std::min(anchorX[column], ink.x);
    anchorY[row] = std::min(anchorY[row], ink.y);
  }
  anchorY[0] = 2 * anchorY[2] - anchorY[4];
  anchorY[BOARD_SIDE - 1] = 2 * anchorY[BOARD_SIDE - 3] - anchorY[BOARD_SIDE - 5];
  CellCensus census;
  for (int cell = 0; cell < BOARD_SIDE * BOARD_SIDE; ++cell) {
    const int column = cell % BOARD_SIDE, row = cell / BOARD_SIDE;
    const int x = anchorX[column], y = anchorY[row];
    const Rect whole{x - 2, y - 2, device(30), device(30)};
    // Surely inside the cell's 15 x 15 erase; and how far, as at 96 dpi, a
    // glyph reaches below and right of it, and an erased one may stay.
    const Rect erased{x, y, static_cast<int>(std::floor(15 * s)) - 1,
                      static_cast<int>(std::floor(15 * s)) - 1};
    const int reach = static_cast<int>(std::ceil(17 * s)) + 1;
    const Rect glyph{x, y, reach, reach};
    long outside = 0;
    for (int py = whole.y; py < whole.bottom(); ++py)
      for (int px = whole.x; px < whole.right(); ++px)
        outside += !glyph.contains(px, py) && drawn(now.at(px, py));
    const bool pelletCell = cell >= FIRST_PELLET_CELL && cell <= LAST_PELLET_CELL;
    if (outside > 0)
      census.trails.push_back(cell);
    else if (countPixels(now, erased, drawn) == 0)
      ++census.blank;
    else if (pelletCell && coverage(now, whole) == coverage(start, whole))
      ++census.pellets;
    else
      ++census.others;
  }
  return census;
}

class ScaledDesktop : public DesktopTest, public testing::WithParamInterface<DisplayScale> {
 protected:
  ScaledDesktop() : DesktopTest(GetParam().screen) {}
};

TEST_P(ScaledDesktop, DrawsTheContestAtTheScaleWithoutATrailAndEndsOnAOnePixelMove) {
  const DisplayScale& c = GetParam();
  const double s = c.scale;
  if (c.xftDpi > 0) desktop.setXftDpi(c.xftDpi);
  desktop.xset({"s", "321", "123"});
  const ScreenSaver before = desktop.x().screenSaver();
  desktop.movePointer(301, 301);
  Desktop::RunOptions options;
  if (*c.qtScaleFactor != '\0') options.env["QT_SCALE_FACTOR"] = c.qtScaleFactor;
  auto program = desktop.start({"/s"}, options);
  const auto window = waitForWindow(*program, SAVER_TITLE);
  ASSERT_TRUE(window) << report(*program, desktop);
  checkCoversTheScreen(*window, c.screen.width, c.screen.height);

  std::string problem;
  const std::optional<Contest> contest = waitForContest(desktop, *program, problem, s);
  ASSERT_TRUE(contest) << problem << report(*program, desktop);
  const auto started = Clock::now();
  contest->shot.savePng(artifactPath(std::string("scaled-start-") + c.name));
  const Rect& frame = contest->frame;
  EXPECT_NEAR(frame.width, 501 * s, 1);
  EXPECT_NEAR(frame.height, 501 * s, 1);
  // The whole picture, scoreboard included, 700 x 545 layout pixels from 15
  // up and left of the frame, lies on the screen, and nothing else is drawn.
  const Rect picture = pictureOf(frame, s);
  EXPECT_GE(picture.x, -1);
  EXPECT_GE(picture.y, -1);
  EXPECT_LE(picture.right(), c.screen.width + static_cast<int>(std::ceil(15 * s)) + 1);
  EXPECT_EQ(nonBlackOutside(contest->shot, picture), 0) << "ink outside the picture at " << describe(picture);
  const TintSearch tint = findPaleTint(contest->shot, picture);
  EXPECT_TRUE(tint.green && tint.problem.empty()) << tint.problem;
  // The scoreboard's lowest row, at 515 layout pixels, is drawn as far down.
  EXPECT_GT(countPixels(contest->shot,
                        {frame.x + static_cast<int>(515 * s), frame.y + static_cast<int>(500 * s),
                         static_cast<int>(170 * s), static_cast<int>(30 * s)},
                        paleInk),
            10)
      << "no step budget at the foot of the scoreboard";

  // A step takes 30 ms of pumping, so 7 s are some 200 steps, well inside
  // the first round's 520.
  sleepFor(7s);
  const Image later = desktop.x().grabScreen();
  printFigure(std::string("seconds played before looking for trails at ") + c.name,
              millisSince(started) / 1000, "s");
  later.savePng(artifactPath(std::string("scaled-later-") + c.name));
  ASSERT_TRUE(program->running()) << report(*program, desktop);
  const FrameSearch stillThere = findSoleFrame(later, s);
  ASSERT_TRUE(stillThere.frame == frame) << "not the first round any more: " << stillThere.problem;
  const CellCensus census = cellCensus(contest->shot, later, frame, s);
  printFigure(std::string("blank cells after 7 s at ") + c.name, census.blank, "");
  EXPECT_TRUE(census.trails.empty()) << census.trails.size() << " cells show ink where none of their glyphs "
                                     << "reaches, the first being " << census.trails.front();
  printFigure(std::string("cells showing neither a pellet nor blank at ") + c.name, census.others, "");
  EXPECT_LE(census.others, 2) << "besides the two runners' cells, some show what is neither pellet nor blank";
  EXPECT_GT(census.blank, 20) << "the runners hardly ate";

  desktop.xdotool({"mousemove_relative", "--", "1", "0"});
  checkEndedAndDesktopBack(desktop, *program, window->id, before);
  EXPECT_EQ(desktop.x().pointer(), std::make_pair(302, 301));
}

INSTANTIATE_TEST_SUITE_P(Scales, ScaledDesktop,
                         testing::Values(DisplayScale{"XftDpi144", 144, "", {1920, 1080}, 1.5},
                                         DisplayScale{"XftDpi192", 192, "", {2560, 1440}, 2},
                                         DisplayScale{"QtScaleFactor125", 0, "1.25", {1600, 1280}, 1.25}),
                         CaseName{});

}  // namespace
}  // namespace e2e
