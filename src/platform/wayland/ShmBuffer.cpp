/*
 * Makes the shared memory that pixels reach the compositor through, and fills it from a picture. A
 * buffer starts out idle and wholly out of date. The release event clears its busy mark and then
 * runs the owner's callback, if one is set. Copying works on bare words and knows nothing of busy
 * buffers, so the caller must check that first.
 */
#include "platform/wayland/ShmBuffer.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>


namespace platform {

std::unique_ptr<ShmBuffer> ShmBuffer::create(wl_shm* shm, QSize size, std::string& problem, Alpha alpha) {
  // Four bytes a pixel, with no padding between rows: 1920x1080 gives a stride of 7680 and 8294400
  // bytes.
  const int stride = size.width() * 4;
  const std::size_t bytes = static_cast<std::size_t>(stride) * static_cast<std::size_t>(size.height());
  if (size.isEmpty()) {
    problem = "the compositor asked for an empty surface";
    return nullptr;
  }
  const int fd = memfd_create("tarvolin-pixels", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) {
    problem = std::string("memfd_create: ") + std::strerror(errno);
    return nullptr;
  }
  if (ftruncate(fd, static_cast<off_t>(bytes)) != 0) {
    problem = std::string("cannot size the pixel memory: ") + std::strerror(errno);
    close(fd);
    return nullptr;
  }
  void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (memory == MAP_FAILED) {
    problem = std::string("cannot map the pixel memory: ") + std::strerror(errno);
    close(fd);
    return nullptr;
  }
  // The compositor maps it too; it can no longer be shrunk under it.
  fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_SEAL);
  std::unique_ptr<ShmBuffer> result(new ShmBuffer);
  result->words_ = static_cast<std::uint32_t*>(memory);
  result->bytes_ = bytes;
  result->size_ = size;
  wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<std::int32_t>(bytes));
  result->buffer_ = wl_shm_pool_create_buffer(pool, 0, size.width(), size.height(), stride,
                                              alpha == Alpha::Opaque ? WL_SHM_FORMAT_XRGB8888 : WL_SHM_FORMAT_ARGB8888);
  wl_shm_pool_destroy(pool);
  // The mapping and the buffer keep the memory alive without the descriptor or the pool.
  close(fd);
  static constexpr wl_buffer_listener listener{.release = released};
  // The listener holds the bare heap address, which stays the same as the unique_ptr is moved.
  wl_buffer_add_listener(result->buffer_, &listener, result.get());
  result->behind_.add(QRect(QPoint(0, 0), size));
  return result;
}

ShmBuffer::~ShmBuffer() {
  if (buffer_ != nullptr) wl_buffer_destroy(buffer_);
  if (words_ != nullptr) munmap(words_, bytes_);
}

void ShmBuffer::released(void* data, wl_buffer*) {
  auto& buffer = *static_cast<ShmBuffer*>(data);
  // Cleared first, so that the callback already finds this buffer free to draw into.
  buffer.busy_ = false;
  if (buffer.onReleased_) buffer.onReleased_();
}

// `area` is not clipped, so it must lie inside the buffer; `retained` must have 32-bit pixels.
void copyPicture(std::uint32_t* words, int width, const QRect& area, const QImage& retained, QPoint retainedAt,
                 std::uint32_t background) {
  const QRect image(retainedAt, retained.size());
  const QRect drawn = area & image;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    std::uint32_t* row = words + static_cast<std::ptrdiff_t>(y) * width;
    if (drawn.isEmpty() || y < drawn.top() || y > drawn.bottom()) {
      std::fill(row + area.left(), row + area.right() + 1, background);
      continue;
    }
    // With area x 0 to 9 and an image 3 wide at x 4, this fills 0 to 3, the copy 4 to 6 and the
    // last fill 7 to 9. QRect's right() is inclusive, hence the + 1.
    std::fill(row + area.left(), row + drawn.left(), background);
    const auto* source = reinterpret_cast<const std::uint32_t*>(retained.constScanLine(y - retainedAt.y())) +
                         (drawn.left() - retainedAt.x());
    std::copy(source, source + drawn.width(), row + drawn.left());
    std::fill(row + drawn.right() + 1, row + area.right() + 1, background);
  }
}

}  // namespace platform
