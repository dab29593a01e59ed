#include <gtest/gtest.h>

#include <QFontMetrics>
#include <vector>

#include "platform/qt/ImageCanvas.h"

namespace {

using platform::ImageCanvas;
using platform::PointF;
using platform::Rgb;

QRgb rgb(Rgb c) {
  return qRgb(c.red, c.green, c.blue);
}

struct CanvasFixture : ::testing::Test {
  std::vector<QRect> dirty;
  ImageCanvas canvas{QSize(200, 120), 1, Qt::black, [this](const QRect& r) { dirty.push_back(r); }};
  // The whole client area, as the window shows it.
  QImage image() { return canvas.windowImage(); }

  // The bounding box of every pixel that is not black.
  QRect ink() {
    const QImage shown = image();
    QRect box;
    for (int y = 0; y < shown.height(); ++y)
      for (int x = 0; x < shown.width(); ++x)
        if (shown.pixel(x, y) != qRgb(0, 0, 0)) box |= QRect(x, y, 1, 1);
    return box;
  }
};

TEST_F(CanvasFixture, BoxCoversExactlyFromItsFirstCornerUpToItsSecond) {
  canvas.fillBox({10, 20}, {25, 35}, {255, 255, 255});
  EXPECT_EQ(ink(), QRect(10, 20, 15, 15));
  canvas.fillBox({10, 20}, {25, 35}, {0, 0, 0});
  EXPECT_TRUE(ink().isNull());
}

TEST_F(CanvasFixture, LineIncludesBothEndsAndFractionsRoundToTheNearestPixel) {
  const Rgb cyan{0, 255, 255};
  canvas.drawLine({15.4f, 15}, {115, 15}, cyan);
  canvas.drawLine({115, 15}, {115, 60.4f}, cyan);
  EXPECT_EQ(ink(), QRect(QPoint(15, 15), QPoint(115, 60)));
  EXPECT_EQ(image().pixel(15, 15), rgb(cyan));
  EXPECT_EQ(image().pixel(115, 60), rgb(cyan));
  EXPECT_EQ(image().pixel(60, 16), qRgb(0, 0, 0));
}

TEST_F(CanvasFixture, SetPixelUsesTheForeColourAndMovesThePen) {
  canvas.setForeColor({250, 210, 255});
  canvas.setPixel({40, 30});
  EXPECT_EQ(image().pixel(40, 30), qRgb(250, 210, 255));
  EXPECT_EQ(ink(), QRect(40, 30, 1, 1));
  EXPECT_EQ(canvas.pen(), (PointF{40, 30}));
}

// Text hangs from the pen by its top-left, not from its baseline, and is
// drawn over what is there without a background box.
TEST_F(CanvasFixture, PrintPutsTheTextsTopLeftAtThePenTransparently) {
  canvas.fillBox({0, 0}, {200, 120}, {0, 0, 200});
  canvas.setForeColor({255, 255, 255});
  canvas.setFontSize(13);
  canvas.setPixel({50, 40});
  canvas.print("＠ 519 ");
  const QImage shown = image();
  const QFontMetrics metrics(canvas.font(), &shown);
  QRect white;
  int blue = 0;
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x) {
      if (shown.pixel(x, y) == qRgb(255, 255, 255)) white |= QRect(x, y, 1, 1);
      if (shown.pixel(x, y) == qRgb(0, 0, 200)) ++blue;
    }
  EXPECT_GE(white.top(), 40);
  EXPECT_LT(white.top(), 40 + metrics.ascent());
  EXPECT_LE(white.bottom(), 40 + metrics.height());
  EXPECT_GE(white.left(), 50);
  EXPECT_GT(white.width(), metrics.horizontalAdvance("＠ 5"));
  // Between the glyphs' strokes the blue is still there.
  EXPECT_GT(blue, 200 * 120 - white.width() * white.height());
  EXPECT_EQ(canvas.pen(), (PointF{0, 40.0f + static_cast<float>(metrics.height())}));
}

// The saver warns when no installed face has its glyphs; the test machine
// has one, and no face has a character Unicode never assigned.
TEST_F(CanvasFixture, KnowsWhetherItsFontDrawsEveryCharacter) {
  EXPECT_TRUE(canvas.fontDrawsAll("♪〒＠"));
  EXPECT_TRUE(canvas.fontDrawsAll("設定はありません。"));
  EXPECT_FALSE(canvas.fontDrawsAll("＠\u0378"));
}

TEST_F(CanvasFixture, ClearBlacksOutAndPutsThePenHome) {
  canvas.setForeColor({255, 0, 0});
  canvas.setPixel({5, 5});
  canvas.print("x");
  canvas.clear();
  EXPECT_TRUE(ink().isNull());
  EXPECT_EQ(canvas.pen(), (PointF{0, 0}));
}

TEST_F(CanvasFixture, ReportsEveryChangedAreaSoTheWindowRepaintsIt) {
  canvas.fillBox({10, 10}, {20, 20}, {255, 255, 255});
  canvas.setForeColor({255, 255, 255});
  canvas.setPixel({100, 50});
  canvas.print("＠");
  const QRect changed = ink();
  QRect reported;
  for (const QRect& r : dirty) reported |= r;
  EXPECT_TRUE(reported.contains(changed)) << "ink outside the reported areas would never reach the screen";
  EXPECT_LT(reported.width() * reported.height(), 200 * 120) << "only the changed parts";
}

}  // namespace

namespace {

// Characters are shaped one by one and set side by side; that must come out
// exactly as Qt draws the whole text.
TEST(CanvasText, PrintDrawsWhatQtDrawsForTheWholeText) {
  const char* texts[] = {"♪: 519 ", "〒: 0 ", "＠", " 40000 ", "-3 ", "♪:  1 "};
  for (const char* text : texts) {
    platform::ImageCanvas canvas(QSize(160, 40), 1, Qt::black);
    canvas.setForeColor({250, 217, 255});
    canvas.setFontSize(13);
    canvas.setPixel({10.f, 8.f});
    canvas.print(text);

    QImage expected(QSize(160, 40), QImage::Format_RGB32);
    const int dotsPerMeter = qRound(96 / 0.0254);
    expected.setDotsPerMeterX(dotsPerMeter);
    expected.setDotsPerMeterY(dotsPerMeter);
    expected.fill(Qt::black);
    {
      QPainter painter(&expected);
      painter.fillRect(QRect(10, 8, 1, 1), QColor(250, 217, 255));
      painter.setFont(canvas.font());
      painter.setPen(QColor(250, 217, 255));
      painter.drawText(QPoint(10, 8 + QFontMetrics(canvas.font(), &expected).ascent()),
                       QString::fromUtf8(text));
    }
    EXPECT_EQ(canvas.windowImage(), expected) << text;
  }
}

}  // namespace

namespace {

QImage blankAt96Dpi(QSize size, QColor color) {
  QImage image(size, QImage::Format_RGB32);
  const int dotsPerMeter = qRound(96 / 0.0254);
  image.setDotsPerMeterX(dotsPerMeter);
  image.setDotsPerMeterY(dotsPerMeter);
  image.fill(color);
  return image;
}

// Text is drawn from masks of the canvas's own, blended by hand; over any
// pixels, at any fraction of a pixel, it must come out as Qt's painter
// draws it: over colours, over other text and over the runs of a number
// whose digits start at ever other fractions.
TEST(CanvasText, DrawsWhatQtDrawsOverAnythingAtEveryFraction) {
  struct Print {
    float x, y;
    const char* text;
    Rgb color;
  };
  const Print prints[] = {
      {3, 4, "♪: 519 ", {250, 217, 255}},
      {5, 6, "〒: 1234567890 ", {250, 249, 255}},
      {41, 5, "＠", {250, 200, 255}},
      {2, 17, "-3 :♪〒＠ 98 ", {0, 255, 255}},
      {7.4f, 18.6f, " 40000 ", {255, 255, 255}},
      {90, 30, "〒", {12, 34, 56}},
      {90, 30, "＠", {250, 230, 255}},
      {1, 40, " 111 222 333 444 555 666 777 888 999 ", {250, 210, 255}},
  };
  const QSize size(260, 64);
  platform::ImageCanvas canvas(size, 1, Qt::black);
  canvas.setFontSize(13);
  QImage expected = blankAt96Dpi(size, Qt::black);
  QPainter painter(&expected);
  painter.setFont(canvas.font());
  const int ascent = QFontMetrics(canvas.font(), &expected).ascent();
  // Stripes of colour first, so text lands on more than black.
  for (int stripe = 0; stripe < 26; ++stripe) {
    const Rgb color{static_cast<std::uint8_t>(stripe * 9), static_cast<std::uint8_t>(255 - stripe * 7),
                    static_cast<std::uint8_t>(stripe * 5)};
    canvas.fillBox({static_cast<float>(stripe * 10), 0}, {static_cast<float>(stripe * 10 + 4), 64}, color);
    painter.fillRect(QRect(stripe * 10, 0, 4, 64), QColor(color.red, color.green, color.blue));
  }
  for (const Print& p : prints) {
    canvas.setForeColor(p.color);
    canvas.setPixel({p.x, p.y});
    canvas.print(p.text);
    const QColor color(p.color.red, p.color.green, p.color.blue);
    const QPoint at(canvas.scale().toDevice(p.x), canvas.scale().toDevice(p.y));
    painter.fillRect(QRect(at, QSize(1, 1)), color);
    painter.setPen(color);
    painter.drawText(QPoint(at.x(), at.y() + ascent), QString::fromUtf8(p.text));
  }
  painter.end();
  EXPECT_EQ(canvas.windowImage(), expected);
  // Qt on this machine blends without gamma, so the canvas's own masks are
  // what drew; elsewhere the comparison above still holds through Qt.
  RecordProperty("own_glyphs", canvas.drawsOwnGlyphs() ? "yes" : "no");
}

// A picture in a corner of an 8K screen keeps pixels for that corner only;
// what lies outside reads as black and takes no memory.
TEST(CanvasMemory, RetainsOnlyWhatWasDrawnWhateverTheScreensSize) {
  std::vector<QSize> allocations;
  platform::ImageCanvas canvas(QSize(7680, 4320), 1, Qt::black, {}, [&](QSize size) {
    allocations.push_back(size);
    struct Heap final : platform::ImageCanvas::PixelMemory {
      explicit Heap(QSize s) : size_(s), words_(std::size_t(s.width()) * std::size_t(s.height())) {}
      std::uint32_t* words() override { return words_.data(); }
      QSize size() const override { return size_; }
      QSize size_;
      std::vector<std::uint32_t> words_;
    };
    return std::make_unique<Heap>(size);
  });
  EXPECT_TRUE(canvas.retainedArea().isEmpty()) << "nothing drawn, nothing kept";
  EXPECT_TRUE(allocations.empty());
  const Rgb cyan{0, 255, 255};
  canvas.drawLine({6915, 3715}, {7415, 3715}, cyan);
  canvas.drawLine({7415, 3715}, {7415, 4215}, cyan);
  canvas.setForeColor({250, 220, 255});
  canvas.setPixel({7430, 4000});
  canvas.print("♪: 12 ");
  canvas.fillBox({7430, 4090}, {7600, 4230}, {0, 0, 0});
  const QRect picture(QPoint(6915, 3715), QPoint(7599, 4229));
  EXPECT_TRUE(picture.contains(canvas.retainedArea()))
      << "kept " << canvas.retainedArea().width() << "x" << canvas.retainedArea().height();
  for (const QSize& size : allocations) EXPECT_LE(size.width() * size.height(), 700 * 530);
  EXPECT_EQ(canvas.pixel({7415, 3715}), qRgb(0, 255, 255));
  EXPECT_EQ(canvas.pixel({100, 100}), qRgb(0, 0, 0));
  EXPECT_EQ(canvas.pixel({7679, 4319}), qRgb(0, 0, 0));
}

// Growing to take in new drawing keeps what was drawn before, whichever
// way the new part lies.
TEST(CanvasMemory, GrowingKeepsWhatWasThere) {
  platform::ImageCanvas canvas(QSize(300, 200), 1, Qt::black);
  const struct {
    QPoint at;
    Rgb color;
  } boxes[] = {{{150, 100}, {255, 0, 0}},
               {{10, 120}, {0, 255, 0}},
               {{200, 5}, {0, 0, 255}},
               {{5, 5}, {255, 255, 0}},
               {{280, 180}, {0, 255, 255}}};
  for (const auto& box : boxes)
    canvas.fillBox({static_cast<float>(box.at.x()), static_cast<float>(box.at.y())},
                   {static_cast<float>(box.at.x() + 12), static_cast<float>(box.at.y() + 9)}, box.color);
  const QImage shown = canvas.windowImage();
  for (const auto& box : boxes) {
    EXPECT_EQ(shown.pixel(box.at), qRgb(box.color.red, box.color.green, box.color.blue));
    EXPECT_EQ(shown.pixel(box.at + QPoint(11, 8)), qRgb(box.color.red, box.color.green, box.color.blue));
    EXPECT_EQ(shown.pixel(box.at + QPoint(12, 9)), qRgb(0, 0, 0));
  }
}

// Clear still means the whole form: black everywhere and the pen home, and
// the window hears of all that was drawn, so it blacks that out too. The
// next picture, drawn elsewhere, shows nothing of the last one.
TEST_F(CanvasFixture, ClearForgetsThePictureAndTheNextStartsOnBlack) {
  canvas.setForeColor({255, 255, 255});
  canvas.fillBox({20, 10}, {60, 40}, {200, 100, 50});
  canvas.setPixel({150, 90});
  canvas.print("＠");
  const QRect drawn = ink();
  dirty.clear();
  canvas.clear();
  EXPECT_TRUE(ink().isNull());
  EXPECT_EQ(canvas.pen(), (PointF{0, 0}));
  QRect reported;
  for (const QRect& r : dirty) reported |= r;
  EXPECT_TRUE(reported.contains(drawn)) << "the window must black out what the picture covered";
  canvas.fillBox({100, 20}, {110, 30}, {0, 255, 0});
  EXPECT_EQ(ink(), QRect(100, 20, 10, 10));
}

// Erasing with black writes only where there is something to erase, and
// reports only that; still every pixel of the box ends up black.
TEST_F(CanvasFixture, ErasingWithBlackLeavesTheBoxBlackAndReportsWhatChanged) {
  canvas.fillBox({0, 0}, {200, 120}, {9, 9, 9});
  canvas.fillBox({0, 0}, {200, 120}, {0, 0, 0});
  EXPECT_TRUE(ink().isNull());
  canvas.setForeColor({250, 220, 255});
  canvas.setPixel({40, 30});
  canvas.print("♪: 7 ");
  canvas.setPixel({40, 45});
  canvas.print("〒: 8 ");
  const QRect text = ink();
  dirty.clear();
  canvas.fillBox({30, 25}, {200, 120}, {0, 0, 0});
  EXPECT_TRUE(ink().isNull());
  ASSERT_FALSE(dirty.empty());
  QRect reported;
  for (const QRect& r : dirty) reported |= r;
  EXPECT_TRUE(reported.contains(text));
  EXPECT_LT(reported.width() * reported.height(), 170 * 95) << "the blank part of the box needs no repaint";

  // Ink on both sides of an erase's edge, then the rest erased: what the
  // first erase left must go with the second.
  canvas.fillBox({50, 50}, {60, 60}, {255, 255, 255});
  canvas.fillBox({0, 0}, {55, 120}, {0, 0, 0});
  EXPECT_EQ(ink(), QRect(55, 50, 5, 10));
  canvas.fillBox({55, 0}, {200, 120}, {0, 0, 0});
  EXPECT_TRUE(ink().isNull()) << "ink left in a tile the first erase only partly covered";
}

}  // namespace
