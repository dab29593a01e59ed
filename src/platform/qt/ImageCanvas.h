#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "platform/Canvas.h"
#include "platform/DeviceScale.h"
#include "platform/qt/GlyphMasks.h"
#include "platform/qt/HeldErase.h"
#include "platform/qt/InkTiles.h"

namespace platform {

// A canvas that keeps pixels only for the part of the client area drawn on
// since the last clear, in the device pixels of the screen it covers.
// Callers draw in layout pixels, which DeviceScale turns into device ones;
// lines, boxes and glyphs are drawn at the device's resolution, and fonts
// are resolved at 96 dpi times the scale, so text grows as the layout does.
// Everything the canvas tells of itself (its size, what it retains, the
// areas it reports) is in device pixels. The rest of the client area is
// the background and holds no memory. The part grows as drawing reaches
// past it, so a picture of 700 x 530 costs that much, times the scale
// squared, on any screen. Every change reports the rectangle of the client
// area it touched, so the window repaints only that.
//
// A step of the contest draws a dozen small things on a cold cache, so the
// work per call is kept small: fills and pixels are written straight into
// the memory, a fill with the background skips the tiles that hold nothing
// else, and each character is shaped once and drawn from a coverage mask
// that Qt rendered for it (GlyphMasks), blended the way Qt blends; should a
// font blend otherwise, text goes through Qt's painter instead. The
// scoreboard's erase and what is drawn over it wait until someone looks
// (HeldErase), and then only what differs from the last step is drawn.
class ImageCanvas final : public Canvas, private HeldErase::Target {
 public:
  using DirtyHandler = std::function<void(const QRect&)>;

  // Where the retained pixels live: 32-bit 0xffRRGGBB words, rows packed,
  // at least as large as asked. A window that sends its pixels itself hands
  // out memory it can send from.
  class PixelMemory {
   public:
    virtual ~PixelMemory() = default;
    virtual std::uint32_t* words() = 0;
    virtual QSize size() const = 0;
  };
  using Allocator = std::function<std::unique_ptr<PixelMemory>(QSize)>;

  // `deviceSize` in device pixels; `scale` device pixels to a layout pixel.
  ImageCanvas(QSize deviceSize, double scale, QColor background, DirtyHandler onDirty = {},
              Allocator allocate = {});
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

  QSize size() const { return size_; }
  const DeviceScale& scale() const { return scale_; }
  // Clears it, at a new size: its window moved to a monitor of another size.
  void resize(QSize size);
  // The part of the client area drawn on since the last clear, and its
  // pixels: image() is that big, its (0, 0) at the area's top-left.
  QRect retainedArea() const { return area_; }
  const QImage& image() const { return image_; }
  // The memory image() lies in, its first word at the area's top-left;
  // null while nothing is retained.
  PixelMemory* memory() const { return area_.isEmpty() ? nullptr : memory_.get(); }
  // Drawing may be held back for a moment (see HeldErase); this puts all of
  // it into memory and reports what changed. Whoever reads image() or
  // memory() calls it first.
  void settle();
  // Any pixel of the client area, and the whole of it as the window shows
  // it; both settle first.
  QRgb pixel(QPoint at);
  QImage windowImage();
  const QFont& font() const { return masks_.font(); }
  // False once a mask has drawn other than Qt would, and Qt draws the text.
  bool drawsOwnGlyphs() const { return masks_.drawsOwn(); }

 private:
  bool holdText(std::string_view utf8, QPoint topLeft, QPoint baseline);
  // A write that does not go through the held erase.
  void wroteDirectly(const QRect& box) { held_.wroteDirectly(box); }

  // Makes the retained part cover `box` (clipped to the client area);
  // false when nothing of it is on the client area.
  bool retain(QRect box);
  void relayout(const QRect& area);
  void touched(const QRect& area) override;
  void markInk(const QRect& box);
  void fillRetained(const QRect& box, std::uint32_t color) override;
  void fillBackground(const QRect& box);
  void blend(const GlyphMask& mask, QPoint at, const QRect& clip) override;
  std::uint32_t* word(int x, int y) { return words_ + (y - area_.top()) * stride_ + (x - area_.left()); }

  QSize size_;
  DeviceScale scale_;
  // What fonts are resolved at: 96 dpi, the layout's, times the scale.
  qreal dpi_;
  QColor background_;
  std::uint32_t backgroundWord_;
  Allocator allocate_;
  std::unique_ptr<PixelMemory> memory_;
  QRect area_;
  QImage image_;
  std::uint32_t* words_ = nullptr;
  int stride_ = 0;
  // The tiles of the retained part.
  InkTiles ink_;
  QPainter painter_;
  QColor fore_{Qt::black};
  std::uint32_t foreWord_ = 0xFF000000;
  // The fore colour at each coverage, as it lands on black: what nearly
  // every glyph pixel is drawn over.
  std::uint32_t foreOnBlack_[256] = {};
  GlyphMasks masks_;
  PointF pen_;
  DirtyHandler onDirty_;
  HeldErase held_;
};

}  // namespace platform
