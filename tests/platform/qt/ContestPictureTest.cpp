#include <gtest/gtest.h>

#include "fakes/Fakes.h"
#include "platform/qt/ImageCanvas.h"
#include "saver/ContestScripts.h"
#include "saver/ContestView.h"
#include "saver/RoundLoop.h"

// The contest's picture as the Qt canvas draws it, pixel by pixel.
namespace {

using platform::toPixel;

// Stops the loop at a chosen pause, so the picture can be looked at there.
class StoppingWindow final : public SaverWindow {
 public:
  explicit StoppingWindow(int pausesToRun) : pausesLeft_(pausesToRun) {}
  void showWindow() override {}
  void openingEffects() override {}
  void refreshWindow() override {}
  void pauseWatching(int) override {
    if (pausesLeft_-- == 0) throw fakes::ProgramEnded{};
  }

 private:
  int pausesLeft_;
};

constexpr QRgb BLACK = 0xFF000000;
constexpr QRgb CYAN = 0xFF00FFFF;

struct RenderFixture : ::testing::Test {
  static constexpr int W = 1280;
  static constexpr int H = 1024;
  platform::ImageCanvas canvas{QSize(W, H), 96, Qt::black};
  fakes::ScriptedRandom random{{}, draws::STAY};

  QRgb pixel(float x, float y) const { return canvas.pixel(QPoint(toPixel(x), toPixel(y))); }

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
  EXPECT_FLOAT_EQ(origin.x, 0.3f * (W - 700));
  EXPECT_FLOAT_EQ(origin.y, 0.6f * (H - 530));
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

}  // namespace
