/*
 * Keeps one process-wide problem text, set by the noting call and read by the other.
 */
#include "platform/qt/UnusedWayland.h"

namespace platform {
namespace {

std::optional<std::string>& noted() {
  static std::optional<std::string> problem;
  return problem;
}

}  // namespace

void noteUnusedWayland(std::string problem) {
  noted() = std::move(problem);
}

// Empty until something is noted; a later note shows through the same reference.
const std::optional<std::string>& unusedWayland() {
  return noted();
}

}  // namespace platform
