#pragma once

#include <string>

namespace platform {

// Everything after the program's name: the arguments joined by single blanks.
std::string argumentString(int argc, const char* const* argv);

}  // namespace platform
