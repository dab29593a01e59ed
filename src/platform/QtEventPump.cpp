/*
 * Sleeps in an event loop that ends by its deadline timer or by the caller's quit flag. While a
 * pause runs, activePause holds its loop and flag, so handlerRan() can end it early; between
 * pauses that call does nothing.
 */
#include "platform/QtEventPump.h"

#include <QCoreApplication>
#include <chrono>

#include "platform/Tunables.h"

namespace platform {
namespace {

struct ActivePause {
  QEventLoop* loop = nullptr;
  const bool* quit = nullptr;
};
ActivePause activePause;

}  // namespace

void handlerRan() {
  if (activePause.loop != nullptr && *activePause.quit) activePause.loop->quit();
}

QtEventPump::QtEventPump() {
  deadline_.setTimerType(Qt::PreciseTimer);
  deadline_.setSingleShot(true);
  QObject::connect(&deadline_, &QTimer::timeout, &loop_, &QEventLoop::quit);
}

QtEventPump::~QtEventPump() {
  if (activePause.loop == &loop_) activePause = {};
}

void QtEventPump::pump(int pumps, const bool& quit) {
  if (quit) return;
  const auto duration =
      std::chrono::duration_cast<std::chrono::milliseconds>(tunables::PUMP_DURATION * pumps);
  // 1500 pumps of 20 us make 30 ms, but 49 make 980 us, cut to 0: pending events are then served
  // without sleeping.
  if (duration.count() == 0) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    return;
  }
  // Pauses never nest: handlers only raise the flag.
  activePause = {&loop_, &quit};
  deadline_.start(duration);
  loop_.exec();
  deadline_.stop();
  activePause = {};
}

}  // namespace platform
