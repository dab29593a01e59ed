#include "platform/x11/QtMonitors.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

namespace platform {

QtMonitors::QtMonitors() {
  QObject::connect(qGuiApp, &QGuiApplication::screenAdded, &context_,
                   [this](QScreen* screen) { screenAdded(screen); });
  QObject::connect(qGuiApp, &QGuiApplication::screenRemoved, &context_,
                   [this](QScreen* screen) { screenRemoved(screen); });
}

QtMonitors::~QtMonitors() = default;

Monitor QtMonitors::monitorOf(QScreen& screen) {
  auto [entry, fresh] = ids_.try_emplace(&screen, nextId_);
  if (fresh) ++nextId_;
  // Qt keeps a screen's top-left in the screen's pixels and divides only its
  // size by the scale factor.
  const QRect logical = screen.geometry();
  const qreal ratio = screen.devicePixelRatio();
  // Qt's ratio is what Xft.dpi and QT_SCALE_FACTOR make of the screen:
  // device pixels to each of the 96-dpi pixels the picture is laid out in.
  return {entry->second,
          {logical.x(), logical.y(), static_cast<int>(std::lround(logical.width() * ratio)),
           static_cast<int>(std::lround(logical.height() * ratio))},
          ratio};
}

Monitor QtMonitors::primary() {
  QScreen* screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? monitorOf(*screen) : Monitor{};
}

std::vector<Monitor> QtMonitors::all() {
  std::vector<Monitor> monitors;
  for (QScreen* screen : QGuiApplication::screens()) monitors.push_back(monitorOf(*screen));
  return monitors;
}

void QtMonitors::watch(std::function<void(const Monitor&)> added,
                       std::function<void(const Monitor&)> removed) {
  watches_.push_back({std::move(added), std::move(removed)});
}

void QtMonitors::watchChanges(std::function<void(const Monitor&)> changed) {
  changeWatches_.push_back(std::move(changed));
  for (QScreen* screen : QGuiApplication::screens()) follow(screen);
}

void QtMonitors::follow(QScreen* screen) {
  if (changeWatches_.empty() || told_.count(screen) != 0) return;
  told_[screen] = monitorOf(*screen);
  // Qt tells each part on its own, one after the other; a change is news
  // only where the monitor as a whole differs from what was told.
  const auto changed = [this, screen] { screenChanged(screen); };
  QObject::connect(screen, &QScreen::geometryChanged, &context_, changed);
  QObject::connect(screen, &QScreen::logicalDotsPerInchChanged, &context_, changed);
  QObject::connect(screen, &QScreen::physicalDotsPerInchChanged, &context_, changed);
}

void QtMonitors::screenChanged(QScreen* screen) {
  const auto known = told_.find(screen);
  if (known == told_.end() || ids_.count(screen) == 0) return;
  const Monitor now = monitorOf(*screen);
  if (now == known->second) return;
  known->second = now;
  const std::vector<std::function<void(const Monitor&)>> watches = changeWatches_;
  for (const auto& changed : watches) changed(now);
}

QScreen* QtMonitors::screenOf(int id) const {
  for (const auto& [screen, screenId] : ids_)
    if (screenId == id) return screen;
  return nullptr;
}

void QtMonitors::screenAdded(QScreen* screen) {
  const Monitor monitor = monitorOf(*screen);
  follow(screen);
  for (const Watch& watch : watches_)
    if (watch.added) watch.added(monitor);
}

void QtMonitors::screenRemoved(QScreen* screen) {
  if (ids_.find(screen) == ids_.end()) return;
  const Monitor monitor = monitorOf(*screen);
  for (const Watch& watch : watches_)
    if (watch.removed) watch.removed(monitor);
  ids_.erase(screen);
  told_.erase(screen);
}

}  // namespace platform
