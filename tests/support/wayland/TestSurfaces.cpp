#include "TestSurfaces.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <list>
#include <mutex>
#include <string_view>
#include <thread>
#include <utility>

#include "support/Failure.h"
#include "ext-session-lock-v1-client-protocol.h"
#include "support/Time.h"
#include "xdg-output-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"
// The layer shell names an argument `namespace`, which C++ cannot take as
// a parameter's name; last, so no other header sees the rename.
#define namespace layer_namespace
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#undef namespace

namespace support {

namespace {

// For the compositor to configure a new surface and draw it once: a
// frame on a busy machine can take a while, and a refusal comes at once.
constexpr Millis DRAWN_TIMEOUT = 10s;

std::string hex(std::uint32_t colour) {
  char text[8];
  std::snprintf(text, sizeof text, "#%06x", colour & 0xffffffu);
  return text;
}

}  // namespace

// All of a client: its connection, the globals it uses and the one surface
// it shows, in whichever role. The constructors of LayerBar and TestWindow
// drive it on their caller's thread; once they return only serve() does.
struct SurfaceClient {
  enum class Pumped { Served, Stopped, Lost };

  struct Output {
    wl_output* output = nullptr;
    zxdg_output_v1* xdg = nullptr;
    std::string name;
  };

  SurfaceClient(const std::filesystem::path& socket, const std::filesystem::path& runtimeDir,
                std::uint32_t colour, std::string role);
  ~SurfaceClient();

  // Sends what is queued and waits for the compositor to have handled it.
  void roundtrip();
  // Serves the connection until `done`; fails if it breaks or the time is up.
  void serveUntil(const std::function<bool()>& done, const std::string& what);
  // One wait for the connection, or for `stopFd` when it is not -1, then
  // whatever came is dispatched.
  Pumped pump(int timeoutMs, int stopFd);
  // What went wrong with a connection that failed: the protocol error if
  // the compositor raised one.
  std::string connectionProblem() const;
  // Attaches a buffer of `size` in our colour and commits.
  void draw(Size size);
  // draw() for the listeners: nothing may be thrown through libwayland,
  // so what fails is kept for the constructor or problem() to tell.
  void redraw(Size size);
  void startServing();
  void stopServing();
  void serve();
  void setProblem(const std::string& what);

  std::string where;
  std::string role;
  std::uint32_t colour = 0;

  wl_display* display = nullptr;
  wl_registry* registry = nullptr;
  wl_compositor* compositor = nullptr;
  wl_shm* shm = nullptr;
  zwlr_layer_shell_v1* layerShell = nullptr;
  zxdg_output_manager_v1* outputManager = nullptr;
  xdg_wm_base* wmBase = nullptr;
  ext_session_lock_manager_v1* lockManager = nullptr;
  // A list, so the listeners' pointers to its entries stay good.
  std::list<Output> outputs;

  wl_surface* surface = nullptr;
  zwlr_layer_surface_v1* layerSurface = nullptr;
  xdg_surface* xdgSurface = nullptr;
  xdg_toplevel* toplevel = nullptr;
  ext_session_lock_v1* sessionLock = nullptr;
  ext_session_lock_surface_v1* lockSurface = nullptr;
  bool locked = false;
  wl_callback* frame = nullptr;
  wl_buffer* buffer = nullptr;
  Size bufferSize;

  // The toplevel's size from its latest configure; zero leaves it to us.
  Size offered;
  Size preferred;
  bool configured = false;
  bool shown = false;

  int stopFd = -1;
  std::thread server;
  mutable std::mutex mutex;
  Size size;
  std::string problem;
};

namespace {

// Set as the global is bound, so no ping can come before it.
void ping(void*, xdg_wm_base* wmBase, std::uint32_t serial) {
  xdg_wm_base_pong(wmBase, serial);
}

const xdg_wm_base_listener WM_BASE_LISTENER = {ping};

void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
            std::uint32_t version) {
  auto& client = *static_cast<SurfaceClient*>(data);
  const std::string_view which = interface;
  // No higher than the versions whose events we have listeners for.
  const auto bind = [&](const wl_interface* type, std::uint32_t highest) {
    return wl_registry_bind(registry, name, type, std::min(version, highest));
  };
  if (which == wl_compositor_interface.name) {
    // 4 brings damage_buffer.
    client.compositor = static_cast<wl_compositor*>(bind(&wl_compositor_interface, 4));
  } else if (which == wl_shm_interface.name) {
    client.shm = static_cast<wl_shm*>(bind(&wl_shm_interface, 1));
  } else if (which == zwlr_layer_shell_v1_interface.name) {
    client.layerShell = static_cast<zwlr_layer_shell_v1*>(bind(&zwlr_layer_shell_v1_interface, 4));
  } else if (which == zxdg_output_manager_v1_interface.name) {
    // 2 brings the outputs' names.
    client.outputManager = static_cast<zxdg_output_manager_v1*>(bind(&zxdg_output_manager_v1_interface, 3));
  } else if (which == xdg_wm_base_interface.name) {
    client.wmBase = static_cast<xdg_wm_base*>(bind(&xdg_wm_base_interface, 1));
    xdg_wm_base_add_listener(client.wmBase, &WM_BASE_LISTENER, &client);
  } else if (which == ext_session_lock_manager_v1_interface.name) {
    client.lockManager =
        static_cast<ext_session_lock_manager_v1*>(bind(&ext_session_lock_manager_v1_interface, 1));
  } else if (which == wl_output_interface.name) {
    client.outputs.push_back({static_cast<wl_output*>(bind(&wl_output_interface, 1)), nullptr, {}});
  }
}

// An output that goes after we chose it takes the bar along, and closed
// tells; one we did not choose is no concern.
void globalRemove(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener REGISTRY_LISTENER = {global, globalRemove};

void outputPosition(void*, zxdg_output_v1*, std::int32_t, std::int32_t) {}
void outputSize(void*, zxdg_output_v1*, std::int32_t, std::int32_t) {}
void outputDone(void*, zxdg_output_v1*) {}
void outputName(void* data, zxdg_output_v1*, const char* name) {
  static_cast<SurfaceClient::Output*>(data)->name = name;
}
void outputDescription(void*, zxdg_output_v1*, const char*) {}

const zxdg_output_v1_listener OUTPUT_LISTENER = {outputPosition, outputSize, outputDone, outputName,
                                                 outputDescription};

void frameDone(void* data, wl_callback* callback, std::uint32_t) {
  auto& client = *static_cast<SurfaceClient*>(data);
  wl_callback_destroy(callback);
  client.frame = nullptr;
  client.shown = true;
}

const wl_callback_listener FRAME_LISTENER = {frameDone};

void layerConfigure(void* data, zwlr_layer_surface_v1* layerSurface, std::uint32_t serial,
                    std::uint32_t width, std::uint32_t height) {
  auto& client = *static_cast<SurfaceClient*>(data);
  zwlr_layer_surface_v1_ack_configure(layerSurface, serial);
  // Anchored to both sides and asked for its height, neither is zero.
  client.redraw({static_cast<int>(width), static_cast<int>(height)});
  client.configured = true;
}

void layerClosed(void* data, zwlr_layer_surface_v1*) {
  auto& client = *static_cast<SurfaceClient*>(data);
  client.setProblem("the compositor at " + client.where + " closed the " + client.role);
}

const zwlr_layer_surface_v1_listener LAYER_LISTENER = {layerConfigure, layerClosed};

void xdgConfigure(void* data, xdg_surface* xdgSurface, std::uint32_t serial) {
  auto& client = *static_cast<SurfaceClient*>(data);
  xdg_surface_ack_configure(xdgSurface, serial);
  // The toplevel's configure came just before, as one state.
  client.redraw({client.offered.width > 0 ? client.offered.width : client.preferred.width,
                 client.offered.height > 0 ? client.offered.height : client.preferred.height});
  client.configured = true;
}

const xdg_surface_listener XDG_SURFACE_LISTENER = {xdgConfigure};

void toplevelConfigure(void* data, xdg_toplevel*, std::int32_t width, std::int32_t height, wl_array*) {
  static_cast<SurfaceClient*>(data)->offered = {width, height};
}

void sessionLocked(void* data, ext_session_lock_v1*) {
  static_cast<SurfaceClient*>(data)->locked = true;
}

void lockFinished(void* data, ext_session_lock_v1*) {
  auto& client = *static_cast<SurfaceClient*>(data);
  client.setProblem("the compositor at " + client.where + " would not lock the session, or ended the lock");
}

const ext_session_lock_v1_listener LOCK_LISTENER = {sessionLocked, lockFinished};

void lockSurfaceConfigure(void* data, ext_session_lock_surface_v1* lockSurface, std::uint32_t serial,
                          std::uint32_t width, std::uint32_t height) {
  auto& client = *static_cast<SurfaceClient*>(data);
  ext_session_lock_surface_v1_ack_configure(lockSurface, serial);
  client.redraw({static_cast<int>(width), static_cast<int>(height)});
  client.configured = true;
}

const ext_session_lock_surface_v1_listener LOCK_SURFACE_LISTENER = {lockSurfaceConfigure};

// A window made for a test stays until the test drops it, whoever asks.
void toplevelClose(void*, xdg_toplevel*) {}

// Bound at version 1, it is never sent the later events.
const xdg_toplevel_listener TOPLEVEL_LISTENER = {toplevelConfigure, toplevelClose, nullptr, nullptr};

}  // namespace

SurfaceClient::SurfaceClient(const std::filesystem::path& socket, const std::filesystem::path& runtimeDir,
                             std::uint32_t colour_, std::string role_)
    : role(std::move(role_)), colour(colour_) {
  // libwayland would resolve a bare name against our own XDG_RUNTIME_DIR,
  // which is not the compositor's.
  const std::filesystem::path path =
      socket.is_absolute() || runtimeDir.empty() ? socket : runtimeDir / socket;
  where = path.string();
  display = wl_display_connect(where.c_str());
  if (display == nullptr) fail("cannot connect to the compositor at " + where + ": " + std::strerror(errno));
  registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &REGISTRY_LISTENER, this);
  roundtrip();
  if (compositor == nullptr) fail("the compositor at " + where + " offers no wl_compositor");
  if (shm == nullptr) fail("the compositor at " + where + " offers no wl_shm");
  surface = wl_compositor_create_surface(compositor);
}

SurfaceClient::~SurfaceClient() {
  stopServing();
  if (stopFd >= 0) close(stopFd);
  if (display == nullptr) return;
  if (frame != nullptr) wl_callback_destroy(frame);
  if (lockSurface != nullptr) ext_session_lock_surface_v1_destroy(lockSurface);
  // Unlocked as the locker goes: a lock that is only destroyed stays, as
  // the protocol has it for a locker that crashed.
  if (sessionLock != nullptr) ext_session_lock_v1_unlock_and_destroy(sessionLock);
  if (lockManager != nullptr) ext_session_lock_manager_v1_destroy(lockManager);
  if (toplevel != nullptr) xdg_toplevel_destroy(toplevel);
  if (xdgSurface != nullptr) xdg_surface_destroy(xdgSurface);
  if (layerSurface != nullptr) zwlr_layer_surface_v1_destroy(layerSurface);
  if (surface != nullptr) wl_surface_destroy(surface);
  if (buffer != nullptr) wl_buffer_destroy(buffer);
  for (const Output& output : outputs) {
    if (output.xdg != nullptr) zxdg_output_v1_destroy(output.xdg);
    wl_output_destroy(output.output);
  }
  if (wmBase != nullptr) xdg_wm_base_destroy(wmBase);
  if (outputManager != nullptr) zxdg_output_manager_v1_destroy(outputManager);
  if (layerShell != nullptr) {
    // Its destroy request came with version 3; before, the proxy goes alone.
    if (zwlr_layer_shell_v1_get_version(layerShell) >= 3)
      zwlr_layer_shell_v1_destroy(layerShell);
    else
      wl_proxy_destroy(reinterpret_cast<wl_proxy*>(layerShell));
  }
  if (shm != nullptr) wl_shm_destroy(shm);
  if (compositor != nullptr) wl_compositor_destroy(compositor);
  wl_registry_destroy(registry);
  // The surface's end reaches the compositor before we go, so it is off
  // the screen when the next test looks.
  wl_display_roundtrip(display);
  wl_display_disconnect(display);
}

std::string SurfaceClient::connectionProblem() const {
  const int error = wl_display_get_error(display);
  if (error != EPROTO) return "the connection to " + where + " failed: " + std::strerror(error);
  const wl_interface* interface = nullptr;
  std::uint32_t id = 0;
  const std::uint32_t code = wl_display_get_protocol_error(display, &interface, &id);
  return "the compositor at " + where + " refused the " + role + ": error " + std::to_string(code) + " on " +
         (interface != nullptr ? interface->name : "an unknown interface") + "@" + std::to_string(id);
}

void SurfaceClient::roundtrip() {
  if (wl_display_roundtrip(display) < 0) fail(connectionProblem());
}

SurfaceClient::Pumped SurfaceClient::pump(int timeoutMs, int stop) {
  while (wl_display_prepare_read(display) != 0)
    if (wl_display_dispatch_pending(display) < 0) return Pumped::Lost;
  // A full socket keeps the rest until it drains.
  short wanted = POLLIN;
  if (wl_display_flush(display) < 0) {
    if (errno != EAGAIN) {
      wl_display_cancel_read(display);
      return Pumped::Lost;
    }
    wanted |= POLLOUT;
  }
  pollfd events[2] = {{wl_display_get_fd(display), wanted, 0}, {stop, POLLIN, 0}};
  const int ready = poll(events, stop >= 0 ? 2 : 1, timeoutMs);
  if (ready < 0 && errno != EINTR) {
    wl_display_cancel_read(display);
    return Pumped::Lost;
  }
  if (ready > 0 && stop >= 0 && events[1].revents != 0) {
    wl_display_cancel_read(display);
    return Pumped::Stopped;
  }
  if (ready > 0 && (events[0].revents & (POLLIN | POLLERR | POLLHUP)) != 0) {
    if (wl_display_read_events(display) < 0) return Pumped::Lost;
  } else {
    wl_display_cancel_read(display);
  }
  return wl_display_dispatch_pending(display) < 0 ? Pumped::Lost : Pumped::Served;
}

void SurfaceClient::serveUntil(const std::function<bool()>& done, const std::string& what) {
  const auto deadline = Clock::now() + DRAWN_TIMEOUT;
  while (!done()) {
    if (pump(millisLeft(deadline), -1) == Pumped::Lost) fail(connectionProblem());
    {
      const std::lock_guard lock(mutex);
      if (!problem.empty()) fail(problem);
    }
    if (!done() && Clock::now() >= deadline) fail("the compositor at " + where + " never " + what);
  }
}

void SurfaceClient::draw(Size wanted) {
  if (buffer == nullptr || wanted != bufferSize) {
    const int stride = wanted.width * 4;
    const std::size_t bytes = static_cast<std::size_t>(stride) * static_cast<std::size_t>(wanted.height);
    const int fd = memfd_create("tarvolin-test-surface", MFD_CLOEXEC);
    if (fd < 0) fail("memfd_create: " + std::string(std::strerror(errno)));
    if (ftruncate(fd, static_cast<off_t>(bytes)) != 0) {
      const int error = errno;
      close(fd);
      fail("sizing a " + std::to_string(bytes) + " byte buffer: " + std::strerror(error));
    }
    void* pixels = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (pixels == MAP_FAILED) {
      const int error = errno;
      close(fd);
      fail("mmap of the buffer: " + std::string(std::strerror(error)));
    }
    // XRGB8888 is 0x00RRGGBB in each native word.
    std::fill_n(static_cast<std::uint32_t*>(pixels), bytes / 4, colour & 0xffffffu);
    // The compositor maps the memory for itself; ours is done with, and
    // one solid colour is never written again, so the buffer needs no
    // release before it is used again.
    munmap(pixels, bytes);
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<std::int32_t>(bytes));
    wl_buffer* fresh =
        wl_shm_pool_create_buffer(pool, 0, wanted.width, wanted.height, stride, WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    wl_surface_attach(surface, fresh, 0, 0);
    // The old one may go once the new one is attached: its memory is
    // never touched again, so what the compositor holds stays good.
    if (buffer != nullptr) wl_buffer_destroy(buffer);
    buffer = fresh;
    bufferSize = wanted;
  } else {
    wl_surface_attach(surface, buffer, 0, 0);
  }
  wl_surface_damage_buffer(surface, 0, 0, wanted.width, wanted.height);
  // The first frame's end says the compositor has drawn us.
  if (!shown && frame == nullptr) {
    frame = wl_surface_frame(surface);
    wl_callback_add_listener(frame, &FRAME_LISTENER, this);
  }
  wl_surface_commit(surface);
  const std::lock_guard lock(mutex);
  size = wanted;
}

void SurfaceClient::redraw(Size wanted) {
  try {
    draw(wanted);
  } catch (const std::exception& failure) {
    setProblem(failure.what());
  }
}

void SurfaceClient::setProblem(const std::string& what) {
  const std::lock_guard lock(mutex);
  if (problem.empty()) problem = what;
}

void SurfaceClient::startServing() {
  stopFd = eventfd(0, EFD_CLOEXEC);
  if (stopFd < 0) fail("eventfd: " + std::string(std::strerror(errno)));
  server = std::thread([this] { serve(); });
}

void SurfaceClient::stopServing() {
  if (!server.joinable()) return;
  const std::uint64_t one = 1;
  if (write(stopFd, &one, sizeof one) != sizeof one) {
    // An eventfd takes a write until its count is near 2^64: this cannot
    // fail, and a thread left running would outlive what it serves.
    std::terminate();
  }
  server.join();
}

void SurfaceClient::serve() {
  for (;;) {
    switch (pump(-1, stopFd)) {
      case Pumped::Served: break;
      case Pumped::Stopped: return;
      case Pumped::Lost: setProblem(connectionProblem()); return;
    }
  }
}

LayerBar::LayerBar(const std::filesystem::path& socket, const std::filesystem::path& runtimeDir,
                   const Setup& setup)
    : client_(std::make_unique<SurfaceClient>(socket, runtimeDir, setup.colour,
                                              "layer surface of colour " + hex(setup.colour))) {
  SurfaceClient& client = *client_;
  // Sway would stretch a bar of no height over the whole output.
  if (setup.height <= 0) fail("a bar needs a height, not " + std::to_string(setup.height));
  if (client.layerShell == nullptr)
    fail("the compositor at " + client.where + " offers no zwlr_layer_shell_v1");
  wl_output* output = nullptr;
  if (!setup.output.empty()) {
    if (client.outputManager == nullptr || zxdg_output_manager_v1_get_version(client.outputManager) < 2)
      fail("the compositor at " + client.where + " names no outputs: no zxdg_output_manager_v1 version 2");
    for (SurfaceClient::Output& known : client.outputs) {
      known.xdg = zxdg_output_manager_v1_get_xdg_output(client.outputManager, known.output);
      zxdg_output_v1_add_listener(known.xdg, &OUTPUT_LISTENER, &known);
    }
    client.roundtrip();
    std::string names;
    for (const SurfaceClient::Output& known : client.outputs) {
      if (known.name == setup.output) output = known.output;
      names += (names.empty() ? "" : ", ") + known.name;
    }
    if (output == nullptr)
      fail("the compositor at " + client.where + " has no output " + setup.output + ", only " + names);
  }
  client.layerSurface =
      zwlr_layer_shell_v1_get_layer_surface(client.layerShell, client.surface, output,
                                            static_cast<std::uint32_t>(setup.layer), "tarvolin-test-bar");
  zwlr_layer_surface_v1_add_listener(client.layerSurface, &LAYER_LISTENER, &client);
  // As a panel asks: the whole top edge, and that much room kept clear of
  // windows.
  zwlr_layer_surface_v1_set_anchor(client.layerSurface, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP |
                                                            ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT |
                                                            ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
  zwlr_layer_surface_v1_set_size(client.layerSurface, 0, static_cast<std::uint32_t>(setup.height));
  zwlr_layer_surface_v1_set_exclusive_zone(client.layerSurface, setup.height);
  // The first commit has no buffer: it asks for the configure.
  wl_surface_commit(client.surface);
  client.serveUntil([&] { return client.configured; }, "configured the " + client.role);
  client.serveUntil([&] { return client.shown; }, "drew the " + client.role);
  client.startServing();
}

LayerBar::~LayerBar() = default;

Size LayerBar::size() const {
  const std::lock_guard lock(client_->mutex);
  return client_->size;
}

std::string LayerBar::problem() const {
  const std::lock_guard lock(client_->mutex);
  return client_->problem;
}

TestWindow::TestWindow(const std::filesystem::path& socket, const std::filesystem::path& runtimeDir,
                       const Setup& setup)
    : client_(std::make_unique<SurfaceClient>(socket, runtimeDir, setup.colour,
                                              "window " + setup.title + " of colour " + hex(setup.colour))) {
  SurfaceClient& client = *client_;
  if (client.wmBase == nullptr) fail("the compositor at " + client.where + " offers no xdg_wm_base");
  client.preferred = {setup.width, setup.height};
  client.xdgSurface = xdg_wm_base_get_xdg_surface(client.wmBase, client.surface);
  xdg_surface_add_listener(client.xdgSurface, &XDG_SURFACE_LISTENER, &client);
  client.toplevel = xdg_surface_get_toplevel(client.xdgSurface);
  xdg_toplevel_add_listener(client.toplevel, &TOPLEVEL_LISTENER, &client);
  xdg_toplevel_set_title(client.toplevel, setup.title.c_str());
  xdg_toplevel_set_app_id(client.toplevel, setup.title.c_str());
  wl_surface_commit(client.surface);
  client.serveUntil([&] { return client.configured; }, "configured the " + client.role);
  client.serveUntil([&] { return client.shown; }, "drew the " + client.role);
  client.startServing();
}

TestWindow::~TestWindow() = default;

Size TestWindow::size() const {
  const std::lock_guard lock(client_->mutex);
  return client_->size;
}

std::string TestWindow::problem() const {
  const std::lock_guard lock(client_->mutex);
  return client_->problem;
}

bool SessionLock::offered(const std::filesystem::path& socket, const std::filesystem::path& runtimeDir) {
  const SurfaceClient client(socket, runtimeDir, 0, "session lock");
  return client.lockManager != nullptr;
}

SessionLock::SessionLock(const std::filesystem::path& socket, const std::filesystem::path& runtimeDir,
                         std::uint32_t colour)
    : client_(std::make_unique<SurfaceClient>(socket, runtimeDir, colour, "session lock of colour " + hex(colour))) {
  SurfaceClient& client = *client_;
  if (client.lockManager == nullptr)
    fail("the compositor at " + client.where + " offers no ext_session_lock_manager_v1");
  if (client.outputs.empty()) fail("the compositor at " + client.where + " has no output to lock");
  client.sessionLock = ext_session_lock_manager_v1_lock(client.lockManager);
  ext_session_lock_v1_add_listener(client.sessionLock, &LOCK_LISTENER, &client);
  client.lockSurface = ext_session_lock_v1_get_lock_surface(client.sessionLock, client.surface, client.outputs.front().output);
  ext_session_lock_surface_v1_add_listener(client.lockSurface, &LOCK_SURFACE_LISTENER, &client);
  client.serveUntil([&] { return client.configured; }, "configured the " + client.role);
  client.serveUntil([&] { return client.locked; }, "locked the session for the " + client.role);
  client.startServing();
}

SessionLock::~SessionLock() = default;

void SessionLock::unlock() {
  SurfaceClient& client = *client_;
  if (client.sessionLock == nullptr) return;
  client.stopServing();
  ext_session_lock_surface_v1_destroy(client.lockSurface);
  client.lockSurface = nullptr;
  ext_session_lock_v1_unlock_and_destroy(client.sessionLock);
  client.sessionLock = nullptr;
  client.roundtrip();
}

std::string SessionLock::problem() const {
  const std::lock_guard lock(client_->mutex);
  return client_->problem;
}

}  // namespace support
