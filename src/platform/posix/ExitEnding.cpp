/*
 * Runs the optional hook, then flushes stdio, which _exit would skip.
 */
#include "platform/posix/ExitEnding.h"

#include <unistd.h>

#include <cstdio>

namespace platform {

void ExitEnding::end() {
  if (beforeExit_) beforeExit_();
  std::fflush(nullptr);
  _exit(0);
}

}  // namespace platform
