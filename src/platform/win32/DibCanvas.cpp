#include "platform/win32/DibCanvas.h"

#include <algorithm>
#include <cmath>

#include "platform/win32/FontChoice.h"
#include "platform/win32/Utf.h"

namespace platform::win32 {
namespace {

COLORREF toColorRef(Rgb color) {
  return RGB(color.red, color.green, color.blue);
}

POINT toPoint(PointF point) {
  return {toPixel(point.x), toPixel(point.y)};
}

// The size of the system's message font, which is what a window's font is
// until the program sets another size.
int defaultPoints(int dpi) {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) return 9;
  const int pixels = std::abs(metrics.lfMessageFont.lfHeight);
  return pixels > 0 ? MulDiv(pixels, 72, dpi) : 9;
}

}  // namespace

int toPixel(float coordinate) {
  // Far outside any screen, but still within int, so GDI clips it.
  constexpr float LIMIT = 1.0e8f;
  return static_cast<int>(std::floor(std::clamp(coordinate, -LIMIT, LIMIT) + 0.5f));
}

DibCanvas::DibCanvas(int width, int height, int dpi, Rgb background, DirtyHandler onDirty)
    : width_(std::max(width, 1)),
      height_(std::max(height, 1)),
      dpi_(dpi),
      background_(background),
      onDirty_(std::move(onDirty)),
      face_(japaneseFace()) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width_;
  // Negative: rows run top-down, as the canvas's y does.
  info.bmiHeader.biHeight = -height_;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  dc_ = CreateCompatibleDC(nullptr);
  bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  bits_ = static_cast<const std::uint32_t*>(bits);
  oldBitmap_ = SelectObject(dc_, bitmap_);
  // Lines and boxes take their colour from the DC's own pen and brush, so
  // drawing one makes no GDI object.
  SelectObject(dc_, GetStockObject(DC_PEN));
  SelectObject(dc_, GetStockObject(DC_BRUSH));
  SetBkMode(dc_, TRANSPARENT);
  SetTextAlign(dc_, TA_TOP | TA_LEFT | TA_NOUPDATECP);
  useFont(defaultPoints(dpi_));
  const RECT all{0, 0, width_, height_};
  SetDCBrushColor(dc_, toColorRef(background_));
  FillRect(dc_, &all, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
}

DibCanvas::~DibCanvas() {
  if (oldFont_ != nullptr) SelectObject(dc_, oldFont_);
  if (font_ != nullptr) DeleteObject(font_);
  SelectObject(dc_, oldBitmap_);
  DeleteObject(bitmap_);
  DeleteDC(dc_);
}

void DibCanvas::touched(RECT area) {
  area.left = std::max(area.left, 0L);
  area.top = std::max(area.top, 0L);
  area.right = std::min(area.right, static_cast<LONG>(width_));
  area.bottom = std::min(area.bottom, static_cast<LONG>(height_));
  if (area.left < area.right && area.top < area.bottom && onDirty_) onDirty_(area);
}

void DibCanvas::useFont(int points) {
  HFONT font = createFont(face_, MulDiv(points, dpi_, 72));
  if (font == nullptr) return;
  const HGDIOBJ previous = SelectObject(dc_, font);
  if (oldFont_ == nullptr) oldFont_ = previous;
  if (font_ != nullptr) DeleteObject(font_);
  font_ = font;
  points_ = points;
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc_, &metrics);
  lineHeight_ = metrics.tmHeight;
}

void DibCanvas::clear() {
  const RECT all{0, 0, width_, height_};
  SetDCBrushColor(dc_, toColorRef(background_));
  FillRect(dc_, &all, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
  pen_ = {};
  touched(all);
}

void DibCanvas::setForeColor(Rgb color) {
  fore_ = color;
}

void DibCanvas::setFontSize(int points) {
  if (points != points_) useFont(points);
}

void DibCanvas::drawLine(PointF from, PointF to, Rgb color) {
  const POINT a = toPoint(from);
  const POINT b = toPoint(to);
  const COLORREF ink = toColorRef(color);
  SetDCPenColor(dc_, ink);
  MoveToEx(dc_, a.x, a.y, nullptr);
  LineTo(dc_, b.x, b.y);
  // LineTo stops short of its end point; the line includes it.
  SetPixelV(dc_, b.x, b.y, ink);
  touched({std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x) + 1, std::max(a.y, b.y) + 1});
}

void DibCanvas::fillBox(PointF from, PointF to, Rgb color) {
  const POINT a = toPoint(from);
  const POINT b = toPoint(to);
  // FillRect leaves out the right and bottom edges: exactly [from, to).
  const RECT box{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
  SetDCBrushColor(dc_, toColorRef(color));
  FillRect(dc_, &box, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
  touched(box);
}

void DibCanvas::setPixel(PointF at) {
  const POINT p = toPoint(at);
  SetPixelV(dc_, p.x, p.y, toColorRef(fore_));
  pen_ = at;
  touched({p.x, p.y, p.x + 1, p.y + 1});
}

void DibCanvas::print(std::string_view utf8) {
  const POINT topLeft = toPoint(pen_);
  const std::wstring text = toUtf16(utf8);
  if (!text.empty()) {
    const int length = static_cast<int>(text.size());
    SetTextColor(dc_, toColorRef(fore_));
    ExtTextOutW(dc_, topLeft.x, topLeft.y, 0, nullptr, text.c_str(), static_cast<UINT>(length), nullptr);
    SIZE extent{};
    GetTextExtentPoint32W(dc_, text.c_str(), length, &extent);
    // Glyphs may reach past their advance on either side; a margin of a
    // quarter line covers the fonts we choose from.
    const LONG margin = lineHeight_ / 4 + 1;
    touched({topLeft.x - margin, topLeft.y - 1, topLeft.x + extent.cx + margin,
             topLeft.y + std::max(extent.cy, static_cast<LONG>(lineHeight_)) + 1});
  }
  pen_ = {0, pen_.y + static_cast<float>(lineHeight_)};
}

bool DibCanvas::fontDrawsAll(std::string_view utf8) const {
  return selectedFontDrawsAll(dc_, toUtf16(utf8));
}

Rgb DibCanvas::pixelAt(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_ || bits_ == nullptr) return {};
  // GDI may still hold drawing calls back in its batch.
  GdiFlush();
  const std::uint32_t pixel = bits_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + x];
  return {static_cast<std::uint8_t>(pixel >> 16), static_cast<std::uint8_t>(pixel >> 8),
          static_cast<std::uint8_t>(pixel)};
}

}  // namespace platform::win32
