#include "platform/wayland/WaylandClient.h"

#include <unistd.h>
#include <wayland-client.h>

#include <QAbstractEventDispatcher>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <string_view>
#include <utility>

#include "fractional-scale-v1-client-protocol.h"
#include "keyboard-shortcuts-inhibit-unstable-v1-client-protocol.h"
#include "platform/Tunables.h"
#include "platform/wayland/BoundedConnect.h"
#include "platform/wayland/LayerShellProtocol.h"
#include "platform/wayland/PointerNudge.h"
#include "single-pixel-buffer-v1-client-protocol.h"
#include "viewporter-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace platform {
namespace {

// The newest version of each interface we know how to speak.
// Version 6 tells each surface the buffer scale the compositor prefers for
// it, where libwayland's headers know of that.
#ifdef WL_SURFACE_PREFERRED_BUFFER_SCALE_SINCE_VERSION
constexpr std::uint32_t COMPOSITOR_VERSION = 6;
#else
constexpr std::uint32_t COMPOSITOR_VERSION = 4;
#endif
constexpr std::uint32_t SHM_VERSION = 1;
constexpr std::uint32_t SEAT_VERSION = 5;
constexpr std::uint32_t OUTPUT_VERSION = 4;
constexpr std::uint32_t XDG_OUTPUT_VERSION = 3;
constexpr std::uint32_t LAYER_SHELL_VERSION = 4;
constexpr std::uint32_t WM_BASE_VERSION = 2;
constexpr std::uint32_t SHORTCUTS_INHIBIT_VERSION = 1;
constexpr std::uint32_t SUBCOMPOSITOR_VERSION = 1;
constexpr std::uint32_t VIEWPORTER_VERSION = 1;
constexpr std::uint32_t SINGLE_PIXEL_VERSION = 1;
// The layout needs an output's scale before any surface exists, which its
// mode and logical size give; what the compositor then tells our surfaces
// it prefers wins over that.
constexpr std::uint32_t FRACTIONAL_SCALE_VERSION = 1;
// Only GNOME Shell (mutter) offers this one.
constexpr std::string_view GNOME_SHELL_GLOBAL = "gtk_shell1";

// The key the input rules and the routes know a surface by.
WaylandInputRules::Surface keyOf(wl_surface* surface) {
  return reinterpret_cast<WaylandInputRules::Surface>(surface);
}

template <typename T>
T* bind(wl_registry* registry, std::uint32_t name, const wl_interface& interface, std::uint32_t offered,
        std::uint32_t newest) {
  return static_cast<T*>(wl_registry_bind(registry, name, &interface, std::min(offered, newest)));
}

}  // namespace

// The C callbacks, each handing on to the client or output it was set up
// with.
struct WaylandListeners {
  static void global(void* data, wl_registry*, std::uint32_t name, const char* interface,
                     std::uint32_t version) {
    static_cast<WaylandClient*>(data)->global(name, interface, version);
  }
  static void globalRemove(void* data, wl_registry*, std::uint32_t name) {
    static_cast<WaylandClient*>(data)->globalRemoved(name);
  }
  static constexpr wl_registry_listener registry{.global = global, .global_remove = globalRemove};

  static void ping(void*, xdg_wm_base* base, std::uint32_t serial) { xdg_wm_base_pong(base, serial); }
  static constexpr xdg_wm_base_listener wmBase{.ping = ping};

  using Output = WaylandClient::Output;
  static void geometry(void* data, wl_output*, std::int32_t x, std::int32_t y, std::int32_t, std::int32_t,
                       std::int32_t, const char*, const char*, std::int32_t transform) {
    auto& output = *static_cast<Output*>(data);
    output.client->changing(output);
    output.x = x;
    output.y = y;
    // 90 and 270 degrees, flipped or not, are the odd ones.
    output.sideways = (transform & 1) != 0;
  }
  static void mode(void* data, wl_output*, std::uint32_t flags, std::int32_t width, std::int32_t height,
                   std::int32_t) {
    if ((flags & WL_OUTPUT_MODE_CURRENT) == 0) return;
    auto& output = *static_cast<Output*>(data);
    output.client->changing(output);
    output.modeWidth = width;
    output.modeHeight = height;
  }
  static void outputDone(void* data, wl_output*) {
    auto& output = *static_cast<Output*>(data);
    output.outputDone = true;
    output.client->outputDescribed(output);
  }
  static void scale(void* data, wl_output*, std::int32_t factor) {
    auto& output = *static_cast<Output*>(data);
    output.client->changing(output);
    output.scale = std::max(1, factor);
  }
  static void name(void* data, wl_output*, const char* value) { static_cast<Output*>(data)->name = value; }
  static void description(void*, wl_output*, const char*) {}
  static constexpr wl_output_listener output{.geometry = geometry,
                                             .mode = mode,
                                             .done = outputDone,
                                             .scale = scale,
                                             .name = name,
                                             .description = description};

  static void logicalPosition(void* data, zxdg_output_v1*, std::int32_t x, std::int32_t y) {
    auto& output = *static_cast<Output*>(data);
    output.client->changing(output);
    output.logicalX = x;
    output.logicalY = y;
  }
  static void logicalSize(void* data, zxdg_output_v1*, std::int32_t width, std::int32_t height) {
    auto& output = *static_cast<Output*>(data);
    output.client->changing(output);
    output.logicalWidth = width;
    output.logicalHeight = height;
    output.haveLogical = true;
  }
  static void xdgDone(void* data, zxdg_output_v1*) {
    // Only versions before 3 send it; later ones end with wl_output.done.
    auto& output = *static_cast<Output*>(data);
    output.client->outputDescribed(output);
  }
  static void xdgName(void*, zxdg_output_v1*, const char*) {}
  static void xdgDescription(void*, zxdg_output_v1*, const char*) {}
  static constexpr zxdg_output_v1_listener xdgOutput{.logical_position = logicalPosition,
                                                     .logical_size = logicalSize,
                                                     .done = xdgDone,
                                                     .name = xdgName,
                                                     .description = xdgDescription};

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
    static_cast<WaylandClient*>(data)->hear(
        Rules::PointerMotion{wl_fixed_to_double(x), wl_fixed_to_double(y)});
  }
  static void button(void* data, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t,
                     std::uint32_t state) {
    if (state != WL_POINTER_BUTTON_STATE_PRESSED) return;
    static_cast<WaylandClient*>(data)->hear(Rules::ButtonPress{});
  }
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

PixelRect WaylandClient::Output::area() const {
  const int width = sideways ? modeHeight : modeWidth;
  const int height = sideways ? modeWidth : modeHeight;
  if (haveLogical && !laidOutInItsPixels()) return {logicalX, logicalY, logicalWidth, logicalHeight};
  return {haveLogical ? logicalX : x, haveLogical ? logicalY : y, width / scale, height / scale};
}

bool WaylandClient::Output::laidOutInItsPixels() const {
  // Mutter at a whole scale, unless told to scale its framebuffers, lays
  // the outputs out in their own pixels, and says so through xdg-output's
  // logical size; a surface over one is still its pixels over the scale.
  return haveLogical && scale > 1 && logicalWidth == (sideways ? modeHeight : modeWidth);
}

OutputScale WaylandClient::Output::deviceScale() const {
  // A fraction is only drawn for through a viewport.
  if (preferred && (preferred->isWhole() || client->takesFractionalScales())) return *preferred;
  const PixelRect logical = area();
  if (haveLogical && !laidOutInItsPixels() && logical.width > 0 && client->takesFractionalScales()) {
    const OutputScale fraction = OutputScale::between(sideways ? modeHeight : modeWidth, logical.width);
    // A mode smaller than its logical size is an output scaled below one,
    // which nothing draws for; a whole scale says as much.
    if (fraction.numerator() >= OutputScale::DENOMINATOR) return fraction;
  }
  return OutputScale::whole(scale);
}

PixelRect WaylandClient::Output::deviceArea() const {
  const PixelRect logical = area();
  const OutputScale factor = deviceScale();
  return {factor.toDevice(logical.x), factor.toDevice(logical.y), factor.toDevice(logical.width),
          factor.toDevice(logical.height)};
}

std::unique_ptr<WaylandClient> WaylandClient::connect(std::string& problem) {
  const WaylandDeadline deadline = std::chrono::steady_clock::now() + tunables::WAYLAND_ANSWER_LIMIT;
  wl_display* display = connectWaylandBy(deadline, problem);
  if (display == nullptr) return nullptr;
  std::unique_ptr<WaylandClient> client(new WaylandClient(display));
  // The first round trip brings the globals, the second what the outputs
  // and the seat say of themselves.
  bool timedOut = false;
  if (!roundtripBy(display, deadline, timedOut) || !roundtripBy(display, deadline, timedOut)) {
    problem = timedOut ? "the Wayland compositor did not answer within " +
                             std::to_string(tunables::WAYLAND_ANSWER_LIMIT.count()) + " ms"
                       : "the Wayland compositor did not answer: " + client->failure();
    return nullptr;
  }
  if (client->compositor_ == nullptr || client->shm_ == nullptr || client->subcompositor_ == nullptr) {
    problem = "the Wayland compositor offers no wl_compositor, wl_shm or wl_subcompositor";
    return nullptr;
  }
  client->bindShortcutsInhibitor();
  if (client->layerShell_ == nullptr && client->wmBase_ == nullptr) {
    problem = "the Wayland compositor offers neither wlr-layer-shell nor xdg-shell";
    return nullptr;
  }
  return client;
}

WaylandClient::WaylandClient(wl_display* display) : display_(display) {
  registry_ = wl_display_get_registry(display_);
  wl_registry_add_listener(registry_, &WaylandListeners::registry, this);
}

WaylandClient::~WaylandClient() {
  nudge_.reset();
  pointerGrace_.reset();
  nudgeLimit_.reset();
  notifier_.reset();
  // Orphans are not destroyed but let go with the connection, which sway
  // survives where it does not survive their destruction.
  for (const Orphan& orphan : orphans_) {
    wl_proxy_destroy(reinterpret_cast<wl_proxy*>(orphan.layer));
    wl_proxy_destroy(reinterpret_cast<wl_proxy*>(orphan.surface));
  }
  // The compositor drops every object of ours with the connection.
  wl_display_disconnect(display_);
}

void WaylandClient::global(std::uint32_t name, const char* interface, std::uint32_t version) {
  const std::string_view which(interface);
  if (which == wl_compositor_interface.name) {
    compositor_ = bind<wl_compositor>(registry_, name, wl_compositor_interface, version, COMPOSITOR_VERSION);
  } else if (which == wl_shm_interface.name) {
    shm_ = bind<wl_shm>(registry_, name, wl_shm_interface, version, SHM_VERSION);
  } else if (which == wl_seat_interface.name && seat_ == nullptr) {
    seatVersion_ = std::min(version, SEAT_VERSION);
    seat_ = bind<wl_seat>(registry_, name, wl_seat_interface, version, SEAT_VERSION);
    wl_seat_add_listener(seat_, &WaylandListeners::seat, this);
  } else if (which == wl_output_interface.name) {
    addOutput(name, version);
  } else if (which == zxdg_output_manager_v1_interface.name) {
    outputManager_ = bind<zxdg_output_manager_v1>(registry_, name, zxdg_output_manager_v1_interface, version,
                                                  XDG_OUTPUT_VERSION);
    for (Output& output : outputs_) listenLogically(output);
  } else if (which == zwlr_layer_shell_v1_interface.name) {
    layerShell_ = bind<zwlr_layer_shell_v1>(registry_, name, zwlr_layer_shell_v1_interface, version,
                                            LAYER_SHELL_VERSION);
  } else if (which == xdg_wm_base_interface.name) {
    wmBase_ = bind<xdg_wm_base>(registry_, name, xdg_wm_base_interface, version, WM_BASE_VERSION);
    xdg_wm_base_add_listener(wmBase_, &WaylandListeners::wmBase, this);
  } else if (which == zwp_keyboard_shortcuts_inhibit_manager_v1_interface.name) {
    shortcutsInhibitorGlobal_ = name;
    shortcutsInhibitorVersion_ = version;
  } else if (which == wl_subcompositor_interface.name) {
    subcompositor_ =
        bind<wl_subcompositor>(registry_, name, wl_subcompositor_interface, version, SUBCOMPOSITOR_VERSION);
  } else if (which == wp_viewporter_interface.name) {
    viewporter_ = bind<wp_viewporter>(registry_, name, wp_viewporter_interface, version, VIEWPORTER_VERSION);
  } else if (which == wp_single_pixel_buffer_manager_v1_interface.name) {
    singlePixels_ = bind<wp_single_pixel_buffer_manager_v1>(
        registry_, name, wp_single_pixel_buffer_manager_v1_interface, version, SINGLE_PIXEL_VERSION);
  } else if (which == wp_fractional_scale_manager_v1_interface.name) {
    fractionalScales_ = true;
    fractions_ = bind<wp_fractional_scale_manager_v1>(
        registry_, name, wp_fractional_scale_manager_v1_interface, version, FRACTIONAL_SCALE_VERSION);
  } else if (which == GNOME_SHELL_GLOBAL) {
    asksBeforeInhibiting_ = true;
  }
}

void WaylandClient::bindShortcutsInhibitor() {
  // GNOME Shell asks the user, in a modal dialog over the saver that holds
  // every key and move until it is answered, whether to let a client hold
  // its shortcuts off, and asks again at every start of a client it finds
  // no desktop entry for. A saver that cannot be ended by input is worse
  // than one whose Super key also opens the overview: there the saver ends
  // as the overview takes the keyboard (see WaylandInputRules).
  if (shortcutsInhibitorGlobal_ == 0 || asksBeforeInhibiting_) return;
  shortcutsInhibitor_ = bind<zwp_keyboard_shortcuts_inhibit_manager_v1>(
      registry_, shortcutsInhibitorGlobal_, zwp_keyboard_shortcuts_inhibit_manager_v1_interface,
      shortcutsInhibitorVersion_, SHORTCUTS_INHIBIT_VERSION);
}

void WaylandClient::addOutput(std::uint32_t name, std::uint32_t version) {
  Output& output = outputs_.emplace_back();
  output.global = name;
  output.client = this;
  output.id = nextOutputId_++;
  output.output = bind<wl_output>(registry_, name, wl_output_interface, version, OUTPUT_VERSION);
  // Version 1 never says it is done: what it sent first is all there is.
  if (version < 2) output.outputDone = true;
  wl_output_add_listener(output.output, &WaylandListeners::output, &output);
  if (outputManager_ != nullptr) listenLogically(output);
}

void WaylandClient::listenLogically(Output& output) {
  output.xdg = zxdg_output_manager_v1_get_xdg_output(outputManager_, output.output);
  zxdg_output_v1_add_listener(output.xdg, &WaylandListeners::xdgOutput, &output);
}

void WaylandClient::outputDescribed(Output& output) {
  outputChanged(output);
  hear(WaylandInputRules::OutputsDone{});
}

void WaylandClient::outputChanged(Output& output) {
  if (!output.outputDone) return;
  if (output.xdg != nullptr && !output.haveLogical) return;
  if (output.area().width <= 0 || output.area().height <= 0) return;
  const bool fresh = !std::exchange(output.announced, true);
  const PixelRect area = output.area();
  const PixelRect deviceArea = output.deviceArea();
  const OutputScale scale = output.deviceScale();
  // A mode, a scale or a place set anew, as a display profile does, ends
  // in another done: only what differs from what was told is news.
  if (!fresh && area == output.toldArea && deviceArea == output.toldDeviceArea && scale == output.toldScale)
    return;
  output.toldArea = area;
  output.toldDeviceArea = deviceArea;
  output.toldScale = scale;
  if (fresh) {
    // A copy of the list: a watcher may add one of its own.
    const std::vector<OutputWatch> watches = outputWatches_;
    for (const OutputWatch& watch : watches) watch.added(output);
    return;
  }
  const std::vector<std::function<void(const Output&)>> watches = outputChangeWatches_;
  for (const auto& changed : watches) changed(output);
}

void WaylandClient::changing(Output& output) {
  // What comes before the first done is its first description.
  if (!output.announced) return;
  hear(WaylandInputRules::OutputsChanging{});
  // A new mode or scale of the output's own: what the compositor told our
  // surfaces of the old one is told anew to the surfaces made for it.
  output.preferred.reset();
}

void WaylandClient::globalRemoved(std::uint32_t name) {
  const auto gone = std::find_if(outputs_.begin(), outputs_.end(),
                                 [name](const Output& output) { return output.global == name; });
  if (gone == outputs_.end()) return;
  gone->going = true;
  if (gone->announced) {
    const std::vector<OutputWatch> watches = outputWatches_;
    for (const OutputWatch& watch : watches) watch.removed(*gone);
  }
  if (gone->xdg != nullptr) zxdg_output_v1_destroy(gone->xdg);
  if (wl_output_get_version(gone->output) >= WL_OUTPUT_RELEASE_SINCE_VERSION)
    wl_output_release(gone->output);
  else
    wl_output_destroy(gone->output);
  outputs_.erase(gone);
}

std::vector<const WaylandClient::Output*> WaylandClient::outputs() const {
  std::vector<const Output*> known;
  for (const Output& output : outputs_)
    if (output.announced) known.push_back(&output);
  return known;
}

const WaylandClient::Output* WaylandClient::outputById(int id) const {
  for (const Output& output : outputs_)
    if (output.id == id && output.announced) return &output;
  return nullptr;
}

bool WaylandClient::outputStays(int id) const {
  const Output* output = outputById(id);
  return output != nullptr && !output->going;
}

bool WaylandClient::anyOutputStays() const {
  return std::any_of(outputs_.begin(), outputs_.end(),
                     [](const Output& output) { return output.announced && !output.going; });
}

void WaylandClient::keepOrphan(wl_surface* surface, zwlr_layer_surface_v1* layer) {
  // Its events are nobody's now.
  wl_proxy_set_user_data(reinterpret_cast<wl_proxy*>(surface), nullptr);
  wl_proxy_set_user_data(reinterpret_cast<wl_proxy*>(layer), nullptr);
  orphans_.push_back({surface, layer});
}

void WaylandClient::surfaceShown() {
  for (const Orphan& orphan : orphans_) {
    // The compositor may have given it the pointer or keyboard meanwhile.
    unroute(orphan.surface);
    zwlr_layer_surface_v1_destroy(orphan.layer);
    wl_surface_destroy(orphan.surface);
  }
  orphans_.clear();
}

void WaylandClient::watchOutputs(std::function<void(const Output&)> added,
                                 std::function<void(const Output&)> removed) {
  outputWatches_.push_back({std::move(added), std::move(removed)});
}

void WaylandClient::surfacePrefers(int outputId, OutputScale scale) {
  const auto tell = [this, outputId] {
    for (Output& output : outputs_)
      if (output.id == outputId) outputChanged(output);
  };
  for (Output& output : outputs_) {
    if (output.id != outputId || output.preferred == scale) continue;
    output.preferred = scale;
    // Told as a change of the output: the saver makes its surfaces and
    // canvas anew at it, and the new surfaces hear the same, which is no
    // news. Told once the event is handled, as the surface that heard it
    // goes in the change.
    if (notifier_)
      QTimer::singleShot(0, notifier_.get(), tell);
    else
      tell();
  }
}

void WaylandClient::watchOutputChanges(std::function<void(const Output&)> changed) {
  outputChangeWatches_.push_back(std::move(changed));
}

void WaylandClient::seatCapabilities(std::uint32_t capabilities) {
  const bool hasPointer = (capabilities & WL_SEAT_CAPABILITY_POINTER) != 0;
  const bool hasKeyboard = (capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
  if (hasPointer && pointer_ == nullptr) {
    pointer_ = wl_seat_get_pointer(seat_);
    wl_pointer_add_listener(pointer_, &WaylandListeners::pointer, this);
  } else if (!hasPointer && pointer_ != nullptr) {
    if (seatVersion_ >= WL_POINTER_RELEASE_SINCE_VERSION)
      wl_pointer_release(pointer_);
    else
      wl_pointer_destroy(pointer_);
    pointer_ = nullptr;
    hear(WaylandInputRules::PointerGone{});
  }
  if (hasKeyboard && keyboard_ == nullptr) {
    keyboard_ = wl_seat_get_keyboard(seat_);
    wl_keyboard_add_listener(keyboard_, &WaylandListeners::keyboard, this);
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
  routes_[keyOf(surface)] = &input;
}

void WaylandClient::unroute(wl_surface* surface) {
  routes_.erase(keyOf(surface));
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
  SurfaceInput* input = routed(yield.surface);
  if (input == nullptr) return;
  switch (yield.kind) {
    case WaylandInputRules::Yield::Kind::Nothing: return;
    case WaylandInputRules::Yield::Kind::Move: return input->pointerMoved(yield.x, yield.y);
    case WaylandInputRules::Yield::Kind::Click: return input->buttonPressed();
    case WaylandInputRules::Yield::Kind::Key: return input->keyPressed();
  }
}

void WaylandClient::hidePointer(bool hidden) {
  pointerHidden_ = hidden;
  applyCursor();
  flush();
}

void WaylandClient::applyCursor() {
  // A surface may set the pointer's image only while the pointer is over
  // it, with the serial of that enter; no surface at all hides it. Shown
  // again, it takes the compositor's own image as it leaves us.
  if (pointer_ == nullptr || !pointerHidden_ || !inputRules_.pointerOnOurs()) return;
  wl_pointer_set_cursor(pointer_, inputRules_.enterSerial(), nullptr, 0, 0);
}

void WaylandClient::expectPointer() {
  if (pointer_ == nullptr || wmBase_ == nullptr || inputRules_.pointerOnOurs()) return;
  if (!pointerGrace_) {
    pointerGrace_ = std::make_unique<QTimer>();
    pointerGrace_->setSingleShot(true);
    QObject::connect(pointerGrace_.get(), &QTimer::timeout, [this] { nudgeIfNoPointer(); });
  }
  if (!pointerGrace_->isActive() && !nudge_) pointerGrace_->start(tunables::WAYLAND_POINTER_ENTER_GRACE);
}

void WaylandClient::nudgeIfNoPointer() {
  if (broken_ || nudge_ || inputRules_.pointerOnOurs()) return;
  // A window made while no output is left aborts sway 1.10 ("Expected to
  // find a workspace"). What it last said of its outputs is heard first,
  // so that only an output going at this very moment can still meet it.
  if (!roundtrip() || inputRules_.pointerOnOurs() || !anyOutputStays()) return;
  nudge_ = std::make_unique<PointerNudge>(*this);
  // The pointer may be nowhere near us, or there may be none to move: the
  // window goes all the same.
  if (!nudgeLimit_) {
    nudgeLimit_ = std::make_unique<QTimer>();
    nudgeLimit_->setSingleShot(true);
    QObject::connect(nudgeLimit_.get(), &QTimer::timeout, [this] { nudge_.reset(); });
  }
  nudgeLimit_->start(tunables::WAYLAND_POINTER_NUDGE_LIMIT);
}

void WaylandClient::lookAfterBurst() {
  // Only events read from Qt's loop come in bursts it can look after.
  if (!notifier_) return;
  QTimer::singleShot(0, notifier_.get(), [this] { hear(WaylandInputRules::BurstEnd{}); });
}

void WaylandClient::pointerArrived() {
  if (pointerGrace_) pointerGrace_->stop();
  if (nudgeLimit_) nudgeLimit_->stop();
  nudge_.reset();
}

void WaylandClient::serveOnQtLoop(std::function<void(const std::string&)> lost) {
  lost_ = std::move(lost);
  if (notifier_) return;
  notifier_ = std::make_unique<QSocketNotifier>(wl_display_get_fd(display_), QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { dispatchReadable(); });
  // Whatever a handler queued, and events that a round trip read but did
  // not dispatch, are seen to before the thread sleeps.
  flushOnSleep_ = beforeSleep_->add(BeforeSleep::Stage::Flush, [this] {
    if (broken_) return;
    if (wl_display_dispatch_pending(display_) < 0) return breakOff();
    flush();
  });
}

void WaylandClient::dispatchReadable() {
  if (broken_) return;
  // The socket is readable, so this reads without blocking.
  if (wl_display_dispatch(display_) < 0) breakOff();
}

bool WaylandClient::takeQuietly() {
  if (broken_) return false;
  // Events read already and not yet dispatched are the loop's.
  if (wl_display_prepare_read(display_) != 0) return false;
  if (wl_display_read_events(display_) < 0) {
    breakOff();
    return false;
  }
  const unsigned long releasesBefore = releases_;
  const int dispatched = wl_display_dispatch_pending(display_);
  if (dispatched < 0) {
    breakOff();
    return false;
  }
  // A buffer coming back may have let a held step go out.
  flush();
  return !broken_ && static_cast<unsigned long>(dispatched) == releases_ - releasesBefore;
}

int WaylandClient::fd() const {
  return wl_display_get_fd(display_);
}

void WaylandClient::flush() {
  if (broken_) return;
  // A full socket (EAGAIN) drains as the compositor reads; the rest goes
  // out at the next flush.
  if (wl_display_flush(display_) < 0 && errno != EAGAIN) breakOff();
}

bool WaylandClient::roundtrip() {
  if (broken_) return false;
  if (wl_display_roundtrip(display_) < 0) {
    breakOff();
    return false;
  }
  return true;
}

std::string WaylandClient::failure() const {
  const int error = wl_display_get_error(display_);
  if (error == 0) return {};
  if (error == EPROTO) {
    const wl_interface* interface = nullptr;
    std::uint32_t id = 0;
    const std::uint32_t code = wl_display_get_protocol_error(display_, &interface, &id);
    return "protocol error " + std::to_string(code) + " on " +
           (interface != nullptr ? interface->name : "?") + "@" + std::to_string(id);
  }
  return std::strerror(error);
}

void WaylandClient::breakOff() {
  if (broken_) return;
  broken_ = true;
  if (notifier_) notifier_->setEnabled(false);
  if (lost_) lost_(failure());
}

}  // namespace platform
