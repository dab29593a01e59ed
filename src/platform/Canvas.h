#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

struct Rgb {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

struct PointF {
  float x = 0;
  float y = 0;
  friend bool operator==(const PointF&, const PointF&) = default;
};

// Drawing on a form, in layout pixels (those of a 96-dpi screen), origin at
// the top-left of its client area. A canvas on a screen at another scale
// turns them into its own device pixels and draws lines and glyphs at that
// resolution, so its callers never learn the scale. Boxes cover [from, to)
// in both axes, so a box from (0, 0) to (15, 15) is exactly 15 x 15 pixels;
// lines include both end points.
class Canvas {
 public:
  virtual ~Canvas() = default;

  // Fills with the background colour and puts the pen at (0, 0).
  virtual void clear() = 0;
  virtual void setForeColor(Rgb color) = 0;
  virtual void setFontSize(int points) = 0;
  virtual void drawLine(PointF from, PointF to, Rgb color) = 0;
  virtual void fillBox(PointF from, PointF to, Rgb color) = 0;
  // Sets one pixel in the fore colour and moves the pen there.
  virtual void setPixel(PointF at) = 0;
  // Draws UTF-8 text in the fore colour on a transparent background, its
  // top-left at the pen; the pen then moves to the start of the next line.
  virtual void print(std::string_view utf8) = 0;
  virtual PointF pen() const = 0;

  // Whether the canvas's font, fallbacks included, draws every character
  // of the UTF-8 text.
  virtual bool fontDrawsAll(std::string_view utf8) const = 0;
};

// A number as print shows it: the sign's place (blank when not negative),
// the digits, one trailing blank. 519 gives " 519 ", -3 gives "-3 ".
std::string printedNumber(long long value);

}  // namespace platform
