#pragma once

#include <QImage>
#include <QRect>
#include <cstdint>
#include <functional>
#include <string>
#include <memory>
#include <vector>

#include "platform/qt/ChangedAreas.h"

struct wl_buffer;
struct wl_shm;

namespace platform {

// One wl_shm buffer of 32-bit 0xffRRGGBB words in a memfd of its own, and
// the parts of it that are behind the picture it is to show: what changed
// while the compositor held it, or was being drawn into another buffer.
class ShmBuffer {
 public:
  // Opaque, or with an alpha channel that the top byte of each word holds.
  enum class Alpha { Opaque, Transparent };
  // Null, with the reason in `problem`, when the memory cannot be had.
  static std::unique_ptr<ShmBuffer> create(wl_shm* shm, QSize size, std::string& problem,
                                           Alpha alpha = Alpha::Opaque);
  ~ShmBuffer();
  ShmBuffer(const ShmBuffer&) = delete;
  ShmBuffer& operator=(const ShmBuffer&) = delete;

  wl_buffer* buffer() const { return buffer_; }
  QSize size() const { return size_; }
  std::uint32_t* words() const { return words_; }

  // The compositor reads it from the commit it is attached to until it
  // releases it; until then it must not be written.
  bool busy() const { return busy_; }
  void attached() { busy_ = true; }
  // Runs as the compositor hands it back.
  void onReleased(std::function<void()> released) { onReleased_ = std::move(released); }

  // Parts to bring up to date before it is next shown; the whole of it at
  // first. With two buffers taking turns, each catches up on two steps'
  // changes, which are mostly the same places again.
  void fallsBehind(const ChangedAreas& changed) {
    for (const QRect& area : changed.areas()) behind_.add(area & QRect(QPoint(0, 0), size_));
  }
  const ChangedAreas& behind() const { return behind_; }
  void caughtUp() { behind_.clear(); }

 private:
  ShmBuffer() = default;
  static void released(void* data, wl_buffer*);

  wl_buffer* buffer_ = nullptr;
  std::uint32_t* words_ = nullptr;
  std::size_t bytes_ = 0;
  QSize size_;
  bool busy_ = false;
  ChangedAreas behind_;
  std::function<void()> onReleased_;
};

// Writes `area` of a picture into `words` (rows of `width` words): the
// retained image where it has pixels, `background` elsewhere.
void copyPicture(std::uint32_t* words, int width, const QRect& area, const QImage& retained, QPoint retainedAt,
                 std::uint32_t background);

}  // namespace platform
