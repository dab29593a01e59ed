#pragma once

#include <QWidget>
#include <functional>
#include <string_view>

namespace platform {

// What the display server under Qt adds to a dialog's or a message's
// window, beyond what Qt does itself: hints for the window manager before
// the window is first mapped, and word of its end at another client's
// hands, which Qt carries on without.
class DialogWindows {
 public:
  virtual ~DialogWindows() = default;
  // Before `window` is first mapped, with the caption it has.
  virtual void prepare(QWidget& window, std::string_view caption) = 0;
  // `gone` runs from the event dispatch once another client has destroyed
  // `window`. One watch a window; a new one replaces the old.
  virtual void watchEnd(QWidget& window, std::function<void()> gone) = 0;
  virtual void forget(QWidget& window) = 0;
};

}  // namespace platform
