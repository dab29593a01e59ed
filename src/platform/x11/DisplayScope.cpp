#include "platform/x11/DisplayScope.h"

namespace platform {

std::string instanceScopeForDisplay(const char* display) {
  if (display == nullptr) return {};
  std::string scope(display);
  // ":1" and ":1.0" are the same server; the screen number doesn't matter.
  const std::size_t colon = scope.rfind(':');
  const std::size_t dot = scope.rfind('.');
  if (colon != std::string::npos && dot != std::string::npos && dot > colon) scope.resize(dot);
  if (colon == std::string::npos) return scope;
  // So are "unix:1" and ":01": Xlib and xcb take the host "unix" for the
  // local socket, as they take no host, and read the number as a number.
  std::string host = scope.substr(0, colon);
  std::string number = scope.substr(colon + 1);
  if (host == "unix") host.clear();
  while (number.size() > 1 && number.front() == '0') number.erase(0, 1);
  return host + ":" + number;
}

}  // namespace platform
