#pragma once

#include <QEventLoop>
#include <QTimer>

#include "platform/EventPump.h"

namespace platform {

// Sleeps in the Qt event loop until the pumps' time is up or a handler sets
// the quit flag: the processor idles, and input is still served at once.
// The loop and its timer are made once: a pause comes every 30 ms.
class QtEventPump final : public EventPump {
 public:
  QtEventPump();
  ~QtEventPump() override;
  void pump(int pumps, const bool& quit) override;

 private:
  QEventLoop loop_;
  QTimer deadline_;
};

}  // namespace platform
