/*
 * Passes pointer and screen-saver changes to user32; rememberScreenSaver() has to run before
 * activateScreenSaver(), or the flag put back later is the changed one.
 */
#include "platform/win32/Win32SystemSettings.h"

#include "platform/win32/Win32.h"

namespace platform::win32 {

// ShowCursor counts: the pointer shows while the returned count is 0 or more, so each hide needs
// its own show.
int Win32SystemSettings::showCursor(bool show) {
  return ShowCursor(show ? TRUE : FALSE);
}

void Win32SystemSettings::rememberScreenSaver() {
  BOOL active = FALSE;
  if (SystemParametersInfoW(SPI_GETSCREENSAVEACTIVE, 0, &active, 0)) wasActive_ = active != FALSE;
}

void Win32SystemSettings::activateScreenSaver() {
  SystemParametersInfoW(SPI_SETSCREENSAVEACTIVE, TRUE, nullptr, 0);
}

void Win32SystemSettings::restoreScreenSaver() {
  if (wasActive_) SystemParametersInfoW(SPI_SETSCREENSAVEACTIVE, *wasActive_ ? TRUE : FALSE, nullptr, 0);
}

}  // namespace platform::win32
