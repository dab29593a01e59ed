#pragma once

#include <string_view>

namespace platform::win32 {

// What follows the program's name in a command line as GetCommandLineW
// gives it. The name ends at the first blank outside double quotes, as the
// C runtime reads it for WinMain, so a quoted path with blanks in it counts
// as the name; the blanks after the name are skipped. Windows starts a
// screen saver as `"C:\Path\x.scr" /s` or `C:\PATH\X~1.SCR /c:1234`.
std::wstring_view afterProgramName(std::wstring_view commandLine);

}  // namespace platform::win32
