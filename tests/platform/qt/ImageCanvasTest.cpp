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
  ImageCanvas canvas{QSize(200, 120), 96, Qt::black, [this](const QRect& r) { dirty.push_back(r); }};
  const QImage& image() const { return canvas.image(); }

  // The bounding box of every pixel that is not black.
  QRect ink() const {
    QRect box;
    for (int y = 0; y < image().height(); ++y)
      for (int x = 0; x < image().width(); ++x)
        if (image().pixel(x, y) != qRgb(0, 0, 0)) box |= QRect(x, y, 1, 1);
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
  const QFontMetrics metrics(canvas.font(), &image());
  QRect white;
  int blue = 0;
  for (int y = 0; y < image().height(); ++y)
    for (int x = 0; x < image().width(); ++x) {
      if (image().pixel(x, y) == qRgb(255, 255, 255)) white |= QRect(x, y, 1, 1);
      if (image().pixel(x, y) == qRgb(0, 0, 200)) ++blue;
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
    platform::ImageCanvas canvas(QSize(160, 40), 96, Qt::black);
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
    EXPECT_EQ(canvas.image(), expected) << text;
  }
}

}  // namespace
