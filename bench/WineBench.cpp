// tarvolin.scr under Wine on Xvfb, measured as bench/ProcessBench measures
// the Linux program: the processor time the running saver takes, the pace
// of its steps, and how fast input ends it. Prints figures; timings depend
// on the machine, so nothing here fails on one. Built by tests/e2e/wine,
// whose harness and Wine prefix it shares.
//
// Input comes as XTest requests sent from here, so the time starts just
// before the input reaches the server.

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../tests/e2e/ContestLayout.h"
#include "../tests/e2e/wine/WineSession.h"
#include "platform/Tunables.h"

namespace {

using namespace e2e;
using e2e::wine::WineSession;
namespace fs = std::filesystem;

double envNumber(const char* name, double fallback) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return fallback;
  const double value = std::strtod(text, nullptr);
  return value > 0 ? value : fallback;
}

std::string readText(const fs::path& path) {
  std::ifstream file(path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// User and system time of one process so far, from /proc.
Millis processCpu(pid_t pid) {
  const std::string stat = readText("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return Millis(0);
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  long long ticks = 0;
  for (int index = 3; index <= 15 && fields >> field; ++index)
    if (index == 14 || index == 15) ticks += std::stoll(field);
  return Millis(ticks * 1000 / sysconf(_SC_CLK_TCK));
}

// Every process of the session but the program: wineserver, services.exe,
// explorer.exe and the rest of what Wine runs beside it.
Millis sessionCpu(const fs::path& prefix, pid_t program) {
  const std::string wanted = "WINEPREFIX=" + prefix.string();
  Millis total(0);
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = std::stoi(name);
    if (pid == program) continue;
    const std::string environ = readText(entry.path() / "environ");
    if (environ.find(wanted + '\0') == std::string::npos && !environ.ends_with(wanted)) continue;
    total += processCpu(pid);
  }
  return total;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}
double percentile95(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[std::min(values.size() - 1, values.size() * 95 / 100)];
}

// Our own XTest client of the desktop.
class Input {
 public:
  explicit Input(const std::string& display) : connection_(xcb_connect(display.c_str(), nullptr)) {
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    xcb_get_keyboard_mapping_reply_t* map = xcb_get_keyboard_mapping_reply(
        connection_,
        xcb_get_keyboard_mapping(connection_, setup->min_keycode,
                                 static_cast<uint8_t>(setup->max_keycode - setup->min_keycode + 1)),
        nullptr);
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
    const int count = xcb_get_keyboard_mapping_keysyms_length(map);
    for (int i = 0; i < count; ++i)
      if (syms[i] == 'x') {
        keyX_ = static_cast<xcb_keycode_t>(setup->min_keycode + i / map->keysyms_per_keycode);
        break;
      }
    free(map);
  }
  ~Input() { xcb_disconnect(connection_); }
  void moveBy(int dx, int dy) {
    xcb_test_fake_input(connection_, XCB_MOTION_NOTIFY, 1, XCB_CURRENT_TIME, root_, static_cast<int16_t>(dx),
                        static_cast<int16_t>(dy), 0);
    xcb_flush(connection_);
  }
  void click() {
    xcb_test_fake_input(connection_, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(connection_, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(connection_);
  }
  void pressX() {
    xcb_test_fake_input(connection_, XCB_KEY_PRESS, keyX_, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(connection_, XCB_KEY_RELEASE, keyX_, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(connection_);
  }

 private:
  xcb_connection_t* connection_;
  xcb_window_t root_ = 0;
  xcb_keycode_t keyX_ = 0;
};

struct Saver {
  std::unique_ptr<Process> program;
  WindowInfo window;
  Rect frame;
};

Saver startSaver(Desktop& desktop) {
  desktop.movePointer(700, 500);
  Saver saver;
  saver.program = desktop.start({"/s"});
  const auto window = desktop.x().waitForWindow(SAVER_TITLE, MAP_TIMEOUT, saver.program.get());
  if (!window) throw std::runtime_error("no saver window: " + saver.program->stderrText());
  saver.window = *window;
  std::string problem;
  const auto contest = waitForContest(desktop, *saver.program, problem);
  if (!contest) throw std::runtime_error("no contest: " + problem);
  saver.frame = contest->frame;
  return saver;
}

void measureCpuAndPace() {
  const double seconds = envNumber("TARVOLIN_BENCH_CPU_SECONDS", 20);
  Desktop desktop;
  WineSession wine(desktop);
  Saver saver = startSaver(desktop);
  sleepFor(1s);

  // The steps-left row changes once a step: watched every few ms, its
  // changes count the steps.
  const Layout at(saver.frame);
  const Rect steps = at.panel(STEPS_ROW, 15);
  std::vector<std::uint8_t> last = coverage(desktop.x().grabScreen(), steps);
  int changes = 0;
  const auto paceStart = Clock::now();
  while (Clock::now() - paceStart < 5s) {
    const auto seen = coverage(desktop.x().grab(steps.x, steps.y, steps.width, steps.height),
                               {0, 0, steps.width, steps.height});
    if (seen != last) ++changes;
    last = seen;
    sleepFor(2ms);
  }
  const double paceMs = changes > 0 ? 5000.0 / changes : 0;
  std::printf("step pace under Wine: %.1f ms a step (%d steps in 5 s; pause %lld ms)\n", paceMs, changes,
              static_cast<long long>(tunables::STEP_PAUSE_PUMPS * tunables::PUMP_DURATION.count() / 1000));

  const pid_t pid = saver.program->pid();
  const Millis programBefore = processCpu(pid), sessionBefore = sessionCpu(wine.prefix(), pid);
  const auto start = Clock::now();
  sleepFor(std::chrono::milliseconds(static_cast<long long>(seconds * 1000)));
  const double wall = static_cast<double>(millisSince(start));
  const double program = static_cast<double>((processCpu(pid) - programBefore).count());
  const double session = static_cast<double>((sessionCpu(wine.prefix(), pid) - sessionBefore).count());
  std::printf("processor time of tarvolin.scr /s under Wine over %.0f s: %.2f %% of one core\n", wall / 1000,
              100 * program / wall);
  std::printf("  the rest of its Wine session (wineserver, explorer.exe, services.exe, ...): %.2f %%\n",
              100 * session / wall);
  saver.program->kill();
}

enum class Gesture { Move, Key, Click };

void measureQuit(const char* what, Gesture gesture) {
  const int runs = static_cast<int>(envNumber("TARVOLIN_BENCH_QUIT_RUNS", 10));
  Desktop desktop;
  WineSession wine(desktop);
  Input input(desktop.display());
  std::vector<double> latencies;
  for (int run = 0; run < runs; ++run) {
    Saver saver = startSaver(desktop);
    if (gesture == Gesture::Key) desktop.xdotool({"windowfocus", "--sync", std::to_string(saver.window.id)});
    // The saver has seen the pointer's first position and is deep in its
    // step rhythm.
    sleepFor(500ms);
    const auto fired = Clock::now();
    switch (gesture) {
      case Gesture::Move: input.moveBy(1, 0); break;
      case Gesture::Key: input.pressX(); break;
      case Gesture::Click: input.click(); break;
    }
    if (!saver.program->waitExit(EXIT_TIMEOUT))
      throw std::runtime_error(std::string(what) + " did not end the saver");
    latencies.push_back(std::chrono::duration<double, std::milli>(*saver.program->endedAt() - fired).count());
  }
  std::printf("quit under Wine, %s to process gone, %d runs: median %.1f ms, p95 %.1f ms\n", what, runs,
              median(latencies), percentile95(latencies));
}

}  // namespace

int main() {
  try {
    e2e::wine::templatePrefix();
    measureCpuAndPace();
    measureQuit("XTest pointer move of 1 px", Gesture::Move);
    measureQuit("XTest key", Gesture::Key);
    measureQuit("XTest click", Gesture::Click);
    return 0;
  } catch (const std::exception& problem) {
    std::fprintf(stderr, "wine bench: %s\n", problem.what());
    return 1;
  }
}
