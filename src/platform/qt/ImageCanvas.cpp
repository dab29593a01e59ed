#include "platform/qt/ImageCanvas.h"

#include <QRegion>
#include <QTextLayout>
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "platform/Tunables.h"
#include "platform/qt/JapaneseFont.h"

namespace platform {
namespace {

constexpr int TILE = tunables::INK_TILE_PIXELS;

QColor toQColor(Rgb color) {
  return QColor(color.red, color.green, color.blue);
}

QRect toRect(DeviceBox box) {
  return {box.left, box.top, box.right - box.left, box.bottom - box.top};
}

std::uint32_t wordOf(QColor color) {
  return color.rgb() | 0xFF000000u;
}

int tileOf(int coordinate) {
  return coordinate >= 0 ? coordinate / TILE : -((-coordinate + TILE - 1) / TILE);
}

// Qt's raster engine multiplies each 8-bit channel of a packed pixel by a
// coverage, rounding to nearest, two channels at a time.
std::uint32_t scaled(std::uint32_t pixel, std::uint32_t coverage) {
  std::uint32_t redBlue = (pixel & 0x00FF00FFu) * coverage;
  redBlue = ((redBlue + ((redBlue >> 8) & 0x00FF00FFu) + 0x00800080u) >> 8) & 0x00FF00FFu;
  std::uint32_t alphaGreen = ((pixel >> 8) & 0x00FF00FFu) * coverage;
  alphaGreen = (alphaGreen + ((alphaGreen >> 8) & 0x00FF00FFu) + 0x00800080u) & 0xFF00FF00u;
  return alphaGreen | redBlue;
}

// An opaque colour over a pixel at a coverage, as Qt blends gray glyph
// masks without gamma correction: the colour scaled by the coverage, plus
// the pixel scaled by what the colour leaves of it.
std::uint32_t blended(std::uint32_t below, std::uint32_t color, std::uint32_t coverage) {
  if (coverage == 255) return color;
  const std::uint32_t source = scaled(color, coverage);
  return source + scaled(below, 255 - (source >> 24));
}

class HeapMemory final : public ImageCanvas::PixelMemory {
 public:
  explicit HeapMemory(QSize size)
      : size_(size), words_(std::size_t(size.width()) * std::size_t(size.height())) {}
  std::uint32_t* words() override { return words_.data(); }
  QSize size() const override { return size_; }

 private:
  QSize size_;
  std::vector<std::uint32_t> words_;
};

// The resolution the layout is drawn for: a layout pixel is one of these.
constexpr qreal LAYOUT_DPI = 96;

void setDpi(QImage& image, qreal dpi) {
  // Text on the image must come out the size it would on the screen.
  const int dotsPerMeter = qRound(dpi / 0.0254);
  image.setDotsPerMeterX(dotsPerMeter);
  image.setDotsPerMeterY(dotsPerMeter);
}

}  // namespace

int toPixel(float coordinate) {
  return static_cast<int>(std::floor(coordinate + 0.5f));
}

ImageCanvas::ImageCanvas(QSize deviceSize, double scale, QColor background, DirtyHandler onDirty,
                         Allocator allocate)
    : size_(deviceSize),
      scale_(scale),
      dpi_(LAYOUT_DPI * scale_.factor()),
      background_(background),
      backgroundWord_(wordOf(background)),
      allocate_(std::move(allocate)),
      dpiReference_(1, 1, QImage::Format_RGB32),
      font_(japaneseFont()),
      onDirty_(std::move(onDirty)) {
  if (!allocate_) allocate_ = [](QSize area) { return std::make_unique<HeapMemory>(area); };
  setForeColor({});
  setDpi(dpiReference_, dpi_);
  fontChanged();
}

void ImageCanvas::fontChanged() {
  metrics_.emplace(font_, &dpiReference_);
  ascent_ = metrics_->ascent();
  lineHeight_ = metrics_->height();
  forgetShapes();
}

void ImageCanvas::forgetShapes() {
  shapedTexts_.clear();
  std::fill(std::begin(asciiShaped_), std::end(asciiShaped_), nullptr);
  maskCount_ = 0;
}

ImageCanvas::~ImageCanvas() {
  if (painter_.isActive()) painter_.end();
}

bool ImageCanvas::fontDrawsAll(std::string_view utf8) const {
  return platform::fontDrawsAll(font_, QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
}

QRgb ImageCanvas::pixel(QPoint at) const {
  settle();
  return area_.contains(at) ? image_.pixel(at - area_.topLeft()) : background_.rgb();
}

QImage ImageCanvas::windowImage() const {
  settle();
  QImage whole(size_, QImage::Format_RGB32);
  setDpi(whole, dpi_);
  whole.fill(background_);
  for (int row = 0; row < area_.height(); ++row)
    std::memcpy(whole.scanLine(area_.top() + row) + std::size_t(area_.left()) * 4, image_.constScanLine(row),
                std::size_t(area_.width()) * 4);
  return whole;
}

bool ImageCanvas::retain(QRect box) {
  box &= QRect(QPoint(0, 0), size_);
  if (box.isEmpty()) return false;
  if (!area_.contains(box)) relayout(area_.isEmpty() ? box : area_.united(box));
  return true;
}

void ImageCanvas::relayout(const QRect& area) {
  if (painter_.isActive()) painter_.end();
  // The new area holds the old one, at `offset` from its corner.
  const QPoint offset = area_.topLeft() - area.topLeft();
  const int oldWidth = area_.width();
  const int oldHeight = area_.height();
  const std::uint32_t* oldWords = words_;
  const int oldStride = stride_;
  std::unique_ptr<PixelMemory> released;
  if (!memory_ || memory_->size().width() < area.width() || memory_->size().height() < area.height()) {
    const QSize room = memory_ ? area.size().expandedTo(memory_->size()) : area.size();
    released = std::move(memory_);
    memory_ = allocate_(room);
  }
  words_ = memory_->words();
  stride_ = memory_->size().width();
  // Each old row moves to a place at or after its own, so going from the
  // last row up moves everything within the same memory too; no copy of
  // the picture is made.
  for (int row = oldHeight - 1; row >= 0; --row) {
    std::uint32_t* to = words_ + std::size_t(row + offset.y()) * std::size_t(stride_);
    std::memmove(to + offset.x(), oldWords + std::size_t(row) * std::size_t(oldStride),
                 std::size_t(oldWidth) * sizeof(std::uint32_t));
    std::fill_n(to, offset.x(), backgroundWord_);
    std::fill_n(to + offset.x() + oldWidth, area.width() - offset.x() - oldWidth, backgroundWord_);
  }
  for (int row = 0; row < area.height(); ++row)
    if (row < offset.y() || row >= offset.y() + oldHeight)
      std::fill_n(words_ + std::size_t(row) * std::size_t(stride_), area.width(), backgroundWord_);
  released.reset();
  image_ = QImage(reinterpret_cast<uchar*>(words_), area.width(), area.height(), stride_ * 4,
                  QImage::Format_RGB32);
  setDpi(image_, dpi_);

  const QRect tiles(QPoint(tileOf(area.left()), tileOf(area.top())),
                    QPoint(tileOf(area.right()), tileOf(area.bottom())));
  std::vector<std::uint8_t> ink(std::size_t(tiles.width()) * std::size_t(tiles.height()), 0);
  for (int ty = inkTiles_.top(); ty <= inkTiles_.bottom() && !inkTiles_.isEmpty(); ++ty)
    for (int tx = inkTiles_.left(); tx <= inkTiles_.right(); ++tx)
      ink[std::size_t(ty - tiles.top()) * std::size_t(tiles.width()) + std::size_t(tx - tiles.left())] =
          ink_[std::size_t(ty - inkTiles_.top()) * std::size_t(inkTiles_.width()) +
               std::size_t(tx - inkTiles_.left())];
  inkTiles_ = tiles;
  ink_ = std::move(ink);
  area_ = area;

  painter_.begin(&image_);
  painter_.setRenderHint(QPainter::Antialiasing, false);
  painter_.setFont(font_);
  // Callers draw in the client area's coordinates.
  painter_.translate(-area_.left(), -area_.top());
}

void ImageCanvas::touched(const QRect& area) {
  if (onDirty_) onDirty_(area.intersected(QRect(QPoint(0, 0), size_)));
}

void ImageCanvas::markInk(const QRect& box) {
  const QRect tiles =
      QRect(QPoint(tileOf(box.left()), tileOf(box.top())), QPoint(tileOf(box.right()), tileOf(box.bottom())))
          .intersected(inkTiles_);
  for (int ty = tiles.top(); ty <= tiles.bottom(); ++ty)
    std::memset(&ink_[std::size_t(ty - inkTiles_.top()) * std::size_t(inkTiles_.width()) +
                      std::size_t(tiles.left() - inkTiles_.left())],
                1, std::size_t(tiles.width()));
}

void ImageCanvas::fillRetained(const QRect& box, std::uint32_t color) {
  for (int y = box.top(); y <= box.bottom(); ++y) std::fill_n(word(box.left(), y), box.width(), color);
}

void ImageCanvas::fillBackground(const QRect& wanted) {
  const QRect box = wanted & area_;
  if (box.isEmpty()) return;
  // Only tiles that hold something besides the background need the fill,
  // and only they change.
  QRect changed;
  const int left = tileOf(box.left());
  const int right = tileOf(box.right());
  for (int ty = tileOf(box.top()); ty <= tileOf(box.bottom()); ++ty) {
    std::uint8_t* row = &ink_[std::size_t(ty - inkTiles_.top()) * std::size_t(inkTiles_.width())];
    const QRect band = QRect(box.left(), ty * TILE, box.width(), TILE) & box;
    const bool wholeRows = band.top() == ty * TILE && band.height() == TILE;
    for (int tx = left; tx <= right;) {
      if (row[tx - inkTiles_.left()] == 0) {
        ++tx;
        continue;
      }
      int end = tx;
      while (end + 1 <= right && row[end + 1 - inkTiles_.left()] != 0) ++end;
      const QRect run =
          QRect(QPoint(tx * TILE, band.top()), QPoint(end * TILE + TILE - 1, band.bottom())) & band;
      fillRetained(run, backgroundWord_);
      changed |= run;
      // A tile the fill covers whole holds only the background now.
      for (int t = tx; t <= end; ++t)
        if (wholeRows && t * TILE >= box.left() && t * TILE + TILE - 1 <= box.right())
          row[t - inkTiles_.left()] = 0;
      tx = end + 1;
    }
  }
  if (!changed.isEmpty()) touched(changed);
}

void ImageCanvas::clear() {
  pen_ = {};
  // What was held back goes with the rest.
  held_.reset();
  lastErase_.reset();
  if (area_.isEmpty()) return;
  // Outside the retained part everything is the background already; the
  // memory stays for the next picture.
  const QRect was = area_;
  if (painter_.isActive()) painter_.end();
  image_ = QImage();
  words_ = nullptr;
  area_ = QRect();
  inkTiles_ = QRect();
  ink_.clear();
  touched(was);
}

void ImageCanvas::resize(QSize size) {
  clear();
  size_ = size;
}

void ImageCanvas::setForeColor(Rgb color) {
  if (held_ && wordOf(toQColor(color)) != foreWord_) commitHeld();
  fore_ = toQColor(color);
  foreWord_ = wordOf(fore_);
  for (std::uint32_t coverage = 0; coverage < 256; ++coverage)
    foreOnBlack_[coverage] = blended(0xFF000000u, foreWord_, coverage);
}

void ImageCanvas::setFontSize(int points) {
  if (font_.pointSize() == points) return;
  commitHeld();
  lastErase_.reset();
  font_.setPointSize(points);
  if (painter_.isActive()) painter_.setFont(font_);
  fontChanged();
}

void ImageCanvas::drawLine(PointF from, PointF to, Rgb color) {
  commitHeld();
  const QRect a = toRect(scale_.pixel(from));
  const QRect b = toRect(scale_.pixel(to));
  if (a.x() == b.x() || a.y() == b.y()) {
    // Along an axis: the layout pixels from end to end, a box of device
    // pixels as thick as one of them.
    const QRect box = toRect(scale_.straightLine(from, to));
    if (!retain(box)) return;
    const QRect inside = box & area_;
    fillRetained(inside, wordOf(toQColor(color)));
    markInk(inside);
    wroteDirectly(inside);
    touched(inside);
    return;
  }
  // Slanted: Qt draws it at the device's resolution, as thick as a layout
  // pixel, from the middle of one end pixel to the middle of the other; a
  // pen of no width is Qt's thinnest line, one device pixel.
  const qreal width = scale_.factor() == 1 ? 0 : scale_.factor();
  const int reach = qCeil(width / 2) + 1;
  const QRect box = width == 0 ? QRect(a.topLeft(), b.topLeft()).normalized()
                               : (a | b).adjusted(-reach, -reach, reach, reach);
  if (!retain(box)) return;
  QPen pen(toQColor(color), width);
  pen.setCapStyle(Qt::SquareCap);
  painter_.setPen(pen);
  if (width == 0)
    painter_.drawLine(a.topLeft(), b.topLeft());
  else
    painter_.drawLine(QRectF(a).center(), QRectF(b).center());
  markInk(box & area_);
  wroteDirectly(box);
  touched(box & area_);
}

void ImageCanvas::fillBox(PointF from, PointF to, Rgb color) {
  const QRect box = toRect(scale_.box(from, to));
  const std::uint32_t fill = wordOf(toQColor(color));
  commitHeld();
  if (fill == backgroundWord_) {
    const QRect inside = box & area_;
    // The least size is in layout pixels, so the same erases are held at
    // every scale.
    const double factor = scale_.factor();
    if (ownGlyphs_ && inside.width() * inside.height() >= tunables::HELD_ERASE_MIN_PIXELS * factor * factor) {
      held_.emplace();
      held_->box = inside;
      return;
    }
    fillBackground(box);
    wroteDirectly(box);
    return;
  }
  if (!retain(box)) return;
  const QRect inside = box & area_;
  fillRetained(inside, fill);
  markInk(inside);
  wroteDirectly(inside);
  touched(inside);
}

void ImageCanvas::setPixel(PointF at) {
  // The text printed from here starts at its corner, and a cell's erase
  // from the same point covers it.
  const QRect pixel = toRect(scale_.pixel(at));
  pen_ = at;
  if (held_ && held_->box.contains(pixel) && held_->calls.size() < 64) {
    held_->calls.push_back({false, pixel.topLeft(), foreWord_, {}, pixel, 0, 0});
    return;
  }
  commitHeld();
  if (!retain(pixel)) return;
  const QRect inside = pixel & area_;
  fillRetained(inside, foreWord_);
  markInk(inside);
  wroteDirectly(inside);
  touched(inside);
}

ImageCanvas::ShapedText& ImageCanvas::shaped(std::string_view utf8) {
  const bool ascii = utf8.size() == 1 && static_cast<unsigned char>(utf8[0]) < 128;
  if (ascii && asciiShaped_[static_cast<unsigned char>(utf8[0])] != nullptr)
    return *asciiShaped_[static_cast<unsigned char>(utf8[0])];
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
  if (ascii) asciiShaped_[static_cast<unsigned char>(utf8[0])] = &entry;
  return entry;
}

ImageCanvas::GlyphMask ImageCanvas::renderMask(const ShapedText& character, qreal x, int baselineY) const {
  // Qt draws the character where print would, on scratch images whose
  // corner is a whole number of pixels away: the glyphs land on the same
  // fractions of a pixel, so Qt picks the same rendering.
  constexpr int MARGIN = 2;
  const QRect scratch =
      character.box.translated(qFloor(x), baselineY).adjusted(-MARGIN, -MARGIN, MARGIN, MARGIN);
  const QPointF lineTop(x, baselineY - character.lineAscent);
  const auto draw = [&](QImage& image, QColor color) {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setFont(font_);
    painter.translate(-scratch.left(), -scratch.top());
    painter.setPen(color);
    for (const QGlyphRun& run : character.runs) painter.drawGlyphRun(lineTop, run);
  };
  QImage white(scratch.size(), QImage::Format_RGB32);
  // With no font at all there is nothing to draw, not even a box: the
  // character leaves no ink.
  if (character.runs.isEmpty() || white.isNull()) return {};
  setDpi(white, dpi_);
  white.fill(Qt::black);
  draw(white, Qt::white);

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

const ImageCanvas::GlyphMask* ImageCanvas::maskFor(ShapedText& character, qreal x, int baselineY) {
  const qreal fraction = x - std::floor(x);
  for (const auto& [at, mask] : character.masks)
    if (at == fraction) return &mask;
  GlyphMask mask = renderMask(character, x, baselineY);

  // The mask must blend to what Qt draws in the fore colour, over any
  // pixels: checked once, over a spread of colours.
  const QRect scratch(QPoint(qFloor(x), baselineY) + mask.origin, QSize(mask.width, mask.height));
  if (!scratch.isEmpty()) {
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
      painter.setPen(fore_);
      for (const QGlyphRun& run : character.runs)
        painter.drawGlyphRun(QPointF(x, baselineY - character.lineAscent), run);
    }
    for (int y = 0; y < mask.height; ++y) {
      auto* line = reinterpret_cast<std::uint32_t*>(ours.scanLine(y));
      for (int x0 = 0; x0 < mask.width; ++x0)
        if (const std::uint8_t c = mask.coverage[std::size_t(y) * std::size_t(mask.width) + std::size_t(x0)])
          line[x0] = blended(line[x0], foreWord_, c);
    }
    if (ours != expected) {
      ownGlyphs_ = false;
      return nullptr;
    }
  }
  ++maskCount_;
  return &character.masks.emplace_back(fraction, std::move(mask)).second;
}

void ImageCanvas::blend(const GlyphMask& mask, QPoint at, const QRect& clip) {
  const QRect box = QRect(at, QSize(mask.width, mask.height)) & clip;
  if (box.isEmpty()) return;
  for (int y = box.top(); y <= box.bottom(); ++y) {
    const std::uint8_t* coverage = mask.coverage.data() + std::size_t(y - at.y()) * std::size_t(mask.width) +
                                   std::size_t(box.left() - at.x());
    std::uint32_t* pixels = word(box.left(), y);
    for (int i = 0; i < box.width(); ++i) {
      if (coverage[i] == 0) continue;
      pixels[i] =
          pixels[i] == 0xFF000000u ? foreOnBlack_[coverage[i]] : blended(pixels[i], foreWord_, coverage[i]);
    }
  }
  markInk(box);
}

void ImageCanvas::print(std::string_view utf8) {
  const QPoint topLeft(scale_.toDevice(pen_.x), scale_.toDevice(pen_.y));
  // Qt places text by its baseline; the pen marks the text's top-left.
  const QPoint baseline(topLeft.x(), topLeft.y() + ascent_);
  pen_ = {0, pen_.y + scale_.toLayout(lineHeight_)};
  if (held_ && holdText(utf8, topLeft, baseline)) return;
  commitHeld();
  // Texts here are glyphs, a colon and numbers: nothing kerns or joins, so
  // each character is shaped once and set after the one before it. A new
  // score then costs no shaping at all.
  constexpr std::size_t MOST_AT_ONCE = 32;
  struct Placed {
    ShapedText* character;
    qreal x;
    const GlyphMask* mask;
  };
  Placed placed[MOST_AT_ONCE];
  qreal x = baseline.x();
  while (!utf8.empty()) {
    // The entries below stay where they are until the batch is drawn; a
    // full cache starts afresh only between batches.
    if (shapedTexts_.size() + MOST_AT_ONCE > tunables::SHAPED_TEXT_CACHE_SIZE) forgetShapes();
    if (maskCount_ + MOST_AT_ONCE > tunables::GLYPH_MASK_CACHE_SIZE) {
      for (auto& [text, shape] : shapedTexts_) shape.masks.clear();
      maskCount_ = 0;
    }
    QRect box;
    std::size_t count = 0;
    while (!utf8.empty() && count < MOST_AT_ONCE) {
      std::size_t length = 1;
      while (length < utf8.size() && (static_cast<unsigned char>(utf8[length]) & 0xC0) == 0x80) ++length;
      ShapedText& character = shaped(utf8.substr(0, length));
      utf8.remove_prefix(length);
      const GlyphMask* mask = ownGlyphs_ ? maskFor(character, x, baseline.y()) : nullptr;
      placed[count++] = {&character, x, mask};
      box |= character.box.translated(qFloor(x), baseline.y());
      // A mask holds the ink itself, should it reach past the font's box.
      if (mask != nullptr)
        box |= QRect(QPoint(qFloor(x), baseline.y()) + mask->origin, QSize(mask->width, mask->height));
      x += character.advance;
    }
    if (box.isNull() || !retain(box)) continue;
    for (std::size_t i = 0; i < count; ++i) {
      ShapedText& character = *placed[i].character;
      if (const GlyphMask* mask = placed[i].mask) {
        blend(*mask, QPoint(qFloor(placed[i].x), baseline.y()) + mask->origin, area_);
        continue;
      }
      painter_.setPen(fore_);
      const QPointF lineTop(placed[i].x, baseline.y() - character.lineAscent);
      for (const QGlyphRun& run : character.runs) painter_.drawGlyphRun(lineTop, run);
      markInk(character.box.translated(qFloor(placed[i].x), baseline.y()));
    }
    wroteDirectly(box);
    touched(box);
  }
}

bool ImageCanvas::holdText(std::string_view utf8, QPoint topLeft, QPoint baseline) {
  constexpr std::size_t MOST_AT_ONCE = 32;
  // Held texts keep pointers into the caches, which must not start afresh
  // before the held erase is done.
  if (!ownGlyphs_ || utf8.size() > MOST_AT_ONCE || held_->calls.size() >= 64 ||
      shapedTexts_.size() + MOST_AT_ONCE > tunables::SHAPED_TEXT_CACHE_SIZE ||
      maskCount_ + MOST_AT_ONCE > tunables::GLYPH_MASK_CACHE_SIZE)
    return false;
  const std::string_view whole = utf8;
  const std::size_t first = held_->glyphs.size();
  QRect footprint;
  qreal x = baseline.x();
  while (!utf8.empty()) {
    std::size_t length = 1;
    while (length < utf8.size() && (static_cast<unsigned char>(utf8[length]) & 0xC0) == 0x80) ++length;
    ShapedText& character = shaped(utf8.substr(0, length));
    const GlyphMask* mask = maskFor(character, x, baseline.y());
    if (mask == nullptr) {
      held_->glyphs.resize(first);
      return false;
    }
    const QPoint at = QPoint(qFloor(x), baseline.y()) + mask->origin;
    held_->glyphs.emplace_back(mask, at);
    footprint |= QRect(at, QSize(mask->width, mask->height));
    utf8.remove_prefix(length);
    x += character.advance;
  }
  if (!footprint.isEmpty() && !held_->box.contains(footprint)) {
    if (!held_->box.intersects(footprint) || !retain(footprint)) {
      held_->glyphs.resize(first);
      return false;
    }
    // A text that reaches past the erased box, as the scoreboard's last
    // line does by a device pixel at some scales: what lies outside is
    // drawn now, as it would be, and only the rest waits with the erase,
    // which can then still be compared with the last one.
    for (const QRect& outside : QRegion(footprint & area_).subtracted(QRegion(held_->box))) {
      for (std::size_t g = first; g < held_->glyphs.size(); ++g)
        blend(*held_->glyphs[g].first, held_->glyphs[g].second, outside);
      wroteDirectly(outside);
      touched(outside);
    }
    footprint &= held_->box;
  }
  held_->calls.push_back(
      {true, topLeft, foreWord_, std::string(whole), footprint, first, held_->glyphs.size() - first});
  return true;
}

void ImageCanvas::settle() const {
  // The picture is decided already; this only puts it into memory.
  if (held_) const_cast<ImageCanvas*>(this)->commitHeld();
}

void ImageCanvas::wroteDirectly(const QRect& box) {
  if (lastErase_ && lastErase_->box.intersects(box)) lastErase_.reset();
}

void ImageCanvas::replay(const HeldErase& erase, const HeldCall& call, const QRect& clip) {
  if (!call.text) {
    fillRetained(call.footprint & clip, call.fore);
    return;
  }
  for (std::size_t g = call.firstGlyph; g < call.firstGlyph + call.glyphCount; ++g)
    blend(*erase.glyphs[g].first, erase.glyphs[g].second, clip);
}

void ImageCanvas::commitHeld() {
  if (!held_) return;
  HeldErase erase = std::move(*held_);
  held_.reset();
  const bool comparable = lastErase_ && lastErase_->box == erase.box;
  erase.tiles = QRect(QPoint(tileOf(erase.box.left()), tileOf(erase.box.top())),
                      QPoint(tileOf(erase.box.right()), tileOf(erase.box.bottom())));
  const auto tileIndex = [&](int tx, int ty) {
    return std::size_t(ty - erase.tiles.top()) * std::size_t(erase.tiles.width()) +
           std::size_t(tx - erase.tiles.left());
  };
  erase.tileCalls.assign(std::size_t(erase.tiles.width()) * std::size_t(erase.tiles.height()), 0);
  std::uint64_t same = 0;
  for (std::size_t i = 0; i < erase.calls.size(); ++i) {
    const HeldCall& call = erase.calls[i];
    if (comparable && i < lastErase_->calls.size() && call.sameAs(lastErase_->calls[i])) same |= 1ull << i;
    if (call.footprint.isEmpty()) continue;
    for (int ty = tileOf(call.footprint.top()); ty <= tileOf(call.footprint.bottom()); ++ty)
      for (int tx = tileOf(call.footprint.left()); tx <= tileOf(call.footprint.right()); ++tx)
        erase.tileCalls[tileIndex(tx, ty)] |= 1ull << i;
  }
  for (int ty = erase.tiles.top(); ty <= erase.tiles.bottom(); ++ty) {
    QRect run;
    for (int tx = erase.tiles.left(); tx <= erase.tiles.right() + 1; ++tx) {
      const bool inside = tx <= erase.tiles.right();
      const std::uint64_t calls = inside ? erase.tileCalls[tileIndex(tx, ty)] : 0;
      std::uint8_t* ink = inside ? &ink_[std::size_t(ty - inkTiles_.top()) * std::size_t(inkTiles_.width()) +
                                         std::size_t(tx - inkTiles_.left())]
                                 : nullptr;
      // A tile whose calls are those of the last erase shows what it
      // would, and so does a blank one nothing draws in; the rest are
      // erased and drawn again.
      const bool unchanged =
          !inside || (calls == 0 && *ink == 0) ||
          (comparable && calls == lastErase_->tileCalls[tileIndex(tx, ty)] && (calls & ~same) == 0);
      if (unchanged) {
        if (!run.isEmpty()) touched(run);
        run = QRect();
        continue;
      }
      const QRect tile(tx * TILE, ty * TILE, TILE, TILE);
      const QRect part = tile & erase.box;
      if (*ink != 0) fillRetained(part, backgroundWord_);
      for (std::uint64_t left = calls; left != 0; left &= left - 1)
        replay(erase, erase.calls[std::size_t(std::countr_zero(left))], part);
      if (calls != 0)
        *ink = 1;
      else if (part == tile)
        *ink = 0;
      run |= part;
    }
  }
  // What it drew is no longer needed, only what it was asked to draw.
  erase.glyphs.clear();
  lastErase_ = std::move(erase);
}

}  // namespace platform
