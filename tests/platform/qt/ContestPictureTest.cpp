#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QPainter>
#include <cmath>

#include "fakes/Fakes.h"
#include "platform/qt/ImageCanvas.h"
#include "saver/ContestScripts.h"
#include "saver/ContestView.h"
#include "saver/RoundLoop.h"
#include "saver/StoppingWindow.h"

// The contest's picture as the Qt canvas draws it, pixel by pixel.
namespace {

constexpr QRgb BLACK = 0xFF000000;
constexpr QRgb CYAN = 0xFF00FFFF;

struct RenderFixture : ::testing::Test {
  static constexpr int W = 1280;
  static constexpr int H = 1024;
  platform::ImageCanvas canvas{QSize(W, H), 1, Qt::black};
  fakes::ScriptedRandom random{{}, draws::STAY};

  QRgb pixel(float x, float y) {
    return canvas.pixel(QPoint(canvas.scale().toDevice(x), canvas.scale().toDevice(y)));
  }

  // Plays until the given pause and hands back the loop for its state.
  void playUntilPause(RoundLoop& loop, const std::vector<float>& draws) {
    for (float u : draws) random.push(u);
    EXPECT_THROW(loop.run(), fakes::ProgramEnded);
  }
};

TEST_F(RenderFixture, FrameIsLightCyanAndEveryPelletAnchorIsInTheRoundsColour) {
  StoppingWindow window(0);
  RoundLoop loop(window, canvas, random, W, H);
  playUntilPause(loop, {0.5f, 0.3f, 0.6f});
  const platform::PointF origin = loop.view().origin();
  // The round stands on the whole pixel that its draws round to.
  EXPECT_FLOAT_EQ(origin.x, std::floor(0.3f * (W - 700) + 0.5f));
  EXPECT_FLOAT_EQ(origin.y, std::floor(0.6f * (H - 530) + 0.5f));
  const QRgb pale = qRgb(250, 225, 255);
  for (float t = 15; t <= 515; t += 1) {
    ASSERT_EQ(pixel(origin.x + t, origin.y + 15), CYAN) << t;
    ASSERT_EQ(pixel(origin.x + t, origin.y + 515), CYAN) << t;
    ASSERT_EQ(pixel(origin.x + 15, origin.y + t), CYAN) << t;
    ASSERT_EQ(pixel(origin.x + 515, origin.y + t), CYAN) << t;
  }
  EXPECT_EQ(pixel(origin.x + 14, origin.y + 15), BLACK);
  EXPECT_EQ(pixel(origin.x + 516, origin.y + 515), BLACK);
  for (int cell = 0; cell < Contest::CELL_COUNT; ++cell) {
    const platform::PointF anchor = loop.view().cellAnchor(cell);
    const bool drawn = (cell >= 16 && cell <= 239) || cell == 0 || cell == 255;
    EXPECT_EQ(pixel(anchor.x, anchor.y) == pale, drawn) << "cell " << cell;
  }
  for (float row : {300.f, 330.f, 345.f, 390.f, 405.f, 450.f, 465.f})
    EXPECT_EQ(pixel(origin.x + 530, origin.y + row), pale) << "scoreboard row " << row;
}

TEST_F(RenderFixture, StepsEraseExactlyTheLeftCellsAndRedrawTheScoreboardRows) {
  StoppingWindow window(1);
  RoundLoop loop(window, canvas, random, W, H);
  // Step 1: runner 0 right onto an empty cell, runner 1 up onto a pellet.
  // Step 2: runner 1 up again, leaving the pellet's cell.
  playUntilPause(loop, {0.f, 0.f, 0.f, draws::RIGHT, draws::UP, draws::STAY, draws::UP});
  ASSERT_EQ(loop.contest().position(1), 223);
  const QRgb pale = qRgb(250, 200, 255);
  for (int left : {0, 239}) {
    const platform::PointF anchor = loop.view().cellAnchor(left);
    for (int dy = 0; dy < 15; ++dy)
      for (int dx = 0; dx < 15; ++dx)
        ASSERT_EQ(pixel(anchor.x + static_cast<float>(dx), anchor.y + static_cast<float>(dy)), BLACK)
            << "cell " << left << " at " << dx << "," << dy;
  }
  // The box is 15 x 15 whatever the glyph: the pellet's ink below it stays.
  const platform::PointF eaten = loop.view().cellAnchor(239);
  bool inkBelowTheBox = false;
  for (int dy = 15; dy < 20; ++dy)
    for (int dx = 0; dx < 15; ++dx)
      inkBelowTheBox |= qRed(pixel(eaten.x + static_cast<float>(dx), eaten.y + static_cast<float>(dy))) > 0;
  EXPECT_TRUE(inkBelowTheBox);
  // Pellet and runner share a cell until the runner's next turn.
  EXPECT_EQ(pixel(loop.view().cellAnchor(223).x, loop.view().cellAnchor(223).y), pale);
  EXPECT_EQ(pixel(loop.view().cellAnchor(1).x, loop.view().cellAnchor(1).y), pale);
  for (float row : {390.f, 405.f, 450.f, 465.f, 500.f, 515.f})
    EXPECT_EQ(pixel(530, row), pale) << "scoreboard row " << row;
  // Right of the short texts, the erased panel is black to its far edge.
  for (int y = 390; y < 530; ++y)
    for (int x = 640; x < 700; ++x) ASSERT_EQ(canvas.pixel(QPoint(x, y)), BLACK) << x << "," << y;
}

// The whole picture drawn the plain way: every call straight onto a QImage
// of the screen with Qt's painter, at the screen's scale.
class PaintedCanvas final : public platform::Canvas {
 public:
  PaintedCanvas(QSize size, const QFont& font, double scale = 1)
      : image_(size, QImage::Format_RGB32), font_(font), scale_(scale) {
    const int dotsPerMeter = qRound(96 * scale_.factor() / 0.0254);
    image_.setDotsPerMeterX(dotsPerMeter);
    image_.setDotsPerMeterY(dotsPerMeter);
    image_.fill(Qt::black);
  }
  void clear() override {
    image_.fill(Qt::black);
    pen_ = {};
  }
  void setForeColor(platform::Rgb c) override { fore_ = QColor(c.red, c.green, c.blue); }
  void setFontSize(int points) override { font_.setPointSize(points); }
  // The contest draws only lines along an axis: a layout pixel thick.
  void drawLine(platform::PointF a, platform::PointF b, platform::Rgb c) override {
    if (scale_.factor() == 1) {
      QPainter painter(&image_);
      painter.setPen(QPen(QColor(c.red, c.green, c.blue), 0));
      painter.drawLine(QPoint(scale_.toDevice(a.x), scale_.toDevice(a.y)),
                       QPoint(scale_.toDevice(b.x), scale_.toDevice(b.y)));
      return;
    }
    QPainter(&image_).fillRect(inDevice(scale_.straightLine(a, b)), QColor(c.red, c.green, c.blue));
  }
  void fillBox(platform::PointF a, platform::PointF b, platform::Rgb c) override {
    QPainter(&image_).fillRect(inDevice(scale_.box(a, b)), QColor(c.red, c.green, c.blue));
  }
  void setPixel(platform::PointF at) override {
    QPainter(&image_).fillRect(inDevice(scale_.box(at, {at.x + 1, at.y + 1})), fore_);
    pen_ = at;
  }
  void print(std::string_view utf8) override {
    QPainter painter(&image_);
    painter.setFont(font_);
    painter.setPen(fore_);
    const QFontMetrics metrics(font_, &image_);
    painter.drawText(QPoint(scale_.toDevice(pen_.x), scale_.toDevice(pen_.y) + metrics.ascent()),
                     QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
    pen_ = {0, pen_.y + scale_.toLayout(metrics.height())};
  }
  platform::PointF pen() const override { return pen_; }
  bool fontDrawsAll(std::string_view) const override { return true; }
  const QImage& image() const { return image_; }

 private:
  static QRect inDevice(platform::DeviceBox box) {
    return {box.left, box.top, box.right - box.left, box.bottom - box.top};
  }

  QImage image_;
  QFont font_;
  platform::DeviceScale scale_;
  QColor fore_{Qt::black};
  platform::PointF pen_;
};

// Every call goes to both canvases.
class BothCanvases final : public platform::Canvas {
 public:
  BothCanvases(platform::Canvas& a, platform::Canvas& b) : a_(a), b_(b) {}
  void clear() override { a_.clear(), b_.clear(); }
  void setForeColor(platform::Rgb c) override { a_.setForeColor(c), b_.setForeColor(c); }
  void setFontSize(int points) override { a_.setFontSize(points), b_.setFontSize(points); }
  void drawLine(platform::PointF f, platform::PointF t, platform::Rgb c) override {
    a_.drawLine(f, t, c), b_.drawLine(f, t, c);
  }
  void fillBox(platform::PointF f, platform::PointF t, platform::Rgb c) override {
    a_.fillBox(f, t, c), b_.fillBox(f, t, c);
  }
  void setPixel(platform::PointF at) override { a_.setPixel(at), b_.setPixel(at); }
  void print(std::string_view utf8) override { a_.print(utf8), b_.print(utf8); }
  platform::PointF pen() const override { return a_.pen(); }
  bool fontDrawsAll(std::string_view utf8) const override { return a_.fontDrawsAll(utf8); }

 private:
  platform::Canvas& a_;
  platform::Canvas& b_;
};

// Compares the two at every pause, and ends the run after `pauses` of them.
class ComparingWindow final : public SaverWindow {
 public:
  ComparingWindow(platform::ImageCanvas& ours, const PaintedCanvas& painted, int pausesToRun)
      : ours_(ours), painted_(painted), pausesLeft_(pausesToRun) {}
  void showWindow() override {}
  void openingEffects() override {}
  void refreshWindow() override {}
  void pauseWatching(int) override {
    ++pauses;
    if (firstDifference < 0 && ours_.windowImage() != painted_.image()) firstDifference = pauses;
    if (--pausesLeft_ == 0) throw fakes::ProgramEnded{};
  }
  int pauses = 0;
  int firstDifference = -1;

 private:
  platform::ImageCanvas& ours_;
  const PaintedCanvas& painted_;
  int pausesLeft_;
};

// Rounds of the real contest, clears between them included: after every
// step and every round, the retained canvas with its own fills and glyphs
// shows exactly what Qt's painter draws on a whole screen the plain way.
TEST(ContestPictureAsQtPaintsIt, EveryStepOfThreeRoundsIsTheSamePicture) {
  constexpr int WIDTH = 720;
  constexpr int HEIGHT = 560;
  platform::ImageCanvas ours(QSize(WIDTH, HEIGHT), 1, Qt::black);
  PaintedCanvas painted(QSize(WIDTH, HEIGHT), ours.font());
  BothCanvases both(ours, painted);
  // Past the first round's 520 steps and the second's 540, into the third.
  ComparingWindow window(ours, painted, 1200);
  fakes::SeededRandom random(20261218);
  RoundLoop loop(window, both, random, WIDTH, HEIGHT);
  EXPECT_THROW(loop.run(), fakes::ProgramEnded);
  EXPECT_GE(loop.contest().roundNumber(), 2);
  EXPECT_EQ(window.firstDifference, -1) << "the pictures differ from pause " << window.firstDifference;
}

// The same at other scales: held erases, ink tiles and glyph masks work in
// device pixels and come out as the plain drawing, through round 1, its
// pause and the clear, into round 2.
class ScaledContestPicture : public ::testing::TestWithParam<double> {};

TEST_P(ScaledContestPicture, EveryStepIsTheSamePicture) {
  const double scale = GetParam();
  constexpr int WIDTH = 720;
  constexpr int HEIGHT = 560;
  const QSize device(static_cast<int>(std::lround(WIDTH * scale)),
                     static_cast<int>(std::lround(HEIGHT * scale)));
  platform::ImageCanvas ours(device, scale, Qt::black);
  PaintedCanvas painted(device, ours.font(), scale);
  BothCanvases both(ours, painted);
  ComparingWindow window(ours, painted, 600);
  fakes::SeededRandom random(20270103);
  RoundLoop loop(window, both, random, WIDTH, HEIGHT);
  EXPECT_THROW(loop.run(), fakes::ProgramEnded);
  EXPECT_EQ(loop.contest().roundNumber(), 2);
  EXPECT_EQ(window.firstDifference, -1) << "the pictures differ from pause " << window.firstDifference;
}

INSTANTIATE_TEST_SUITE_P(AtScales, ScaledContestPicture, ::testing::Values(1.25, 1.5, 2.0),
                         [](const auto& test) {
                           return "Times" + std::to_string(std::lround(test.param * 100));
                         });

}  // namespace
