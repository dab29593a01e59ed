#pragma once

// Input as a wlroots compositor takes it from its virtual pointer and
// keyboard: devices of the seat like any other, so the compositor and its
// clients cannot tell it from a user's. A headless compositor has no other
// input at all.

#include <cstdint>
#include <filesystem>
#include <list>
#include <ostream>
#include <string>

struct wl_display;
struct wl_registry;
struct wl_seat;
struct wl_output;
struct zwlr_virtual_pointer_manager_v1;
struct zwlr_virtual_pointer_v1;
struct zwp_virtual_keyboard_manager_v1;
struct zwp_virtual_keyboard_v1;
struct zxdg_output_manager_v1;
struct zxdg_output_v1;

namespace support {

// An area of the compositor's global space, in logical pixels.
struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  bool contains(int px, int py) const { return px >= x && py >= y && px < x + width && py < y + height; }
  friend bool operator==(const Rect&, const Rect&) = default;
  friend std::ostream& operator<<(std::ostream& out, const Rect& rect) {
    return out << rect.width << "x" << rect.height << "+" << rect.x << "+" << rect.y;
  }
};

// Evdev codes, as <linux/input-event-codes.h> has them.
enum class Button : std::uint32_t { Left = 0x110, Right = 0x111 };

class WaylandInput {
 public:
  // `socket` is an absolute path, or a WAYLAND_DISPLAY name in
  // `runtimeDir`. Fails if the compositor offers no seat or either manager.
  explicit WaylandInput(const std::filesystem::path& socket, const std::filesystem::path& runtimeDir = {});
  ~WaylandInput();
  WaylandInput(const WaylandInput&) = delete;
  WaylandInput& operator=(const WaylandInput&) = delete;

  // Every call below has the compositor done with it when it returns.
  //
  // The box around all outputs as the compositor has them now, which is
  // what absolute motion is measured across.
  Rect layout();
  // To (x, y) of the global space; fails outside the layout.
  void moveTo(int x, int y);
  void moveBy(double dx, double dy);
  void click(Button button);
  // Press and release of an evdev key code (KEY_X is 45), read in the US
  // keymap we hand the compositor.
  void tap(std::uint32_t key);

 private:
  struct Output {
    WaylandInput* owner = nullptr;
    std::uint32_t name = 0;
    wl_output* output = nullptr;
    zxdg_output_v1* xdg = nullptr;
    Rect box;
  };
  friend struct Listeners;

  void sendKeymap();
  // Sends what is queued and waits for the compositor to have handled it;
  // fails with the protocol error if it refused any of it.
  void roundtrip();
  std::uint32_t now() const;

  wl_display* display_ = nullptr;
  wl_registry* registry_ = nullptr;
  wl_seat* seat_ = nullptr;
  zwlr_virtual_pointer_manager_v1* pointerManager_ = nullptr;
  zwp_virtual_keyboard_manager_v1* keyboardManager_ = nullptr;
  zxdg_output_manager_v1* outputManager_ = nullptr;
  zwlr_virtual_pointer_v1* pointer_ = nullptr;
  zwp_virtual_keyboard_v1* keyboard_ = nullptr;
  // A list, so the listeners' pointers to its entries stay good.
  std::list<Output> outputs_;
  std::string where_;
};

}  // namespace support
