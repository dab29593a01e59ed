/*
 * Works out which compositor socket the environment values lead to, and turns that path into a key
 * meant to be equal for different spellings of it.
 */
#include "platform/wayland/WaylandSocket.h"

#include <filesystem>
#include <system_error>

namespace platform {

std::string waylandSocketPath(const char* waylandDisplay, const char* runtimeDir) {
  const std::string name = waylandDisplay != nullptr && *waylandDisplay != '\0' ? waylandDisplay : "wayland-0";
  if (name.front() == '/') return name;
  // A relative runtime directory counts as missing, so the socket path does not hang on the
  // working directory.
  if (runtimeDir == nullptr || *runtimeDir != '/') return {};
  return (std::filesystem::path(runtimeDir) / name).string();
}

std::string instanceScopeForWayland(const char* waylandDisplay, const char* runtimeDir) {
  const std::string path = waylandSocketPath(waylandDisplay, runtimeDir);
  if (path.empty()) return {};
  // "/run/user/1000//wayland-1" and a link to it name one compositor.
  std::error_code ignored;
  // On an error this comes back empty, and the path is then only tidied as text, with links left
  // unresolved.
  const std::filesystem::path canonical = std::filesystem::weakly_canonical(path, ignored);
  return "wayland:" + (canonical.empty() ? std::filesystem::path(path).lexically_normal() : canonical).string();
}

}  // namespace platform
