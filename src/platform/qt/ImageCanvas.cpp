#include "platform/qt/ImageCanvas.h"

#include <QTextLayout>
#include <algorithm>
#include <cmath>

#include "platform/Tunables.h"
#include "platform/qt/JapaneseFont.h"

namespace platform {
namespace {

QColor toQColor(Rgb color) {
  return QColor(color.red, color.green, color.blue);
}

QPoint toPoint(PointF point) {
  return {toPixel(point.x), toPixel(point.y)};
}

}  // namespace

int toPixel(float coordinate) {
  return static_cast<int>(std::floor(coordinate + 0.5f));
}

ImageCanvas::ImageCanvas(QSize size, qreal logicalDpi, QColor background, DirtyHandler onDirty)
    : image_(size, QImage::Format_RGB32),
      background_(background),
      font_(japaneseFont()),
      onDirty_(std::move(onDirty)) {
  // Text on the image must come out the size it would on the screen.
  const int dotsPerMeter = qRound(logicalDpi / 0.0254);
  image_.setDotsPerMeterX(dotsPerMeter);
  image_.setDotsPerMeterY(dotsPerMeter);
  image_.fill(background_);
  painter_.begin(&image_);
  painter_.setRenderHint(QPainter::Antialiasing, false);
  painter_.setFont(font_);
  metrics_.emplace(font_, &image_);
}

ImageCanvas::~ImageCanvas() {
  painter_.end();
}

void ImageCanvas::touched(const QRect& area) {
  if (onDirty_) onDirty_(area.intersected(image_.rect()));
}

void ImageCanvas::clear() {
  painter_.fillRect(image_.rect(), background_);
  pen_ = {};
  touched(image_.rect());
}

void ImageCanvas::setForeColor(Rgb color) {
  fore_ = toQColor(color);
}

void ImageCanvas::setFontSize(int points) {
  if (font_.pointSize() == points) return;
  font_.setPointSize(points);
  painter_.setFont(font_);
  metrics_.emplace(font_, &image_);
  shapedTexts_.clear();
}

void ImageCanvas::drawLine(PointF from, PointF to, Rgb color) {
  const QPoint a = toPoint(from);
  const QPoint b = toPoint(to);
  painter_.setPen(QPen(toQColor(color), 0));
  painter_.drawLine(a, b);
  touched(QRect(a, b).normalized().adjusted(0, 0, 1, 1));
}

void ImageCanvas::fillBox(PointF from, PointF to, Rgb color) {
  const QPoint a = toPoint(from);
  const QPoint b = toPoint(to);
  const QRect box(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                  QSize(std::abs(b.x() - a.x()), std::abs(b.y() - a.y())));
  painter_.fillRect(box, toQColor(color));
  touched(box);
}

void ImageCanvas::setPixel(PointF at) {
  const QRect pixel(toPoint(at), QSize(1, 1));
  painter_.fillRect(pixel, fore_);
  pen_ = at;
  touched(pixel);
}

const ImageCanvas::ShapedText& ImageCanvas::shaped(std::string_view utf8) {
  if (auto found = shapedTexts_.find(utf8); found != shapedTexts_.end()) return found->second;
  if (shapedTexts_.size() >= tunables::SHAPED_TEXT_CACHE_SIZE) shapedTexts_.clear();
  const QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
  QTextLayout layout(text, font_, &image_);
  layout.beginLayout();
  const QTextLine line = layout.createLine();
  layout.endLayout();
  ShapedText shape{layout.glyphRuns(), line.ascent(), line.horizontalAdvance(), {}};
  // Glyphs may overhang their advance; the ink box covers that.
  const QRect advanceBox(0, -metrics_->ascent(), qCeil(shape.advance), metrics_->height());
  shape.box = advanceBox.united(metrics_->boundingRect(text)).adjusted(-1, -1, 1, 1);
  return shapedTexts_.emplace(std::string(utf8), std::move(shape)).first->second;
}

bool ImageCanvas::fontDrawsAll(std::string_view utf8) const {
  return platform::fontDrawsAll(font_, QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
}

void ImageCanvas::print(std::string_view utf8) {
  const QPoint topLeft = toPoint(pen_);
  // Qt places text by its baseline; the pen marks the text's top-left.
  const QPoint baseline(topLeft.x(), topLeft.y() + metrics_->ascent());
  painter_.setPen(fore_);
  // Texts here are glyphs, a colon and numbers: nothing kerns or joins, so
  // each character is shaped once and set after the one before it. A new
  // score then costs no shaping at all.
  qreal x = baseline.x();
  QRect box;
  while (!utf8.empty()) {
    std::size_t length = 1;
    while (length < utf8.size() && (static_cast<unsigned char>(utf8[length]) & 0xC0) == 0x80) ++length;
    const ShapedText& character = shaped(utf8.substr(0, length));
    utf8.remove_prefix(length);
    const QPointF lineTop(x, baseline.y() - character.lineAscent);
    for (const QGlyphRun& run : character.runs) painter_.drawGlyphRun(lineTop, run);
    box |= character.box.translated(qFloor(x), baseline.y());
    x += character.advance;
  }
  if (!box.isNull()) touched(box);
  pen_ = {0, pen_.y + static_cast<float>(metrics_->height())};
}

}  // namespace platform
