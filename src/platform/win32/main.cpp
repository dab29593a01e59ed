#include "launcher/Module1.h"
#include "platform/win32/Win32Platform.h"

// The program's DPI awareness, per monitor, comes from its manifest
// (tarvolin.manifest), so it holds from the first window the process makes.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  platform::win32::Win32Platform platform;
  Module1::Main(platform);
  return 0;
}
