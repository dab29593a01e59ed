#pragma once

#include <optional>
#include <string>

namespace platform {

// Why `display` (DISPLAY's value, or null where it is unset) cannot be
// opened, as the one line the program says then; empty when it opens.
std::optional<std::string> displayProblem(const char* display);

}  // namespace platform
