#include "platform/qt/GlyphMasks.h"

#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

#include "platform/Tunables.h"
#include "platform/qt/JapaneseFont.h"

namespace platform {

void setDpi(QImage& image, qreal dpi) {
  const int dotsPerMeter = qRound(dpi / 0.0254);
  image.setDotsPerMeterX(dotsPerMeter);
  image.setDotsPerMeterY(dotsPerMeter);
}

GlyphMasks::GlyphMasks(qreal dpi)
    : dpi_(dpi), dpiReference_(1, 1, QImage::Format_RGB32), font_(japaneseFont()) {
  setDpi(dpiReference_, dpi_);
  fontChanged();
}

void GlyphMasks::setPointSize(int points) {
  font_.setPointSize(points);
  fontChanged();
}

void GlyphMasks::fontChanged() {
  metrics_.emplace(font_, &dpiReference_);
  ascent_ = metrics_->ascent();
  lineHeight_ = metrics_->height();
  forgetShapes();
}

void GlyphMasks::forgetShapes() {
  shapedTexts_.clear();
  std::fill(std::begin(asciiShaped_), std::end(asciiShaped_), nullptr);
  maskCount_ = 0;
}

bool GlyphMasks::hasRoom() const {
  return shapedTexts_.size() + MOST_AT_ONCE <= tunables::SHAPED_TEXT_CACHE_SIZE &&
         maskCount_ + MOST_AT_ONCE <= tunables::GLYPH_MASK_CACHE_SIZE;
}

void GlyphMasks::makeRoom() {
  if (shapedTexts_.size() + MOST_AT_ONCE > tunables::SHAPED_TEXT_CACHE_SIZE) forgetShapes();
  if (maskCount_ + MOST_AT_ONCE > tunables::GLYPH_MASK_CACHE_SIZE) {
    for (auto& [text, shape] : shapedTexts_) shape.masks.clear();
    maskCount_ = 0;
  }
}

std::string_view GlyphMasks::takeCharacter(std::string_view& utf8) {
  // The bytes after the first that continue it are 10xxxxxx.
  std::size_t length = 1;
  while (length < utf8.size() && (static_cast<unsigned char>(utf8[length]) & 0xC0) == 0x80) ++length;
  const std::string_view character = utf8.substr(0, length);
  utf8.remove_prefix(length);
  return character;
}

ShapedText& GlyphMasks::shapedAnew(std::string_view utf8) {
  if (auto found = shapedTexts_.find(utf8); found != shapedTexts_.end()) return found->second;
  const QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
  QTextLayout layout(text, font_, &dpiReference_);
  layout.beginLayout();
  const QTextLine line = layout.createLine();
  layout.endLayout();
  ShapedText shape{layout.glyphRuns(), line.ascent(), line.horizontalAdvance(), {}, {}};
  // Glyphs may overhang their advance; the ink box covers that.
  const QRect advanceBox(0, -ascent_, qCeil(shape.advance), lineHeight_);
  shape.box = advanceBox.united(metrics_->boundingRect(text)).adjusted(-1, -1, 1, 1);
  ShapedText& entry = shapedTexts_.emplace(std::string(utf8), std::move(shape)).first->second;
  if (utf8.size() == 1 && static_cast<unsigned char>(utf8[0]) < 128)
    asciiShaped_[static_cast<unsigned char>(utf8[0])] = &entry;
  return entry;
}

GlyphMask GlyphMasks::renderMask(const ShapedText& character, qreal x, int baselineY) const {
  // Qt draws the character where print would, on scratch images whose
  // corner is a whole number of pixels away: the glyphs land on the same
  // fractions of a pixel, so Qt picks the same rendering. The margin is
  // room around the character's box, so ink that reaches past it still
  // lands on the scratch and goes into the mask.
  constexpr int MARGIN = 2;
  const QRect scratch =
      character.box.translated(qFloor(x), baselineY).adjusted(-MARGIN, -MARGIN, MARGIN, MARGIN);
  QImage white(scratch.size(), QImage::Format_RGB32);
  // With no font at all there is nothing to draw, not even a box: the
  // character leaves no ink.
  if (character.runs.isEmpty() || white.isNull()) return {};
  setDpi(white, dpi_);
  white.fill(Qt::black);
  {
    QPainter painter(&white);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setFont(font_);
    painter.translate(-scratch.left(), -scratch.top());
    painter.setPen(Qt::white);
    for (const QGlyphRun& run : character.runs)
      painter.drawGlyphRun(QPointF(x, baselineY - character.lineAscent), run);
  }

  // Plain blending turns white over black into the coverage itself.
  QRect ink;
  for (int y = 0; y < white.height(); ++y)
    for (int x0 = 0; x0 < white.width(); ++x0)
      if (qBlue(white.pixel(x0, y)) != 0) ink |= QRect(x0, y, 1, 1);
  GlyphMask mask;
  mask.origin = ink.topLeft() + scratch.topLeft() - QPoint(qFloor(x), baselineY);
  mask.width = ink.width();
  mask.height = ink.height();
  mask.coverage.resize(std::size_t(mask.width) * std::size_t(mask.height));
  for (int y = 0; y < mask.height; ++y)
    for (int x0 = 0; x0 < mask.width; ++x0)
      mask.coverage[std::size_t(y) * std::size_t(mask.width) + std::size_t(x0)] =
          static_cast<std::uint8_t>(qBlue(white.pixel(ink.left() + x0, ink.top() + y)));
  return mask;
}

bool GlyphMasks::drawsAsQt(const ShapedText& character, const GlyphMask& mask, qreal x, int baselineY,
                           QColor fore) const {
  // The mask must blend to what Qt draws in the fore colour, over any
  // pixels: checked once, over a spread of colours.
  const QRect scratch(QPoint(qFloor(x), baselineY) + mask.origin, QSize(mask.width, mask.height));
  if (scratch.isEmpty()) return true;
  QImage expected(scratch.size(), QImage::Format_RGB32);
  setDpi(expected, dpi_);
  std::uint32_t seed = 0x9E3779B9u;
  for (int y = 0; y < expected.height(); ++y)
    for (int x0 = 0; x0 < expected.width(); ++x0) {
      seed = seed * 1664525u + 1013904223u;
      expected.setPixel(x0, y, (seed >> 8) | 0xFF000000u);
    }
  QImage ours = expected.copy();
  {
    QPainter painter(&expected);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setFont(font_);
    painter.translate(-scratch.left(), -scratch.top());
    painter.setPen(fore);
    for (const QGlyphRun& run : character.runs)
      painter.drawGlyphRun(QPointF(x, baselineY - character.lineAscent), run);
  }
  const std::uint32_t foreWord = fore.rgb() | 0xFF000000u;
  for (int y = 0; y < mask.height; ++y) {
    auto* line = reinterpret_cast<std::uint32_t*>(ours.scanLine(y));
    for (int x0 = 0; x0 < mask.width; ++x0)
      if (const std::uint8_t c = mask.coverage[std::size_t(y) * std::size_t(mask.width) + std::size_t(x0)])
        line[x0] = blended(line[x0], foreWord, c);
  }
  return ours == expected;
}

const GlyphMask* GlyphMasks::maskAnew(ShapedText& character, qreal x, int baselineY, QColor fore) {
  const qreal fraction = x - std::floor(x);
  GlyphMask mask = renderMask(character, x, baselineY);
  if (!drawsAsQt(character, mask, x, baselineY, fore)) {
    own_ = false;
    return nullptr;
  }
  ++maskCount_;
  return &character.masks.emplace_back(fraction, std::move(mask)).second;
}

}  // namespace platform
