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
  void pump(int pumps, const bool& quit) override;

  // The platform calls this after every handler it runs, so a pause
  // waiting for its deadline looks at its quit flag at once.
  void handlerRan();

 private:
  QEventLoop loop_;
  QTimer deadline_;
  // The flag of the pause under way; pauses never nest, as handlers only
  // raise the flag.
  const bool* quit_ = nullptr;
};

}  // namespace platform
