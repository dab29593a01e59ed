#pragma once

#include <string>

namespace platform {

// The scope of one copy: the X server named by DISPLAY, or "" without one.
// Every name of one server gives the same scope.
std::string instanceScopeForDisplay(const char* display);

}  // namespace platform
