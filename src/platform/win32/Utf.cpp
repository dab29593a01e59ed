/*
 * Converts between UTF-8 and UTF-16 by calling the Windows converter twice, once to learn the
 * length and once to fill a string of exactly that size.
 */
#include "platform/win32/Utf.h"

#include <algorithm>
#include <limits>

#include "platform/win32/Win32.h"

namespace platform::win32 {
namespace {

// Our texts are short; anything past INT_MAX is not ours to convert.
int lengthOf(std::size_t size) {
  return static_cast<int>(std::min<std::size_t>(size, std::numeric_limits<int>::max()));
}

}  // namespace

std::wstring toUtf16(std::string_view utf8) {
  // The converter treats a length of zero as an error, so empty text never reaches it.
  if (utf8.empty()) return {};
  const int length = lengthOf(utf8.size());
  // With an explicit length the input needs no nul, and none is counted in the result.
  const int needed = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(needed), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, wide.data(), needed);
  return wide;
}

std::string toUtf8(std::wstring_view utf16) {
  if (utf16.empty()) return {};
  const int length = lengthOf(utf16.size());
  const int needed = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), length, nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(needed), '\0');
  WideCharToMultiByte(CP_UTF8, 0, utf16.data(), length, narrow.data(), needed, nullptr, nullptr);
  return narrow;
}

}  // namespace platform::win32
