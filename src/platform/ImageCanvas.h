#pragma once

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <functional>
#include <optional>

#include "platform/Canvas.h"

namespace platform {

// A canvas over a retained image of a window's client area. The painter and
// font stay set up between calls, since a step of the contest draws a dozen
// things. Every change reports the rectangle it touched, so the window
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

  const QImage& image() const { return image_; }
  const QFont& font() const { return font_; }

 private:
  void touched(const QRect& area);

  QImage image_;
  QPainter painter_;
  QColor background_;
  QColor fore_{Qt::black};
  QFont font_;
  std::optional<QFontMetrics> metrics_;
  PointF pen_;
  DirtyHandler onDirty_;
};

// Float coordinates land on the pixel they round to.
int toPixel(float coordinate);

}  // namespace platform
