#include "platform/QtEventPump.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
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

void QtEventPump::pump(int pumps, const bool& quit) {
  if (quit) return;
  const auto duration =
      std::chrono::duration_cast<std::chrono::milliseconds>(tunables::PUMP_DURATION * pumps);
  if (duration.count() == 0) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    return;
  }
  QEventLoop loop;
  QTimer deadline;
  deadline.setTimerType(Qt::PreciseTimer);
  deadline.setSingleShot(true);
  QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
  deadline.start(duration);
  const ActivePause outer = activePause;
  activePause = {&loop, &quit};
  loop.exec();
  activePause = outer;
}

}  // namespace platform
