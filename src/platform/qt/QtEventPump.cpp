#include "platform/qt/QtEventPump.h"

#include <QCoreApplication>
#include <chrono>

#include "platform/Tunables.h"
#include "platform/qt/GlibDispatch.h"

namespace platform {

QtEventPump::QtEventPump() {
  deadline_.setTimerType(Qt::PreciseTimer);
  deadline_.setSingleShot(true);
  QObject::connect(&deadline_, &QTimer::timeout, [this] { timeUp_ = true; });
}

void QtEventPump::pump(int pumps, const bool& quit) {
  static const bool never = false;
  pumpOrCut(pumps, quit, never);
}

void QtEventPump::pumpOrCut(int pumps, const bool& quit, const bool& cut) {
  if (quit || cut) return;
  const auto duration =
      std::chrono::duration_cast<std::chrono::milliseconds>(tunables::PUMP_DURATION * pumps);
  if (duration.count() == 0) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    return;
  }
  sleepFor(duration, quit, cut);
}

void QtEventPump::sleepFor(std::chrono::milliseconds duration, const bool& quit, const bool& wake) {
  if (!onMainContext_) onMainContext_ = qtDispatchesThroughGlib();
  if (*onMainContext_)
    waitOnMainContext(duration, quit, wake);
  else
    waitInQt(duration, quit, wake);
}

void QtEventPump::waitOnMainContext(std::chrono::milliseconds duration, const bool& quit, const bool& wake) {
  const auto deadline = MainContextWait::Clock::now() + duration;
  QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
  // Qt runs only for what woke the context: input from its X reader, a
  // post, a notifier's descriptor or one of its timers. Its handlers may
  // raise the flag.
  while (!quit && !wake) {
    // This sleep stands in for the dispatcher's own, so what is done just
    // before the thread blocks and as it wakes, such as sending a step's
    // pixels, is done around it as well.
    Q_EMIT dispatcher->aboutToBlock();
    const MainContextWait::Woken woken = contextWait_.waitUntil(deadline);
    Q_EMIT dispatcher->awake();
    if (woken == MainContextWait::Woken::AtDeadline) return;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
}

void QtEventPump::waitInQt(std::chrono::milliseconds duration, const bool& quit, const bool& wake) {
  // Each wait sleeps until something is dispatched: the deadline, or input
  // whose handler may have raised the flag. Nothing else wakes the thread;
  // leaving a QEventLoop would, as its quit() wakes the loop once more.
  timeUp_ = false;
  deadline_.start(duration);
  while (!timeUp_ && !quit && !wake) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  deadline_.stop();
}

}  // namespace platform
