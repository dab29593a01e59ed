/*
 * Joins the arguments from argv[1] on, so "/p" and "12" give "/p 12"; no arguments give an empty
 * string.
 */
#include "platform/CommandLine.h"

namespace platform {

std::string argumentString(int argc, const char* const* argv) {
  std::string joined;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) joined += ' ';
    joined += argv[i];
  }
  return joined;
}

}  // namespace platform
