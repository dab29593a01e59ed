#pragma once

#include <functional>
#include <memory>

#include "platform/qt/QtPlatform.h"

struct wl_display;

namespace platform {

class ConnectionWatch;
class FrameHeartbeat;
class UnseenPump;
class WaylandClient;
class WaylandMonitors;
class WaylandSystemSettings;

// The platform on a Wayland session: the saver's screens are surfaces of
// our own on the compositor, on its connection; dialogs and messages are Qt
// Widgets through Qt's Wayland plugin. Qt's event loop serves both, and
// the one-copy lock, the signals and the end are the Linux platform's,
// with the Wayland display as the scope of one copy. Qt runs for its event
// loop and its fonts; its windows, if any, go to the compositor through
// its own connection. `beforeExit` is passed on to the end (Qt's dialogs
// may be on Xwayland, where its plugin for Wayland is missing).
class WaylandPlatform final : public QtPlatform {
 public:
  WaylandPlatform(int argc, char** argv, std::unique_ptr<WaylandClient> client,
                  std::function<void()> beforeExit = {});
  ~WaylandPlatform() override;

  bool anotherCopyRuns() override;
  void messageBox(std::string_view utf8) override;
  std::unique_ptr<FormPeer> createFormPeer(Form& form) override;
  void onStopRequest(std::function<void()> stop) override;

  EventPump& pump() override;
  SystemSettings& systemSettings() override;
  Monitors& monitors() override;

  WaylandClient& client();
  // What the compositor shows of the surface the contest plays on.
  FrameHeartbeat& heartbeat() { return *heartbeat_; }

 private:
  void qtRuns() override;

  std::unique_ptr<WaylandClient> client_;
  std::unique_ptr<WaylandMonitors> monitors_;
  std::unique_ptr<WaylandSystemSettings> systemSettings_;
  std::unique_ptr<FrameHeartbeat> heartbeat_;
  std::unique_ptr<UnseenPump> pump_;
};

// The watch over a Wayland connection: its socket, and libwayland's own
// word on it.
std::unique_ptr<ConnectionWatch> watchWaylandDisplay(wl_display* display, std::function<void()> lost);

}  // namespace platform
