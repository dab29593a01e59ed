#pragma once

#include <string>
#include <string_view>

enum class Mode { Password, Settings, Preview, Saver };

// The switch: the first two characters of the argument string, upper-cased.
// Characters are UTF-8 code points; a byte that starts no valid sequence
// counts as one character, so any bytes at all give a key.
std::string switchKey(std::string_view arguments);

Mode chooseMode(std::string_view arguments);
