#include "platform/qt/QtEventPump.h"

#include <QCoreApplication>
#include <chrono>

#include "platform/Tunables.h"

namespace platform {

QtEventPump::QtEventPump() {
  deadline_.setTimerType(Qt::PreciseTimer);
  deadline_.setSingleShot(true);
  QObject::connect(&deadline_, &QTimer::timeout, &loop_, &QEventLoop::quit);
}

void QtEventPump::handlerRan() {
  if (quit_ != nullptr && *quit_) loop_.quit();
}

void QtEventPump::pump(int pumps, const bool& quit) {
  if (quit) return;
  const auto duration =
      std::chrono::duration_cast<std::chrono::milliseconds>(tunables::PUMP_DURATION * pumps);
  if (duration.count() == 0) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    return;
  }
  quit_ = &quit;
  deadline_.start(duration);
  loop_.exec();
  deadline_.stop();
  quit_ = nullptr;
}

}  // namespace platform
