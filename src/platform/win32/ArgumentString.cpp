#include "platform/win32/ArgumentString.h"

namespace platform::win32 {
namespace {

// Tabs and blanks separate the name, and so does every control character.
bool isBlank(wchar_t c) {
  return c <= L' ';
}

}  // namespace

std::wstring_view afterProgramName(std::wstring_view commandLine) {
  std::size_t at = 0;
  bool quoted = false;
  for (; at < commandLine.size(); ++at) {
    const wchar_t c = commandLine[at];
    if (c == L'"')
      quoted = !quoted;
    else if (!quoted && isBlank(c))
      break;
  }
  while (at < commandLine.size() && isBlank(commandLine[at])) ++at;
  return commandLine.substr(at);
}

}  // namespace platform::win32
