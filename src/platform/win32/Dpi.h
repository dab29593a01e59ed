#pragma once

#include "platform/win32/Win32.h"

namespace platform::win32 {

// Dots per inch of a monitor, a window or the system, as a program aware of
// each monitor's DPI sees them. The calls that tell a monitor's or a
// window's own DPI came with Windows 8.1 and 10; they are looked up when
// first needed, and where they are missing every answer is the system's DPI,
// which is then the DPI of every monitor.

// The DPI of the screen as a whole: what GDI's screen DC reports.
int systemDpi();
// A monitor's DPI (GetDpiForMonitor, effective DPI).
int monitorDpi(HMONITOR monitor);
// The DPI a window is drawn at now: that of the monitor it is on.
int windowDpi(HWND window);

// Device pixels to a layout pixel, at `dpi`: 96 dpi is Windows' 100 %.
double scaleOfDpi(int dpi);

// The system's message and caption fonts and frame sizes at `dpi`.
bool nonClientMetrics(NONCLIENTMETRICSW& metrics, int dpi);
// AdjustWindowRectEx for a window at `dpi`.
void adjustWindowRect(RECT& rect, DWORD style, DWORD exStyle, int dpi);

}  // namespace platform::win32
