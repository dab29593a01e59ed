// The canvas's pixels: boxes, lines, pixels and text where the contest puts
// them, and every change reported for repainting.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "Win32TestSupport.h"
#include "platform/win32/DibCanvas.h"

namespace platform::win32 {
namespace {

using test::PrintTo;

constexpr int WIDTH = 200, HEIGHT = 120;
constexpr Rgb BLACK{0, 0, 0};
constexpr Rgb CYAN{0, 255, 255};
constexpr Rgb PALE{250, 225, 255};
// Red is 200 here and 250 in PALE, so any blend of the two has at least 200, while a blend with
// BLACK falls below it. The text test relies on this.
constexpr Rgb RED{200, 0, 0};

class DibCanvasTest : public ::testing::Test {
 protected:
  DibCanvasTest() : canvas(WIDTH, HEIGHT, 1.0, BLACK, [this](const RECT& area) { dirty.push_back(area); }) {}

  // Row by row from the top, so the pixel at (x, y) has index y * WIDTH + x; changedBy turns
  // indexes back into points that way.
  std::vector<Rgb> pixels() const {
    std::vector<Rgb> all;
    for (int y = 0; y < HEIGHT; ++y)
      for (int x = 0; x < WIDTH; ++x) all.push_back(canvas.pixelAt(x, y));
    return all;
  }
  // The pixels that `draw` changes.
  std::vector<POINT> changedBy(const std::function<void()>& draw) {
    // Compares whole snapshots instead of trusting what the canvas reports. Clearing dirty just
    // before draw leaves only the reports that belong to it, so the two can be held against each
    // other.
    const std::vector<Rgb> before = pixels();
    dirty.clear();
    draw();
    const std::vector<Rgb> after = pixels();
    std::vector<POINT> changed;
    // Index 6220, for example, is x = 6220 % 200 = 20 and y = 6220 / 200 = 31.
    for (int i = 0; i < WIDTH * HEIGHT; ++i)
      if (before[i] != after[i]) changed.push_back({i % WIDTH, i / WIDTH});
    return changed;
  }
  // The right and bottom edges are outside, as usual for a RECT: {10, 10, 25, 25} holds (24, 24)
  // but not (25, 25).
  bool isDirty(POINT p) const {
    for (const RECT& area : dirty)
      if (p.x >= area.left && p.x < area.right && p.y >= area.top && p.y < area.bottom) return true;
    return false;
  }
  // The bounding box of pixels that are neither `background` nor black.
  RECT inkBox(Rgb background) const {
    // Starts inside out, so the first inked pixel sets all four sides. With no ink it stays {200,
    // 120, 0, 0}, and left >= right tells the caller that nothing was drawn.
    RECT box{WIDTH, HEIGHT, 0, 0};
    for (int y = 0; y < HEIGHT; ++y)
      for (int x = 0; x < WIDTH; ++x)
        if (canvas.pixelAt(x, y) != background && canvas.pixelAt(x, y) != BLACK) {
          box.left = std::min<LONG>(box.left, x);
          box.top = std::min<LONG>(box.top, y);
          // One past the pixel, which makes the box half-open: a single pixel at (40, 30) gives
          // {40, 30, 41, 31}.
          box.right = std::max<LONG>(box.right, x + 1);
          box.bottom = std::max<LONG>(box.bottom, y + 1);
        }
    return box;
  }

  // Declared before canvas, so it exists before the canvas can call back into it and is destroyed
  // after it.
  std::vector<RECT> dirty;
  DibCanvas canvas;
};

struct Box {
  const char* name;
  PointF from, to;
  RECT expected;  // [left, right) x [top, bottom)
};

// Takes the fixture's canvas and adds a Box parameter; DibCanvasTest is already a Test, so
// TestWithParam would not fit.
class BoxCover : public DibCanvasTest, public ::testing::WithParamInterface<Box> {};

// The contest erases a cell with a box from its anchor to the anchor plus
// 15: exactly 15 x 15 pixels, or a neighbour's glyph loses a column.
TEST_P(BoxCover, CoversFromItsFirstCornerUpToButNotIncludingItsSecond) {
  canvas.fillBox(GetParam().from, GetParam().to, RED);
  const RECT& expected = GetParam().expected;
  for (int y = 0; y < HEIGHT; ++y)
    for (int x = 0; x < WIDTH; ++x) {
      const bool inside =
          x >= expected.left && x < expected.right && y >= expected.top && y < expected.bottom;
      // Comparing the two booleans checks both directions at once: red inside, and no red outside.
      // ASSERT stops at the first wrong pixel instead of reporting up to 24000 of them.
      ASSERT_EQ(canvas.pixelAt(x, y) == RED, inside) << "at " << x << ", " << y;
    }
}

// In the fractions case 9.6 and 10.4 both become 10, 20.5 becomes 21 and 19.49 becomes 19, so the
// box is 11 pixels wide and 9 high. The empty case has no width and must paint nothing. The
// clipped case starts and ends outside the canvas and fills the top 8 rows over the full width.
INSTANTIATE_TEST_SUITE_P(
    Boxes, BoxCover,
    ::testing::Values(Box{"Cell", {30, 30}, {45, 45}, {30, 30, 45, 45}},
                      Box{"CornersSwapped", {45, 45}, {30, 30}, {30, 30, 45, 45}},
                      Box{"FractionsRoundToNearest", {9.6f, 10.4f}, {20.5f, 19.49f}, {10, 10, 21, 19}},
                      Box{"Empty", {50, 50}, {50, 60}, {50, 50, 50, 60}},
                      Box{"ClippedAtTheEdges", {-10, -5}, {300, 8}, {0, 0, WIDTH, 8}}),
    [](const auto& test) { return std::string(test.param.name); });

struct Line {
  const char* name;
  PointF from, to;
};

class LineEnds : public DibCanvasTest, public ::testing::WithParamInterface<Line> {};

// The frame's sides meet at their corners only because each line includes
// its end point, which GDI's LineTo leaves out.
TEST_P(LineEnds, IncludeBothEndPointsAndNothingBeyond) {
  canvas.drawLine(GetParam().from, GetParam().to, CYAN);
  const DeviceScale layout;
  const int x0 = layout.toDevice(std::min(GetParam().from.x, GetParam().to.x));
  const int x1 = layout.toDevice(std::max(GetParam().from.x, GetParam().to.x));
  const int y0 = layout.toDevice(std::min(GetParam().from.y, GetParam().to.y));
  const int y1 = layout.toDevice(std::max(GetParam().from.y, GetParam().to.y));
  for (int y = 0; y < HEIGHT; ++y)
    for (int x = 0; x < WIDTH; ++x) {
      const bool onLine = x >= x0 && x <= x1 && y >= y0 && y <= y1;
      ASSERT_EQ(canvas.pixelAt(x, y) == CYAN, onLine) << "at " << x << ", " << y;
    }
}

// OnePoint has equal ends and must still paint its pixel, which a line without its end point would
// not. Both ends of FractionalEnds have y 60.5, so they must round to the same row.
INSTANTIATE_TEST_SUITE_P(Lines, LineEnds,
                         ::testing::Values(Line{"Rightwards", {15, 15}, {115, 15}},
                                           Line{"Leftwards", {115, 15}, {15, 15}},
                                           Line{"Downwards", {115, 15}, {115, 100}},
                                           Line{"Upwards", {15, 100}, {15, 15}},
                                           Line{"OnePoint", {40, 40}, {40, 40}},
                                           Line{"FractionalEnds", {20.4f, 60.5f}, {80.6f, 60.5f}}),
                         [](const auto& test) { return std::string(test.param.name); });

// The pixel is rounded to (20, 31), but the pen keeps the exact 20.4 and 30.6, so a later print
// starts from the unrounded position.
TEST_F(DibCanvasTest, SetPixelPaintsOnePixelInTheForeColourAndMovesThePen) {
  canvas.setForeColor(PALE);
  const std::vector<POINT> changed = changedBy([this] { canvas.setPixel({20.4f, 30.6f}); });
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0].x, 20);
  EXPECT_EQ(changed[0].y, 31);
  EXPECT_EQ(canvas.pixelAt(20, 31), PALE);
  EXPECT_EQ(canvas.pen(), (PointF{20.4f, 30.6f}));
}

TEST_F(DibCanvasTest, ClearPaintsTheBackgroundAndPutsThePenHome) {
  // A new canvas is already black with nothing drawn, so it is painted red and the pen is moved to
  // (50, 50); otherwise a clear that did nothing could pass.
  canvas.fillBox({0, 0}, {WIDTH, HEIGHT}, RED);
  canvas.setForeColor(PALE);
  canvas.setPixel({50, 50});
  canvas.clear();
  for (const Rgb pixel : pixels()) ASSERT_EQ(pixel, BLACK);
  EXPECT_EQ(canvas.pen(), (PointF{0, 0}));
}

TEST_F(DibCanvasTest, TextIsDrawnTransparentlyWithItsTopLeftAtThePen) {
  canvas.setFontSize(13);
  canvas.fillBox({0, 0}, {WIDTH, HEIGHT}, RED);
  canvas.setForeColor(PALE);
  // setPixel is how the pen gets its place, but it also leaves a pixel in the fore colour, which
  // the next line paints over. That works because fillBox leaves the pen alone.
  canvas.setPixel({40, 30});
  canvas.fillBox({40, 30}, {41, 31}, RED);  // only the text's own ink is left to find
  canvas.print("＠");
  const RECT ink = inkBox(RED);
  ASSERT_LT(ink.left, ink.right) << "nothing was drawn";
  EXPECT_GE(ink.top, 30) << "ink above the pen";
  // The ink may reach one pixel left of the pen, but none above it.
  EXPECT_GE(ink.left, 39) << "ink left of the pen";
  EXPECT_LE(ink.bottom, 30 + canvas.lineHeight());
  // No box behind the glyph: around its strokes the red is untouched, and
  // every inked pixel is a blend of red and the fore colour, never darker.
  long untouched = 0;
  for (int y = ink.top; y < ink.bottom; ++y)
    for (int x = ink.left; x < ink.right; ++x) {
      const Rgb p = canvas.pixelAt(x, y);
      untouched += p == RED;
      // A black box behind the glyph, or strokes blended with black, would pull red below 200.
      ASSERT_GE(p.red, RED.red) << "at " << x << ", " << y;
    }
  // More than a quarter of the ink's box has to stay pure red, which a filled background would not
  // allow.
  EXPECT_GT(untouched, (ink.right - ink.left) * (ink.bottom - ink.top) / 4);
}

TEST_F(DibCanvasTest, PrintMovesThePenToTheStartOfTheNextLine) {
  canvas.setFontSize(13);
  canvas.setForeColor(PALE);
  // x = 530.25 lies far right of the 200-pixel canvas: the pen moves on even when none of the text
  // can be seen.
  canvas.setPixel({530.25f, 40});
  canvas.print(
      "♪:"
      " 3 ");
  EXPECT_EQ(canvas.pen(), (PointF{0, 40.0f + static_cast<float>(canvas.lineHeight())}));
  // An empty string still takes a line, so the pen is now two line heights below 40.
  canvas.print("");
  EXPECT_EQ(canvas.pen(), (PointF{0, 40.0f + 2.0f * static_cast<float>(canvas.lineHeight())}));
}

TEST_F(DibCanvasTest, FontSizeIsInPointsAtTheScreensDpi) {
  canvas.setFontSize(13);
  const int at13 = canvas.lineHeight();
  canvas.setFontSize(26);
  const int at26 = canvas.lineHeight();
  // 13 pt at 96 dpi is an em of 17 pixels; a line is at least that.
  EXPECT_GE(at13, 17);
  // Below 34, a line is less than twice the 17-pixel em.
  EXPECT_LT(at13, 34);
  // The ems are 13 * 96 / 72 = 17.33 and 26 * 96 / 72 = 34.67, and line heights are whole pixels,
  // so doubling the size doubles the height only roughly.
  EXPECT_NEAR(at26, 2 * at13, 3);
}

// fontDrawsAll must answer for the whole string: in the last check ♪ is present, yet one character
// without a glyph makes the answer false.
TEST_F(DibCanvasTest, TheFontDrawsTheContestsGlyphs) {
  ASSERT_FALSE(canvas.face().empty()) << "no installed face has ♪, 〒 and ＠";
  EXPECT_TRUE(canvas.fontDrawsAll("♪〒＠"));
  EXPECT_TRUE(canvas.fontDrawsAll("設定はありません。"));
  // U+0378 is not assigned, so no font has it.
  EXPECT_FALSE(canvas.fontDrawsAll("♪\xCD\xB8"));
}

struct Drawing {
  const char* name;
  std::function<void(Canvas&)> draw;
  // Prepares the canvas without being measured. The empty default lets a case leave it out.
  std::function<void(Canvas&)> before = [](Canvas&) {};
};

class DirtyAreas : public DibCanvasTest, public ::testing::WithParamInterface<Drawing> {};

// Only what is reported gets repainted: a pixel changed outside every
// reported rectangle would stay stale on the screen.
TEST_P(DirtyAreas, CoverEveryPixelThatChanged) {
  canvas.setFontSize(13);
  canvas.setForeColor(PALE);
  GetParam().before(canvas);
  // before has already run, and changedBy drops its reports, so a rectangle left over from the
  // preparation cannot cover for one that draw failed to report.
  const std::vector<POINT> changed = changedBy([this] { GetParam().draw(canvas); });
  ASSERT_FALSE(changed.empty()) << "the drawing changed nothing";
  for (const POINT p : changed)
    ASSERT_TRUE(isDirty(p)) << "pixel " << p.x << ", " << p.y << " was not reported";
  // Reports must stay within the canvas even when the drawing does not, as with text that starts
  // above the top.
  for (const RECT& area : dirty) {
    EXPECT_GE(area.left, 0);
    EXPECT_GE(area.top, 0);
    EXPECT_LE(area.right, WIDTH);
    EXPECT_LE(area.bottom, HEIGHT);
  }
}

INSTANTIATE_TEST_SUITE_P(Drawings, DirtyAreas,
                         ::testing::Values(Drawing{"Box",
                                                   [](Canvas& c) {
                                                     c.fillBox({10, 10}, {25, 25}, RED);
                                                   }},
                                           Drawing{"Line",
                                                   [](Canvas& c) {
                                                     c.drawLine({5, 100}, {150, 100}, CYAN);
                                                   }},
                                           Drawing{"Pixel",
                                                   [](Canvas& c) {
                                                     c.setPixel({7, 9});
                                                   }},
                                           Drawing{"Glyphs",
                                                   [](Canvas& c) {
                                                     // The pen is placed inside draw, so this pixel has
                                                     // to be reported as well as the glyphs.
                                                     c.setPixel({30, 30});
                                                     c.print("♪〒＠");
                                                   }},
                                           Drawing{"NumberAtTheRightEdge",
                                                   [](Canvas& c) {
                                                     // Only 15 columns are left from here, so the text is
                                                     // cut off at the right edge.
                                                     c.setPixel({185, 100});
                                                     c.print(" 519 ");
                                                   }},
                                           Drawing{"TextAboveTheTop",
                                                   [](Canvas& c) {
                                                     // Starts 8 rows above the canvas; a line is at least
                                                     // 17 pixels high, so its lower part can still show.
                                                     c.setPixel({10, -8});
                                                     c.print("＠");
                                                   }},
                                           Drawing{"Clear", [](Canvas& c) { c.clear(); },
                                                   [](Canvas& c) {
                                                     // The canvas starts black; clearing it as it is
                                                     // would change no pixel and trip the check that
                                                     // something changed.
                                                     c.fillBox({0, 0}, {WIDTH, HEIGHT}, RED);
                                                   }}),
                         [](const auto& test) { return std::string(test.param.name); });

// ---------------------------------------------------------------------------
// At a display's scale: the canvas is in device pixels, its callers draw in
// layout pixels.

struct Scale {
  const char* name;
  double factor;
};

// The contest's picture where it lands on a canvas at one scale, its origin
// between whole layout pixels as the random draws put it.
class ScaledCanvas : public ::testing::TestWithParam<Scale> {
 protected:
  static constexpr PointF ORIGIN{3.3f, 2.6f};
  static constexpr int LAYOUT_SIDE = 540;

  ScaledCanvas()
      : s(GetParam().factor),
        side(scale.toDevice(LAYOUT_SIDE)),
        canvas(side, side, s, BLACK, [this](const RECT& area) { dirty.push_back(area); }) {
    canvas.setFontSize(13);
    canvas.setForeColor(PALE);
  }

  PointF at(float x, float y) const { return {ORIGIN.x + x, ORIGIN.y + y}; }
  PointF anchor(int column, int row) const {
    return at(30.0f + 30.0f * static_cast<float>(column), 30.0f + 30.0f * static_cast<float>(row));
  }
  // As the contest writes a glyph: the pixel at its place, then the text.
  void write(PointF where, const char* text) {
    canvas.setPixel(where);
    canvas.print(text);
  }
  // The bounding box of what is neither black nor `except`, in `area`.
  RECT inkIn(const RECT& area, Rgb except = BLACK) const {
    RECT box{area.right, area.bottom, area.left, area.top};
    for (int y = area.top; y < area.bottom; ++y)
      for (int x = area.left; x < area.right; ++x)
        if (const Rgb p = canvas.pixelAt(x, y); p != BLACK && p != except) {
          box.left = std::min<LONG>(box.left, x);
          box.top = std::min<LONG>(box.top, y);
          box.right = std::max<LONG>(box.right, x + 1);
          box.bottom = std::max<LONG>(box.bottom, y + 1);
        }
    return box;
  }
  RECT deviceBox(PointF from, PointF to) const {
    const DeviceBox box = scale.box(from, to);
    return {box.left, box.top, box.right, box.bottom};
  }

  double s;
  DeviceScale scale{GetParam().factor};
  int side;
  std::vector<RECT> dirty;
  DibCanvas canvas;
};

TEST_P(ScaledCanvas, IsTheMonitorsSizeInDevicePixels) {
  EXPECT_EQ(canvas.width(), side);
  EXPECT_EQ(canvas.scale(), s);
}

// The frame's four sides, as the contest draws them: 501 layout pixels from
// outer edge to outer edge, each side one layout pixel thick.
TEST_P(ScaledCanvas, TheFramesOuterSizeIsItsLayoutSizeScaled) {
  canvas.drawLine(at(15, 15), at(515, 15), CYAN);
  canvas.drawLine(at(515, 15), at(515, 515), CYAN);
  canvas.drawLine(at(15, 515), at(515, 515), CYAN);
  canvas.drawLine(at(15, 15), at(15, 515), CYAN);
  const RECT frame = inkIn({0, 0, side, side});
  EXPECT_NEAR(frame.right - frame.left, 501 * s, 1);
  EXPECT_NEAR(frame.bottom - frame.top, 501 * s, 1);
  // Solid: every pixel of the outer edge is the frame's, at every scale.
  for (LONG x = frame.left; x < frame.right; ++x) {
    ASSERT_EQ(canvas.pixelAt(x, frame.top), CYAN) << x;
    ASSERT_EQ(canvas.pixelAt(x, frame.bottom - 1), CYAN) << x;
  }
  // And as thick as one layout pixel there, no more.
  EXPECT_EQ(canvas.pixelAt(frame.left + side / 4, frame.top + static_cast<int>(std::ceil(s))), BLACK);
}

// A glyph the size of 13 pt at the scale's DPI stays within its 30-pixel
// cell, scaled, whatever it is.
TEST_P(ScaledCanvas, NoGlyphsInkLiesOutsideItsOwnCell) {
  int column = 0;
  for (const char* glyph : {"＠", "♪", "〒"}) {
    const PointF where = anchor(column, 3);
    write(where, glyph);
    const RECT cell = deviceBox(where, {where.x + 30, where.y + 30});
    const RECT all = inkIn({0, 0, side, side});
    SCOPED_TRACE(glyph);
    EXPECT_GE(all.left, cell.left);
    EXPECT_GE(all.top, cell.top);
    EXPECT_LE(all.right, cell.right);
    EXPECT_LE(all.bottom, cell.bottom);
    // As tall as at 100 %, scaled: a 13-pt glyph spans about half a cell.
    EXPECT_GT(all.bottom - all.top, 10 * s) << "the glyph is not at the scale's size";
    canvas.clear();
    canvas.setForeColor(PALE);
    column += 5;
  }
}

// A runner's turn starts with erasing its cell: exactly DeviceScale's box,
// and with it the dot that writing the glyph put at the anchor.
TEST_P(ScaledCanvas, AnErasedCellIsExactlyTheDeviceScaleBox) {
  // Every other cell, so that each has black round it.
  for (int column = 0; column < 8; column += 2) {
    const PointF where = anchor(column, 1);
    canvas.fillBox(where, {where.x + 30, where.y + 30}, RED);
    write(where, "＠");
    canvas.fillBox(where, {where.x + 15, where.y + 15}, BLACK);
    const RECT erased = deviceBox(where, {where.x + 15, where.y + 15});
    const RECT cell = deviceBox(where, {where.x + 30, where.y + 30});
    // A few device pixels round the cell too: nothing of the writing, not
    // even the anchor's dot, may stand outside the cell, where no erase of
    // this cell would reach it.
    constexpr int AROUND = 3;
    for (int y = cell.top - AROUND; y < cell.bottom + AROUND; ++y)
      for (int x = cell.left - AROUND; x < cell.right + AROUND; ++x) {
        const bool inCell = x >= cell.left && x < cell.right && y >= cell.top && y < cell.bottom;
        const bool inside = x >= erased.left && x < erased.right && y >= erased.top && y < erased.bottom;
        const Rgb p = canvas.pixelAt(x, y);
        // In the cell, outside the box, only the red and the glyph's own
        // ink are left; round it, the black it had.
        if (inCell)
          ASSERT_EQ(p == BLACK, inside) << "column " << column << " at " << x << ", " << y;
        else
          ASSERT_EQ(p, BLACK) << "column " << column << " at " << x << ", " << y;
      }
  }
}

// The text is drawn at the device's resolution, not enlarged from 96 dpi:
// its edges are finer than blocks of s x s pixels that all match.
TEST_P(ScaledCanvas, GlyphEdgesAreDrawnAtTheDevicesResolution) {
  if (s == 1) GTEST_SKIP() << "nothing is enlarged at 100 %";
  DibCanvas unscaled(LAYOUT_SIDE, 60, 1, BLACK);
  unscaled.setFontSize(13);
  unscaled.setForeColor(PALE);
  unscaled.setPixel({30, 30});
  unscaled.print("♪〒＠");
  canvas.setPixel({30, 30});
  canvas.print("♪〒＠");
  // The enlargement of the 96-dpi text, pixel by pixel, against the text
  // drawn at this scale: most of the inked pixels would be the same.
  long inked = 0, differing = 0;
  for (int y = scale.toDevice(28); y < scale.toDevice(55); ++y)
    for (int x = scale.toDevice(28); x < scale.toDevice(90); ++x) {
      const Rgb here = canvas.pixelAt(x, y);
      const Rgb enlarged =
          unscaled.pixelAt(static_cast<int>(std::floor(x / s)), static_cast<int>(std::floor(y / s)));
      if (here == BLACK && enlarged == BLACK) continue;
      ++inked;
      differing += std::abs(here.blue - enlarged.blue) > 40;
    }
  ASSERT_GT(inked, 100);
  EXPECT_GT(differing * 5, inked) << differing << " of " << inked
                                  << " inked pixels differ from an enlargement";
  if (s == 2) {
    // At 2 an enlargement is made of 2 x 2 blocks of one colour.
    long blocks = 0, mixed = 0;
    for (int y = scale.toDevice(28); y < scale.toDevice(55); y += 2)
      for (int x = scale.toDevice(28); x < scale.toDevice(90); x += 2) {
        const Rgb a = canvas.pixelAt(x, y), b = canvas.pixelAt(x + 1, y), c = canvas.pixelAt(x, y + 1),
                  d = canvas.pixelAt(x + 1, y + 1);
        if (a == BLACK && b == BLACK && c == BLACK && d == BLACK) continue;
        ++blocks;
        mixed += !(a == b && b == c && c == d);
      }
    EXPECT_GT(mixed * 2, blocks) << mixed << " of " << blocks << " inked 2 x 2 blocks are not of one colour";
  }
}

// The pen after a line of text comes back in layout pixels: the scoreboard
// puts its lines 15 layout pixels apart, whatever the scale.
TEST_P(ScaledCanvas, ThePenMovesDownALineInLayoutPixels) {
  canvas.setPixel({530, 40});
  canvas.print("♪:");
  EXPECT_FLOAT_EQ(canvas.pen().y, 40 + scale.toLayout(canvas.lineHeight()));
  EXPECT_EQ(canvas.pen().x, 0);
  DibCanvas unscaled(10, 10, 1, BLACK);
  unscaled.setFontSize(13);
  EXPECT_NEAR(canvas.lineHeight(), unscaled.lineHeight() * s, 2);
}

TEST_P(ScaledCanvas, EveryChangeIsReportedInDevicePixels) {
  const std::vector<std::function<void()>> drawings{
      [this] { write(anchor(15, 15), "〒"); },
      [this] { canvas.fillBox(at(530, 390), at(700, 530), RED); },
      [this] { canvas.drawLine(at(15, 515), at(515, 515), CYAN); },
      [this] { canvas.drawLine(at(20, 20), at(60, 35), CYAN); },
  };
  for (std::size_t i = 0; i < drawings.size(); ++i) {
    std::vector<Rgb> before;
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) before.push_back(canvas.pixelAt(x, y));
    dirty.clear();
    drawings[i]();
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) {
        if (canvas.pixelAt(x, y) == before[static_cast<std::size_t>(y) * side + x]) continue;
        bool reported = false;
        for (const RECT& area : dirty)
          reported = reported || (x >= area.left && x < area.right && y >= area.top && y < area.bottom);
        ASSERT_TRUE(reported) << "drawing " << i << ": pixel " << x << ", " << y << " was not reported";
      }
  }
}

// Made again at another scale, as when its monitor's DPI changes: cleared,
// at the new size, its font at the new DPI, the pen and colour kept.
TEST_P(ScaledCanvas, IsMadeAgainAtANewScale) {
  write(anchor(2, 2), "＠");
  const PointF pen = canvas.pen();
  const int before = canvas.lineHeight();
  canvas.remake(scale.toDevice(300), scale.toDevice(200), 2 * s);
  EXPECT_EQ(canvas.width(), scale.toDevice(300));
  EXPECT_EQ(canvas.height(), scale.toDevice(200));
  EXPECT_EQ(canvas.scale(), 2 * s);
  EXPECT_EQ(canvas.pen(), pen);
  EXPECT_NEAR(canvas.lineHeight(), 2 * before, 3);
  const RECT all{0, 0, canvas.width(), canvas.height()};
  EXPECT_EQ(inkIn(all).right, all.left) << "the old picture is still there";
  canvas.setPixel({10, 10});
  EXPECT_EQ(canvas.pixelAt(DeviceScale(2 * s).toDevice(10), DeviceScale(2 * s).toDevice(10)), PALE);
}

INSTANTIATE_TEST_SUITE_P(AtEveryScale, ScaledCanvas,
                         ::testing::Values(Scale{"At100", 1}, Scale{"At125", 1.25}, Scale{"At150", 1.5},
                                           Scale{"At200", 2}),
                         [](const auto& test) { return std::string(test.param.name); });

// 13 pt is 17 pixels at 100 %, and s times that at a scale s, as every
// other length of the picture.
TEST(FontPixels, AreTheSizeAt96DpiScaled) {
  EXPECT_EQ(fontPixels(13, 1), 17);
  EXPECT_EQ(fontPixels(13, 1.25), 21);
  EXPECT_EQ(fontPixels(13, 1.5), 26);
  EXPECT_EQ(fontPixels(13, 2), 34);
}

}  // namespace
}  // namespace platform::win32
