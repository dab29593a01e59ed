#pragma once

#include <QMetaObject>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace platform {

class HangUpSource;

// Notices by itself that a display connection Qt works on has ended, so
// the program ends the same way whatever Qt then does (some versions end
// the process, later ones only leave their event loop). `lost` runs once,
// from Qt's event loop or the saver's pause, when the connection's socket
// `fd` hangs up or fails, or when `broken` (its library's own word) says it
// is broken as the loop wakes; it runs before Qt's own handling of the
// same end. The socket's input stays Qt's: data on it wakes nothing here.
class ConnectionWatch {
 public:
  ConnectionWatch(int fd, std::function<bool()> broken, std::function<void()> lost);
  ~ConnectionWatch();
  ConnectionWatch(const ConnectionWatch&) = delete;
  ConnectionWatch& operator=(const ConnectionWatch&) = delete;

  // Whether the connection is known to have ended, looked at now.
  bool ended() const;
  // Runs `lost` now, if it has not run yet.
  void fire();

 private:
  int fd_;
  std::function<bool()> broken_;
  std::function<void()> lost_;
  bool fired_ = false;
  // On GLib's main context where Qt dispatches there; elsewhere on Qt's
  // own dispatcher, whose exception notifier wakes for a hang-up.
  std::unique_ptr<HangUpSource> source_;
  std::unique_ptr<QSocketNotifier> notifier_;
  QMetaObject::Connection awake_;
};

}  // namespace platform
