#pragma once

#include <memory>

#include "platform/qt/ImageCanvas.h"
#include "platform/x11/X11WindowPixels.h"

namespace platform {

// A canvas's retained pixels kept where an X11 window sends them from
// (shared memory or a plain image), so a step's pixels go out uncopied.
class WindowMemory final : public ImageCanvas::PixelMemory {
 public:
  explicit WindowMemory(std::unique_ptr<X11PixelBuffer> buffer) : buffer_(std::move(buffer)) {}
  std::uint32_t* words() override { return buffer_->pixels(); }
  QSize size() const override { return {buffer_->width(), buffer_->height()}; }
  const X11PixelBuffer& buffer() const { return *buffer_; }

 private:
  std::unique_ptr<X11PixelBuffer> buffer_;
};

}  // namespace platform
