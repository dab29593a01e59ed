#include "platform/qt/ImageCanvas.h"

#include <QRegion>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/Tunables.h"
#include "platform/qt/JapaneseFont.h"

namespace platform {
namespace {

QColor toQColor(Rgb color) {
  return QColor(color.red, color.green, color.blue);
}

QRect toRect(DeviceBox box) {
  return {box.left, box.top, box.right - box.left, box.bottom - box.top};
}

std::uint32_t wordOf(QColor color) {
  return color.rgb() | 0xFF000000u;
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

}  // namespace

ImageCanvas::ImageCanvas(QSize deviceSize, double scale, QColor background, DirtyHandler onDirty,
                         Allocator allocate)
    : size_(deviceSize),
      scale_(scale),
      dpi_(LAYOUT_DPI * scale_.factor()),
      background_(background),
      backgroundWord_(wordOf(background)),
      allocate_(std::move(allocate)),
      masks_(dpi_),
      onDirty_(std::move(onDirty)) {
  if (!allocate_) allocate_ = [](QSize area) { return std::make_unique<HeapMemory>(area); };
  setForeColor({});
}

ImageCanvas::~ImageCanvas() {
  if (painter_.isActive()) painter_.end();
}

bool ImageCanvas::fontDrawsAll(std::string_view utf8) const {
  return platform::fontDrawsAll(masks_.font(),
                                QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
}

QRgb ImageCanvas::pixel(QPoint at) {
  settle();
  return area_.contains(at) ? image_.pixel(at - area_.topLeft()) : background_.rgb();
}

QImage ImageCanvas::windowImage() {
  settle();
  QImage whole(size_, QImage::Format_RGB32);
  setDpi(whole, dpi_);
  whole.fill(background_);
  for (int row = 0; row < area_.height(); ++row)
    std::memcpy(whole.scanLine(area_.top() + row) + std::size_t(area_.left()) * 4, image_.constScanLine(row),
                std::size_t(area_.width()) * 4);
  return whole;
}

// Makes the visible part of `box` writable, growing the retained rectangle to the union if needed.
// False means that none of it is in the window.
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

  InkTiles ink{tilesOf(area), {}};
  ink.flags.assign(std::size_t(ink.tiles.width()) * std::size_t(ink.tiles.height()), 0);
  for (int ty = ink_.tiles.top(); ty <= ink_.tiles.bottom() && !ink_.tiles.isEmpty(); ++ty)
    for (int tx = ink_.tiles.left(); tx <= ink_.tiles.right(); ++tx) ink.at(tx, ty) = ink_.at(tx, ty);
  ink_ = std::move(ink);
  area_ = area;

  painter_.begin(&image_);
  painter_.setRenderHint(QPainter::Antialiasing, false);
  painter_.setFont(masks_.font());
  // Callers draw in the client area's coordinates.
  painter_.translate(-area_.left(), -area_.top());
}

void ImageCanvas::touched(const QRect& area) {
  if (onDirty_) onDirty_(area.intersected(QRect(QPoint(0, 0), size_)));
}

void ImageCanvas::markInk(const QRect& box) {
  const QRect tiles = tilesOf(box).intersected(ink_.tiles);
  for (int ty = tiles.top(); ty <= tiles.bottom(); ++ty)
    std::memset(&ink_.at(tiles.left(), ty), 1, std::size_t(tiles.width()));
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
    std::uint8_t* row = ink_.row(ty);
    const int first = ink_.tiles.left();
    const QRect band = QRect(box.left(), ty * INK_TILE, box.width(), INK_TILE) & box;
    const bool wholeRows = band.top() == ty * INK_TILE && band.height() == INK_TILE;
    for (int tx = left; tx <= right;) {
      if (row[tx - first] == 0) {
        ++tx;
        continue;
      }
      int end = tx;
      while (end + 1 <= right && row[end + 1 - first] != 0) ++end;
      const QRect run =
          QRect(QPoint(tx * INK_TILE, band.top()), QPoint(end * INK_TILE + INK_TILE - 1, band.bottom())) &
          band;
      fillRetained(run, backgroundWord_);
      changed |= run;
      // A tile the fill covers whole holds only the background now.
      for (int t = tx; t <= end; ++t)
        if (wholeRows && t * INK_TILE >= box.left() && t * INK_TILE + INK_TILE - 1 <= box.right())
          row[t - first] = 0;
      tx = end + 1;
    }
  }
  if (!changed.isEmpty()) touched(changed);
}

void ImageCanvas::clear() {
  pen_ = {};
  // What was held back goes with the rest.
  held_.forgetAll();
  if (area_.isEmpty()) return;
  // Outside the retained part everything is the background already; the
  // memory stays for the next picture.
  const QRect was = area_;
  if (painter_.isActive()) painter_.end();
  image_ = QImage();
  words_ = nullptr;
  area_ = QRect();
  ink_ = {};
  touched(was);
}

void ImageCanvas::resize(QSize size) {
  clear();
  size_ = size;
}

void ImageCanvas::setForeColor(Rgb color) {
  // What is held was drawn in the fore colour.
  if (held_.holding() && wordOf(toQColor(color)) != foreWord_) settle();
  fore_ = toQColor(color);
  foreWord_ = wordOf(fore_);
  for (std::uint32_t coverage = 0; coverage < 256; ++coverage)
    foreOnBlack_[coverage] = blended(0xFF000000u, foreWord_, coverage);
}

void ImageCanvas::setFontSize(int points) {
  if (masks_.font().pointSize() == points) return;
  settle();
  held_.forgetLast();
  masks_.setPointSize(points);
  if (painter_.isActive()) painter_.setFont(masks_.font());
}

void ImageCanvas::drawLine(PointF from, PointF to, Rgb color) {
  settle();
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
  settle();
  if (fill == backgroundWord_) {
    const QRect inside = box & area_;
    // The least size is in layout pixels, so the same erases are held at
    // every scale.
    const double factor = scale_.factor();
    if (masks_.drawsOwn() &&
        inside.width() * inside.height() >= tunables::HELD_ERASE_MIN_PIXELS * factor * factor) {
      held_.hold(inside);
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
  if (held_.holdPixel(pixel, foreWord_)) return;
  settle();
  if (!retain(pixel)) return;
  const QRect inside = pixel & area_;
  fillRetained(inside, foreWord_);
  markInk(inside);
  wroteDirectly(inside);
  touched(inside);
}

// `clip` must lie inside area_, as the writes are not checked against it here. replay() passes a
// single tile's part.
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
  const QPoint baseline(topLeft.x(), topLeft.y() + masks_.ascent());
  pen_ = {0, pen_.y + scale_.toLayout(masks_.lineHeight())};
  if (held_.holding() && holdText(utf8, topLeft, baseline)) return;
  settle();
  // Texts here are glyphs, a colon and numbers: nothing kerns or joins, so
  // each character is shaped once and set after the one before it. A new
  // score then costs no shaping at all.
  struct Placed {
    ShapedText* character;
    qreal x;
    const GlyphMask* mask;
  };
  Placed placed[GlyphMasks::MOST_AT_ONCE];
  qreal x = baseline.x();
  while (!utf8.empty()) {
    // The entries below stay where they are until the batch is drawn.
    masks_.makeRoom();
    QRect box;
    std::size_t count = 0;
    while (!utf8.empty() && count < GlyphMasks::MOST_AT_ONCE) {
      ShapedText& character = masks_.shaped(GlyphMasks::takeCharacter(utf8));
      const GlyphMask* mask = masks_.maskFor(character, x, baseline.y(), fore_);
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
  // Held texts keep pointers into the caches, which must not start afresh
  // before the held erase is settled: a text that might need that is drawn
  // now. Its bytes are at least its characters.
  if (!masks_.drawsOwn() || utf8.size() > GlyphMasks::MOST_AT_ONCE || held_.full() || !masks_.hasRoom())
    return false;
  const std::string_view whole = utf8;
  PlacedMask glyphs[GlyphMasks::MOST_AT_ONCE];
  std::size_t count = 0;
  QRect footprint;
  qreal x = baseline.x();
  while (!utf8.empty()) {
    ShapedText& character = masks_.shaped(GlyphMasks::takeCharacter(utf8));
    const GlyphMask* mask = masks_.maskFor(character, x, baseline.y(), fore_);
    if (mask == nullptr) return false;
    const QPoint at = QPoint(qFloor(x), baseline.y()) + mask->origin;
    glyphs[count++] = {mask, at};
    footprint |= QRect(at, QSize(mask->width, mask->height));
    x += character.advance;
  }
  const std::span<const PlacedMask> masks(glyphs, count);
  const QRect& box = held_.box();
  if (!footprint.isEmpty() && !box.contains(footprint)) {
    if (!box.intersects(footprint) || !retain(footprint)) return false;
    // A text that reaches past the erased box, as the scoreboard's last
    // line does by a device pixel at some scales: what lies outside is
    // drawn now, as it would be, and only the rest waits with the erase,
    // which can then still be compared with the last one.
    for (const QRect& outside : QRegion(footprint & area_).subtracted(QRegion(box))) {
      for (const PlacedMask& glyph : masks) blend(*glyph.mask, glyph.at, outside);
      wroteDirectly(outside);
      touched(outside);
    }
    footprint &= box;
  }
  held_.holdText(topLeft, foreWord_, whole, footprint, masks);
  return true;
}

void ImageCanvas::settle() {
  held_.settle(ink_, backgroundWord_, *this);
}

}  // namespace platform
