/*
 * Matches the X server's unmap events to watched widgets by window id and runs each one's callback
 * at most once; events always pass on to Qt.
 */
#include "platform/x11/HiddenWindows.h"

#include <xcb/xcb.h>

#include <QCoreApplication>

namespace platform {

HiddenWindows& HiddenWindows::instance() {
  static HiddenWindows* filter = [] {
    auto* made = new HiddenWindows;
    QCoreApplication::instance()->installNativeEventFilter(made);
    return made;
  }();
  return *filter;
}

void HiddenWindows::watch(QWidget& widget, std::function<void()> hidden) {
  forget(widget);
  watched_[widget.winId()] = Watch{&widget, std::move(hidden)};
}

void HiddenWindows::forget(QWidget& widget) {
  std::erase_if(watched_, [&widget](const auto& entry) { return entry.second.widget == &widget; });
}

bool HiddenWindows::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  if (eventType != "xcb_generic_event_t") return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  // The top bit only marks events sent by another client, so it is masked off.
  if ((event->response_type & 0x7F) != XCB_UNMAP_NOTIFY) return false;
  const WId window = reinterpret_cast<const xcb_unmap_notify_event_t*>(event)->window;
  const auto found = watched_.find(window);
  if (found == watched_.end()) return false;
  // Taken out of the map before it runs, so the callback may itself call watch() or forget().
  Watch watch = std::move(found->second);
  watched_.erase(found);
  if (watch.widget->internalWinId() == window) watch.hidden();
  return false;
}

}  // namespace platform
