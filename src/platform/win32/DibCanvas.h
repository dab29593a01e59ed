#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/Canvas.h"
#include "platform/win32/Win32.h"

namespace platform::win32 {

// A canvas over a retained 32-bit DIB section the size of a window's client
// area. GDI draws straight into it; every change reports the rectangle it
// touched, so the window invalidates only that and WM_PAINT copies it out.
class DibCanvas final : public Canvas {
 public:
  // A rectangle that has changed, in the canvas's pixels.
  using DirtyHandler = std::function<void(const RECT&)>;

  DibCanvas(int width, int height, int dpi, Rgb background, DirtyHandler onDirty = {});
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

  int width() const { return width_; }
  int height() const { return height_; }
  // The memory DC the DIB is selected into, for WM_PAINT to copy from.
  HDC dc() const { return dc_; }
  // One pixel as it is now; (0, 0, 0) outside the canvas.
  Rgb pixelAt(int x, int y) const;
  // How far print() moves the pen down.
  int lineHeight() const { return lineHeight_; }
  const std::wstring& face() const { return face_; }

 private:
  void touched(RECT area);
  void useFont(int points);

  int width_;
  int height_;
  int dpi_;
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

// Float coordinates land on the pixel they round to.
int toPixel(float coordinate);

}  // namespace platform::win32
