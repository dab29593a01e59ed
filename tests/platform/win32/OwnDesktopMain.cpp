#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/win32/Win32.h"

// ctest runs many of these programs at once in one Wine session. A window
// that one of them shows takes the activation, and with it the keyboard
// focus, from the others; on a desktop of its own each program keeps its
// own. This must happen before the thread makes its first window.
int main(int argc, char** argv) {
  const std::wstring name = L"TarvolinTest." + std::to_wstring(GetCurrentProcessId());
  HDESK desktop = CreateDesktopW(name.c_str(), nullptr, nullptr, 0, GENERIC_ALL, nullptr);
  if (desktop == nullptr || !SetThreadDesktop(desktop))
    std::fprintf(stderr, "cannot switch to a desktop of our own (error %lu)\n",
                 static_cast<unsigned long>(GetLastError()));
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
