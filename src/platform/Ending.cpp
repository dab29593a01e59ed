/*
 * Waits for the X server, then flushes stdio, which _exit would skip.
 */
#include "platform/Ending.h"

#include <unistd.h>

#include <cstdio>

#include "platform/X11SystemSettings.h"

namespace platform {

void ProcessEnding::end() {
  flushX11();
  std::fflush(nullptr);
  _exit(0);
}

}  // namespace platform
