#include "platform/wayland/WaylandPlatform.h"

#include <wayland-client.h>

#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/qt/ChosenPeer.h"
#include "platform/qt/ConnectionWatch.h"
#include "platform/qt/QtEventPump.h"
#include "platform/wayland/FrameHeartbeat.h"
#include "platform/wayland/UnseenPump.h"
#include "platform/wayland/WaylandClient.h"
#include "platform/wayland/WaylandFormPeer.h"
#include "platform/wayland/WaylandMonitors.h"
#include "platform/wayland/WaylandSocket.h"
#include "platform/wayland/WaylandSystemSettings.h"

namespace platform {
namespace {

[[noreturn]] void loseCompositor(const std::string& why) {
  // Our surfaces went with the connection, and nothing of the desktop
  // was changed: there is nothing to put back.
  std::fprintf(stderr, "tarvolin: lost the Wayland compositor: %s\n",
               why.empty() ? "it went away" : why.c_str());
  std::fflush(stderr);
  std::_Exit(1);
}

// Qt's own connection to the compositor, which its dialogs and messages
// are on; null while its windows go nowhere. Qt before 6.5 hands it out
// to no one, and ends the process itself when it breaks.
wl_display* qtWaylandDisplay() {
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0) && defined(QT_FEATURE_wayland) && QT_FEATURE_wayland == 1
  if (qGuiApp == nullptr) return nullptr;
  auto* wayland = qGuiApp->nativeInterface<QNativeInterface::QWaylandApplication>();
  return wayland != nullptr ? wayland->display() : nullptr;
#else
  return nullptr;
#endif
}

}  // namespace

std::unique_ptr<ConnectionWatch> watchWaylandDisplay(wl_display* display, std::function<void()> lost) {
  if (display == nullptr) return nullptr;
  return std::make_unique<ConnectionWatch>(
      wl_display_get_fd(display), [display] { return wl_display_get_error(display) != 0; }, std::move(lost));
}

WaylandPlatform::WaylandPlatform(int argc, char** argv, std::unique_ptr<WaylandClient> client,
                                 std::function<void()> beforeExit)
    : QtPlatform(argc, argv, std::move(beforeExit)),
      client_(std::move(client)),
      monitors_(std::make_unique<WaylandMonitors>(*client_)),
      systemSettings_(std::make_unique<WaylandSystemSettings>(*client_)),
      heartbeat_(std::make_unique<FrameHeartbeat>()) {
  // Until a dialog asks for windows, Qt runs only its loop and its fonts.
  placeWindows(Windows::Nowhere);
  scopeCopiesTo(instanceScopeForWayland(std::getenv("WAYLAND_DISPLAY"), std::getenv("XDG_RUNTIME_DIR")));
}

WaylandPlatform::~WaylandPlatform() = default;

void WaylandPlatform::qtRuns() {
  client_->flushBefore(beforeSleep());
  client_->serveOnQtLoop(loseCompositor);
  // Qt's connection breaks with ours, and Qt may find that first: from
  // 6.11 on, it then only leaves its loop.
  if (wl_display* qtDisplay = qtWaylandDisplay())
    watchConnection(watchWaylandDisplay(qtDisplay, [qtDisplay] {
      const int error = wl_display_get_error(qtDisplay);
      loseCompositor(error != 0 ? std::strerror(error) : "");
    }));
  // Most of what the compositor sends while the saver plays is its buffers
  // coming back, once a frame: the pause takes those itself.
  serveQuietly(client_->fd(), [this] { return client_->takeQuietly(); });
}

bool WaylandPlatform::anotherCopyRuns() {
  return anotherCopyRunsInScope();
}

void WaylandPlatform::messageBox(std::string_view utf8) {
  placeWindows(Windows::OnWayland);
  QtPlatform::messageBox(utf8);
}

std::unique_ptr<FormPeer> WaylandPlatform::createFormPeer(Form& form) {
  return std::make_unique<ChosenPeer>(
      [this, &form] { return std::make_unique<WaylandSaverPeer>(*this, form); },
      [this, &form] {
        placeWindows(Windows::OnWayland);
        return createDialogPeer(form);
      });
}

void WaylandPlatform::onStopRequest(std::function<void()> stop) {
  // Qt is started first here, so it is on the session bus as the session
  // has it; only the X11 saver keeps it off.
  startQt();
  QtPlatform::onStopRequest(std::move(stop));
}

EventPump& WaylandPlatform::pump() {
  if (!pump_)
    pump_ =
        std::make_unique<UnseenPump>(qtPump(), *heartbeat_,
                                     [this](std::chrono::milliseconds duration, const bool& quit,
                                            const bool& woken) { qtPump().sleepFor(duration, quit, woken); });
  return *pump_;
}

SystemSettings& WaylandPlatform::systemSettings() {
  return *systemSettings_;
}

Monitors& WaylandPlatform::monitors() {
  return *monitors_;
}

WaylandClient& WaylandPlatform::client() {
  return *client_;
}

}  // namespace platform
