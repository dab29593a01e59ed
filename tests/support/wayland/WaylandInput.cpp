#include "WaylandInput.h"

#include <sys/mman.h>
#include <time.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string_view>

#include "support/Failure.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"

namespace support {

struct Listeners {
  static void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                     std::uint32_t version) {
    auto& input = *static_cast<WaylandInput*>(data);
    const std::string_view which = interface;
    // Version 1 of each has all we send; binding no higher keeps the
    // compositor from sending events we give no listener.
    const auto bind = [&](const wl_interface* type) {
      return wl_registry_bind(registry, name, type, std::min(version, 1u));
    };
    if (which == wl_seat_interface.name && input.seat_ == nullptr) {
      input.seat_ = static_cast<wl_seat*>(bind(&wl_seat_interface));
    } else if (which == zwlr_virtual_pointer_manager_v1_interface.name) {
      input.pointerManager_ =
          static_cast<zwlr_virtual_pointer_manager_v1*>(bind(&zwlr_virtual_pointer_manager_v1_interface));
    } else if (which == zwp_virtual_keyboard_manager_v1_interface.name) {
      input.keyboardManager_ =
          static_cast<zwp_virtual_keyboard_manager_v1*>(bind(&zwp_virtual_keyboard_manager_v1_interface));
    } else if (which == zxdg_output_manager_v1_interface.name) {
      input.outputManager_ = static_cast<zxdg_output_manager_v1*>(bind(&zxdg_output_manager_v1_interface));
    } else if (which == wl_output_interface.name) {
      // wl_output's own position is always 0, 0 on wlroots: where it lies
      // comes from its xdg_output, made once the manager is surely bound.
      input.outputs_.push_back(
          {&input, name, static_cast<wl_output*>(bind(&wl_output_interface)), nullptr, {}});
    }
  }

  static void globalRemove(void* data, wl_registry*, std::uint32_t name) {
    auto& outputs = static_cast<WaylandInput*>(data)->outputs_;
    for (auto output = outputs.begin(); output != outputs.end(); ++output) {
      if (output->name != name) continue;
      if (output->xdg != nullptr) zxdg_output_v1_destroy(output->xdg);
      wl_output_destroy(output->output);
      outputs.erase(output);
      return;
    }
  }

  static void position(void* data, zxdg_output_v1*, std::int32_t x, std::int32_t y) {
    auto& box = static_cast<WaylandInput::Output*>(data)->box;
    box.x = x;
    box.y = y;
  }
  static void size(void* data, zxdg_output_v1*, std::int32_t width, std::int32_t height) {
    auto& box = static_cast<WaylandInput::Output*>(data)->box;
    box.width = width;
    box.height = height;
  }
  static void done(void*, zxdg_output_v1*) {}
  static void name(void*, zxdg_output_v1*, const char*) {}
  static void description(void*, zxdg_output_v1*, const char*) {}
};

namespace {

const wl_registry_listener REGISTRY_LISTENER = {Listeners::global, Listeners::globalRemove};
const zxdg_output_v1_listener OUTPUT_LISTENER = {Listeners::position, Listeners::size, Listeners::done,
                                                 Listeners::name, Listeners::description};

constexpr std::uint32_t PRESSED = 1, RELEASED = 0;

}  // namespace

WaylandInput::WaylandInput(const std::filesystem::path& socket, const std::filesystem::path& runtimeDir) {
  // libwayland would resolve a bare name against our own XDG_RUNTIME_DIR,
  // which is not the compositor's.
  const std::filesystem::path path =
      socket.is_absolute() || runtimeDir.empty() ? socket : runtimeDir / socket;
  where_ = path.string();
  display_ = wl_display_connect(where_.c_str());
  if (display_ == nullptr)
    fail("cannot connect to the compositor at " + where_ + ": " + std::strerror(errno));
  registry_ = wl_display_get_registry(display_);
  wl_registry_add_listener(registry_, &REGISTRY_LISTENER, this);
  roundtrip();
  if (seat_ == nullptr) fail("the compositor at " + where_ + " offers no wl_seat");
  if (pointerManager_ == nullptr)
    fail("the compositor at " + where_ + " offers no zwlr_virtual_pointer_manager_v1");
  if (keyboardManager_ == nullptr)
    fail("the compositor at " + where_ + " offers no zwp_virtual_keyboard_manager_v1");
  if (outputManager_ == nullptr) fail("the compositor at " + where_ + " offers no zxdg_output_manager_v1");
  pointer_ = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(pointerManager_, seat_);
  keyboard_ = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(keyboardManager_, seat_);
  sendKeymap();
  roundtrip();
}

WaylandInput::~WaylandInput() {
  if (keyboard_ != nullptr) zwp_virtual_keyboard_v1_destroy(keyboard_);
  if (pointer_ != nullptr) zwlr_virtual_pointer_v1_destroy(pointer_);
  for (const Output& output : outputs_) {
    if (output.xdg != nullptr) zxdg_output_v1_destroy(output.xdg);
    wl_output_destroy(output.output);
  }
  if (outputManager_ != nullptr) zxdg_output_manager_v1_destroy(outputManager_);
  if (keyboardManager_ != nullptr) zwp_virtual_keyboard_manager_v1_destroy(keyboardManager_);
  if (pointerManager_ != nullptr) zwlr_virtual_pointer_manager_v1_destroy(pointerManager_);
  if (seat_ != nullptr) wl_seat_destroy(seat_);
  wl_registry_destroy(registry_);
  // The devices' end reaches the compositor before we go.
  wl_display_flush(display_);
  wl_display_disconnect(display_);
}

void WaylandInput::sendKeymap() {
  const std::unique_ptr<xkb_context, decltype(&xkb_context_unref)> context(
      xkb_context_new(XKB_CONTEXT_NO_FLAGS), xkb_context_unref);
  if (!context) fail("xkb_context_new failed");
  // All defaults: evdev rules, pc105, us.
  const xkb_rule_names names{};
  const std::unique_ptr<xkb_keymap, decltype(&xkb_keymap_unref)> keymap(
      xkb_keymap_new_from_names(context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS), xkb_keymap_unref);
  if (!keymap) fail("cannot compile the default xkb keymap (is xkb-data installed?)");
  const std::unique_ptr<char, decltype(&std::free)> text(
      xkb_keymap_get_as_string(keymap.get(), XKB_KEYMAP_FORMAT_TEXT_V1), std::free);
  if (!text) fail("xkb_keymap_get_as_string failed");
  // The compositor maps the whole size and reads a C string: the NUL goes too.
  const std::size_t size = std::strlen(text.get()) + 1;
  const int fd = memfd_create("tarvolin-keymap", MFD_CLOEXEC);
  if (fd < 0) fail("memfd_create: " + std::string(std::strerror(errno)));
  std::size_t written = 0;
  while (written < size) {
    const ssize_t part = write(fd, text.get() + written, size - written);
    if (part < 0 && errno == EINTR) continue;
    if (part <= 0) {
      const int error = errno;
      close(fd);
      fail("writing the keymap: " + std::string(std::strerror(error)));
    }
    written += static_cast<std::size_t>(part);
  }
  // libwayland sends a duplicate of the descriptor, so ours can go at once.
  zwp_virtual_keyboard_v1_keymap(keyboard_, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                                 static_cast<std::uint32_t>(size));
  close(fd);
}

void WaylandInput::roundtrip() {
  if (wl_display_roundtrip(display_) >= 0) return;
  const int error = wl_display_get_error(display_);
  if (error != EPROTO) fail("the connection to " + where_ + " failed: " + std::strerror(error));
  const wl_interface* interface = nullptr;
  std::uint32_t id = 0;
  const std::uint32_t code = wl_display_get_protocol_error(display_, &interface, &id);
  fail("the compositor at " + where_ + " refused our input: error " + std::to_string(code) + " on " +
       (interface != nullptr ? interface->name : "an unknown interface") + "@" + std::to_string(id));
}

std::uint32_t WaylandInput::now() const {
  // Any clock with a fixed start does; the compositor only compares them.
  timespec time{};
  clock_gettime(CLOCK_MONOTONIC, &time);
  return static_cast<std::uint32_t>(time.tv_sec * 1000 + time.tv_nsec / 1000000);
}

Rect WaylandInput::layout() {
  // One trip brings outputs added or removed since; a second, the place
  // and size of any new one.
  roundtrip();
  bool added = false;
  for (Output& output : outputs_) {
    if (output.xdg != nullptr) continue;
    output.xdg = zxdg_output_manager_v1_get_xdg_output(outputManager_, output.output);
    zxdg_output_v1_add_listener(output.xdg, &OUTPUT_LISTENER, &output);
    added = true;
  }
  if (added) roundtrip();
  int left = 0, top = 0, right = 0, bottom = 0;
  bool any = false;
  for (const Output& output : outputs_) {
    const Rect& box = output.box;
    // An output switched off keeps its global but has no place.
    if (box.width <= 0 || box.height <= 0) continue;
    left = any ? std::min(left, box.x) : box.x;
    top = any ? std::min(top, box.y) : box.y;
    right = any ? std::max(right, box.x + box.width) : box.x + box.width;
    bottom = any ? std::max(bottom, box.y + box.height) : box.y + box.height;
    any = true;
  }
  if (!any) fail("the compositor at " + where_ + " has no output in its layout");
  return {left, top, right - left, bottom - top};
}

void WaylandInput::moveTo(int x, int y) {
  const Rect box = layout();
  if (!box.contains(x, y)) {
    // Streamed: GCC 12 at -O3 warns of an overlap, wrongly, in the chain
    // of concatenations this was.
    std::ostringstream message;
    message << "(" << x << ", " << y << ") is outside the layout " << box;
    fail(message.str());
  }
  // The compositor puts the pointer at box.x + x / x_extent * width: with
  // the layout's own size as the extent, that is the pixel asked for.
  zwlr_virtual_pointer_v1_motion_absolute(
      pointer_, now(), static_cast<std::uint32_t>(x - box.x), static_cast<std::uint32_t>(y - box.y),
      static_cast<std::uint32_t>(box.width), static_cast<std::uint32_t>(box.height));
  zwlr_virtual_pointer_v1_frame(pointer_);
  roundtrip();
}

void WaylandInput::moveBy(double dx, double dy) {
  zwlr_virtual_pointer_v1_motion(pointer_, now(), wl_fixed_from_double(dx), wl_fixed_from_double(dy));
  zwlr_virtual_pointer_v1_frame(pointer_);
  roundtrip();
}

void WaylandInput::click(Button button) {
  const auto code = static_cast<std::uint32_t>(button);
  // A frame each, as a real mouse reports them: clients read one frame as
  // one change of state.
  zwlr_virtual_pointer_v1_button(pointer_, now(), code, WL_POINTER_BUTTON_STATE_PRESSED);
  zwlr_virtual_pointer_v1_frame(pointer_);
  zwlr_virtual_pointer_v1_button(pointer_, now(), code, WL_POINTER_BUTTON_STATE_RELEASED);
  zwlr_virtual_pointer_v1_frame(pointer_);
  roundtrip();
}

void WaylandInput::tap(std::uint32_t key) {
  // The keyboard protocol has no frames: each key request stands alone.
  zwp_virtual_keyboard_v1_key(keyboard_, now(), key, PRESSED);
  zwp_virtual_keyboard_v1_key(keyboard_, now(), key, RELEASED);
  roundtrip();
}

}  // namespace support
