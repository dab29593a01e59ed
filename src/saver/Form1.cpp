#include "saver/Form1.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/Tunables.h"
#include "saver/RoundLoop.h"

Form1::Form1(bool& quitRequested, platform::Platform& platform)
    : Form(platform),
      quitRequested_(quitRequested),
      platform_(platform),
      monitor_(platform.monitors().primary()),
      onMonitor_(!platform.monitors().all().empty()) {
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
  if (onMonitor_) show();
  // The contest plays on the primary monitor; the others only go black, or
  // passers-by could read them.
  platform::Monitors& monitors = platform_.monitors();
  monitors.watch([this](const platform::Monitor&) { followDesktop(); },
                 [this](const platform::Monitor& removed) { monitorGone(removed); });
  monitors.watchChanges([this](const platform::Monitor&) { followDesktop(); });
  followDesktop();
}

void Form1::monitorGone(const platform::Monitor& gone) {
  uncover(gone);
  // The backend may still list the one that goes while it says so.
  followDesktop(gone.id);
}

void Form1::followDesktop(std::optional<int> going) {
  platform::Monitors& monitors = platform_.monitors();
  std::vector<platform::Monitor> now = monitors.all();
  if (going) std::erase_if(now, [&going](const platform::Monitor& monitor) { return monitor.id == *going; });
  const auto listed = [&now](int id) -> const platform::Monitor* {
    const auto found = std::find_if(now.begin(), now.end(),
                                    [id](const platform::Monitor& monitor) { return monitor.id == id; });
    return found != now.end() ? &*found : nullptr;
  };
  const platform::Monitor* next = onMonitor_ ? listed(monitor_.id) : nullptr;
  if (next == nullptr) next = listed(monitors.primary().id);
  if (next == nullptr) next = platform::topLeftOf(now);
  std::erase_if(covers_, [&](const auto& cover) {
    return listed(cover->monitor().id) == nullptr || (next != nullptr && cover->monitor().id == next->id);
  });
  if (next == nullptr) {
    // Nobody sees the contest now; it waits for a monitor (pauseWatching).
    if (onMonitor_) {
      onMonitor_ = false;
      hide();
      canvas().clear();
    }
    return;
  }
  if (!onMonitor_ || *next != monitor_) moveTo(*next);
  for (const platform::Monitor& other : now) {
    const auto cover = std::find_if(covers_.begin(), covers_.end(), [&other](const auto& existing) {
      return existing->monitor().id == other.id;
    });
    if (cover != covers_.end())
      (*cover)->follow(other);
    else
      coverOther(other);
  }
}

void Form1::moveTo(const platform::Monitor& to) {
  // The first position stays where it was on the desktop, in the pixels of
  // the monitor that now plays, so a pointer at rest ends nothing.
  if (firstMouseX_ != 0 || firstMouseY_ != 0) {
    const platform::DesktopPoint at =
        platform::fromDesktop(to, platform::toDesktop(monitor_, firstExactX_, firstExactY_));
    firstExactX_ = at.x;
    firstExactY_ = at.y;
    firstMouseX_ = static_cast<int>(std::nearbyint(at.x));
    firstMouseY_ = static_cast<int>(std::nearbyint(at.y));
  }
  monitor_ = to;
  onMonitor_ = true;
  hide();
  // At the monitor's scale: the window's canvas is made anew for it.
  coverMonitor(to);
  canvas().clear();
  show();
  moved_ = platform::layoutSize(to);
  moving_ = true;
}

void Form1::coverOther(const platform::Monitor& monitor) {
  if (onMonitor_ && monitor.id == monitor_.id) return;
  for (const auto& cover : covers_)
    if (cover->monitor().id == monitor.id) return;
  // Pointer positions on a cover are taken through the desktop's layout
  // into this window's monitor's pixels, so one first position holds
  // across all monitors.
  auto cover = std::make_unique<CoverWindow>(
      platform_, monitor,
      CoverWindow::Handlers{
          [this] { Form_Click(); }, [this] { Form_KeyDown(0, 0); },
          [this](float desktopX, float desktopY) {
            const platform::DesktopPoint at = platform::fromDesktop(monitor_, {desktopX, desktopY});
            Form_MouseMove(0, 0, static_cast<float>(at.x), static_cast<float>(at.y));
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
    firstExactX_ = x;
    firstExactY_ = y;
    return;
  }
  if (xi != firstMouseX_ || yi != firstMouseY_) quitRequested_ = true;
}

void Form1::pauseWatching(int count) {
  // A move leaves the pause nothing to show: the next round begins at once.
  moving_ = false;
  platform::EventPump& pump = platform_.pump();
  pump.pumpOrCut(count, quitRequested_, moving_);
  if (quitRequested_) closeSaver();
  // With no monitor at all nobody sees the contest: it stands still and
  // the saver sleeps, a look at a time, until one comes, where the next
  // round plays.
  while (!onMonitor_) {
    pump.pumpOrCut(tunables::NO_MONITOR_LOOK_PUMPS, quitRequested_, moving_);
    if (quitRequested_) closeSaver();
  }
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
