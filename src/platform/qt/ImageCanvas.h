#pragma once

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QImage>
#include <QList>
#include <QPainter>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/Canvas.h"
#include "platform/DeviceScale.h"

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
// that Qt rendered for it, blended the way Qt blends. The masks are checked
// against Qt's own drawing as they are made; should a font blend otherwise
// (with gamma correction, say), text goes through Qt's painter instead.
class ImageCanvas final : public Canvas {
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
  // Any pixel of the client area, and the whole of it as the window shows it.
  QRgb pixel(QPoint at) const;
  QImage windowImage() const;
  // Drawing may be held back for a moment (see HeldErase); this puts all of
  // it into memory and reports what changed. Whoever reads image() or
  // memory() calls it first; pixel() and windowImage() do so themselves.
  void settle() const;
  const QFont& font() const { return font_; }
  // False once a mask has drawn other than Qt would, and Qt draws the text.
  bool drawsOwnGlyphs() const { return ownGlyphs_; }

 private:
  // A character's coverage at one position, as Qt renders it: `origin` is
  // where the mask's first pixel lands, relative to the whole pixel left of
  // the pen and the baseline.
  struct GlyphMask {
    QPoint origin;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> coverage;
  };
  // A character laid out in the canvas's font: its glyphs, its advance, the
  // box around its advance and its ink relative to the baseline's start,
  // and its masks by the fraction of a pixel it starts at.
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
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };

  // A call made while an erase is held back, and what it draws: the pixel
  // set (its device pixels are the footprint), or the masks of a text and
  // where each lands.
  struct HeldCall {
    bool text = false;
    QPoint at;
    std::uint32_t fore = 0;
    std::string utf8;
    QRect footprint;
    std::size_t firstGlyph = 0;
    std::size_t glyphCount = 0;
    bool sameAs(const HeldCall& other) const {
      return text == other.text && at == other.at && fore == other.fore && utf8 == other.utf8;
    }
  };
  // The scoreboard's box is erased every step and its texts drawn again,
  // and nearly all of them come out as they were. So an erase of a large
  // box with the background, and the pixels and texts drawn inside it
  // after, are held back until someone looks; then, tile by tile, only
  // where the calls differ from those of the last such erase of the same
  // box are pixels erased and drawn again. The rest is what it would be.
  struct HeldErase {
    QRect box;
    QRect tiles;
    std::vector<HeldCall> calls;
    std::vector<std::pair<const GlyphMask*, QPoint>> glyphs;
    // Per tile of `tiles`, the calls that draw in it, a bit each.
    std::vector<std::uint64_t> tileCalls;
  };

  bool holdText(std::string_view utf8, QPoint topLeft, QPoint baseline);
  void commitHeld();
  void replay(const HeldErase& erase, const HeldCall& call, const QRect& clip);
  // A write that does not go through the held erase: the last one no longer
  // tells what its box shows.
  void wroteDirectly(const QRect& box);

  // Makes the retained part cover `box` (clipped to the client area);
  // false when nothing of it is on the client area.
  bool retain(QRect box);
  void relayout(const QRect& area);
  void fontChanged();
  void forgetShapes();
  void touched(const QRect& area);
  void markInk(const QRect& box);
  void fillRetained(const QRect& box, std::uint32_t color);
  void fillBackground(const QRect& box);
  ShapedText& shaped(std::string_view utf8);
  const GlyphMask* maskFor(ShapedText& character, qreal x, int baselineY);
  GlyphMask renderMask(const ShapedText& character, qreal x, int baselineY) const;
  void blend(const GlyphMask& mask, QPoint at, const QRect& clip);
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
  // One flag an 8 x 8 tile of the client area (tiles counted from its
  // top-left), for the tiles of the retained part: clear where every pixel
  // is the background.
  QRect inkTiles_;
  std::vector<std::uint8_t> ink_;
  // Fonts are resolved against this, for the screen's resolution.
  QImage dpiReference_;
  QPainter painter_;
  QColor fore_{Qt::black};
  std::uint32_t foreWord_ = 0xFF000000;
  // The fore colour at each coverage, as it lands on black: what nearly
  // every glyph pixel is drawn over.
  std::uint32_t foreOnBlack_[256] = {};
  QFont font_;
  std::optional<QFontMetrics> metrics_;
  int ascent_ = 0;
  int lineHeight_ = 0;
  PointF pen_;
  DirtyHandler onDirty_;
  std::unordered_map<std::string, ShapedText, TextHash, std::equal_to<>> shapedTexts_;
  // The same entries for the characters of one byte, found without a hash.
  ShapedText* asciiShaped_[128] = {};
  std::size_t maskCount_ = 0;
  bool ownGlyphs_ = true;
  std::optional<HeldErase> held_;
  std::optional<HeldErase> lastErase_;
};

// Float coordinates land on the pixel they round to.
int toPixel(float coordinate);

}  // namespace platform
