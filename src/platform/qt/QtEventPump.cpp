#include "platform/qt/QtEventPump.h"

#include <QCoreApplication>
#include <chrono>

#include "platform/Tunables.h"

namespace platform {

QtEventPump::QtEventPump() {
  deadline_.setTimerType(Qt::PreciseTimer);
  deadline_.setSingleShot(true);
  QObject::connect(&deadline_, &QTimer::timeout, [this] { timeUp_ = true; });
}

void QtEventPump::pump(int pumps, const bool& quit) {
  if (quit) return;
  const auto duration =
      std::chrono::duration_cast<std::chrono::milliseconds>(tunables::PUMP_DURATION * pumps);
  if (duration.count() == 0) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    return;
  }
  // Each wait sleeps until something is dispatched: the deadline, or input
  // whose handler may have raised the flag. Nothing else wakes the thread;
  // leaving a QEventLoop would, as its quit() wakes the loop once more.
  timeUp_ = false;
  deadline_.start(duration);
  while (!timeUp_ && !quit) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  deadline_.stop();
}

}  // namespace platform
