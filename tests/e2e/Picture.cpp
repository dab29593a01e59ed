/*
 * Measures screenshots for the desktop tests by testing pixels one at a time. Two simple passes,
 * counting the pixels that satisfy a predicate and finding the box around them, carry the searches
 * for the frame outline and for glyphs; the tint search and the coverage values read pixels
 * directly. Nothing here fails a test: the searches hand back what they found along with a problem
 * text for the caller to print. No state is kept between calls, so the results depend on the image
 * and the arguments alone.
 */
#include "Picture.h"

#include <QImage>
#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>

namespace e2e {

std::string describe(const Rect& rect) {
  std::ostringstream out;
  out << rect.width << "x" << rect.height << "+" << rect.x << "+" << rect.y;
  return out.str();
}

std::string describe(Pixel pixel) {
  char text[32];
  std::snprintf(text, sizeof text, "(%d,%d,%d)", red(pixel), green(pixel), blue(pixel));
  return text;
}

// A picture that can't be written is reported on stderr and the test goes on. An error from
// creating the directory is dropped because the save then fails and reports it.
void Image::savePng(const std::filesystem::path& path) const {
  QImage png(width_, height_, QImage::Format_RGB32);
  for (int y = 0; y < height_; ++y) {
    auto* line = reinterpret_cast<QRgb*>(png.scanLine(y));
    // Format_RGB32 expects the top byte to be 0xFF, while pixels here carry 0 there, as the
    // comparisons of black with 0 show.
    for (int x = 0; x < width_; ++x) line[x] = 0xFF000000u | at(x, y);
  }
  std::error_code ignored;
  std::filesystem::create_directories(path.parent_path(), ignored);
  if (!png.save(QString::fromStdString(path.string()), "PNG"))
    std::fprintf(stderr, "e2e: could not write %s\n", path.c_str());
}

Rect inkBounds(const Image& image, const Rect& area, const std::function<bool(Pixel)>& isInk) {
  // The bounds start inside out, so the first ink pixel sets all four. If none is found, right
  // stays below left and the empty Rect is returned.
  int left = area.right(), top = area.bottom(), right = area.x - 1, bottom = area.y - 1;
  for (int y = std::max(area.y, 0); y < std::min(area.bottom(), image.height()); ++y)
    for (int x = std::max(area.x, 0); x < std::min(area.right(), image.width()); ++x)
      if (isInk(image.at(x, y))) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  if (right < left) return {};
  return {left, top, right - left + 1, bottom - top + 1};
}

long countPixels(const Image& image, const Rect& area, const std::function<bool(Pixel)>& match) {
  long count = 0;
  for (int y = std::max(area.y, 0); y < std::min(area.bottom(), image.height()); ++y)
    for (int x = std::max(area.x, 0); x < std::min(area.right(), image.width()); ++x)
      if (match(image.at(x, y))) ++count;
  return count;
}

// Black means exactly 0 here, so even the faintest smoothed edge outside keep is counted.
long nonBlackOutside(const Image& image, const Rect& area, const Rect& keep) {
  long count = 0;
  for (int y = std::max(area.y, 0); y < std::min(area.bottom(), image.height()); ++y)
    for (int x = std::max(area.x, 0); x < std::min(area.right(), image.width()); ++x)
      if (image.at(x, y) != 0 && !keep.contains(x, y)) ++count;
  return count;
}

namespace {

// At a scale each layout pixel's edges are rounded on their own, so the
// outline's size and its sides' thickness may each be a device pixel off
// the exact product, and the sides may differ by one.
FrameSearch findScaledFrame(const Image& image, double scale, const Rect& bounds, long framePixels) {
  const auto isFrame = [](Pixel p) { return p == FRAME_COLOR; };
  // Each side is a layout pixel thick, and never less than a device pixel:
  // in a picture shrunk below a scale of 1 it is that one.
  const double outer = FRAME_SPAN * scale + std::max(scale, 1.0);
  std::ostringstream problem;
  if (std::abs(bounds.width - outer) > 1 || std::abs(bounds.height - outer) > 1) {
    problem << "frame-coloured pixels span " << describe(bounds) << ", not one outline about " << outer
            << " across";
    return {std::nullopt, problem.str()};
  }
  // Only the outermost line on each side has to be complete, since the lines behind it come and go
  // with the rounding.
  long missing = 0;
  for (int i = 0; i < bounds.width; ++i)
    missing +=
        !isFrame(image.at(bounds.x + i, bounds.y)) + !isFrame(image.at(bounds.x + i, bounds.bottom() - 1));
  for (int i = 0; i < bounds.height; ++i)
    missing +=
        !isFrame(image.at(bounds.x, bounds.y + i)) + !isFrame(image.at(bounds.right() - 1, bounds.y + i));
  // At a scale of 1.5 sides may be 1 or 2 pixels thick: the inside is taken 2 in from each edge,
  // so that a thick side isn't mistaken for ink within, while the least count assumes 1.
  const int thickest = static_cast<int>(std::ceil(scale));
  const Rect inside{bounds.x + thickest, bounds.y + thickest, bounds.width - 2 * thickest,
                    bounds.height - 2 * thickest};
  const long within = countPixels(image, inside, isFrame);
  // Corners are left out of this count, which keeps it a lower bound. It catches sides thinner
  // than the scale allows, which the edge check alone would pass.
  const long fewest = 4L * static_cast<long>(std::floor(scale)) * (bounds.width - 2 * thickest);
  if (missing > 0 || within > 0 || framePixels < fewest) {
    problem << "outline at " << describe(bounds) << " misses " << missing << " pixels of its edge, has "
            << within << " inside its sides and " << framePixels << " in all, where sides "
            << static_cast<int>(std::floor(scale)) << " to " << thickest << " thick have at least " << fewest;
    return {std::nullopt, problem.str()};
  }
  return {bounds, ""};
}

}  // namespace

FrameSearch findSoleFrame(const Image& image, double scale) {
  const auto isFrame = [](Pixel p) { return p == FRAME_COLOR; };
  const long framePixels = countPixels(image, image.rect(), isFrame);
  if (framePixels == 0) return {std::nullopt, "no pixel of the frame colour"};
  // The box spans every frame-coloured pixel in the image, so a second frame elsewhere makes it
  // too large, and one nested inside raises the count above a single outline's.
  const Rect bounds = inkBounds(image, image.rect(), isFrame);
  if (scale != 1) return findScaledFrame(image, scale, bounds, framePixels);
  std::ostringstream problem;
  if (bounds.width != FRAME_SPAN + 1 || bounds.height != FRAME_SPAN + 1) {
    problem << "frame-coloured pixels span " << describe(bounds) << ", not one " << FRAME_SPAN + 1 << "x"
            << FRAME_SPAN + 1 << " outline";
    return {std::nullopt, problem.str()};
  }
  long missing = 0;
  for (int i = 0; i <= FRAME_SPAN; ++i) {
    missing += !isFrame(image.at(bounds.x + i, bounds.y));
    missing += !isFrame(image.at(bounds.x + i, bounds.bottom() - 1));
    missing += !isFrame(image.at(bounds.x, bounds.y + i));
    missing += !isFrame(image.at(bounds.right() - 1, bounds.y + i));
  }
  // The four corners lie on two sides each.
  constexpr long outline = 4L * FRAME_SPAN;
  if (missing > 0 || framePixels != outline) {
    problem << "outline at " << describe(bounds) << " misses " << missing << " pixels and " << framePixels
            << " pixels have the frame colour where one outline has " << outline;
    return {std::nullopt, problem.str()};
  }
  return {bounds, ""};
}

// Works in two passes: the first takes the most frequent green among fully inked pixels as the
// fore colour's, the second checks that the other ink is that colour dimmed towards black. The
// green is set once such a pixel exists; the problem text tells whether its range and the strays
// passed.
TintSearch findPaleTint(const Image& image, const Rect& area) {
  TintSearch result;
  std::map<int, long> fullGreens;
  std::map<Pixel, long> offColours;
  for (int y = std::max(area.y, 0); y < std::min(area.bottom(), image.height()); ++y)
    for (int x = std::max(area.x, 0); x < std::min(area.right(), image.width()); ++x) {
      const Pixel p = image.at(x, y);
      if (p == 0 || p == FRAME_COLOR) continue;
      ++result.inkPixels;
      if (blue(p) == 255 && red(p) == 250) ++fullGreens[green(p)];
    }
  if (fullGreens.empty()) {
    result.problem = "no fully inked pixel of a (250, g, 255) colour";
    return result;
  }
  const auto common = std::max_element(fullGreens.begin(), fullGreens.end(),
                                       [](auto& a, auto& b) { return a.second < b.second; });
  const int g = common->first;
  result.green = g;

  // Rounding and gamma leave a shade a little off the straight scale.
  constexpr int TOLERANCE = 3;
  for (int y = std::max(area.y, 0); y < std::min(area.bottom(), image.height()); ++y)
    for (int x = std::max(area.x, 0); x < std::min(area.right(), image.width()); ++x) {
      const Pixel p = image.at(x, y);
      if (p == 0 || p == FRAME_COLOR) continue;
      const int b = blue(p);
      // Blue is 255 at full ink, so it gives the share of ink, and adding 127 rounds to nearest.
      // For blue 128 and a green of 220 the expected shade is (125,110,128).
      const int expectRed = (b * 250 + 127) / 255;
      const int expectGreen = (b * g + 127) / 255;
      if (std::abs(red(p) - expectRed) > TOLERANCE || std::abs(green(p) - expectGreen) > TOLERANCE) {
        ++result.strayPixels;
        ++offColours[p];
      }
    }
  std::ostringstream problem;
  if (g < 200 || g > 249) problem << "the fore colour's green " << g << " is outside 200..249. ";
  // A glyph drawn twice on the same spot blends its edge with itself and can
  // leave a pixel or two a little off; anything drawn in another colour
  // strays by the hundred.
  if (result.strayPixels * 200 > result.inkPixels) {
    problem << result.strayPixels << " inked pixels are no shade of (250," << g << ",255), e.g.";
    int shown = 0;
    // The map is ordered by pixel value, so the five examples are the lowest values, not the most
    // frequent.
    for (const auto& [colour, count] : offColours) {
      if (shown++ == 5) break;
      problem << " " << describe(colour) << "x" << count;
    }
  }
  result.problem = problem.str();
  return result;
}

// Blue serves as the ink's strength, as in findPaleTint. The area isn't clipped; pixels off the
// image give 0, so two shots of the same area yield lists of equal length that can be compared
// directly.
std::vector<std::uint8_t> coverage(const Image& image, const Rect& area) {
  std::vector<std::uint8_t> values;
  values.reserve(std::size_t(std::max(area.width, 0)) * std::max(area.height, 0));
  for (int y = area.y; y < area.bottom(); ++y)
    for (int x = area.x; x < area.right(); ++x)
      values.push_back(image.rect().contains(x, y) ? static_cast<std::uint8_t>(blue(image.at(x, y))) : 0);
  return values;
}

namespace {

int luminance(Pixel p) {
  return (red(p) * 299 + green(p) * 587 + blue(p) * 114) / 1000;
}

// Accepts a box whose four edge lines are at least 80 % ink and whose inside is under 5 %. The
// line next to each edge is not judged, which leaves room for smoothing. In a 10x14 box the inside
// is 6x10, so at most 2 ink pixels may lie there.
bool hollowBox(const Image& image, const Rect& box, const std::function<bool(Pixel)>& isInk) {
  if (box.width < 4 || box.height < 6) return false;
  const auto fraction = [&](const Rect& strip) {
    return static_cast<double>(countPixels(image, strip, isInk)) / (strip.width * strip.height);
  };
  const bool edgesFull = fraction({box.x, box.y, box.width, 1}) >= 0.8 &&
                         fraction({box.x, box.bottom() - 1, box.width, 1}) >= 0.8 &&
                         fraction({box.x, box.y, 1, box.height}) >= 0.8 &&
                         fraction({box.right() - 1, box.y, 1, box.height}) >= 0.8;
  const Rect inside{box.x + 2, box.y + 2, box.width - 4, box.height - 4};
  // A box 4 wide has no inside left; testing for that first avoids dividing by zero.
  return edgesFull && (inside.empty() || fraction(inside) < 0.05);
}

}  // namespace

// Takes the most frequent colour as the background, so the area must hold more background than any
// one ink colour. It must also be non-empty and lie within the image, as it isn't clipped here.
GlyphRuns darkGlyphRuns(const Image& image, const Rect& area) {
  std::map<Pixel, long> counts;
  for (int y = area.y; y < area.bottom(); ++y)
    for (int x = area.x; x < area.right(); ++x) ++counts[image.at(x, y)];
  const Pixel background = std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) {
                             return a.second < b.second;
                           })->first;
  const int backgroundLight = luminance(background);
  // On white, luminance 255, ink is anything below 195, which leaves out the faintest smoothing.
  // Text lighter than its background is never found.
  return glyphRuns(image, area, [backgroundLight](Pixel p) { return luminance(p) < backgroundLight - 60; });
}

// A run is a stretch of neighbouring columns with ink, so glyphs that touch count as one and a
// glyph with a vertical gap as two. Ink in columns 3 to 5 and 8 gives runs 3 and 1 wide, each then
// trimmed to its own height.
GlyphRuns glyphRuns(const Image& image, const Rect& area, const std::function<bool(Pixel)>& isInk) {
  GlyphRuns result;
  int runStart = -1;
  // Goes one column past the area, which counts as blank, so that a run reaching the right edge is
  // closed too.
  for (int x = area.x; x <= area.right(); ++x) {
    const bool inked = x < area.right() && countPixels(image, {x, area.y, 1, area.height}, isInk) > 0;
    if (inked && runStart < 0) runStart = x;
    if (!inked && runStart >= 0) {
      result.runs.push_back(inkBounds(image, {runStart, area.y, x - runStart, area.height}, isInk));
      runStart = -1;
    }
  }
  for (const Rect& run : result.runs) result.hollowBoxes += hollowBox(image, run, isInk);
  return result;
}

}  // namespace e2e
