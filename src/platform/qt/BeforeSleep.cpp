/*
 * Keeps callbacks in one map per stage, keyed by rising ids, and runs them whenever Qt's
 * dispatcher is about to block. The first add() makes that connection; the Registration it returns
 * erases its callback through a plain pointer, so the sequence must outlive it.
 */
#include "platform/qt/BeforeSleep.h"

#include <QAbstractEventDispatcher>

namespace platform {

BeforeSleep::Registration& BeforeSleep::Registration::operator=(Registration&& other) noexcept {
  if (this == &other) return *this;
  end();
  sequence_ = other.sequence_;
  stage_ = other.stage_;
  id_ = other.id_;
  // Otherwise the moved-from object's destructor would erase the entry now held here.
  other.sequence_ = nullptr;
  return *this;
}

void BeforeSleep::Registration::end() {
  if (sequence_ != nullptr) sequence_->stages_[static_cast<std::size_t>(stage_)].erase(id_);
  sequence_ = nullptr;
}

BeforeSleep::~BeforeSleep() {
  QObject::disconnect(onSleep_);
}

BeforeSleep::Registration BeforeSleep::add(Stage stage, std::function<void()> run) {
  if (!onSleep_)
    onSleep_ = QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                                [this] { this->run(); });
  const int id = nextId_++;
  stages_[static_cast<std::size_t>(stage)].emplace(id, std::move(run));
  return Registration(this, stage, id);
}

void BeforeSleep::run() {
  for (auto& stage : stages_) {
    // What one of them runs may end another's registration, or its own.
    for (auto next = stage.begin(); next != stage.end();) {
      const int id = next->first;
      // The copy stays alive even if the callback erases its own entry.
      const std::function<void()> run = next->second;
      run();
      next = stage.upper_bound(id);
    }
  }
}

}  // namespace platform
