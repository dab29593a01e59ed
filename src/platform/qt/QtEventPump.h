#pragma once

#include <QTimer>

#include "platform/EventPump.h"

namespace platform {

// Sleeps in Qt's event dispatcher until the pumps' time is up or a handler
// sets the quit flag: the processor idles, and input is still served at
// once. The timer is made once: a pause comes every 30 ms, and it wakes the
// thread once.
class QtEventPump final : public EventPump {
 public:
  QtEventPump();
  void pump(int pumps, const bool& quit) override;

 private:
  QTimer deadline_;
  bool timeUp_ = false;
};

}  // namespace platform
