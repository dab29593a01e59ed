#pragma once

#include <QAbstractEventDispatcher>

#include "platform/glib/MainContextWait.h"

namespace platform {

// Whether Qt's loop runs on GLib's main context, so that a wait of ours on
// that context sleeps beside Qt's own sources instead of apart from them.
inline bool qtDispatchesThroughGlib() {
  const QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
  return dispatcher != nullptr && dispatcher->inherits("QEventDispatcherGlib") && MainContextWait::usable();
}

}  // namespace platform
