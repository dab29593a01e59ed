#pragma once

#include "platform/qt/DialogWindows.h"
#include "platform/x11/DestroyedWindows.h"

namespace platform {

// The dialogs' windows on X11: the hints that make the window manager
// show their captions in any locale and offer them only a close box, and
// their end when another client destroys them.
class X11DialogWindows final : public DialogWindows {
 public:
  explicit X11DialogWindows(DestroyedWindows& destroyed) : destroyed_(destroyed) {}
  void prepare(QWidget& window, std::string_view caption) override;
  void watchEnd(QWidget& window, std::function<void()> gone) override {
    destroyed_.watch(window, std::move(gone));
  }
  void forget(QWidget& window) override { destroyed_.forget(window); }

 private:
  DestroyedWindows& destroyed_;
};

}  // namespace platform
