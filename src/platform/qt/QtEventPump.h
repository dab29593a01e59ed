#pragma once

#include <QTimer>
#include <chrono>
#include <functional>
#include <optional>

#include "platform/EventPump.h"
#include "platform/glib/MainContextWait.h"

namespace platform {

// Sleeps until the pumps' time is up or a handler sets the quit flag: the
// processor idles, and input is still served at once.
//
// Where Qt dispatches through GLib, as it does on Linux unless told not to,
// the pause sleeps on GLib's main context itself and hands over to Qt only
// when something has come for it: a step's pause then costs one sleep and
// no work of Qt's. Elsewhere it sleeps in Qt's dispatcher behind a timer,
// made once, that wakes the thread once a pause.
class QtEventPump final : public EventPump {
 public:
  QtEventPump();
  void pump(int pumps, const bool& quit) override;
  // Input on `fd` that `serve` takes by itself during a pause, where that
  // is all there is, without a round of Qt's loop.
  void serveQuietly(int fd, std::function<bool()> serve) { contextWait_.serveQuietly(fd, std::move(serve)); }
  // The same sleep for `duration`, which also ends when what it dispatched
  // raised `wake`.
  void sleepFor(std::chrono::milliseconds duration, const bool& quit, const bool& wake);
  void pumpOrCut(int pumps, const bool& quit, const bool& cut) override;

 private:
  void waitInQt(std::chrono::milliseconds duration, const bool& quit, const bool& wake);
  void waitOnMainContext(std::chrono::milliseconds duration, const bool& quit, const bool& wake);

  QTimer deadline_;
  bool timeUp_ = false;
  // Whether the main context is Qt's, decided at the first pause, when the
  // application and its dispatcher exist.
  std::optional<bool> onMainContext_;
  MainContextWait contextWait_;
};

}  // namespace platform
