/*
 * Turns the system's monitor enumeration into Monitor values and reports how that list changes. A
 * listing goes through collectMonitor, which derives an id from each device name. watch() keeps
 * one listing in known_ as the baseline and makes the window whose procedure calls
 * displayChanged(). That lists again, compares with known_ and runs the callbacks, so later
 * reports are relative to the latest look.
 */
#include "platform/win32/Win32Monitors.h"

#include <algorithm>

#include "platform/win32/Dpi.h"

namespace platform::win32 {
namespace {

constexpr wchar_t WATCHER_CLASS[] = L"TarvolinMonitorWatch";

// Gives TRUE even for a monitor whose details cannot be read, since FALSE would end the
// enumeration and lose the ones after it. A clashing id becomes negative, which no parsed id is:
// with two monitors already listed, the third gets -3.
BOOL CALLBACK collectMonitor(HMONITOR handle, HDC, LPRECT, LPARAM listed) {
  MONITORINFOEXW info{};
  // The size tells GetMonitorInfoW that this is the larger structure, the one with szDevice.
  info.cbSize = sizeof info;
  if (!GetMonitorInfoW(handle, &info)) return TRUE;
  auto& list = *reinterpret_cast<std::vector<ListedMonitor>*>(listed);
  const RECT& area = info.rcMonitor;
  // The area in device pixels, as a program aware of each monitor's DPI
  // is told it.
  Monitor monitor{monitorIdFromDeviceName(info.szDevice),
                  {area.left, area.top, area.right - area.left, area.bottom - area.top},
                  scaleOfDpi(monitorDpi(handle))};
  // Two devices without a number in their names must not share an id.
  for (const ListedMonitor& other : list)
    if (other.monitor.id == monitor.id) monitor.id = -static_cast<int>(list.size()) - 1;
  list.push_back({monitor, (info.dwFlags & MONITORINFOF_PRIMARY) != 0});
  return TRUE;
}

bool containsSame(const std::vector<Monitor>& list, const Monitor& monitor) {
  return std::find(list.begin(), list.end(), monitor) != list.end();
}

}  // namespace

std::vector<ListedMonitor> listDisplayMonitors() {
  std::vector<ListedMonitor> list;
  // The enumeration runs the callback before it returns, so the address of a local list is good
  // for the whole call.
  EnumDisplayMonitors(nullptr, nullptr, collectMonitor, reinterpret_cast<LPARAM>(&list));
  return list;
}

MonitorChanges compareMonitors(const std::vector<Monitor>& before, const std::vector<Monitor>& after) {
  MonitorChanges changes;
  for (const Monitor& old : before)
    if (!containsSame(after, old)) changes.removed.push_back(old);
  for (const Monitor& now : after)
    if (!containsSame(before, now)) changes.added.push_back(now);
  return changes;
}

int monitorIdFromDeviceName(std::wstring_view deviceName) {
  // Five digits are more monitors than any desktop has, and cannot overflow.
  constexpr std::size_t MOST_DIGITS = 5;
  // Walks back over the trailing digits, then reads them forwards: "DISPLAY12" stops at the 1 and
  // gives 12. A name that ends in no digit gives 0.
  std::size_t start = deviceName.size();
  while (start > 0 && deviceName[start - 1] >= L'0' && deviceName[start - 1] <= L'9' &&
         deviceName.size() - start < MOST_DIGITS)
    --start;
  int id = 0;
  for (std::size_t at = start; at < deviceName.size(); ++at) id = id * 10 + (deviceName[at] - L'0');
  return id;
}

Win32Monitors::Win32Monitors(Lister list) : list_(std::move(list)) {}

Win32Monitors::~Win32Monitors() {
  if (watcher_ != nullptr) DestroyWindow(watcher_);
}

Monitor Win32Monitors::primary() {
  const std::vector<ListedMonitor> list = list_();
  for (const ListedMonitor& listed : list)
    if (listed.primary) return listed.monitor;
  if (!list.empty()) return list.front().monitor;
  // No monitor listed at all: the screen as the oldest API sees it.
  return {1, {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}, scaleOfDpi(systemDpi())};
}

std::vector<Monitor> Win32Monitors::all() {
  std::vector<Monitor> monitors;
  for (const ListedMonitor& listed : list_()) monitors.push_back(listed.monitor);
  return monitors;
}

void Win32Monitors::watch(std::function<void(const Monitor&)> added,
                          std::function<void(const Monitor&)> removed) {
  added_ = std::move(added);
  removed_ = std::move(removed);
  // The baseline is taken anew at each call, so monitors already there are not reported as added.
  // A second call swaps the callbacks and keeps the window.
  known_ = all();
  if (watcher_ != nullptr) return;
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = watcherProc;
  windowClass.hInstance = instance;
  windowClass.lpszClassName = WATCHER_CLASS;
  // Fails harmlessly once the class exists.
  RegisterClassExW(&windowClass);
  // Top-level but never shown: a message-only window would not hear the
  // broadcast.
  watcher_ = CreateWindowExW(WS_EX_TOOLWINDOW, WATCHER_CLASS, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                             instance, this);
}

void Win32Monitors::displayChanged() {
  std::vector<Monitor> now = all();
  MonitorChanges changes = compareMonitors(known_, now);
  // Stored before any callback runs, so a callback that leads back here compares with the new list
  // and does not report the same change twice.
  known_ = std::move(now);
  std::vector<Monitor> changed;
  if (changed_) {
    // The same device, at another resolution, place or DPI.
    for (auto added = changes.added.begin(); added != changes.added.end();) {
      // A monitor 2 that goes from 1920 to 2560 wide is in both lists under id 2; the pair leaves
      // them and only its new state is kept for changed_. Without changed_ it stays a removal
      // followed by an addition.
      const int id = added->id;
      const auto before = std::find_if(changes.removed.begin(), changes.removed.end(),
                                       [id](const Monitor& monitor) { return monitor.id == id; });
      if (before == changes.removed.end()) {
        ++added;
        continue;
      }
      changes.removed.erase(before);
      changed.push_back(*added);
      added = changes.added.erase(added);
    }
  }
  for (const Monitor& monitor : changes.removed)
    if (removed_) removed_(monitor);
  for (const Monitor& monitor : changes.added)
    if (added_) added_(monitor);
  for (const Monitor& monitor : changed) changed_(monitor);
}

LRESULT CALLBACK Win32Monitors::watcherProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Creation hands over the object here, before CreateWindowExW returns. Messages that come
  // earlier find a null pointer, hence the check below. This one still goes on to DefWindowProcW,
  // whose result lets the creation continue.
  if (message == WM_NCCREATE) {
    const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
  } else if (message == WM_DISPLAYCHANGE) {
    if (auto* monitors = reinterpret_cast<Win32Monitors*>(GetWindowLongPtrW(window, GWLP_USERDATA)))
      monitors->displayChanged();
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace platform::win32
