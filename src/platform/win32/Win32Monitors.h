#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "platform/Monitors.h"
#include "platform/win32/Win32.h"

namespace platform::win32 {

// How the monitors changed between two listings. A monitor whose area
// changed is in both: it goes, then comes back where it now is.
struct MonitorChanges {
  std::vector<Monitor> removed;
  std::vector<Monitor> added;
};
MonitorChanges compareMonitors(const std::vector<Monitor>& before, const std::vector<Monitor>& after);

// A monitor as the system lists it.
struct ListedMonitor {
  Monitor monitor;
  bool primary = false;
};
// What EnumDisplayMonitors and GetMonitorInfoW say now.
std::vector<ListedMonitor> listDisplayMonitors();

// A monitor's id from its device name, "\\.\DISPLAY2" giving 2; the same
// device keeps its name for as long as it stays connected.
int monitorIdFromDeviceName(std::wstring_view deviceName);

// The desktop's monitors as EnumDisplayMonitors lists them. Changes come
// as WM_DISPLAYCHANGE, which Windows sends to every top-level window, so
// watching makes a hidden one of our own.
class Win32Monitors final : public Monitors {
 public:
  using Lister = std::function<std::vector<ListedMonitor>()>;
  explicit Win32Monitors(Lister list = listDisplayMonitors);
  ~Win32Monitors() override;
  Win32Monitors(const Win32Monitors&) = delete;
  Win32Monitors& operator=(const Win32Monitors&) = delete;

  Monitor primary() override;
  std::vector<Monitor> all() override;
  void watch(std::function<void(const Monitor&)> added, std::function<void(const Monitor&)> removed) override;
  void watchChanges(std::function<void(const Monitor&)> changed) override { changed_ = std::move(changed); }

  // Lists the monitors again and reports what changed since the last look:
  // after WM_DISPLAYCHANGE, and after a window of ours heard that its
  // monitor's DPI changed (WM_DPICHANGED), which Windows does not follow
  // with a display change. A monitor that is still there with another area
  // or scale is reported as changed, where a watcher wants to hear that.
  void displayChanged();

 private:
  static LRESULT CALLBACK watcherProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  Lister list_;
  HWND watcher_ = nullptr;
  std::vector<Monitor> known_;
  std::function<void(const Monitor&)> added_;
  std::function<void(const Monitor&)> removed_;
  std::function<void(const Monitor&)> changed_;
};

}  // namespace platform::win32
