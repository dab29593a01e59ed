#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/Canvas.h"
#include "platform/DeviceScale.h"
#include "platform/win32/Win32.h"

namespace platform::win32 {

// A canvas over a retained 32-bit DIB section the size of a window's client
// area in device pixels. Callers draw in layout pixels; the canvas turns
// them into device pixels at its scale (DeviceScale) and draws lines, boxes
// and text at that resolution, the font at the scale's size. GDI draws
// straight into the DIB; every change reports the rectangle it touched, so
// the window invalidates only that and WM_PAINT copies it out.
class DibCanvas final : public Canvas {
 public:
  // A rectangle that has changed, in the canvas's device pixels.
  using DirtyHandler = std::function<void(const RECT&)>;

  // `width` and `height` in device pixels; `scale` device pixels to a
  // layout pixel.
  DibCanvas(int width, int height, double scale, Rgb background, DirtyHandler onDirty = {});
  ~DibCanvas() override;
  DibCanvas(const DibCanvas&) = delete;
  DibCanvas& operator=(const DibCanvas&) = delete;

  void clear() override;
  void setForeColor(Rgb color) override;
  void setFontSize(int points) override;
  void drawLine(PointF from, PointF to, Rgb color) override;
  void fillBox(PointF from, PointF to, Rgb color) override;
  void setPixel(PointF at) override;
  void print(std::string_view utf8) override;
  PointF pen() const override { return pen_; }
  bool fontDrawsAll(std::string_view utf8) const override;

  // Made again, cleared, at another size and scale, as when the window
  // moves to a monitor of another DPI. Colour, font size and pen stay, so
  // those who hold the canvas draw on as before.
  void remake(int width, int height, double scale);

  // In device pixels.
  int width() const { return width_; }
  int height() const { return height_; }
  double scale() const { return scale_.factor(); }
  // The memory DC the DIB is selected into, for WM_PAINT to copy from.
  HDC dc() const { return dc_; }
  // One pixel as it is now; (0, 0, 0) outside the canvas.
  Rgb pixelAt(int x, int y) const;
  // How far print() moves the pen down, in device pixels.
  int lineHeight() const { return lineHeight_; }
  const std::wstring& face() const { return face_; }

 private:
  void makeBitmap();
  void dropBitmap();
  void touched(RECT area);
  void fill(const DeviceBox& box, Rgb color);
  void useFont(int points);

  int width_;
  int height_;
  DeviceScale scale_;
  Rgb background_;
  Rgb fore_;
  PointF pen_;
  DirtyHandler onDirty_;
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ oldBitmap_ = nullptr;
  const std::uint32_t* bits_ = nullptr;
  std::wstring face_;
  HFONT font_ = nullptr;
  HGDIOBJ oldFont_ = nullptr;
  int points_ = 0;
  int lineHeight_ = 0;
};

// The size in pixels of a font of `points` on a screen at `scale`: its size
// on a 96-dpi screen, times the scale.
int fontPixels(int points, double scale);

}  // namespace platform::win32
