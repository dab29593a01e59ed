#include "platform/x11/DestroyedWindows.h"

#include <xcb/xcb.h>

namespace platform {

void DestroyedWindows::watch(QWidget& widget, std::function<void()> gone) {
  forget(widget);
  watched_[widget.winId()] = Watch{&widget, std::move(gone)};
}

void DestroyedWindows::forget(QWidget& widget) {
  std::erase_if(watched_, [&widget](const auto& entry) { return entry.second.widget == &widget; });
}

bool DestroyedWindows::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  if (eventType != "xcb_generic_event_t") return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  if ((event->response_type & 0x7F) != XCB_DESTROY_NOTIFY) return false;
  const WId window = reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window;
  const auto found = watched_.find(window);
  if (found == watched_.end()) return false;
  Watch watch = std::move(found->second);
  watched_.erase(found);
  // Qt destroys and remakes a widget's window on some changes; by the time
  // that old window's end is reported, the widget has its new one.
  if (watch.widget->internalWinId() == window) watch.gone();
  return false;
}

}  // namespace platform
