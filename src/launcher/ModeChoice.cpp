#include "launcher/ModeChoice.h"

#include <cstdint>

namespace {

// Length of the UTF-8 sequence that starts at `text`, or 1 where the bytes
// there are not a valid sequence.
std::size_t characterLength(std::string_view text) {
  const auto lead = static_cast<std::uint8_t>(text[0]);
  std::size_t length = 1;
  std::uint8_t secondMin = 0x80;
  std::uint8_t secondMax = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) secondMin = 0xA0;  // overlong
    if (lead == 0xED) secondMax = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) secondMin = 0x90;  // overlong
    if (lead == 0xF4) secondMax = 0x8F;  // beyond U+10FFFF
  } else {
    return 1;
  }
  if (text.size() < length) return 1;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<std::uint8_t>(text[i]);
    const std::uint8_t min = i == 1 ? secondMin : 0x80;
    const std::uint8_t max = i == 1 ? secondMax : 0xBF;
    if (next < min || next > max) return 1;
  }
  return length;
}

}  // namespace

std::string switchKey(std::string_view arguments) {
  std::string key;
  for (int characters = 0; characters < 2 && !arguments.empty(); ++characters) {
    const std::size_t length = characterLength(arguments);
    key.append(arguments.substr(0, length));
    arguments.remove_prefix(length);
  }
  // Only ASCII letters are upper-cased: no other character upper-cases to one
  // of the switches' letters, so the choice is the same as with full case
  // mapping.
  for (char& c : key)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return key;
}

Mode chooseMode(std::string_view arguments) {
  const std::string key = switchKey(arguments);
  if (key == "/A") return Mode::Password;
  if (key == "/C") return Mode::Settings;
  if (key == "/P") return Mode::Preview;
  if (key.empty()) return Mode::Settings;
  return Mode::Saver;
}
