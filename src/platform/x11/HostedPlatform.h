#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "platform/EventPump.h"
#include "platform/Form.h"
#include "platform/Platform.h"

namespace platform {

// What the saver needs of the window a saver manager made for it: the
// manager has the input, locks, blanks and powers the display; the saver
// only draws there.
class HostedScreen {
 public:
  virtual ~HostedScreen() = default;
  // The part of the window the picture plays in, as a monitor in the
  // window's own pixels (see fitPictureInHost).
  virtual Monitor monitor() = 0;
  // The saver screen's peer: windows of ours inside the host, never a
  // top-level window, and no input.
  virtual std::unique_ptr<FormPeer> createSaverPeer(Form& form) = 0;
  // Whether the manager has its window mapped; read by the pause, which
  // sleeps while it is not and wakes as it becomes true.
  virtual const bool& mapped() = 0;
  // Sleeps for `duration`, dispatching events, until either flag is raised.
  virtual void sleep(std::chrono::milliseconds duration, const bool& quit, const bool& wake) = 0;
  // `resized` runs, from the event pump, once the window has taken another
  // size, with the monitor it had before; monitor() is then the new one,
  // under a new id, so the saver moves to it as to another monitor.
  virtual void onResize(std::function<void(const Monitor& before)> resized) = 0;
};

// The pause in a host window: while the manager has the window unmapped
// nobody sees the contest, so it stands still and the thread sleeps until
// the window is mapped again, or a stop request; then the contest goes on
// where it stopped.
class HostedPump final : public EventPump {
 public:
  HostedPump(EventPump& inner, HostedScreen& screen) : inner_(inner), screen_(screen) {}
  void pump(int pumps, const bool& quit) override;

 private:
  EventPump& inner_;
  HostedScreen& screen_;
};

// The saver inside a saver manager's window, over the platform it runs on.
// Dialogs, messages, the one-copy test, signals and the end are the inner
// platform's; the saver screen is the host's, on one monitor: the picture's
// part of the window. The pointer, X's screen-saver setting, its own saver
// and the display's power are the manager's, so this platform's system
// settings touch none of them.
class HostedPlatform final : public Platform {
 public:
  HostedPlatform(Platform& inner, std::unique_ptr<HostedScreen> screen);
  ~HostedPlatform() override;

  std::string argumentString() override { return inner_.argumentString(); }
  bool anotherCopyRuns() override { return inner_.anotherCopyRuns(); }
  void messageBox(std::string_view utf8) override { inner_.messageBox(utf8); }
  std::unique_ptr<FormPeer> createFormPeer(Form& form) override;
  void serveForms() override { inner_.serveForms(); }
  void onStopRequest(std::function<void()> stop) override { inner_.onStopRequest(std::move(stop)); }

  EventPump& pump() override;
  Random& random() override { return inner_.random(); }
  SystemSettings& systemSettings() override;
  Monitors& monitors() override;
  Ending& ending() override { return inner_.ending(); }

  HostedScreen& screen() { return *screen_; }

 private:
  class LeftAlone;
  class HostMonitors;

  Platform& inner_;
  std::unique_ptr<HostedScreen> screen_;
  std::unique_ptr<LeftAlone> settings_;
  std::unique_ptr<HostMonitors> monitors_;
  std::unique_ptr<HostedPump> pump_;
};

}  // namespace platform
