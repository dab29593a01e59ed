#include "saver/Form1.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "saver/RoundLoop.h"

Form1::Form1(bool& quitRequested, platform::Platform& platform)
    : Form(platform),
      quitRequested_(quitRequested),
      platform_(platform),
      monitor_(platform.monitors().primary()) {
  setUpSaverWindow(*this, monitor_);
}

void Form1::Form_Load() {
  platform::Canvas& drawing = canvas();
  if (!drawing.fontDrawsAll("♪〒＠"))
    std::fputs("tarvolin: no installed font has ♪, 〒 and ＠; the contest will show boxes\n", stderr);
  const platform::LayoutSize screen = platform::layoutSize(monitor_);
  RoundLoop(*this, drawing, platform_.random(), screen.width, screen.height).run();
}

void Form1::showWindow() {
  show();
  // The contest plays on the primary monitor; the others only go black, or
  // passers-by could read them.
  platform::Monitors& monitors = platform_.monitors();
  for (const platform::Monitor& other : monitors.all()) coverOther(other);
  monitors.watch([this](const platform::Monitor& added) { coverOther(added); },
                 [this](const platform::Monitor& removed) { monitorGone(removed); });
}

void Form1::monitorGone(const platform::Monitor& gone) {
  uncover(gone);
  if (gone.id != monitor_.id) return;
  // The backend may still list the one that goes while it says so.
  std::vector<platform::Monitor> left = platform_.monitors().all();
  std::erase_if(left, [&gone](const platform::Monitor& monitor) { return monitor.id == gone.id; });
  if (left.empty()) return;
  const platform::Monitor primary = platform_.monitors().primary();
  auto next = std::find_if(left.begin(), left.end(),
                           [&primary](const platform::Monitor& monitor) { return monitor.id == primary.id; });
  if (next == left.end())
    next = std::min_element(left.begin(), left.end(), [](const platform::Monitor& a, const platform::Monitor& b) {
      return std::pair(a.area.y, a.area.x) < std::pair(b.area.y, b.area.x);
    });
  const platform::Monitor to = *next;
  // Its cover gives way to the window that plays.
  uncover(to);
  // The first position stays where it was on the desktop: positions are
  // taken relative to the monitor that plays, which is another one now.
  if (firstMouseX_ != 0 || firstMouseY_ != 0) {
    firstMouseX_ += monitor_.area.x - to.area.x;
    firstMouseY_ += monitor_.area.y - to.area.y;
  }
  monitor_ = to;
  hide();
  coverMonitor(to);
  canvas().clear();
  show();
  moved_ = platform::layoutSize(to);
}

void Form1::coverOther(const platform::Monitor& monitor) {
  if (monitor.id == monitor_.id) return;
  for (const auto& cover : covers_)
    if (cover->monitor().id == monitor.id) return;
  // Pointer positions on a cover are taken relative to this window's monitor,
  // so one first position holds across all monitors.
  auto cover = std::make_unique<CoverWindow>(
      platform_, monitor,
      CoverWindow::Handlers{[this] { Form_Click(); }, [this] { Form_KeyDown(0, 0); },
                            [this](float globalX, float globalY) {
                              Form_MouseMove(0, 0, globalX - static_cast<float>(monitor_.area.x),
                                             globalY - static_cast<float>(monitor_.area.y));
                            }});
  cover->show();
  covers_.push_back(std::move(cover));
}

void Form1::uncover(const platform::Monitor& monitor) {
  std::erase_if(covers_, [&monitor](const auto& cover) { return cover->monitor().id == monitor.id; });
}

void Form1::openingEffects() {
  quitRequested_ = false;
  platform::SystemSettings& settings = platform_.systemSettings();
  // Remembered so the close can put back exactly what the user had.
  settings.rememberScreenSaver();
  settings.activateScreenSaver();
  settings.showCursor(false);
}

void Form1::refreshWindow() {
  refresh();
}

void Form1::Form_Click() {
  quitRequested_ = true;
}

void Form1::Form_KeyDown(int, int) {
  quitRequested_ = true;
}

void Form1::Form_MouseMove(int, int, float x, float y) {
  // nearbyint rounds halves to the even neighbour in the default mode.
  const int xi = static_cast<int>(std::nearbyint(x));
  const int yi = static_cast<int>(std::nearbyint(y));
  if (firstMouseX_ == 0 && firstMouseY_ == 0) {
    firstMouseX_ = xi;
    firstMouseY_ = yi;
    return;
  }
  if (xi != firstMouseX_ || yi != firstMouseY_) quitRequested_ = true;
}

void Form1::pauseWatching(int count) {
  platform_.pump().pump(count, quitRequested_);
  if (quitRequested_) closeSaver();
}

void Form1::closeSaver() {
  canvas().clear();
  hide();
  unload();
  // Form_Unload has ended the program.
  std::abort();
}

void Form1::Form_Unload(int&) {
  platform::SystemSettings& settings = platform_.systemSettings();
  // Switching the screen saver off here would leave the user's own screen
  // saver dead until they log out; what they had goes back instead.
  settings.restoreScreenSaver();
  settings.showCursor(true);
  platform_.ending().end();
}
