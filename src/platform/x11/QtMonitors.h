#pragma once

#include <QObject>
#include <functional>
#include <map>
#include <vector>

#include "platform/Monitors.h"

class QScreen;

namespace platform {

// Qt's screens as monitors, in the screen's own pixels, each at Qt's
// device pixel ratio for it. A screen keeps its
// id from the first time it is seen until it is disconnected.
class QtMonitors final : public Monitors {
 public:
  QtMonitors();
  ~QtMonitors() override;

  Monitor primary() override;
  std::vector<Monitor> all() override;
  void watch(std::function<void(const Monitor&)> added, std::function<void(const Monitor&)> removed) override;
  // A screen's geometry or pixel ratio changed: a RandR monitor resized or
  // moved (xrandr --setmonitor), or Qt's scale for it set anew.
  void watchChanges(std::function<void(const Monitor&)> changed) override;

  // The screen behind a monitor's id, or null once it is gone.
  QScreen* screenOf(int id) const;
  Monitor monitorOf(QScreen& screen);

 private:
  struct Watch {
    std::function<void(const Monitor&)> added;
    std::function<void(const Monitor&)> removed;
  };

  void screenAdded(QScreen* screen);
  void screenRemoved(QScreen* screen);
  void follow(QScreen* screen);
  void screenChanged(QScreen* screen);

  std::map<QScreen*, int> ids_;
  int nextId_ = 1;
  std::vector<Watch> watches_;
  std::vector<std::function<void(const Monitor&)>> changeWatches_;
  // What the change watchers were last told of each screen followed.
  std::map<QScreen*, Monitor> told_;
  // Owns the connections to the application's screen signals.
  QObject context_;
};

}  // namespace platform
