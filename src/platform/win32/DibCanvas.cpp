#include "platform/win32/DibCanvas.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/win32/Dpi.h"
#include "platform/win32/FontChoice.h"
#include "platform/win32/Utf.h"

namespace platform::win32 {
namespace {

COLORREF toColorRef(Rgb color) {
  return RGB(color.red, color.green, color.blue);
}

// The layout pixel a coordinate falls in, which is where a slanted line's
// steps are counted, whatever the canvas's own scale.
const DeviceScale LAYOUT_PIXELS{1};

POINT toPoint(PointF point) {
  return {LAYOUT_PIXELS.toDevice(point.x), LAYOUT_PIXELS.toDevice(point.y)};
}

RECT toRect(const DeviceBox& box) {
  return {box.left, box.top, box.right, box.bottom};
}

// The size of the system's message font, which is what a window's font is
// until the program sets another size.
int defaultPoints() {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) return 9;
  const int pixels = std::abs(metrics.lfMessageFont.lfHeight);
  // SystemParametersInfoW answers at the system's DPI.
  return pixels > 0 ? MulDiv(pixels, 72, systemDpi()) : 9;
}

// Whether a line between the layout pixels of its two ends runs along an
// axis, and so is one box of device pixels.
bool alongAnAxis(PointF from, PointF to) {
  const POINT a = toPoint(from), b = toPoint(to);
  return a.x == b.x || a.y == b.y;
}

}  // namespace

int fontPixels(int points, double scale) {
  // The size at 100 % (96 dpi, 72 points to the inch), as it always was,
  // then scaled like every other length: the glyphs keep their proportion
  // to the cells and the scoreboard's line pitch. Resolving the points at
  // 96 x scale dpi instead rounds 13 pt at 120 dpi up to 22 pixels, where
  // 17 at 100 % scales to 21, and the scoreboard's lines touch.
  return static_cast<int>(std::lround(scale * MulDiv(points, USER_DEFAULT_SCREEN_DPI, 72)));
}

DibCanvas::DibCanvas(int width, int height, double scale, Rgb background, DirtyHandler onDirty)
    : width_(std::max(width, 1)),
      height_(std::max(height, 1)),
      scale_(scale),
      background_(background),
      onDirty_(std::move(onDirty)),
      face_(japaneseFace()) {
  dc_ = CreateCompatibleDC(nullptr);
  makeBitmap();
  // Lines and boxes take their colour from the DC's own pen and brush, so
  // drawing one makes no GDI object.
  SelectObject(dc_, GetStockObject(DC_PEN));
  SelectObject(dc_, GetStockObject(DC_BRUSH));
  SetBkMode(dc_, TRANSPARENT);
  SetTextAlign(dc_, TA_TOP | TA_LEFT | TA_NOUPDATECP);
  useFont(defaultPoints());
}

DibCanvas::~DibCanvas() {
  if (oldFont_ != nullptr) SelectObject(dc_, oldFont_);
  if (font_ != nullptr) DeleteObject(font_);
  dropBitmap();
  DeleteDC(dc_);
}

void DibCanvas::makeBitmap() {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width_;
  // Negative: rows run top-down, as the canvas's y does.
  info.bmiHeader.biHeight = -height_;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  bits_ = static_cast<const std::uint32_t*>(bits);
  oldBitmap_ = SelectObject(dc_, bitmap_);
  fill({0, 0, width_, height_}, background_);
}

void DibCanvas::dropBitmap() {
  SelectObject(dc_, oldBitmap_);
  DeleteObject(bitmap_);
  bitmap_ = nullptr;
  bits_ = nullptr;
}

void DibCanvas::remake(int width, int height, double scale) {
  GdiFlush();
  dropBitmap();
  width_ = std::max(width, 1);
  height_ = std::max(height, 1);
  scale_ = DeviceScale(scale);
  makeBitmap();
  // The same points, now at the new DPI.
  const int points = points_;
  points_ = 0;
  useFont(points);
  touched({0, 0, width_, height_});
}

void DibCanvas::touched(RECT area) {
  area.left = std::max(area.left, 0L);
  area.top = std::max(area.top, 0L);
  area.right = std::min(area.right, static_cast<LONG>(width_));
  area.bottom = std::min(area.bottom, static_cast<LONG>(height_));
  if (area.left < area.right && area.top < area.bottom && onDirty_) onDirty_(area);
}

void DibCanvas::fill(const DeviceBox& box, Rgb color) {
  // FillRect leaves out the right and bottom edges, as DeviceBox does.
  const RECT rect = toRect(box);
  SetDCBrushColor(dc_, toColorRef(color));
  FillRect(dc_, &rect, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
}

void DibCanvas::useFont(int points) {
  HFONT font = createFont(face_, fontPixels(points, scale_.factor()));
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
  fill({0, 0, width_, height_}, background_);
  pen_ = {};
  touched({0, 0, width_, height_});
}

void DibCanvas::setForeColor(Rgb color) {
  fore_ = color;
}

void DibCanvas::setFontSize(int points) {
  if (points != points_) useFont(points);
}

void DibCanvas::drawLine(PointF from, PointF to, Rgb color) {
  if (alongAnAxis(from, to)) {
    const DeviceBox line = scale_.straightLine(from, to);
    fill(line, color);
    touched(toRect(line));
    return;
  }
  const POINT a = toPoint(from);
  const POINT b = toPoint(to);
  if (scale_.factor() == 1) {
    // Unscaled, a slanted line is GDI's, as it always was.
    const COLORREF ink = toColorRef(color);
    SetDCPenColor(dc_, ink);
    MoveToEx(dc_, a.x, a.y, nullptr);
    LineTo(dc_, b.x, b.y);
    // LineTo stops short of its end point; the line includes it.
    SetPixelV(dc_, b.x, b.y, ink);
  } else {
    // Scaled, it is stepped through layout pixel by layout pixel, each one
    // the box DeviceScale gives it, so it is as thick as a straight one.
    const int dx = std::abs(b.x - a.x), dy = -std::abs(b.y - a.y);
    const int stepX = a.x < b.x ? 1 : -1, stepY = a.y < b.y ? 1 : -1;
    int error = dx + dy;
    for (POINT p = a;;) {
      fill(scale_.pixel({static_cast<float>(p.x), static_cast<float>(p.y)}), color);
      if (p.x == b.x && p.y == b.y) break;
      const int twice = 2 * error;
      if (twice >= dy) {
        error += dy;
        p.x += stepX;
      }
      if (twice <= dx) {
        error += dx;
        p.y += stepY;
      }
    }
  }
  // The whole layout pixels it went through lie between those of its ends.
  const DeviceBox first = scale_.pixel({static_cast<float>(a.x), static_cast<float>(a.y)});
  const DeviceBox last = scale_.pixel({static_cast<float>(b.x), static_cast<float>(b.y)});
  touched({std::min(first.left, last.left), std::min(first.top, last.top), std::max(first.right, last.right),
           std::max(first.bottom, last.bottom)});
}

void DibCanvas::fillBox(PointF from, PointF to, Rgb color) {
  // Exactly [from, to), scaled edge by edge.
  const DeviceBox box = scale_.box(from, to);
  fill(box, color);
  touched(toRect(box));
}

void DibCanvas::setPixel(PointF at) {
  const DeviceBox pixel = scale_.pixel(at);
  fill(pixel, fore_);
  pen_ = at;
  touched(toRect(pixel));
}

void DibCanvas::print(std::string_view utf8) {
  const POINT topLeft{scale_.toDevice(pen_.x), scale_.toDevice(pen_.y)};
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
  pen_ = {0, pen_.y + scale_.toLayout(lineHeight_)};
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
