#pragma once

#include <QAbstractNativeEventFilter>
#include <QWidget>
#include <functional>
#include <map>

namespace platform {

// Saver windows that another client takes off the screen: unmapped
// (`xdotool windowunmap`), or by the window manager as it minimizes them or
// shows another desktop. The user then has the screen back while the saver
// would play on unseen, holding the screen-saver setting and the server's
// own saver off; the watcher hears of it instead. Windows that the program
// hides itself are forgotten first.
class HiddenWindows final : public QAbstractNativeEventFilter {
 public:
  // The one filter of the running Qt, installed on first use.
  static HiddenWindows& instance();

  // `hidden` runs from the event dispatch once `widget`'s window is
  // unmapped. One watch a window; a new one replaces the old.
  void watch(QWidget& widget, std::function<void()> hidden);
  void forget(QWidget& widget);

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 private:
  struct Watch {
    QWidget* widget;
    std::function<void()> hidden;
  };
  std::map<WId, Watch> watched_;
};

}  // namespace platform
