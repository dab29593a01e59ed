#include "launcher/Module1.h"
#include "platform/win32/Win32Platform.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  // The saver draws and reads the pointer in the screen's own pixels: a
  // program Windows thought unaware of scaling would get stretched output
  // and positions in which a one-pixel move can vanish.
  SetProcessDPIAware();
  platform::win32::Win32Platform platform;
  Module1::Main(platform);
  return 0;
}
