#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Platform.h"

class QApplication;
class QSocketNotifier;

namespace platform {

class ClockRandom;
class ConnectionWatch;
class DestroyedWindows;
class DisplayPowerWatch;
class ExitEnding;
class InstanceLock;
class QtEventPump;
class QtFormPeer;
class PowerSavingPump;
class QtMonitors;
class SelectionLock;
class SignalPipe;
class X11SystemSettings;
class XcbDpmsServer;
class XcbScreenSaverServer;

// The platform on Linux: Qt Widgets for the forms, the drawing and the
// events; the X server for its screen saver; POSIX for the one-copy lock,
// signals and the end. Qt starts on the first need of a form, a message,
// the pump or the monitors, so a second copy and a preview end without it.
// Where a QApplication already runs (tests), that one is used.
class QtPlatform final : public Platform {
 public:
  QtPlatform(int argc, char** argv);
  ~QtPlatform() override;
  QtPlatform(const QtPlatform&) = delete;
  QtPlatform& operator=(const QtPlatform&) = delete;

  std::string argumentString() override;
  bool anotherCopyRuns() override;
  void messageBox(std::string_view utf8) override;
  std::unique_ptr<FormPeer> createFormPeer(Form& form) override;
  void serveForms() override;
  void onStopRequest(std::function<void()> stop) override;

  EventPump& pump() override;
  Random& random() override;
  SystemSettings& systemSettings() override;
  Monitors& monitors() override;
  Ending& ending() override;

  QtMonitors& qtMonitors();
  // Qt's own pump, beneath the display's power and whatever wraps it.
  QtEventPump& qtPump();
  // Where the peers have their windows watched for being destroyed by
  // another client.
  DestroyedWindows& destroyedWindows();

  // The pump that pump() hands out from now on, made around Qt's own: the
  // benchmarks count or spin with it.
  void wrapPump(std::function<std::unique_ptr<EventPump>(EventPump& qtPump)> wrap);
  // In-process tests end through their own ending.
  void useEnding(Ending& ending);

  // The first saver screen shown takes the keyboard and the pointer; the
  // others only black out their monitors. True for the peer that holds them.
  bool claimInput(const QtFormPeer& peer);
  void releaseInput(const QtFormPeer& peer);

  // Whether the X server is a Wayland compositor's Xwayland, which knows
  // where the pointer is only while the pointer is over one of its windows.
  bool onXwayland();
  // Whether a saver window made now must put itself on its monitor, past
  // the window manager: the wlroots and Weston window managers of Xwayland
  // put every full-screen X window on the output with the focus, which
  // matters once there is more than one.
  bool placesCoversItself();

  // Where Qt puts its windows, chosen before it starts: through the X
  // server, Xwayland's included, whichever plugins are installed (the
  // default); on the Wayland compositor; or nowhere, for a run that needs
  // only Qt's event loop and fonts.
  enum class Windows { OnX11, OnWayland, Nowhere };
  void placeWindows(Windows where);
  // The scope of one copy, in place of the X display's.
  void scopeCopiesTo(std::string scope);
  // Starts Qt where it has not started yet.
  void startQt();
  // Passed on to the pause: a connection of the backend's own whose
  // traffic mostly needs nothing of Qt.
  void serveQuietly(int fd, std::function<bool()> serve);

  // A connection to watch beside Qt's X one, such as Qt's Wayland one; its
  // `lost` runs once it ends. A loop of Qt's that fails looks at it too.
  void watchConnection(std::unique_ptr<ConnectionWatch> watch);

 private:
  void letCallersGo();
  void watchQtConnection();
  // Ends the program over a display connection that is gone, or a loop of
  // Qt's that failed: says so in `line`, puts back through a new
  // connection what the saver changed where the display is still there to
  // take it, and exits with status 1.
  [[noreturn]] void fail(const std::string& line);
  [[noreturn]] void failedLoop(int status);

  int argc_;
  char** argv_;
  std::unique_ptr<QApplication> application_;
  std::unique_ptr<InstanceLock> instance_;
  std::unique_ptr<SelectionLock> selection_;
  std::unique_ptr<QSocketNotifier> callers_;
  std::unique_ptr<DestroyedWindows> destroyedWindows_;
  std::vector<std::unique_ptr<ConnectionWatch>> connectionWatches_;
  std::unique_ptr<SignalPipe> signals_;
  std::unique_ptr<QSocketNotifier> signalNotifier_;
  std::function<void()> stop_;
  std::unique_ptr<QtMonitors> monitors_;
  std::unique_ptr<ClockRandom> random_;
  std::unique_ptr<XcbDpmsServer> dpms_;
  std::unique_ptr<DisplayPowerWatch> displayPower_;
  std::unique_ptr<QtEventPump> qtPump_;
  std::unique_ptr<PowerSavingPump> powerPump_;
  std::function<std::unique_ptr<EventPump>(EventPump&)> wrapPump_;
  std::unique_ptr<EventPump> wrappedPump_;
  std::unique_ptr<XcbScreenSaverServer> screenSaver_;
  std::unique_ptr<X11SystemSettings> systemSettings_;
  std::unique_ptr<ExitEnding> exitEnding_;
  Ending* ending_ = nullptr;
  const QtFormPeer* inputHolder_ = nullptr;
  std::optional<bool> onXwayland_;
  std::optional<bool> fullScreenOnFocusedOutput_;
  Windows windows_ = Windows::OnX11;
  std::optional<std::string> scope_;
  int quietFd_ = -1;
  std::function<bool()> serveQuietly_;
};

}  // namespace platform
