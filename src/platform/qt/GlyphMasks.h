#pragma once

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <cmath>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace platform {

// Sets the resolution text on `image` is laid out at, so it comes out the
// size it would on the screen.
void setDpi(QImage& image, qreal dpi);

// Qt's raster engine multiplies each 8-bit channel of a packed pixel by a
// coverage, rounding to nearest, two channels at a time.
inline std::uint32_t scaledByCoverage(std::uint32_t pixel, std::uint32_t coverage) {
  std::uint32_t redBlue = (pixel & 0x00FF00FFu) * coverage;
  redBlue = ((redBlue + ((redBlue >> 8) & 0x00FF00FFu) + 0x00800080u) >> 8) & 0x00FF00FFu;
  std::uint32_t alphaGreen = ((pixel >> 8) & 0x00FF00FFu) * coverage;
  alphaGreen = (alphaGreen + ((alphaGreen >> 8) & 0x00FF00FFu) + 0x00800080u) & 0xFF00FF00u;
  return alphaGreen | redBlue;
}

// An opaque colour over a pixel at a coverage, as Qt blends gray glyph
// masks without gamma correction: the colour scaled by the coverage, plus
// the pixel scaled by what the colour leaves of it.
inline std::uint32_t blended(std::uint32_t below, std::uint32_t color, std::uint32_t coverage) {
  if (coverage == 255) return color;
  const std::uint32_t source = scaledByCoverage(color, coverage);
  return source + scaledByCoverage(below, 255 - (source >> 24));
}

// A character's coverage at one position, as Qt renders it: `origin` is
// where the mask's first pixel lands, relative to the whole pixel left of
// the pen and the baseline.
struct GlyphMask {
  QPoint origin;
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> coverage;
};

// A mask and the device pixel its first pixel lands on.
struct PlacedMask {
  const GlyphMask* mask = nullptr;
  QPoint at;
};

// A character laid out in the font: its glyphs, its advance, the box
// around its advance and its ink relative to the baseline's start, and its
// masks by the fraction of a pixel it starts at.
struct ShapedText {
  QList<QGlyphRun> runs;
  qreal lineAscent = 0;
  qreal advance = 0;
  QRect box;
  // A character meets only a few fractions, so a short list does; one
  // that keeps its entries in place as it grows, as a text in progress
  // holds on to them.
  std::deque<std::pair<qreal, GlyphMask>> masks;
};

// The canvas's font, each character of it shaped once, and the coverage
// masks Qt renders for the characters at the fractions of a pixel they
// start at. Each mask is checked against Qt's own drawing as it is made;
// should a font blend otherwise (with gamma correction, say), no more masks
// are made and Qt's painter draws the text.
//
// Entries stay where they are until the caches start afresh, which only
// makeRoom() and a new font size do: a text being drawn, or held back with
// an erase, keeps pointers to them.
class GlyphMasks {
 public:
  // The most characters shaped and masked before any of them is drawn: the
  // caches start afresh only between such batches, so a batch must fit in
  // what is left of them. A line of the contest (a glyph, a colon and a
  // printed number, 25 bytes at most) fits in one; a longer text is drawn
  // in several, and never held back with an erase.
  static constexpr std::size_t MOST_AT_ONCE = 32;

  // `dpi`: what fonts are resolved at, 96 (the layout's) times the scale.
  explicit GlyphMasks(qreal dpi);

  const QFont& font() const { return font_; }
  // Forgets every shape and mask, which were the old size's.
  void setPointSize(int points);
  int ascent() const { return ascent_; }
  int lineHeight() const { return lineHeight_; }
  // False once a mask has drawn other than Qt would.
  bool drawsOwn() const { return own_; }

  // The first character of `utf8`, taken off it.
  static std::string_view takeCharacter(std::string_view& utf8);
  ShapedText& shaped(std::string_view character) {
    const auto first = static_cast<unsigned char>(character.empty() ? 0x80 : character[0]);
    if (character.size() == 1 && first < 128 && asciiShaped_[first] != nullptr) return *asciiShaped_[first];
    return shapedAnew(character);
  }
  // The character's mask in the fore colour with its pen at `x` on the
  // baseline; null where Qt must draw it.
  const GlyphMask* maskFor(ShapedText& character, qreal x, int baselineY, QColor fore) {
    if (!own_) return nullptr;
    const qreal fraction = x - std::floor(x);
    for (const auto& [at, mask] : character.masks)
      if (at == fraction) return &mask;
    return maskAnew(character, x, baselineY, fore);
  }

  // Whether a batch of MOST_AT_ONCE characters fits without a fresh start.
  bool hasRoom() const;
  // Starts the caches afresh where a batch might not fit.
  void makeRoom();

 private:
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };

  ShapedText& shapedAnew(std::string_view character);
  const GlyphMask* maskAnew(ShapedText& character, qreal x, int baselineY, QColor fore);
  GlyphMask renderMask(const ShapedText& character, qreal x, int baselineY) const;
  bool drawsAsQt(const ShapedText& character, const GlyphMask& mask, qreal x, int baselineY,
                 QColor fore) const;
  void fontChanged();
  void forgetShapes();

  qreal dpi_;
  // Fonts are resolved against this, for the screen's resolution.
  QImage dpiReference_;
  QFont font_;
  std::optional<QFontMetrics> metrics_;
  int ascent_ = 0;
  int lineHeight_ = 0;
  std::unordered_map<std::string, ShapedText, TextHash, std::equal_to<>> shapedTexts_;
  // The same entries for the characters of one byte, found without a hash.
  ShapedText* asciiShaped_[128] = {};
  std::size_t maskCount_ = 0;
  bool own_ = true;
};

}  // namespace platform
