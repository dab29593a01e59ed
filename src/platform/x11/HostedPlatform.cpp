#include "platform/x11/HostedPlatform.h"

#include "platform/Tunables.h"
#include "platform/qt/ChosenPeer.h"

namespace platform {

// The manager hides the pointer and holds the screen saver and the display's
// power: the saver keeps the count its callers expect and changes nothing.
class HostedPlatform::LeftAlone final : public SystemSettings {
 public:
  int showCursor(bool show) override { return count_ += show ? 1 : -1; }
  void rememberScreenSaver() override {}
  void activateScreenSaver() override {}
  void restoreScreenSaver() override {}

 private:
  int count_ = 0;
};

// The host window's picture part is the one monitor: there is nothing of
// the desktop to black out, and the manager covers the other monitors
// with windows of their own. A host that takes another size (a preview
// pane as its dialog is laid out) is a monitor gone and another come.
class HostedPlatform::HostMonitors final : public Monitors {
 public:
  explicit HostMonitors(HostedScreen& screen) : screen_(screen) {}
  Monitor primary() override { return screen_.monitor(); }
  std::vector<Monitor> all() override { return {screen_.monitor()}; }
  void watch(std::function<void(const Monitor&)>, std::function<void(const Monitor&)> removed) override {
    screen_.onResize(std::move(removed));
  }

 private:
  HostedScreen& screen_;
};

void HostedPump::pump(int pumps, const bool& quit) {
  while (!quit && !screen_.mapped())
    screen_.sleep(tunables::HOST_UNMAPPED_LOOK_INTERVAL, quit, screen_.mapped());
  if (!quit) inner_.pump(pumps, quit);
}

HostedPlatform::HostedPlatform(Platform& inner, std::unique_ptr<HostedScreen> screen)
    : inner_(inner),
      screen_(std::move(screen)),
      settings_(std::make_unique<LeftAlone>()),
      monitors_(std::make_unique<HostMonitors>(*screen_)) {}

HostedPlatform::~HostedPlatform() = default;

std::unique_ptr<FormPeer> HostedPlatform::createFormPeer(Form& form) {
  // A saver screen is the host's, a dialog the inner platform's.
  HostedScreen& screen = *screen_;
  return std::make_unique<ChosenPeer>([&screen, &form] { return screen.createSaverPeer(form); },
                                      [this, &form] { return inner_.createFormPeer(form); });
}

EventPump& HostedPlatform::pump() {
  if (!pump_) pump_ = std::make_unique<HostedPump>(inner_.pump(), *screen_);
  return *pump_;
}

SystemSettings& HostedPlatform::systemSettings() {
  return *settings_;
}

Monitors& HostedPlatform::monitors() {
  return *monitors_;
}

}  // namespace platform
