#pragma once

// Other clients of the session, for the program to meet: a panel on a
// layer, as waybar is, an ordinary window, for the pointer to be over
// before the saver starts, and a screen locker, as swaylock is. Each is a client of its own on its own
// connection, drawn in one solid colour so a screenshot tells where it is.
//
// Once made, each serves its connection on a thread of its own: the
// compositor may configure it again or ping it at any time, and a client
// that never answers is taken for hung.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>

namespace support {

struct Size {
  int width = 0, height = 0;
  friend bool operator==(const Size&, const Size&) = default;
  friend std::ostream& operator<<(std::ostream& out, const Size& size) {
    return out << size.width << "x" << size.height;
  }
};

// The layer shell's own numbers for the layers above ordinary windows.
enum class Layer : std::uint32_t { Top = 2, Overlay = 3 };

struct SurfaceClient;

class LayerBar {
 public:
  struct Setup {
    // 0xRRGGBB.
    std::uint32_t colour = 0x000000;
    Layer layer = Layer::Top;
    // An output's name, "HEADLESS-1"; empty leaves the choice to the
    // compositor.
    std::string output = {};
    // The width is the output's; the exclusive zone is the height.
    int height = 30;
  };

  // `socket` is an absolute path, or a WAYLAND_DISPLAY name in
  // `runtimeDir`. Returns once the compositor has configured the bar and
  // drawn it; fails with the compositor's protocol error if it refused it.
  LayerBar(const std::filesystem::path& socket, const std::filesystem::path& runtimeDir, const Setup& setup);
  LayerBar(const std::filesystem::path& socket, const Setup& setup) : LayerBar(socket, {}, setup) {}
  ~LayerBar();
  LayerBar(const LayerBar&) = delete;
  LayerBar& operator=(const LayerBar&) = delete;

  // What the compositor configured it to last.
  Size size() const;
  // Empty while all is well; else what ended it: the compositor closing
  // it, a protocol error, a lost connection.
  std::string problem() const;

 private:
  std::unique_ptr<SurfaceClient> client_;
};

class TestWindow {
 public:
  struct Setup {
    // 0xRRGGBB.
    std::uint32_t colour = 0x000000;
    // Drawn at this size only where the compositor leaves it the choice;
    // a tiling one does not.
    int width = 400, height = 300;
    // Both the title and the app id, for the compositor's criteria.
    std::string title = "tarvolin-test-window";
  };

  // As LayerBar's: returns once it is configured and drawn.
  TestWindow(const std::filesystem::path& socket, const std::filesystem::path& runtimeDir,
             const Setup& setup);
  TestWindow(const std::filesystem::path& socket, const Setup& setup) : TestWindow(socket, {}, setup) {}
  ~TestWindow();
  TestWindow(const TestWindow&) = delete;
  TestWindow& operator=(const TestWindow&) = delete;

  // The size it is drawn at now.
  Size size() const;
  // Empty while all is well, as LayerBar's.
  std::string problem() const;

 private:
  std::unique_ptr<SurfaceClient> client_;
};

// The session locked (ext-session-lock-v1) while it lives: the compositor
// shows nothing but the lock's own surface, in one colour on the first
// output, and its background on the others. Input goes to the lock.
class SessionLock {
 public:
  // Whether the compositor offers the protocol at all; sway does from 1.8.
  static bool offered(const std::filesystem::path& socket, const std::filesystem::path& runtimeDir = {});

  // Returns once the compositor says the session is locked, which it says
  // only once every output shows the lock; fails if it refused.
  SessionLock(const std::filesystem::path& socket, const std::filesystem::path& runtimeDir, std::uint32_t colour);
  SessionLock(const std::filesystem::path& socket, std::uint32_t colour) : SessionLock(socket, {}, colour) {}
  // Unlocks, if unlock() has not.
  ~SessionLock();
  SessionLock(const SessionLock&) = delete;
  SessionLock& operator=(const SessionLock&) = delete;

  // Returns once the compositor has handled the unlock.
  void unlock();
  // Empty while all is well, as LayerBar's.
  std::string problem() const;

 private:
  std::unique_ptr<SurfaceClient> client_;
};

}  // namespace support
