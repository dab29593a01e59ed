#include "platform/x11/X11WindowPixels.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

template <typename Reply>
struct FreeReply {
  void operator()(Reply* reply) const { std::free(reply); }
};
template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, FreeReply<Reply>>;

const xcb_visualtype_t* findVisual(const xcb_setup_t* setup, xcb_visualid_t id, std::uint8_t* depth) {
  for (auto screens = xcb_setup_roots_iterator(setup); screens.rem > 0; xcb_screen_next(&screens))
    for (auto depths = xcb_screen_allowed_depths_iterator(screens.data); depths.rem > 0;
         xcb_depth_next(&depths))
      for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem > 0;
           xcb_visualtype_next(&visuals))
        if (visuals.data->visual_id == id) {
          *depth = depths.data->depth;
          return visuals.data;
        }
  return nullptr;
}

int bitsPerPixel(const xcb_setup_t* setup, std::uint8_t depth) {
  for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem > 0; xcb_format_next(&formats))
    if (formats.data->depth == depth) return formats.data->bits_per_pixel;
  return 0;
}

bool wordsAreOurs(const xcb_setup_t* setup, const xcb_visualtype_t& visual, std::uint8_t depth) {
  const std::uint8_t ourOrder =
      std::endian::native == std::endian::little ? XCB_IMAGE_ORDER_LSB_FIRST : XCB_IMAGE_ORDER_MSB_FIRST;
  return (depth == 24 || depth == 32) && bitsPerPixel(setup, depth) == 32 &&
         setup->image_byte_order == ourOrder &&
         (visual._class == XCB_VISUAL_CLASS_TRUE_COLOR || visual._class == XCB_VISUAL_CLASS_DIRECT_COLOR) &&
         visual.red_mask == 0xFF0000 && visual.green_mask == 0x00FF00 && visual.blue_mask == 0x0000FF;
}

bool serverSharesMemory(xcb_connection_t* connection) {
  const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_shm_id);
  if (extension == nullptr || !extension->present) return false;
  ReplyPtr<xcb_shm_query_version_reply_t> version(
      xcb_shm_query_version_reply(connection, xcb_shm_query_version(connection), nullptr));
  return version != nullptr;
}

}  // namespace

X11PixelBuffer::~X11PixelBuffer() {
  if (segment_ != 0) {
    xcb_shm_detach(connection_, segment_);
    xcb_flush(connection_);
    // The segment was marked for removal once the server had it, so it
    // goes when the last of us two lets go.
    shmdt(shared_);
  }
}

std::unique_ptr<X11WindowPixels> X11WindowPixels::forWindow(xcb_connection_t* connection, xcb_window_t window,
                                                            std::uint32_t background) {
  if (connection == nullptr || window == XCB_NONE || xcb_connection_has_error(connection)) return nullptr;
  ReplyPtr<xcb_get_window_attributes_reply_t> attributes(
      xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr));
  if (attributes == nullptr) return nullptr;
  const xcb_setup_t* setup = xcb_get_setup(connection);
  std::uint8_t depth = 0;
  const xcb_visualtype_t* visual = findVisual(setup, attributes->visual, &depth);
  if (visual == nullptr || !wordsAreOurs(setup, *visual, depth)) return nullptr;
  // The server paints the background into whatever is exposed, before it
  // tells us: what no buffer covers is thus right without a request of ours.
  xcb_change_window_attributes(connection, window, XCB_CW_BACK_PIXEL, &background);
  return std::unique_ptr<X11WindowPixels>(
      new X11WindowPixels(connection, window, depth, serverSharesMemory(connection)));
}

X11WindowPixels::X11WindowPixels(xcb_connection_t* connection, xcb_window_t window, std::uint8_t depth,
                                 bool shm)
    : connection_(connection),
      window_(window),
      gc_(xcb_generate_id(connection)),
      depth_(depth),
      shmUsable_(shm) {
  // No GraphicsExpose or NoExpose events: each would wake us for nothing.
  const std::uint32_t noExposures = 0;
  xcb_create_gc(connection_, gc_, window_, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
}

X11WindowPixels::~X11WindowPixels() {
  xcb_free_gc(connection_, gc_);
  xcb_flush(connection_);
}

bool X11WindowPixels::share(X11PixelBuffer& buffer, std::size_t bytes) {
  const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (id < 0) return false;
  void* address = shmat(id, nullptr, 0);
  if (address == reinterpret_cast<void*>(-1)) {
    shmctl(id, IPC_RMID, nullptr);
    return false;
  }
  const xcb_shm_seg_t segment = xcb_generate_id(connection_);
  // The one round trip: a server that offers MIT-SHM may still be unable to
  // reach our memory, and says so only here. It comes once per buffer.
  ReplyPtr<xcb_generic_error_t> error(xcb_request_check(
      connection_, xcb_shm_attach_checked(connection_, segment, static_cast<std::uint32_t>(id), 1)));
  shmctl(id, IPC_RMID, nullptr);
  if (error != nullptr) {
    shmdt(address);
    return false;
  }
  buffer.segment_ = segment;
  buffer.shared_ = address;
  buffer.pixels_ = static_cast<std::uint32_t*>(address);
  return true;
}

std::unique_ptr<X11PixelBuffer> X11WindowPixels::allocate(int width, int height) {
  std::unique_ptr<X11PixelBuffer> buffer(new X11PixelBuffer);
  buffer->connection_ = connection_;
  buffer->width_ = std::max(width, 0);
  buffer->height_ = std::max(height, 0);
  const std::size_t words = std::size_t(buffer->width_) * std::size_t(buffer->height_);
  if (words == 0) return buffer;
  if (shmUsable_ && !share(*buffer, words * sizeof(std::uint32_t))) shmUsable_ = false;
  if (buffer->pixels_ == nullptr) {
    buffer->heap_.resize(words);
    buffer->pixels_ = buffer->heap_.data();
  }
  return buffer;
}

void X11WindowPixels::put(const X11PixelBuffer& buffer, PixelRect source, int windowX, int windowY) {
  if (source.width <= 0 || source.height <= 0) return;
  if (buffer.segment_ == 0) {
    putPlain(buffer, source, windowX, windowY);
    return;
  }
  // No completion event is asked for: it would wake us once a step. The
  // server reads the segment when it handles the request, long before the
  // next step draws into it; and were it late, the next step's own put of
  // whatever it changed still leaves the window right.
  xcb_shm_put_image(connection_, window_, gc_, static_cast<std::uint16_t>(buffer.width_),
                    static_cast<std::uint16_t>(buffer.height_), static_cast<std::uint16_t>(source.x),
                    static_cast<std::uint16_t>(source.y), static_cast<std::uint16_t>(source.width),
                    static_cast<std::uint16_t>(source.height), static_cast<std::int16_t>(windowX),
                    static_cast<std::int16_t>(windowY), depth_, XCB_IMAGE_FORMAT_Z_PIXMAP, 0, buffer.segment_,
                    0);
}

void X11WindowPixels::putPlain(const X11PixelBuffer& buffer, PixelRect source, int windowX, int windowY) {
  // A request carries at most the server's maximum length, in 4-byte units,
  // header included; taller areas go in bands of whole rows.
  constexpr std::uint32_t HEADER_WORDS = 6;
  const std::uint32_t maximum = xcb_get_maximum_request_length(connection_);
  const int rowsPerRequest =
      std::max(1, static_cast<int>((maximum - HEADER_WORDS) / static_cast<std::uint32_t>(source.width)));
  for (int top = 0; top < source.height; top += rowsPerRequest) {
    const int rows = std::min(rowsPerRequest, source.height - top);
    rows_.resize(std::size_t(source.width) * std::size_t(rows));
    for (int row = 0; row < rows; ++row)
      std::memcpy(rows_.data() + std::size_t(row) * std::size_t(source.width),
                  buffer.pixels_ + std::size_t(source.y + top + row) * std::size_t(buffer.width_) +
                      std::size_t(source.x),
                  std::size_t(source.width) * sizeof(std::uint32_t));
    xcb_put_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window_, gc_,
                  static_cast<std::uint16_t>(source.width), static_cast<std::uint16_t>(rows),
                  static_cast<std::int16_t>(windowX), static_cast<std::int16_t>(windowY + top), 0, depth_,
                  static_cast<std::uint32_t>(rows_.size() * sizeof(std::uint32_t)),
                  reinterpret_cast<const std::uint8_t*>(rows_.data()));
  }
}

void X11WindowPixels::clearToBackground(PixelRect area) {
  if (area.width <= 0 || area.height <= 0) return;
  xcb_clear_area(connection_, 0, window_, static_cast<std::int16_t>(area.x),
                 static_cast<std::int16_t>(area.y), static_cast<std::uint16_t>(area.width),
                 static_cast<std::uint16_t>(area.height));
}

void X11WindowPixels::flush() {
  xcb_flush(connection_);
}

}  // namespace platform
