#pragma once

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QImage>
#include <QList>
#include <QPainter>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/Canvas.h"

namespace platform {

// A canvas over a retained image of a window's client area. The painter and
// font stay set up between calls, and each character is shaped once,
// since a step of the contest draws a dozen things and shaping is most of
// their cost. Every change reports the rectangle it touched, so the window
// repaints only that.
class ImageCanvas final : public Canvas {
 public:
  using DirtyHandler = std::function<void(const QRect&)>;

  ImageCanvas(QSize size, qreal logicalDpi, QColor background, DirtyHandler onDirty = {});
  ~ImageCanvas() override;

  void clear() override;
  void setForeColor(Rgb color) override;
  void setFontSize(int points) override;
  void drawLine(PointF from, PointF to, Rgb color) override;
  void fillBox(PointF from, PointF to, Rgb color) override;
  void setPixel(PointF at) override;
  void print(std::string_view utf8) override;
  PointF pen() const override { return pen_; }
  bool fontDrawsAll(std::string_view utf8) const override;

  const QImage& image() const { return image_; }
  const QFont& font() const { return font_; }

 private:
  // A text laid out in the canvas's font: its glyphs, its advance, and the
  // box around its advance and its ink, relative to the baseline's start.
  struct ShapedText {
    QList<QGlyphRun> runs;
    qreal lineAscent = 0;
    qreal advance = 0;
    QRect box;
  };
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };

  void touched(const QRect& area);
  const ShapedText& shaped(std::string_view utf8);

  QImage image_;
  QPainter painter_;
  QColor background_;
  QColor fore_{Qt::black};
  QFont font_;
  std::optional<QFontMetrics> metrics_;
  PointF pen_;
  DirtyHandler onDirty_;
  std::unordered_map<std::string, ShapedText, TextHash, std::equal_to<>> shapedTexts_;
};

// Float coordinates land on the pixel they round to.
int toPixel(float coordinate);

}  // namespace platform
