#pragma once

#include <string>

#include "platform/Canvas.h"
#include "platform/Random.h"
#include "platform/Tunables.h"
#include "saver/Contest.h"

// Draws a Contest on a canvas: the frame, the pellets and runners, and the
// scoreboard to their right. It reads the contest and keeps only the round's
// look: where the picture stands and its pale colour.
class ContestView {
 public:
  static constexpr platform::Rgb FRAME_COLOR{0, 255, 255};
  static constexpr platform::Rgb ERASE_COLOR{0, 0, 0};
  static constexpr float CELL_PITCH = 30;
  static constexpr float CELL_SIZE = 15;
  // The picture's extent from its origin: frame, then scoreboard boxes.
  static constexpr float PICTURE_WIDTH = tunables::PICTURE_LAYOUT_WIDTH;
  static constexpr float PICTURE_HEIGHT = tunables::PICTURE_LAYOUT_HEIGHT;

  ContestView(const Contest& contest, platform::Canvas& canvas, float screenWidth, float screenHeight);

  // The screen's size from the next round's look on, in layout pixels.
  void setScreenSize(float screenWidth, float screenHeight) {
    screenWidth_ = screenWidth;
    screenHeight_ = screenHeight;
  }

  // Three draws, in order: the green of the colour, the x origin, the y origin.
  void pickRoundLook(platform::Random& random);

  void drawFrame();
  void drawPellet(int cell);
  void drawRunner(int runner);
  void eraseCell(int cell);
  void drawRoundNumber();
  void drawWinsLine(int runner);
  void drawTotalLine(int runner);
  void drawRoundScoreLine(int runner);
  void erasePanel();
  void drawStepsLeft();
  void drawBudget();

  platform::PointF origin() const { return origin_; }
  platform::Rgb foreColor() const { return foreColor_; }
  // Where a cell's glyph stands on the canvas.
  platform::PointF cellAnchor(int cell) const;

  static const char* runnerGlyph(int runner);
  static constexpr const char* PELLET_GLYPH = "＠";

 private:
  void write(float x, float y, const std::string& text);
  void writeRunnerLine(float y, int runner, long long value);

  const Contest& contest_;
  platform::Canvas& canvas_;
  // In layout pixels.
  float screenWidth_;
  float screenHeight_;
  platform::PointF origin_;
  platform::Rgb foreColor_;
};
