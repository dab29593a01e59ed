#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <map>

#include "fakes/Fakes.h"
#include "platform/Tunables.h"
#include "platform/qt/ImageCanvas.h"
#include "saver/ContestView.h"
#include "saver/RoundLoop.h"
#include "saver/StoppingWindow.h"

// The contest's picture on a canvas at a display scale: the layout's pixels
// are s device pixels, and everything is drawn at the device's resolution.
namespace {

using platform::DeviceScale;
using platform::ImageCanvas;
using platform::PointF;

constexpr QRgb BLACK = 0xFF000000;
constexpr QRgb CYAN = 0xFF00FFFF;
// The layout's screen: the canvas is this many layout pixels, s times as
// many device pixels.
constexpr int LAYOUT_WIDTH = 1280;
constexpr int LAYOUT_HEIGHT = 1024;

struct ScaleCase {
  const char* name;
  double scale;
};

void PrintTo(const ScaleCase& c, std::ostream* out) {
  *out << c.name;
}

const ScaleCase SCALES[] = {{"Unscaled", 1}, {"At125", 1.25}, {"At150", 1.5}, {"At200", 2}};

bool inked(QRgb pixel) {
  return (pixel & 0xFFFFFF) != 0;
}

QRect inkBounds(const QImage& image, const QRect& area, bool (*isInk)(QRgb) = inked) {
  QRect box;
  const QRect inside = area & image.rect();
  for (int y = inside.top(); y <= inside.bottom(); ++y)
    for (int x = inside.left(); x <= inside.right(); ++x)
      if (isInk(image.pixel(x, y))) box |= QRect(x, y, 1, 1);
  return box;
}

// The device pixels from one layout point to another, [from, to).
QRect deviceBox(const DeviceScale& scale, PointF from, PointF to) {
  const platform::DeviceBox box = scale.box(from, to);
  return {box.left, box.top, box.right - box.left, box.bottom - box.top};
}

class ScaledCanvas : public ::testing::TestWithParam<ScaleCase> {
 protected:
  double s() const { return GetParam().scale; }
  QSize deviceSize() const {
    return {static_cast<int>(std::lround(LAYOUT_WIDTH * s())),
            static_cast<int>(std::lround(LAYOUT_HEIGHT * s()))};
  }
  ImageCanvas canvas{deviceSize(), s(), Qt::black};
};

// The frame's sides are 500 layout pixels apart and a layout pixel thick, so
// its outline is 500 s device pixels from side to side, plus one side.
TEST_P(ScaledCanvas, FrameIsFiveHundredLayoutPixelsScaled) {
  fakes::SeededRandom random(1225);
  StoppingWindow window(0);
  RoundLoop loop(window, canvas, random, LAYOUT_WIDTH, LAYOUT_HEIGHT);
  EXPECT_THROW(loop.run(), fakes::ProgramEnded);
  const QImage shown = canvas.windowImage();
  ASSERT_EQ(shown.size(), deviceSize());
  const QRect frame = inkBounds(shown, shown.rect(), [](QRgb p) { return p == CYAN; });
  EXPECT_NEAR(frame.width(), 501 * s(), 1);
  EXPECT_NEAR(frame.height(), 501 * s(), 1);
  // Where the layout puts it, each side solid and as thick as a layout pixel.
  const PointF origin = loop.view().origin();
  EXPECT_NEAR(frame.left(), (origin.x + 15) * s(), 1 + s());
  EXPECT_NEAR(frame.top(), (origin.y + 15) * s(), 1 + s());
  const int middle = frame.top() + frame.height() / 2;
  int thickness = 0;
  while (shown.pixel(frame.left() + thickness, middle) == CYAN) ++thickness;
  EXPECT_GE(thickness, static_cast<int>(std::floor(s())));
  EXPECT_LE(thickness, static_cast<int>(std::ceil(s())));
  for (int x = frame.left(); x <= frame.right(); ++x) {
    ASSERT_EQ(shown.pixel(x, frame.top()), CYAN) << x;
    ASSERT_EQ(shown.pixel(x, frame.bottom()), CYAN) << x;
  }
  EXPECT_EQ(shown.pixel(frame.left() + thickness, middle), BLACK);
}

// Whatever fraction of a pixel the round's origin puts a cell at, each
// glyph written at its anchor stays within that cell, 30 s device pixels
// square, and fills it as much as it does at 96 dpi.
TEST_P(ScaledCanvas, EveryGlyphsInkStaysInItsOwnCell) {
  const DeviceScale& scale = canvas.scale();
  canvas.setFontSize(tunables::CONTEST_FONT_POINTS);
  canvas.setForeColor({250, 230, 255});
  int column = 0;
  for (const char* glyph :
       {ContestView::PELLET_GLYPH, ContestView::runnerGlyph(0), ContestView::runnerGlyph(1)})
    for (const float fraction : {0.f, 0.25f, 0.4f, 0.5f, 0.6f, 0.75f, 0.9f}) {
      // Cells far apart, so no two share a pixel.
      const PointF anchor{60.f * static_cast<float>(column % 16) + 30 + fraction,
                          60.f * static_cast<float>(column / 16) + 30 + fraction};
      ++column;
      canvas.setPixel(anchor);
      canvas.print(glyph);
      const QRect cell = deviceBox(scale, anchor, {anchor.x + 30, anchor.y + 30});
      const QRect around =
          cell.adjusted(-cell.width() / 2, -cell.height() / 2, cell.width() / 2, cell.height() / 2);
      const QRect ink = inkBounds(canvas.windowImage(), around);
      EXPECT_TRUE(cell.contains(ink))
          << glyph << " at +" << fraction << ": ink " << ink.x() << "," << ink.y() << " " << ink.width()
          << "x" << ink.height() << " outside its cell at " << cell.x() << "," << cell.y();
      // At 96 dpi a glyph is 15 or 16 pixels high.
      EXPECT_GE(ink.height(), 14 * s()) << glyph << " at +" << fraction;
    }
}

// A glyph drawn at the device's resolution has edges finer than a layout
// pixel; one drawn at 96 dpi and enlarged would be made of blocks, each
// layout pixel's device pixels all alike.
TEST_P(ScaledCanvas, GlyphEdgesAreFinerThanALayoutPixel) {
  if (s() == 1) GTEST_SKIP() << "a layout pixel is one device pixel";
  const DeviceScale& scale = canvas.scale();
  canvas.setFontSize(tunables::CONTEST_FONT_POINTS);
  canvas.setForeColor({250, 230, 255});
  for (const char* glyph :
       {ContestView::PELLET_GLYPH, ContestView::runnerGlyph(0), ContestView::runnerGlyph(1)}) {
    canvas.clear();
    const PointF anchor{40.3f, 50.6f};
    canvas.setForeColor({0, 0, 0});
    canvas.setPixel(anchor);  // puts the pen there, in black
    canvas.setForeColor({250, 230, 255});
    canvas.print(glyph);
    const QImage shown = canvas.windowImage();
    int blocks = 0;
    int mixed = 0;
    for (int ly = 0; ly < 30; ++ly)
      for (int lx = 0; lx < 30; ++lx) {
        const QRect block =
            deviceBox(scale, {anchor.x + static_cast<float>(lx), anchor.y + static_cast<float>(ly)},
                      {anchor.x + static_cast<float>(lx + 1), anchor.y + static_cast<float>(ly + 1)});
        if (block.width() * block.height() < 2 || inkBounds(shown, block).isNull()) continue;
        ++blocks;
        bool alike = true;
        for (int y = block.top(); y <= block.bottom(); ++y)
          for (int x = block.left(); x <= block.right(); ++x)
            alike &= shown.pixel(x, y) == shown.pixel(block.topLeft());
        mixed += !alike;
      }
    ASSERT_GT(blocks, 40) << glyph;
    EXPECT_GT(mixed * 4, blocks) << glyph << ": " << mixed << " of " << blocks
                                 << " inked layout pixels have edges inside them";
  }
}

// What a cell shows, written afresh on a blank canvas at the same place.
std::unique_ptr<ImageCanvas> freshCell(const ScaleCase& c, QSize size, PointF anchor, platform::Rgb fore,
                                       std::initializer_list<const char*> glyphs) {
  auto fresh = std::make_unique<ImageCanvas>(size, c.scale, Qt::black);
  fresh->setFontSize(tunables::CONTEST_FONT_POINTS);
  fresh->setForeColor(fore);
  for (const char* glyph : glyphs) {
    fresh->setPixel(anchor);
    fresh->print(glyph);
  }
  return fresh;
}

// After 200 steps of the real loop each cell shows what the contest says it
// holds, as a fresh drawing of it would: no runner leaves a glyph or a pixel
// behind. A cell's erase is 15 x 15 whatever the glyph, so, as at 96 dpi,
// the bottom of an erased glyph may stay below that box, by no more than
// two layout pixels.
TEST_P(ScaledCanvas, AfterTwoHundredStepsEachCellShowsWhatItHolds) {
  const DeviceScale& scale = canvas.scale();
  for (const std::uint32_t seed : {20270103u, 7u}) {
    canvas.clear();
    fakes::SeededRandom random(seed);
    // The runners' scores after each step, to tell a runner that has just
    // eaten the pellet it stands on: that pellet stays under it until its
    // next turn.
    struct Watch final : SaverWindow {
      const RoundLoop* loop = nullptr;
      int pauses = 0;
      std::int64_t before[2] = {}, after[2] = {};
      void showWindow() override {}
      void openingEffects() override {}
      void refreshWindow() override {}
      void pauseWatching(int) override {
        for (int runner = 0; runner < 2; ++runner) {
          before[runner] = after[runner];
          after[runner] = loop->contest().roundScore(runner);
        }
        if (++pauses == 200) throw fakes::ProgramEnded{};
      }
    } window;
    RoundLoop loop(window, canvas, random, LAYOUT_WIDTH, LAYOUT_HEIGHT);
    window.loop = &loop;
    EXPECT_THROW(loop.run(), fakes::ProgramEnded);
    const Contest& contest = loop.contest();
    ASSERT_EQ(contest.roundNumber(), 1);
    const QImage shown = canvas.windowImage();
    const platform::Rgb fore = loop.view().foreColor();
    int emptied = 0;
    for (int cell = 0; cell < Contest::CELL_COUNT; ++cell) {
      const PointF anchor = loop.view().cellAnchor(cell);
      const QRect whole = deviceBox(scale, anchor, {anchor.x + 30, anchor.y + 30});
      const QRect erased = deviceBox(scale, anchor, {anchor.x + 15, anchor.y + 15});
      // Where an erased glyph's bottom and right edge may stay.
      const QRect leftOver = deviceBox(scale, anchor, {anchor.x + 17, anchor.y + 17});
      std::vector<std::unique_ptr<ImageCanvas>> allowed;
      const int runner = contest.position(0) == cell ? 0 : contest.position(1) == cell ? 1 : -1;
      if (runner >= 0) {
        allowed.push_back(
            freshCell(GetParam(), shown.size(), anchor, fore, {ContestView::runnerGlyph(runner)}));
        if (window.after[runner] > window.before[runner])
          allowed.push_back(freshCell(GetParam(), shown.size(), anchor, fore,
                                      {ContestView::PELLET_GLYPH, ContestView::runnerGlyph(runner)}));
      } else if (contest.cell(cell) == Contest::PELLET) {
        allowed.push_back(freshCell(GetParam(), shown.size(), anchor, fore, {ContestView::PELLET_GLYPH}));
      } else {
        allowed.push_back(freshCell(GetParam(), shown.size(), anchor, fore, {}));
        emptied += cell >= Contest::FIRST_PELLET_CELL && cell <= Contest::LAST_PELLET_CELL;
      }
      bool matches = false;
      QPoint firstDifference;
      for (const auto& fresh : allowed) {
        bool same = true;
        for (int y = whole.top(); y <= whole.bottom() && same; ++y)
          for (int x = whole.left(); x <= whole.right() && same; ++x) {
            const QPoint at(x, y);
            if (leftOver.contains(at) && !erased.contains(at)) continue;
            if (shown.pixel(at) != fresh->pixel(at)) {
              same = false;
              firstDifference = at - whole.topLeft();
            }
          }
        matches |= same;
      }
      EXPECT_TRUE(matches) << "seed " << seed << ", cell " << cell << " (state " << contest.cell(cell)
                           << ", runner " << runner << ") differs from a fresh drawing at +"
                           << firstDifference.x() << "," << firstDifference.y();
    }
    EXPECT_GT(emptied, 40) << "the runners hardly ate";
  }
}

// The area reported after a step, summed over 300 steps of the first
// round: what the window sends to the server.
double reportedPerStep(double scale) {
  double pixels = 0;
  bool playing = false;
  ImageCanvas reporting({static_cast<int>(std::lround(LAYOUT_WIDTH * scale)),
                         static_cast<int>(std::lround(LAYOUT_HEIGHT * scale))},
                        scale, Qt::black, [&](const QRect& area) {
                          if (playing) pixels += static_cast<double>(area.width()) * area.height();
                        });
  fakes::SeededRandom random(5);
  struct Steps final : SaverWindow {
    bool* playing;
    int pauses = 0;
    explicit Steps(bool* p) : playing(p) {}
    void showWindow() override {}
    void openingEffects() override {}
    void refreshWindow() override {}
    void pauseWatching(int) override {
      *playing = true;
      if (++pauses == 301) throw fakes::ProgramEnded{};
    }
  } window(&playing);
  RoundLoop loop(window, reporting, random, LAYOUT_WIDTH, LAYOUT_HEIGHT);
  EXPECT_THROW(loop.run(), fakes::ProgramEnded);
  return pixels / 300;
}

// A step redraws the runners' cells and what changed on the scoreboard, at
// any scale: the area it reports grows with the scale squared, as the
// pixels of what it draws do, and no more. (The scoreboard's last line
// reaches a device pixel past its erase at 1.5; that must not make every
// step redraw the whole scoreboard.)
TEST_P(ScaledCanvas, AStepReportsWhatChangedAtTheScaleSquared) {
  if (s() == 1) GTEST_SKIP() << "the reference itself";
  const double unscaled = reportedPerStep(1);
  const double scaled = reportedPerStep(s());
  RecordProperty("reported_pixels_per_step", std::to_string(std::lround(scaled)));
  EXPECT_LT(scaled, 1.5 * s() * s() * unscaled) << scaled << " pixels a step, " << unscaled << " at scale 1";
}

INSTANTIATE_TEST_SUITE_P(AtEveryScale, ScaledCanvas, ::testing::ValuesIn(SCALES),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
