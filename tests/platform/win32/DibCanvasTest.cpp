// The canvas's pixels: boxes, lines, pixels and text where the contest puts
// them, and every change reported for repainting.

#include <gtest/gtest.h>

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
constexpr Rgb RED{200, 0, 0};

class DibCanvasTest : public ::testing::Test {
 protected:
  DibCanvasTest() : canvas(WIDTH, HEIGHT, 1.0, BLACK, [this](const RECT& area) { dirty.push_back(area); }) {}

  std::vector<Rgb> pixels() const {
    std::vector<Rgb> all;
    for (int y = 0; y < HEIGHT; ++y)
      for (int x = 0; x < WIDTH; ++x) all.push_back(canvas.pixelAt(x, y));
    return all;
  }
  // The pixels that `draw` changes.
  std::vector<POINT> changedBy(const std::function<void()>& draw) {
    const std::vector<Rgb> before = pixels();
    dirty.clear();
    draw();
    const std::vector<Rgb> after = pixels();
    std::vector<POINT> changed;
    for (int i = 0; i < WIDTH * HEIGHT; ++i)
      if (before[i] != after[i]) changed.push_back({i % WIDTH, i / WIDTH});
    return changed;
  }
  bool isDirty(POINT p) const {
    for (const RECT& area : dirty)
      if (p.x >= area.left && p.x < area.right && p.y >= area.top && p.y < area.bottom) return true;
    return false;
  }
  // The bounding box of pixels that are neither `background` nor black.
  RECT inkBox(Rgb background) const {
    RECT box{WIDTH, HEIGHT, 0, 0};
    for (int y = 0; y < HEIGHT; ++y)
      for (int x = 0; x < WIDTH; ++x)
        if (canvas.pixelAt(x, y) != background && canvas.pixelAt(x, y) != BLACK) {
          box.left = std::min<LONG>(box.left, x);
          box.top = std::min<LONG>(box.top, y);
          box.right = std::max<LONG>(box.right, x + 1);
          box.bottom = std::max<LONG>(box.bottom, y + 1);
        }
    return box;
  }

  std::vector<RECT> dirty;
  DibCanvas canvas;
};

struct Box {
  const char* name;
  PointF from, to;
  RECT expected;  // [left, right) x [top, bottom)
};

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
      ASSERT_EQ(canvas.pixelAt(x, y) == RED, inside) << "at " << x << ", " << y;
    }
}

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
  const int x0 = toPixel(std::min(GetParam().from.x, GetParam().to.x));
  const int x1 = toPixel(std::max(GetParam().from.x, GetParam().to.x));
  const int y0 = toPixel(std::min(GetParam().from.y, GetParam().to.y));
  const int y1 = toPixel(std::max(GetParam().from.y, GetParam().to.y));
  for (int y = 0; y < HEIGHT; ++y)
    for (int x = 0; x < WIDTH; ++x) {
      const bool onLine = x >= x0 && x <= x1 && y >= y0 && y <= y1;
      ASSERT_EQ(canvas.pixelAt(x, y) == CYAN, onLine) << "at " << x << ", " << y;
    }
}

INSTANTIATE_TEST_SUITE_P(Lines, LineEnds,
                         ::testing::Values(Line{"Rightwards", {15, 15}, {115, 15}},
                                           Line{"Leftwards", {115, 15}, {15, 15}},
                                           Line{"Downwards", {115, 15}, {115, 100}},
                                           Line{"Upwards", {15, 100}, {15, 15}},
                                           Line{"OnePoint", {40, 40}, {40, 40}},
                                           Line{"FractionalEnds", {20.4f, 60.5f}, {80.6f, 60.5f}}),
                         [](const auto& test) { return std::string(test.param.name); });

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
  canvas.setPixel({40, 30});
  canvas.fillBox({40, 30}, {41, 31}, RED);  // only the text's own ink is left to find
  canvas.print("＠");
  const RECT ink = inkBox(RED);
  ASSERT_LT(ink.left, ink.right) << "nothing was drawn";
  EXPECT_GE(ink.top, 30) << "ink above the pen";
  EXPECT_GE(ink.left, 39) << "ink left of the pen";
  EXPECT_LE(ink.bottom, 30 + canvas.lineHeight());
  // No box behind the glyph: around its strokes the red is untouched, and
  // every inked pixel is a blend of red and the fore colour, never darker.
  long untouched = 0;
  for (int y = ink.top; y < ink.bottom; ++y)
    for (int x = ink.left; x < ink.right; ++x) {
      const Rgb p = canvas.pixelAt(x, y);
      untouched += p == RED;
      ASSERT_GE(p.red, RED.red) << "at " << x << ", " << y;
    }
  EXPECT_GT(untouched, (ink.right - ink.left) * (ink.bottom - ink.top) / 4);
}

TEST_F(DibCanvasTest, PrintMovesThePenToTheStartOfTheNextLine) {
  canvas.setFontSize(13);
  canvas.setForeColor(PALE);
  canvas.setPixel({530.25f, 40});
  canvas.print(
      "♪:"
      " 3 ");
  EXPECT_EQ(canvas.pen(), (PointF{0, 40.0f + static_cast<float>(canvas.lineHeight())}));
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
  EXPECT_LT(at13, 34);
  EXPECT_NEAR(at26, 2 * at13, 3);
}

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
  std::function<void(Canvas&)> before = [](Canvas&) {};
};

class DirtyAreas : public DibCanvasTest, public ::testing::WithParamInterface<Drawing> {};

// Only what is reported gets repainted: a pixel changed outside every
// reported rectangle would stay stale on the screen.
TEST_P(DirtyAreas, CoverEveryPixelThatChanged) {
  canvas.setFontSize(13);
  canvas.setForeColor(PALE);
  GetParam().before(canvas);
  const std::vector<POINT> changed = changedBy([this] { GetParam().draw(canvas); });
  ASSERT_FALSE(changed.empty()) << "the drawing changed nothing";
  for (const POINT p : changed)
    ASSERT_TRUE(isDirty(p)) << "pixel " << p.x << ", " << p.y << " was not reported";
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
                                                     c.setPixel({30, 30});
                                                     c.print("♪〒＠");
                                                   }},
                                           Drawing{"NumberAtTheRightEdge",
                                                   [](Canvas& c) {
                                                     c.setPixel({185, 100});
                                                     c.print(" 519 ");
                                                   }},
                                           Drawing{"TextAboveTheTop",
                                                   [](Canvas& c) {
                                                     c.setPixel({10, -8});
                                                     c.print("＠");
                                                   }},
                                           Drawing{"Clear", [](Canvas& c) { c.clear(); },
                                                   [](Canvas& c) {
                                                     c.fillBox({0, 0}, {WIDTH, HEIGHT}, RED);
                                                   }}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace platform::win32
