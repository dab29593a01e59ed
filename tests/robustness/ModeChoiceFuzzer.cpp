// libFuzzer target: any bytes as the argument string, and as argv split at
// NULs (the only place argv has them) and joined the way the program does.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/ModeChoice.h"
#include "platform/CommandLine.h"

namespace {

// The table, written from the bytes: "/" is one byte and the letters of the
// switches are one byte each, so the key is "/A" exactly when the arguments
// start with "/a" or "/A".
Mode expectedMode(std::string_view arguments) {
  if (arguments.empty()) return Mode::Settings;
  if (arguments.size() >= 2 && arguments[0] == '/') {
    switch (arguments[1]) {
      case 'a':
      case 'A': return Mode::Password;
      case 'c':
      case 'C': return Mode::Settings;
      case 'p':
      case 'P': return Mode::Preview;
      default: break;
    }
  }
  return Mode::Saver;
}

void check(std::string_view arguments) {
  if (chooseMode(arguments) != expectedMode(arguments)) std::abort();
  const std::string key = switchKey(arguments);
  // Two characters of at most four bytes each, taken from the front.
  if (key.size() > 8 || key.size() > arguments.size()) std::abort();
  if (!arguments.empty() && key.empty()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  check(bytes);

  std::vector<std::string> words{"tarvolin"};
  words.emplace_back();
  for (char c : bytes) {
    if (c == '\0')
      words.emplace_back();
    else
      words.back() += c;
  }
  std::vector<const char*> argv;
  for (const std::string& word : words) argv.push_back(word.c_str());
  check(platform::argumentString(static_cast<int>(argv.size()), argv.data()));
  return 0;
}
