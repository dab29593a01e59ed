#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Monitors.h"
#include "platform/qt/BeforeSleep.h"
#include "platform/wayland/OutputScale.h"
#include "platform/wayland/WaylandInputRules.h"

struct wl_compositor;
struct wl_display;
struct wl_keyboard;
struct wl_output;
struct wl_pointer;
struct wl_registry;
struct wl_seat;
struct wl_shm;
struct wl_subcompositor;
struct wl_surface;
struct wp_fractional_scale_manager_v1;
struct wp_single_pixel_buffer_manager_v1;
struct wp_viewporter;
struct xdg_wm_base;
struct zwlr_layer_shell_v1;
struct zwlr_layer_surface_v1;
struct zwp_keyboard_shortcuts_inhibit_manager_v1;
struct zxdg_output_manager_v1;
struct zxdg_output_v1;

class QSocketNotifier;
class QTimer;

namespace platform {

class PointerNudge;

// Where a saver surface hears of input: positions in the surface's own
// coordinates.
class SurfaceInput {
 public:
  virtual ~SurfaceInput() = default;
  virtual void pointerMoved(double x, double y) = 0;
  virtual void buttonPressed() = 0;
  virtual void keyPressed() = 0;
};

// One connection to the compositor: its globals, its outputs and the seat's
// pointer and keyboard, with input routed to the surfaces that asked for
// it. Its events are served on Qt's event loop, which the saver's pause
// sleeps on, so input wakes the pause at once.
//
// Its parts: WaylandClient.cpp the connection's life and the globals,
// WaylandClientOutputs.cpp the outputs, WaylandClientSeat.cpp the pointer's
// and keyboard's events, WaylandClientPointer.cpp the pointer's image and
// nudge, WaylandClientDispatch.cpp the reading, flushing and failure.
class WaylandClient {
 public:
  struct Output {
    std::uint32_t global = 0;
    wl_output* output = nullptr;
    zxdg_output_v1* xdg = nullptr;
    // Ours, stable while it is connected.
    int id = 0;
    std::string name;
    // From wl_output, in the output's own pixels, and its scale.
    int x = 0, y = 0, modeWidth = 0, modeHeight = 0, scale = 1;
    // Turned a quarter, so that its mode's width runs down the layout.
    bool sideways = false;
    // From xdg-output, in the compositor's logical space, where offered.
    int logicalX = 0, logicalY = 0, logicalWidth = 0, logicalHeight = 0;
    bool haveLogical = false;
    // What the compositor told a surface of ours on it that it prefers,
    // where it did: it wins over the output's own figures.
    std::optional<OutputScale> preferred;
    bool outputDone = false;
    bool announced = false;
    // Its global is gone and its watchers are being told.
    bool going = false;
    // What its watchers were last told of it, so that only a change of
    // place, size or scale is told again.
    PixelRect toldArea;
    PixelRect toldDeviceArea;
    OutputScale toldScale;
    WaylandClient* client = nullptr;

    // Where the output lies in the global space, and its size there: what
    // a surface that covers it is configured to.
    PixelRect area() const;
    // Its pixels to one of the global space's: the fraction that its mode
    // and logical size tell where the compositor takes fractional buffers,
    // the whole scale that wl_output sends otherwise.
    OutputScale deviceScale() const;
    // The whole of it in its own pixels, where it lies in the global space
    // counted in them: what the saver's picture is laid out on.
    PixelRect deviceArea() const;
    // Whether the compositor's global space counts this output's own
    // pixels rather than pixels at its scale.
    bool laidOutInItsPixels() const;
  };

  // Connects to the compositor that WAYLAND_DISPLAY names and learns its
  // globals and outputs. Null when none answers, with why in `problem`.
  static std::unique_ptr<WaylandClient> connect(std::string& problem);
  ~WaylandClient();
  WaylandClient(const WaylandClient&) = delete;
  WaylandClient& operator=(const WaylandClient&) = delete;

  wl_display* display() const { return display_; }
  wl_compositor* compositor() const { return compositor_; }
  wl_shm* shm() const { return shm_; }
  wl_seat* seat() const { return seat_; }
  zwlr_layer_shell_v1* layerShell() const { return layerShell_; }
  xdg_wm_base* wmBase() const { return wmBase_; }
  zwp_keyboard_shortcuts_inhibit_manager_v1* shortcutsInhibitor() const { return shortcutsInhibitor_; }
  // Null where the compositor lacks them.
  wl_subcompositor* subcompositor() const { return subcompositor_; }
  wp_viewporter* viewporter() const { return viewporter_; }
  wp_single_pixel_buffer_manager_v1* singlePixels() const { return singlePixels_; }
  // Whether the compositor shows buffers at a fraction of an output's
  // scale through a viewport (it offers wp_fractional_scale_v1).
  bool takesFractionalScales() const { return fractionalScales_ && viewporter_ != nullptr; }
  // Null where the compositor lacks it.
  wp_fractional_scale_manager_v1* fractions() const { return fractions_; }
  // A surface of ours on the output heard the scale the compositor prefers
  // for it.
  void surfacePrefers(int outputId, OutputScale scale);

  // The outputs whose place is known, in the order they came.
  std::vector<const Output*> outputs() const;
  const Output* outputById(int id) const;
  // Whether the output is known and not on its way out.
  bool outputStays(int id) const;
  bool anyOutputStays() const;
  void watchOutputs(std::function<void(const Output&)> added, std::function<void(const Output&)> removed);
  // An announced output's place, size or scale changed (its events after
  // the first done).
  void watchOutputChanges(std::function<void(const Output&)> changed);

  // A layer surface of ours whose output went, kept as it is until another
  // of ours shows. sway 1.10 leaves its keyboard focus on such a surface
  // when no other of ours is shown; one destroyed then stays in its seat
  // freed, and the next output to come crashes it. Showing another moves
  // the focus there first.
  void keepOrphan(wl_surface* surface, zwlr_layer_surface_v1* layer);
  // A surface of ours took its first buffer on an output that stays, in
  // the request sent last: the orphans go after it.
  void surfaceShown();

  void route(wl_surface* surface, SurfaceInput& input);
  void unroute(wl_surface* surface);
  // While hidden, the pointer has no image over our surfaces.
  void hidePointer(bool hidden);
  // A layer surface of ours has appeared: the pointer should enter it, or
  // another of ours, soon; where it does not, the compositor is nudged.
  void expectPointer();

  // Where what is queued goes out before the loop sleeps: the flush that
  // follows every peer's sending. Given before serveOnQtLoop.
  void flushBefore(BeforeSleep& sleep) { beforeSleep_ = &sleep; }
  // From now on events are read and dispatched from Qt's event loop, and
  // what is queued goes out before it sleeps. `lost` runs once, if the
  // compositor goes away or ends the connection over an error of ours.
  void serveOnQtLoop(std::function<void(const std::string& why)> lost);
  // Sends what is queued now, rather than as the loop next sleeps.
  void flush();
  // Reads and dispatches what came in on the readable socket. True when
  // it was only buffers coming back, which need nothing of the loop: the
  // compositor hands one back for every frame the saver shows.
  bool takeQuietly();
  // Counts a buffer the compositor handed back, from its listener.
  void bufferReleased() { ++releases_; }
  int fd() const;
  // Sends what is queued and waits until the compositor has handled it and
  // its answers are dispatched; false once the connection is broken.
  bool roundtrip();
  // Why the connection broke, in one line; empty while it holds.
  std::string failure() const;

 private:
  // The C callbacks of the registry, the outputs and the seat, each in the
  // file of its part.
  friend struct RegistryListeners;
  friend struct OutputListeners;
  friend struct SeatListeners;
  explicit WaylandClient(wl_display* display);

  void global(std::uint32_t name, const char* interface, std::uint32_t version);
  void globalRemoved(std::uint32_t name);
  // An output that the registry offered at `version`, bound as `bound`.
  void addOutput(std::uint32_t name, std::uint32_t version, wl_output* bound);
  // Asks xdg-output where the output lies in the compositor's logical
  // space.
  void listenLogically(Output& output);
  // The output's done: what it said since is all of its news.
  void outputDescribed(Output& output);
  void outputChanged(Output& output);
  void changing(Output& output);
  void listenToSeat();
  void seatCapabilities(std::uint32_t capabilities);
  void applyCursor();
  void pointerArrived();
  // The keyboard left a surface of ours: whether for another of ours
  // shows once the events that came with it are handled.
  void lookAfterBurst();
  void bindShortcutsInhibitor();
  void nudgeIfNoPointer();
  SurfaceInput* routed(WaylandInputRules::Surface surface) const;
  // Hands an event to the input rules and what they yield to its surface.
  void hear(const WaylandInputRules::Event& event);
  void pass(const WaylandInputRules::Yield& yield);
  void dispatchReadable();
  void breakOff();

  wl_display* display_ = nullptr;
  wl_registry* registry_ = nullptr;
  wl_compositor* compositor_ = nullptr;
  wl_shm* shm_ = nullptr;
  wl_seat* seat_ = nullptr;
  std::uint32_t seatVersion_ = 0;
  zwlr_layer_shell_v1* layerShell_ = nullptr;
  xdg_wm_base* wmBase_ = nullptr;
  zwp_keyboard_shortcuts_inhibit_manager_v1* shortcutsInhibitor_ = nullptr;
  std::uint32_t shortcutsInhibitorGlobal_ = 0;
  std::uint32_t shortcutsInhibitorVersion_ = 0;
  bool asksBeforeInhibiting_ = false;
  zxdg_output_manager_v1* outputManager_ = nullptr;
  wl_subcompositor* subcompositor_ = nullptr;
  wp_viewporter* viewporter_ = nullptr;
  wp_single_pixel_buffer_manager_v1* singlePixels_ = nullptr;
  bool fractionalScales_ = false;
  wp_fractional_scale_manager_v1* fractions_ = nullptr;
  wl_pointer* pointer_ = nullptr;
  wl_keyboard* keyboard_ = nullptr;

  // A list, so the listeners' pointers to its entries stay good.
  std::list<Output> outputs_;
  int nextOutputId_ = 1;
  struct OutputWatch {
    std::function<void(const Output&)> added;
    std::function<void(const Output&)> removed;
  };
  std::vector<OutputWatch> outputWatches_;
  std::vector<std::function<void(const Output&)>> outputChangeWatches_;

  struct Orphan {
    wl_surface* surface;
    zwlr_layer_surface_v1* layer;
  };
  std::vector<Orphan> orphans_;

  std::map<WaylandInputRules::Surface, SurfaceInput*> routes_;
  // Where the pointer and keyboard are, and which of their events count.
  WaylandInputRules inputRules_;
  bool pointerHidden_ = false;

  std::unique_ptr<QTimer> pointerGrace_;
  std::unique_ptr<QTimer> nudgeLimit_;
  std::unique_ptr<PointerNudge> nudge_;

  std::unique_ptr<QSocketNotifier> notifier_;
  BeforeSleep* beforeSleep_ = nullptr;
  BeforeSleep::Registration flushOnSleep_;
  std::function<void(const std::string&)> lost_;
  bool broken_ = false;
  unsigned long releases_ = 0;
};

}  // namespace platform
