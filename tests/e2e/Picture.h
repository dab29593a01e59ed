#pragma once

// Screenshots and the few ways the tests read them.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  int right() const { return x + width; }
  int bottom() const { return y + height; }
  bool empty() const { return width <= 0 || height <= 0; }
  bool contains(int px, int py) const { return px >= x && px < right() && py >= y && py < bottom(); }
  friend bool operator==(const Rect&, const Rect&) = default;
};
std::string describe(const Rect& rect);

// 0xRRGGBB.
using Pixel = std::uint32_t;
inline int red(Pixel p) {
  return static_cast<int>((p >> 16) & 0xFF);
}
inline int green(Pixel p) {
  return static_cast<int>((p >> 8) & 0xFF);
}
inline int blue(Pixel p) {
  return static_cast<int>(p & 0xFF);
}
inline Pixel rgb(int r, int g, int b) {
  return static_cast<Pixel>((r << 16) | (g << 8) | b);
}
std::string describe(Pixel pixel);

class Image {
 public:
  Image() = default;
  Image(int width, int height) : width_(width), height_(height), pixels_(std::size_t(width) * height) {}

  int width() const { return width_; }
  int height() const { return height_; }
  Rect rect() const { return {0, 0, width_, height_}; }
  Pixel at(int x, int y) const { return pixels_[std::size_t(y) * width_ + x]; }
  Pixel& at(int x, int y) { return pixels_[std::size_t(y) * width_ + x]; }

  // Written for people to look at; failures to write are only reported.
  void savePng(const std::filesystem::path& path) const;

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<Pixel> pixels_;
};

// The bounding box of the pixels `isInk` accepts inside `area`; empty if none.
Rect inkBounds(const Image& image, const Rect& area, const std::function<bool(Pixel)>& isInk);
long countPixels(const Image& image, const Rect& area, const std::function<bool(Pixel)>& match);
// Pixels of `area` that are not black and lie outside `keep`.
long nonBlackOutside(const Image& image, const Rect& area, const Rect& keep);
inline long nonBlackOutside(const Image& image, const Rect& keep) {
  return nonBlackOutside(image, image.rect(), keep);
}

// The contest's frame: a square outline in one colour whose sides run from
// its top-left corner to 500 pixels further, both ends drawn. On a screen
// at a scale s those are layout pixels: the sides are s device pixels
// thick, about, and the outline 501 s across.
inline constexpr Pixel FRAME_COLOR = 0x00FFFF;
inline constexpr int FRAME_SPAN = 500;
struct FrameSearch {
  std::optional<Rect> frame;  // 501 x 501 (times the scale), when there is exactly one
  std::string problem;        // why not, otherwise
};
// On a screen at `scale` device pixels to a layout pixel the outline is
// 501 layout pixels a side, each side one layout pixel thick, so as many
// device pixels as the scale rounds to at that place (1 or 2 at 1.5).
FrameSearch findSoleFrame(const Image& image, double scale = 1);

// Text drawn in one fore colour over black, antialiased: every inked pixel is
// that colour scaled by its coverage, so blue (255 in the colours the
// contest uses) is the coverage itself.
struct TintSearch {
  std::optional<int> green;  // the fore colour is (250, green, 255)
  long inkPixels = 0;
  long strayPixels = 0;  // inked but not a shade of that colour
  std::string problem;   // empty when the colour is in range and strays are rare
};
TintSearch findPaleTint(const Image& image, const Rect& area);

// The coverage of a pale text area: blue per pixel, the same whatever green
// the round picked, so text can be compared across rounds.
std::vector<std::uint8_t> coverage(const Image& image, const Rect& area);

// Runs of columns with ink separated by blank columns, each as the box of its
// ink, and how many of them are the hollow rectangles a font draws for a
// character it lacks.
struct GlyphRuns {
  std::vector<Rect> runs;
  int hollowBoxes = 0;
};
GlyphRuns glyphRuns(const Image& image, const Rect& area, const std::function<bool(Pixel)>& isInk);
// Dark text on a light, flat background, as in a dialog.
GlyphRuns darkGlyphRuns(const Image& image, const Rect& area);

}  // namespace e2e
