/*
 * Turns the seat's pointer and keyboard events into actions on the surfaces that registered for
 * them. The seat's capabilities decide which device objects exist; their callbacks build plain
 * events, which the input rules take, and what the rules yield is called on the input found in the
 * route table. That table also decides whether a surface counts as ours, so a surface has to be
 * routed before its enter arrives. Losing a device or a route is told to the rules too, so that no
 * focus outlives what it pointed at.
 */
#include <unistd.h>
#include <wayland-client.h>

#include <QSocketNotifier>
#include <QTimer>

#include "platform/wayland/WaylandClient.h"

// WaylandClient's seat: its pointer and keyboard, whose events go through
// the input rules to the surfaces they are routed to.

namespace platform {
namespace {

// The key the input rules and the routes know a surface by.
WaylandInputRules::Surface keyOf(wl_surface* surface) {
  // The address serves only as a number and is never followed back. A null surface, which
  // libwayland passes for one already destroyed here, becomes 0, the rules' value for none.
  return reinterpret_cast<WaylandInputRules::Surface>(surface);
}

}  // namespace

// The seat's C callbacks, each handing on to the client it was set up with.
struct SeatListeners {
  static void capabilities(void* data, wl_seat*, std::uint32_t capabilities) {
    static_cast<WaylandClient*>(data)->seatCapabilities(capabilities);
  }
  static void seatName(void*, wl_seat*, const char*) {}
  static constexpr wl_seat_listener seat{.capabilities = capabilities, .name = seatName};

  using Rules = WaylandInputRules;
  static void pointerEnter(void* data, wl_pointer*, std::uint32_t serial, wl_surface* surface, wl_fixed_t x,
                           wl_fixed_t y) {
    auto& client = *static_cast<WaylandClient*>(data);
    const bool ours = client.routed(keyOf(surface)) != nullptr;
    // Taken here rather than through hear(), because the cursor request needs the new serial and
    // focus that take() stores. The yield is passed last, once the cursor and the nudge are
    // settled.
    const Rules::Yield yield = client.inputRules_.take(
        Rules::PointerEnter{keyOf(surface), ours, serial, wl_fixed_to_double(x), wl_fixed_to_double(y)});
    client.applyCursor();
    if (ours) client.pointerArrived();
    client.pass(yield);
  }
  static void pointerLeave(void* data, wl_pointer*, std::uint32_t, wl_surface* surface) {
    auto& client = *static_cast<WaylandClient*>(data);
    client.hear(Rules::PointerLeave{keyOf(surface), client.routed(keyOf(surface)) != nullptr});
  }
  static void motion(void* data, wl_pointer*, std::uint32_t, wl_fixed_t x, wl_fixed_t y) {
    // A motion names no surface: the rules add the one last entered. Fixed-point values carry 8
    // fraction bits, so a raw 384 arrives as 1.5.
    static_cast<WaylandClient*>(data)->hear(
        Rules::PointerMotion{wl_fixed_to_double(x), wl_fixed_to_double(y)});
  }
  static void button(void* data, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t,
                     std::uint32_t state) {
    // Only the press counts; its release would otherwise make a second click.
    if (state != WL_POINTER_BUTTON_STATE_PRESSED) return;
    static_cast<WaylandClient*>(data)->hear(Rules::ButtonPress{});
  }
  // Scrolling yields nothing, yet these stay defined: libwayland aborts on an event whose listener
  // entry is null.
  static void axis(void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {}
  static void frame(void*, wl_pointer*) {}
  static void axisSource(void*, wl_pointer*, std::uint32_t) {}
  static void axisStop(void*, wl_pointer*, std::uint32_t, std::uint32_t) {}
  static void axisDiscrete(void*, wl_pointer*, std::uint32_t, std::int32_t) {}
  // Newer releases of libwayland add events of later versions; those are
  // never sent at the version we bind, and stay null.
  static inline const wl_pointer_listener pointer = [] {
    wl_pointer_listener listener{};
    listener.enter = pointerEnter;
    listener.leave = pointerLeave;
    listener.motion = motion;
    listener.button = button;
    listener.axis = axis;
    listener.frame = frame;
    listener.axis_source = axisSource;
    listener.axis_stop = axisStop;
    listener.axis_discrete = axisDiscrete;
    return listener;
  }();

  static void keymap(void*, wl_keyboard*, std::uint32_t, std::int32_t fd, std::uint32_t) {
    // Any key ends the saver, whatever it means.
    close(fd);
  }
  static void keyboardEnter(void* data, wl_keyboard*, std::uint32_t, wl_surface* surface, wl_array*) {
    auto& client = *static_cast<WaylandClient*>(data);
    client.hear(Rules::KeyboardEnter{keyOf(surface), client.routed(keyOf(surface)) != nullptr});
  }
  static void keyboardLeave(void* data, wl_keyboard*, std::uint32_t, wl_surface* surface) {
    auto& client = *static_cast<WaylandClient*>(data);
    client.hear(Rules::KeyboardLeave{keyOf(surface), client.routed(keyOf(surface)) != nullptr,
                                     client.shortcutsInhibitor_ != nullptr});
    // Leaving A and entering B in one burst yields nothing, as the keyboard is ours again by its
    // end; leaving A alone yields a key on A.
    if (client.inputRules_.awaitsBurstEnd()) client.lookAfterBurst();
  }
  static void key(void* data, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t,
                  std::uint32_t state) {
    if (state != WL_KEYBOARD_KEY_STATE_PRESSED) return;
    static_cast<WaylandClient*>(data)->hear(Rules::KeyPress{});
  }
  static void modifiers(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                        std::uint32_t) {}
  static void repeatInfo(void*, wl_keyboard*, std::int32_t, std::int32_t) {}
  static constexpr wl_keyboard_listener keyboard{.keymap = keymap,
                                                 .enter = keyboardEnter,
                                                 .leave = keyboardLeave,
                                                 .key = key,
                                                 .modifiers = modifiers,
                                                 .repeat_info = repeatInfo};
};

void WaylandClient::listenToSeat() {
  wl_seat_add_listener(seat_, &SeatListeners::seat, this);
}

void WaylandClient::seatCapabilities(std::uint32_t capabilities) {
  // The mask is the whole present set, not a change: 3 is pointer and keyboard, and a later 2
  // drops the pointer. The null checks keep a repeated mask from making a second object.
  const bool hasPointer = (capabilities & WL_SEAT_CAPABILITY_POINTER) != 0;
  const bool hasKeyboard = (capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
  if (hasPointer && pointer_ == nullptr) {
    pointer_ = wl_seat_get_pointer(seat_);
    wl_pointer_add_listener(pointer_, &SeatListeners::pointer, this);
  } else if (!hasPointer && pointer_ != nullptr) {
    // Release is a request the compositor must know at the bound version; below that, only our own
    // proxy can be destroyed.
    if (seatVersion_ >= WL_POINTER_RELEASE_SINCE_VERSION)
      wl_pointer_release(pointer_);
    else
      wl_pointer_destroy(pointer_);
    pointer_ = nullptr;
    hear(WaylandInputRules::PointerGone{});
  }
  if (hasKeyboard && keyboard_ == nullptr) {
    keyboard_ = wl_seat_get_keyboard(seat_);
    wl_keyboard_add_listener(keyboard_, &SeatListeners::keyboard, this);
  } else if (!hasKeyboard && keyboard_ != nullptr) {
    if (seatVersion_ >= WL_KEYBOARD_RELEASE_SINCE_VERSION)
      wl_keyboard_release(keyboard_);
    else
      wl_keyboard_destroy(keyboard_);
    keyboard_ = nullptr;
    hear(WaylandInputRules::KeyboardGone{});
  }
}

void WaylandClient::route(wl_surface* surface, SurfaceInput& input) {
  // The table does not own the input, so unroute() must come before the input is destroyed.
  routes_[keyOf(surface)] = &input;
}

void WaylandClient::unroute(wl_surface* surface) {
  routes_.erase(keyOf(surface));
  // Clears the key from the rules, since a later surface may be given the same address, and a
  // pending burst end then yields nothing for it.
  hear(WaylandInputRules::SurfaceGone{keyOf(surface)});
}

SurfaceInput* WaylandClient::routed(WaylandInputRules::Surface surface) const {
  if (surface == 0) return nullptr;
  const auto found = routes_.find(surface);
  return found != routes_.end() ? found->second : nullptr;
}

void WaylandClient::hear(const WaylandInputRules::Event& event) {
  pass(inputRules_.take(event));
}

void WaylandClient::pass(const WaylandInputRules::Yield& yield) {
  // An empty yield carries surface 0, which has no route, so it ends here before the switch.
  SurfaceInput* input = routed(yield.surface);
  if (input == nullptr) return;
  switch (yield.kind) {
    case WaylandInputRules::Yield::Kind::Nothing: return;
    case WaylandInputRules::Yield::Kind::Move: return input->pointerMoved(yield.x, yield.y);
    case WaylandInputRules::Yield::Kind::Click: return input->buttonPressed();
    case WaylandInputRules::Yield::Kind::Key: return input->keyPressed();
  }
}

void WaylandClient::lookAfterBurst() {
  // Only events read from Qt's loop come in bursts it can look after.
  if (!notifier_) return;
  // A zero timer fires once control is back in the event loop, after the handler now running. Tied
  // to the notifier, it is dropped if that goes first. Of several queued, the first clears the
  // remembered surface and the rest yield nothing.
  QTimer::singleShot(0, notifier_.get(), [this] { hear(WaylandInputRules::BurstEnd{}); });
}

}  // namespace platform
