#pragma once

#include <string>

namespace platform {

// The socket a Wayland client connects to for WAYLAND_DISPLAY: the name
// itself when it is a path, else that name ("wayland-0" when unset) in
// XDG_RUNTIME_DIR; empty when a relative name has no runtime directory to
// lie in.
std::string waylandSocketPath(const char* waylandDisplay, const char* runtimeDir);

// The scope of one copy on a Wayland session: every start that reaches the
// same compositor, whatever name it was given, agrees on it.
std::string instanceScopeForWayland(const char* waylandDisplay, const char* runtimeDir);

}  // namespace platform
