#pragma once

#include <string>
#include <string_view>

namespace platform::win32 {

// The core speaks UTF-8 and Windows UTF-16. Bytes that are not UTF-8, and
// lone surrogates, become U+FFFD rather than failing.
std::wstring toUtf16(std::string_view utf8);
std::string toUtf8(std::wstring_view utf16);

}  // namespace platform::win32
