#pragma once

#include <QAbstractNativeEventFilter>
#include <QWidget>
#include <functional>
#include <map>

namespace platform {

// Windows of ours that another client may destroy (XDestroyWindow, as
// `xdotool windowclose` sends): Qt carries on without them, so the watcher
// hears of their end instead and runs what their close would have run.
class DestroyedWindows final : public QAbstractNativeEventFilter {
 public:
  // `gone` runs from the event dispatch once `widget`'s window, as it is
  // now, is destroyed by someone else. One watch a window; a new one
  // replaces the old.
  void watch(QWidget& widget, std::function<void()> gone);
  void forget(QWidget& widget);

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 private:
  struct Watch {
    QWidget* widget;
    std::function<void()> gone;
  };
  std::map<WId, Watch> watched_;
};

}  // namespace platform
