#pragma once

#include <QMetaObject>
#include <array>
#include <functional>
#include <map>

namespace platform {

// What is done each time the thread is about to sleep, in the one order
// that gets a step's picture out before the pause begins: every canvas
// settles what it holds back, every peer sends its changed pixels, and the
// connections are flushed. Qt's dispatcher announces the sleep
// (aboutToBlock), and the pause announces its own sleeps the same way;
// this runs on that, once for all its registrations, so their order is
// the stages', not the order in which each came.
class BeforeSleep {
 public:
  enum class Stage { Settle, Send, Flush };

  // Keeps a registration: it ends as this goes.
  class Registration {
   public:
    Registration() = default;
    Registration(BeforeSleep* sequence, Stage stage, int id) : sequence_(sequence), stage_(stage), id_(id) {}
    Registration(Registration&& other) noexcept { *this = std::move(other); }
    Registration& operator=(Registration&& other) noexcept;
    ~Registration() { end(); }
    void end();

   private:
    BeforeSleep* sequence_ = nullptr;
    Stage stage_ = Stage::Settle;
    int id_ = 0;
  };

  BeforeSleep() = default;
  ~BeforeSleep();
  BeforeSleep(const BeforeSleep&) = delete;
  BeforeSleep& operator=(const BeforeSleep&) = delete;

  // `run` runs at each sleep in its stage, after what came before it in
  // the same stage. Needs Qt's dispatcher.
  [[nodiscard]] Registration add(Stage stage, std::function<void()> run);
  // Runs every stage in turn.
  void run();

 private:
  static constexpr std::size_t STAGES = 3;
  std::array<std::map<int, std::function<void()>>, STAGES> stages_;
  int nextId_ = 1;
  QMetaObject::Connection onSleep_;
};

}  // namespace platform
