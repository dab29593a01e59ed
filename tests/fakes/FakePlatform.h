#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fakes/Fakes.h"
#include "platform/Form.h"
#include "platform/Platform.h"

namespace fakes {

class FakePlatform;

struct FakeControl {
  enum class Kind { Label, Button };
  Kind kind;
  std::string caption;
  platform::TwipsRect where;
  std::function<void()> onClick;
};

// A form's window that only writes down what the form asked of it, and lets
// a test deliver the events a toolkit would.
class FakeFormPeer final : public platform::FormPeer {
 public:
  FakeFormPeer(FakePlatform& platform, platform::Form& form);
  ~FakeFormPeer() override;

  void show() override { visible = true; }
  void hide() override { visible = false; }
  void refresh() override { ++refreshes; }
  bool isVisible() const override { return visible; }

  void setStyle(platform::WindowStyle s) override { style = s; }
  void setCaption(std::string_view utf8) override { caption = utf8; }
  void setClientSizeTwips(int width, int height) override { clientSizeTwips = {width, height}; }
  void coverMonitor(const platform::Monitor& monitor) override { covered = monitor; }
  platform::ControlId addLabel(std::string_view text, platform::TwipsRect where) override {
    controls.push_back({FakeControl::Kind::Label, std::string(text), where, {}});
    return static_cast<platform::ControlId>(controls.size() - 1);
  }
  platform::ControlId addButton(std::string_view text, platform::TwipsRect where,
                                std::function<void()> onClick) override {
    controls.push_back({FakeControl::Kind::Button, std::string(text), where, std::move(onClick)});
    return static_cast<platform::ControlId>(controls.size() - 1);
  }
  void setFocus(platform::ControlId control) override { focus = control; }
  platform::Canvas& canvas() override { return drawing; }

  // What the toolkit would do on a click on a button, or on the close box.
  void click(platform::ControlId control) { controls.at(static_cast<std::size_t>(control)).onClick(); }
  void closeBox() { form.unload(); }

  platform::Form& form;
  std::optional<platform::WindowStyle> style;
  std::string caption;
  std::optional<std::pair<int, int>> clientSizeTwips;
  std::optional<platform::Monitor> covered;
  std::vector<FakeControl> controls;
  std::optional<platform::ControlId> focus;
  bool visible = false;
  int refreshes = 0;
  RecordingCanvas drawing;

 private:
  FakePlatform& platform_;
};

// Monitors a test lays out, connects and disconnects; the first is the
// primary one unless the test says otherwise, and none is where it says 0.
class FakeMonitors final : public platform::Monitors {
 public:
  platform::Monitor primary() override {
    // None to name, as a desktop may have.
    if (primaryId == 0) return {};
    for (const platform::Monitor& monitor : monitors)
      if (monitor.id == primaryId) return monitor;
    return monitors.empty() ? platform::Monitor{} : monitors.front();
  }
  std::vector<platform::Monitor> all() override { return monitors; }
  void watch(std::function<void(const platform::Monitor&)> added,
             std::function<void(const platform::Monitor&)> removed) override {
    watches.push_back({std::move(added), std::move(removed)});
  }

  void watchChanges(std::function<void(const platform::Monitor&)> changed) override {
    changeWatches.push_back(std::move(changed));
  }

  void connect(const platform::Monitor& monitor) {
    monitors.push_back(monitor);
    for (const auto& watch : watches) watch.first(monitor);
  }
  void disconnect(int id) {
    const auto gone =
        std::find_if(monitors.begin(), monitors.end(), [id](const auto& m) { return m.id == id; });
    if (gone == monitors.end()) return;
    const platform::Monitor monitor = *gone;
    monitors.erase(gone);
    for (const auto& watch : watches) watch.second(monitor);
  }

  // The monitor of the same id now has this place, size or scale.
  void change(const platform::Monitor& monitor) {
    for (platform::Monitor& known : monitors)
      if (known.id == monitor.id) known = monitor;
    for (const auto& watch : changeWatches) watch(monitor);
  }

  std::vector<platform::Monitor> monitors{{1, {0, 0, 1280, 1024}}};
  int primaryId = 1;
  std::vector<
      std::pair<std::function<void(const platform::Monitor&)>, std::function<void(const platform::Monitor&)>>>
      watches;
  std::vector<std::function<void(const platform::Monitor&)>> changeWatches;
};

// Everything a run needs, as fakes a test can script and read. What the
// user would see or the program would do is written to `log` in order:
// "message <text>", "serve", "end".
class FakePlatform final : public platform::Platform {
 public:
  std::string argumentString() override { return arguments; }
  bool anotherCopyRuns() override { return otherCopy; }
  void messageBox(std::string_view utf8) override { log.push_back("message " + std::string(utf8)); }
  std::unique_ptr<platform::FormPeer> createFormPeer(platform::Form& form) override {
    ++peersMade;
    return std::make_unique<FakeFormPeer>(*this, form);
  }
  void serveForms() override {
    log.push_back("serve");
    if (whileServing) whileServing();
  }
  void onStopRequest(std::function<void()> onStop) override { stop = std::move(onStop); }

  platform::EventPump& pump() override { return pumpFake; }
  platform::Random& random() override { return randomFake; }
  platform::SystemSettings& systemSettings() override { return settings; }
  platform::Monitors& monitors() override { return monitorsFake; }
  platform::Ending& ending() override { return endingFake; }

  // The peers of the forms that are still there, oldest first.
  std::vector<FakeFormPeer*> peers;
  int peersMade = 0;

  std::string arguments;
  bool otherCopy = false;
  std::vector<std::string> log;
  // Runs inside serveForms(), as the user would act on the open forms.
  std::function<void()> whileServing;
  // What onStopRequest() was given: a test calls it as a signal would.
  std::function<void()> stop;

  ScriptedPump pumpFake;
  ScriptedRandom randomFake;
  RecordingSystemSettings settings;
  FakeMonitors monitorsFake;
  ThrowingEnding endingFake{&log};
};

inline FakeFormPeer::FakeFormPeer(FakePlatform& platform, platform::Form& f) : form(f), platform_(platform) {
  platform_.peers.push_back(this);
}

inline FakeFormPeer::~FakeFormPeer() {
  std::erase(platform_.peers, this);
}

inline FakeFormPeer& peerOf(platform::Form& form) {
  return static_cast<FakeFormPeer&>(form.peer());
}

}  // namespace fakes
