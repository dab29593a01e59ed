#include "platform/wayland/WaylandClient.h"

#include <wayland-client.h>

#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <string_view>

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

// The connection's life and the globals it binds. The outputs, the seat,
// the pointer's image and the dispatch on Qt's loop are in the
// WaylandClient*.cpp files beside this one.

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

template <typename T>
T* bind(wl_registry* registry, std::uint32_t name, const wl_interface& interface, std::uint32_t offered,
        std::uint32_t newest) {
  return static_cast<T*>(wl_registry_bind(registry, name, &interface, std::min(offered, newest)));
}

}  // namespace

// The registry's and xdg-shell's C callbacks, each handing on to the client
// it was set up with.
struct RegistryListeners {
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
};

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
  wl_registry_add_listener(registry_, &RegistryListeners::registry, this);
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
    listenToSeat();
  } else if (which == wl_output_interface.name) {
    addOutput(name, version, bind<wl_output>(registry_, name, wl_output_interface, version, OUTPUT_VERSION));
  } else if (which == zxdg_output_manager_v1_interface.name) {
    outputManager_ = bind<zxdg_output_manager_v1>(registry_, name, zxdg_output_manager_v1_interface, version,
                                                  XDG_OUTPUT_VERSION);
    for (Output& output : outputs_) listenLogically(output);
  } else if (which == zwlr_layer_shell_v1_interface.name) {
    layerShell_ = bind<zwlr_layer_shell_v1>(registry_, name, zwlr_layer_shell_v1_interface, version,
                                            LAYER_SHELL_VERSION);
  } else if (which == xdg_wm_base_interface.name) {
    wmBase_ = bind<xdg_wm_base>(registry_, name, xdg_wm_base_interface, version, WM_BASE_VERSION);
    xdg_wm_base_add_listener(wmBase_, &RegistryListeners::wmBase, this);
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

}  // namespace platform
