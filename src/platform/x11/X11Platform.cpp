#include "platform/x11/X11Platform.h"

#include <xcb/xcb.h>

#include <QApplication>
#include <QCursor>
#include <QScreen>
#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/qt/ChosenPeer.h"
#include "platform/qt/QtEventPump.h"
#include "platform/qt/UnusedWayland.h"
#include "platform/x11/DestroyedWindows.h"
#include "platform/x11/Display.h"
#include "platform/x11/DisplayPower.h"
#include "platform/x11/DisplayPowerWatch.h"
#include "platform/x11/LostDisplay.h"
#include "platform/x11/PowerSavingPump.h"
#include "platform/x11/QtConnection.h"
#include "platform/x11/QtMonitors.h"
#include "platform/x11/SelectionLock.h"
#include "platform/x11/WindowHints.h"
#include "platform/x11/X11DialogWindows.h"
#include "platform/x11/X11SaverPeer.h"
#include "platform/x11/X11SystemSettings.h"
#include "platform/x11/XcbConnectionWatch.h"

namespace platform {
namespace {

std::string brokenDisplayLine() {
  const char* display = std::getenv("DISPLAY");
  return "tarvolin: the connection to the X display \"" + std::string(display != nullptr ? display : "") +
         "\" broke";
}

bool qtUsesXcb() {
  const char* chosen = std::getenv("QT_QPA_PLATFORM");
  return chosen != nullptr && std::string_view(chosen).starts_with("xcb");
}

// The pointer is hidden through Qt's override cursor, which covers every
// window of ours.
void hidePointer(bool hidden) {
  if (qGuiApp == nullptr) return;
  if (hidden)
    QGuiApplication::setOverrideCursor(QCursor(Qt::BlankCursor));
  else
    QGuiApplication::restoreOverrideCursor();
}

}  // namespace

X11Platform::X11Platform(int argc, char** argv)
    : QtPlatform(argc, argv, finishQtX11Connection),
      dpms_(std::make_unique<XcbDpmsServer>(qtXcbConnection)),
      displayPower_(std::make_unique<DisplayPowerWatch>(*dpms_)),
      screenSaver_(std::make_unique<XcbScreenSaverServer>(qtXcbConnection)),
      systemSettings_(std::make_unique<X11SystemSettings>(
          *screenSaver_, hidePointer, [] { return XcbScreenSaverServer::connectTo(std::getenv("DISPLAY")); },
          displayPower_.get())) {}

X11Platform::~X11Platform() = default;

void X11Platform::beforeQt() {
  // Qt would abort, and tell the user to reinstall it.
  if (!qtUsesXcb()) return;
  if (const std::optional<std::string> problem = displayProblem(std::getenv("DISPLAY"))) {
    const char* display = std::getenv("DISPLAY");
    if (unusedWayland() && (display == nullptr || *display == '\0'))
      failBeforeAnyChange("tarvolin: " + *unusedWayland() + ", and DISPLAY is not set");
    failBeforeAnyChange(*problem);
  }
  watchForLostDisplay(std::getenv("DISPLAY"), [this] { fail(brokenDisplayLine()); });
  heldMessages_ = std::make_unique<HeldQtMessages>();
}

void X11Platform::afterQt() {
  heldMessages_.reset();
  // A server that went away while Qt asked about it can leave Qt running
  // on a dead connection, or with no screen to put a window on.
  if (qtUsesXcb() &&
      (xcb_connection_has_error(qtXcbConnection()) != 0 || QGuiApplication::primaryScreen() == nullptr))
    fail(brokenDisplayLine());
}

void X11Platform::qtRuns() {
  // Qt 6.4 to 6.10 end the process themselves when the X connection
  // breaks, 6.11 only leaves its loop, and the saver's pause never runs
  // that loop: the program sees to the end itself.
  watchConnection(watchXcbConnection(qtXcbConnection(), [this] { fail(brokenDisplayLine()); }));
  destroyedWindows_ = std::make_unique<DestroyedWindows>();
  qApp->installNativeEventFilter(destroyedWindows_.get());
  dialogWindows_ = std::make_unique<X11DialogWindows>(*destroyedWindows_);
  useDialogWindows(*dialogWindows_);
}

void X11Platform::putBackOnFailure() {
  // Where only our connection was cut (xkill), the server is still there
  // and takes the restore; where the server went, the connect fails at
  // once.
  systemSettings_->restoreOverNewConnection();
}

bool X11Platform::anotherCopyRuns() {
  if (copiesScoped()) return anotherCopyRunsInScope();
  // On X11 the key is on the X server: every client of the display sees
  // its selections, from whatever network namespace, and no other server
  // does, though a server in another mount namespace (a chroot, a
  // container on the host's network) may have the same display name.
  const char* display = std::getenv("DISPLAY");
  // With no display at all there is no desktop for two copies to share:
  // each says it has none.
  if (display == nullptr || *display == '\0') return false;
  if (!selection_) selection_ = std::make_unique<SelectionLock>(display);
  return selection_->heldElsewhere();
}

std::unique_ptr<FormPeer> X11Platform::createFormPeer(Form& form) {
  startQt();
  return std::make_unique<ChosenPeer>([this, &form] { return std::make_unique<X11SaverPeer>(*this, form); },
                                      [this, &form] { return createDialogPeer(form); });
}

EventPump& X11Platform::pump() {
  QtEventPump& own = qtPump();
  if (!powerPump_) {
    powerPump_ = std::make_unique<PowerSavingPump>(own, *displayPower_);
    if (wrapPump_) wrappedPump_ = wrapPump_(*powerPump_);
  }
  if (wrappedPump_) return *wrappedPump_;
  return *powerPump_;
}

void X11Platform::wrapPump(std::function<std::unique_ptr<EventPump>(EventPump&)> wrap) {
  wrapPump_ = std::move(wrap);
  wrappedPump_.reset();
  if (powerPump_ && wrapPump_) wrappedPump_ = wrapPump_(*powerPump_);
}

SystemSettings& X11Platform::systemSettings() {
  return *systemSettings_;
}

DestroyedWindows& X11Platform::destroyedWindows() {
  startQt();
  return *destroyedWindows_;
}

QtMonitors& X11Platform::qtMonitors() {
  startQt();
  if (!monitors_) monitors_ = std::make_unique<QtMonitors>();
  return *monitors_;
}

Monitors& X11Platform::monitors() {
  return qtMonitors();
}

bool X11Platform::claimInput(const X11SaverPeer& peer) {
  if (inputHolder_ == nullptr) inputHolder_ = &peer;
  return inputHolder_ == &peer;
}

void X11Platform::releaseInput(const X11SaverPeer& peer) {
  if (inputHolder_ == &peer) inputHolder_ = nullptr;
}

bool X11Platform::onXwayland() {
  if (!onXwayland_) {
    // Xwayland before 23.1 has no extension to tell it by, but it names
    // the outputs it makes of the compositor's "XWAYLAND0" and on.
    const auto screens = QGuiApplication::screens();
    onXwayland_ = isXwayland(qtXcbConnection()) ||
                  std::any_of(screens.begin(), screens.end(), [](const QScreen* screen) {
                    return screen->name().startsWith(QLatin1String("XWAYLAND"));
                  });
  }
  return *onXwayland_;
}

bool X11Platform::placesCoversItself() {
  if (!fullScreenOnFocusedOutput_) {
    xcb_connection_t* connection = qtXcbConnection();
    fullScreenOnFocusedOutput_ = onXwayland() && (windowManagerIs(connection, "wlroots wm") ||
                                                  windowManagerIs(connection, "Weston WM"));
  }
  // With one output, full screen is where the window belongs, and there
  // the compositor also puts it above the panels.
  return *fullScreenOnFocusedOutput_ && QGuiApplication::screens().size() > 1;
}

}  // namespace platform
