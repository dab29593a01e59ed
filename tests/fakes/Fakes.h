#pragma once

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Canvas.h"
#include "platform/Ending.h"
#include "platform/EventPump.h"
#include "platform/Random.h"
#include "platform/SystemSettings.h"

namespace fakes {

// Thrown where the program would end, so a test sees what ran before it.
struct ProgramEnded {};

class ThrowingEnding final : public platform::Ending {
 public:
  explicit ThrowingEnding(std::vector<std::string>* log = nullptr) : log_(log) {}
  [[noreturn]] void end() override {
    ++ends;
    if (log_) log_->push_back("end");
    throw ProgramEnded{};
  }
  int ends = 0;

 private:
  std::vector<std::string>* log_;
};

// Counts the ends and returns, for tests whose events pass through a real
// toolkit, which lets no exception through its dispatch.
class CountingEnding final : public platform::Ending {
 public:
  void end() override { ++ends; }
  int ends = 0;
};

// Hands out the draws a test lists, then a fallback value.
class ScriptedRandom final : public platform::Random {
 public:
  explicit ScriptedRandom(std::vector<float> draws = {}, float fallback = 0.0f,
                          std::vector<std::string>* log = nullptr)
      : draws_(draws.begin(), draws.end()), fallback_(fallback), log_(log) {}
  void seedFromClock() override {
    ++seeds;
    if (log_) log_->push_back("seed");
  }
  float draw() override {
    ++drawsTaken;
    float u = fallback_;
    if (!draws_.empty()) {
      u = draws_.front();
      draws_.pop_front();
    }
    if (log_) log_->push_back("draw");
    return u;
  }
  void push(float u) { draws_.push_back(u); }
  int seeds = 0;
  int drawsTaken = 0;

 private:
  std::deque<float> draws_;
  float fallback_;
  std::vector<std::string>* log_;
};

// Chance that a test can replay: a fixed seed, draws as the real one makes them.
class SeededRandom final : public platform::Random {
 public:
  explicit SeededRandom(std::uint32_t seed) : generator_(seed) {}
  void seedFromClock() override {}
  float draw() override { return static_cast<float>(generator_() >> 8) * 0x1p-24f; }

 private:
  std::mt19937 generator_;
};

// Counts pumps and runs a test's events at chosen pump numbers (counted from
// 1 over the whole run), stopping as soon as one of them raises the flag.
class ScriptedPump final : public platform::EventPump {
 public:
  void pump(int pumps, const bool& quit) override {
    static const bool never = false;
    pumpOrCut(pumps, quit, never);
  }
  void pumpOrCut(int pumps, const bool& quit, const bool& cut) override {
    pauses.push_back(pumps);
    for (int i = 0; i < pumps; ++i) {
      ++pumped;
      if (auto event = events.find(pumped); event != events.end()) event->second();
      if (quit || cut) return;
    }
  }
  void at(long pumpNumber, std::function<void()> event) { events[pumpNumber] = std::move(event); }

  long pumped = 0;
  std::vector<int> pauses;
  std::map<long, std::function<void()>> events;
};

// Records every call, in order, as readable text, and keeps the screen
// saver's state as a word: what the user had, "active", or none at all where
// there is nothing to ask.
class RecordingSystemSettings final : public platform::SystemSettings {
 public:
  int showCursor(bool show) override {
    count += show ? 1 : -1;
    calls.push_back(show ? "showCursor(true)" : "showCursor(false)");
    return count;
  }
  void rememberScreenSaver() override {
    calls.push_back("rememberScreenSaver()");
    remembered = screenSaver;
  }
  void activateScreenSaver() override {
    calls.push_back("activateScreenSaver()");
    if (screenSaver) screenSaver = "active";
  }
  void restoreScreenSaver() override {
    calls.push_back("restoreScreenSaver()");
    if (remembered) screenSaver = remembered;
  }

  int count = 0;
  std::optional<std::string> screenSaver = "off";
  std::optional<std::string> remembered;
  std::vector<std::string> calls;
};

// Records drawing as text, one line an operation, e.g. "print ♪: 0 @530,330".
class RecordingCanvas final : public platform::Canvas {
 public:
  void clear() override {
    pen_ = {};
    log.push_back("clear");
  }
  void setForeColor(platform::Rgb c) override {
    fore = c;
    log.push_back("fore " + std::to_string(c.red) + "," + std::to_string(c.green) + "," +
                  std::to_string(c.blue));
  }
  void setFontSize(int points) override { log.push_back("font " + std::to_string(points)); }
  void drawLine(platform::PointF a, platform::PointF b, platform::Rgb) override {
    log.push_back("line " + at(a) + "-" + at(b));
  }
  void fillBox(platform::PointF a, platform::PointF b, platform::Rgb) override {
    log.push_back("box " + at(a) + "-" + at(b));
  }
  void setPixel(platform::PointF p) override {
    pen_ = p;
    log.push_back("pixel " + at(p));
  }
  void print(std::string_view text) override {
    log.push_back("print " + std::string(text) + " @" + at(pen_));
    pen_ = {0, pen_.y + 17};
  }
  platform::PointF pen() const override { return pen_; }
  bool fontDrawsAll(std::string_view) const override { return drawsAll; }

  static std::string at(platform::PointF p) {
    auto number = [](float v) {
      std::string s = std::to_string(v);
      s.erase(s.find_last_not_of('0') + 1);
      if (s.back() == '.') s.pop_back();
      return s;
    };
    return number(p.x) + "," + number(p.y);
  }

  platform::Rgb fore;
  std::vector<std::string> log;
  bool drawsAll = true;

 private:
  platform::PointF pen_;
};

}  // namespace fakes
