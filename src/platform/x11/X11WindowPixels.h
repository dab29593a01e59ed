#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Monitors.h"

namespace platform {

// Pixels a client keeps for an X window, as 32-bit 0xffRRGGBB words with
// rows packed (the top byte is padding on a 24-bit window, opaque alpha on
// a 32-bit one): in a shared memory segment when the server has attached
// it, and then reads it in place, or else in ordinary memory.
class X11PixelBuffer {
 public:
  ~X11PixelBuffer();
  X11PixelBuffer(const X11PixelBuffer&) = delete;
  X11PixelBuffer& operator=(const X11PixelBuffer&) = delete;

  std::uint32_t* pixels() const { return pixels_; }
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  friend class X11WindowPixels;
  X11PixelBuffer() = default;

  xcb_connection_t* connection_ = nullptr;
  std::uint32_t* pixels_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  std::uint32_t segment_ = 0;  // the server's name for the shared segment
  void* shared_ = nullptr;
  std::vector<std::uint32_t> heap_;
};

// Sends a client's own pixels to one X window: with MIT-SHM where the
// server offers it and can attach our memory, as plain PutImage requests
// where it cannot (a remote display, say). Nothing here waits for the
// server: pixels go out as requests without replies, written at flush.
class X11WindowPixels {
 public:
  // Null where the window's visual is not 24-bit TrueColor held in 32-bit
  // words of our own byte order, the layout of the buffers. The window's
  // background becomes `background`, so the server itself paints every part
  // of it that no buffer covers.
  static std::unique_ptr<X11WindowPixels> forWindow(xcb_connection_t* connection, xcb_window_t window,
                                                    std::uint32_t background);
  ~X11WindowPixels();
  X11WindowPixels(const X11WindowPixels&) = delete;
  X11WindowPixels& operator=(const X11WindowPixels&) = delete;

  // Room for width x height pixels, their values left as they come. The
  // first buffer that the server cannot attach turns shared memory off for
  // the window; a buffer may outlive this.
  std::unique_ptr<X11PixelBuffer> allocate(int width, int height);

  // Queues `source` of `buffer` to land at (windowX, windowY); rectangles
  // here are in the window's own pixels.
  void put(const X11PixelBuffer& buffer, PixelRect source, int windowX, int windowY);
  // Queues `area` of the window back to its background.
  void clearToBackground(PixelRect area);
  void flush();

 private:
  X11WindowPixels(xcb_connection_t* connection, xcb_window_t window, std::uint8_t depth, bool shm);
  bool share(X11PixelBuffer& buffer, std::size_t bytes);
  void putPlain(const X11PixelBuffer& buffer, PixelRect source, int windowX, int windowY);

  xcb_connection_t* connection_;
  xcb_window_t window_;
  xcb_gcontext_t gc_;
  std::uint8_t depth_;
  bool shmUsable_;
  std::vector<std::uint32_t> rows_;
};

}  // namespace platform
