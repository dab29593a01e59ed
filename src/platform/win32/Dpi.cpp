/*
 * Finds the DPI of the system, a monitor or a window, and sizes fonts and window frames by it. The
 * newer per-monitor calls are looked up at run time and tried first; where one is missing or
 * fails, the older system-wide call answers. windowDpi falls back to monitorDpi and that to
 * systemDpi, so each of the three returns a value above zero.
 */
#include "platform/win32/Dpi.h"

#include <initializer_list>

namespace platform::win32 {
namespace {

// MONITOR_DPI_TYPE's MDT_EFFECTIVE_DPI: the DPI that the user's scale
// setting gives the monitor.
constexpr int EFFECTIVE_DPI = 0;

using GetDpiForMonitorCall = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
using GetDpiForWindowCall = UINT(WINAPI*)(HWND);
using SystemParametersInfoForDpiCall = BOOL(WINAPI*)(UINT, UINT, PVOID, UINT, UINT);
using AdjustWindowRectExForDpiCall = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);

// A function of a system DLL, or null where this Windows lacks it.
template <typename Call>
Call lookUp(const wchar_t* dll, const char* name) {
  // A DLL already in the process is used as it is. One loaded here is not freed, so the function
  // pointers taken from it stay valid.
  HMODULE module = GetModuleHandleW(dll);
  if (module == nullptr) module = LoadLibraryW(dll);
  if (module == nullptr) return nullptr;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wcast-function-type"
  // The usual way to call what the headers of the oldest supported Windows
  // do not declare.
  return reinterpret_cast<Call>(GetProcAddress(module, name));
#pragma GCC diagnostic pop
}

struct Calls {
  GetDpiForMonitorCall getDpiForMonitor = lookUp<GetDpiForMonitorCall>(L"shcore.dll", "GetDpiForMonitor");
  GetDpiForWindowCall getDpiForWindow = lookUp<GetDpiForWindowCall>(L"user32.dll", "GetDpiForWindow");
  SystemParametersInfoForDpiCall systemParametersInfoForDpi =
      lookUp<SystemParametersInfoForDpiCall>(L"user32.dll", "SystemParametersInfoForDpi");
  AdjustWindowRectExForDpiCall adjustWindowRectExForDpi =
      lookUp<AdjustWindowRectExForDpiCall>(L"user32.dll", "AdjustWindowRectExForDpi");
};

const Calls& calls() {
  // Filled in on the first call and kept, so each lookup happens once, even for a function that
  // turns out to be null.
  static const Calls found;
  return found;
}

}  // namespace

int systemDpi() {
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : USER_DEFAULT_SCREEN_DPI;
}

int monitorDpi(HMONITOR monitor) {
  UINT x = 0, y = 0;
  // The call fills in both axes; y is the one used, to match the LOGPIXELSY that systemDpi reads.
  if (monitor != nullptr && calls().getDpiForMonitor != nullptr &&
      SUCCEEDED(calls().getDpiForMonitor(monitor, EFFECTIVE_DPI, &x, &y)) && y > 0)
    return static_cast<int>(y);
  return systemDpi();
}

int windowDpi(HWND window) {
  // GetDpiForWindow returns 0 for an invalid window, which leads on to the monitor's DPI below.
  if (window != nullptr && calls().getDpiForWindow != nullptr)
    if (const UINT dpi = calls().getDpiForWindow(window); dpi > 0) return static_cast<int>(dpi);
  return window != nullptr ? monitorDpi(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST)) : systemDpi();
}

double scaleOfDpi(int dpi) {
  // 144 dpi gives 144 / 96 = 1.5; zero or less counts as unscaled.
  return dpi > 0 ? static_cast<double>(dpi) / USER_DEFAULT_SCREEN_DPI : 1;
}

bool nonClientMetrics(NONCLIENTMETRICSW& metrics, int dpi) {
  metrics = {};
  // The system call checks cbSize to learn which layout of the structure it is filling, so it must
  // be set first.
  metrics.cbSize = sizeof metrics;
  if (calls().systemParametersInfoForDpi != nullptr &&
      calls().systemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0,
                                         static_cast<UINT>(dpi)))
    return true;
  if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) return false;
  // Given at the system's DPI; the fonts are what scale with a monitor's.
  const int system = systemDpi();
  // From 96 to 144 dpi a height of -12 becomes -12 * 144 / 96 = -18; the sign, which marks a
  // character height rather than a cell height, is kept.
  if (dpi != system) {
    for (LOGFONTW* font : {&metrics.lfCaptionFont, &metrics.lfSmCaptionFont, &metrics.lfMenuFont,
                           &metrics.lfStatusFont, &metrics.lfMessageFont})
      font->lfHeight = MulDiv(font->lfHeight, dpi, system);
  }
  return true;
}

void adjustWindowRect(RECT& rect, DWORD style, DWORD exStyle, int dpi) {
  // On success rect has already grown from client area to whole window, so it must not be adjusted
  // a second time. FALSE means the window has no menu bar.
  if (calls().adjustWindowRectExForDpi != nullptr &&
      calls().adjustWindowRectExForDpi(&rect, style, FALSE, exStyle, static_cast<UINT>(dpi)))
    return;
  AdjustWindowRectEx(&rect, style, FALSE, exStyle);
}

}  // namespace platform::win32
