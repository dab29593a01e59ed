#include "platform/qt/ConnectionWatch.h"

#include <poll.h>

#include <QSocketNotifier>

#include "platform/glib/HangUpSource.h"
#include "platform/glib/MainContextWait.h"
#include "platform/qt/GlibDispatch.h"

namespace platform {

ConnectionWatch::ConnectionWatch(int fd, std::function<bool()> broken, std::function<void()> lost)
    : fd_(fd), broken_(std::move(broken)), lost_(std::move(lost)) {
  if (qtDispatchesThroughGlib()) {
    source_ = std::make_unique<HangUpSource>(fd_, broken_, [this] { fire(); });
    return;
  }
  // Qt's own dispatcher polls an exception notifier for POLLPRI, which a
  // display connection never carries, and activates it on a hang-up or an
  // error, which poll reports unasked.
  notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Exception);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { fire(); });
  if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
    awake_ = QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, [this] {
      if (broken_ && broken_()) fire();
    });
}

ConnectionWatch::~ConnectionWatch() {
  QObject::disconnect(awake_);
}

bool ConnectionWatch::ended() const {
  if (broken_ && broken_()) return true;
  pollfd polled{fd_, 0, 0};
  return poll(&polled, 1, 0) == 1 && (polled.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

void ConnectionWatch::fire() {
  if (fired_) return;
  fired_ = true;
  if (notifier_) notifier_->setEnabled(false);
  QObject::disconnect(awake_);
  if (lost_) lost_();
}

}  // namespace platform
