#include "platform/win32/ExitProcessEnding.h"

#include <cstdio>

#include "platform/win32/Win32.h"

namespace platform::win32 {

void ExitProcessEnding::end() {
  // No destructor runs, but what was written to stderr gets out.
  std::fflush(nullptr);
  ExitProcess(0);
}

}  // namespace platform::win32
