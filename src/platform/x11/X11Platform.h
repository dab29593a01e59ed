#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "platform/qt/QtPlatform.h"

namespace platform {

class DestroyedWindows;
class DisplayPowerWatch;
class HeldQtMessages;
class PowerSavingPump;
class QtMonitors;
class SelectionLock;
class X11DialogWindows;
class X11SaverPeer;
class X11SystemSettings;
class XcbDpmsServer;
class XcbScreenSaverServer;

// The platform on X11, Xwayland's included: Qt's, with the saver's
// screens as X windows that send their own pixels, the X server's screen
// saver and DPMS, and the one-copy key on the server.
class X11Platform final : public QtPlatform {
 public:
  X11Platform(int argc, char** argv);
  ~X11Platform() override;

  bool anotherCopyRuns() override;
  std::unique_ptr<FormPeer> createFormPeer(Form& form) override;
  EventPump& pump() override;
  SystemSettings& systemSettings() override;
  Monitors& monitors() override;

  QtMonitors& qtMonitors();
  // Where the peers have their windows watched for being destroyed by
  // another client.
  DestroyedWindows& destroyedWindows();

  // The pump that pump() hands out from now on, made around the display's
  // power one: the benchmarks count or spin with it.
  void wrapPump(std::function<std::unique_ptr<EventPump>(EventPump& own)> wrap);

  // The first saver screen shown takes the keyboard and the pointer; the
  // others only black out their monitors. True for the peer that holds them.
  bool claimInput(const X11SaverPeer& peer);
  void releaseInput(const X11SaverPeer& peer);

  // Whether the X server is a Wayland compositor's Xwayland, which knows
  // where the pointer is only while the pointer is over one of its windows.
  bool onXwayland();
  // Whether a saver window made now must put itself on its monitor, past
  // the window manager: the wlroots and Weston window managers of Xwayland
  // put every full-screen X window on the output with the focus, which
  // matters once there is more than one.
  bool placesCoversItself();

 private:
  void beforeQt() override;
  void afterQt() override;
  void qtRuns() override;
  void putBackOnFailure() override;

  std::unique_ptr<SelectionLock> selection_;
  std::unique_ptr<DestroyedWindows> destroyedWindows_;
  std::unique_ptr<X11DialogWindows> dialogWindows_;
  std::unique_ptr<HeldQtMessages> heldMessages_;
  std::unique_ptr<QtMonitors> monitors_;
  std::unique_ptr<XcbDpmsServer> dpms_;
  std::unique_ptr<DisplayPowerWatch> displayPower_;
  std::unique_ptr<PowerSavingPump> powerPump_;
  std::function<std::unique_ptr<EventPump>(EventPump&)> wrapPump_;
  std::unique_ptr<EventPump> wrappedPump_;
  std::unique_ptr<XcbScreenSaverServer> screenSaver_;
  std::unique_ptr<X11SystemSettings> systemSettings_;
  const X11SaverPeer* inputHolder_ = nullptr;
  std::optional<bool> onXwayland_;
  std::optional<bool> fullScreenOnFocusedOutput_;
};

}  // namespace platform
