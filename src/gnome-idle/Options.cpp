/*
 * Reads the arguments in one pass, splitting each into a name and perhaps a value, and returns at
 * the first one it cannot take. A repeated option overwrites the earlier one, and --help does not
 * end the pass, so an error after it still wins.
 */
#include "gnome-idle/Options.h"

#include <charconv>
#include <optional>

#include "gnome-idle/Tunables.h"

namespace gnome_idle {
namespace {

// Digits only: strtoull would take "-5", " 5" and "5s" along.
std::optional<std::uint64_t> parseSeconds(const std::string& text) {
  std::uint64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // A number too big for 64 bits sets error; "5s" parses as 5 but leaves stop short of end.
  if (text.empty() || error != std::errc{} || stop != end) return std::nullopt;
  if (value == 0 || value > MAX_TIMEOUT_SECONDS) return std::nullopt;
  return value;
}

}  // namespace

std::string usageText() {
  return std::string("usage: ") + PROGRAM_NAME + " [--timeout SECONDS] [--saver PATH]";
}

std::variant<Options, UsageError> parseOptions(const std::vector<std::string>& arguments) {
  Options options;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::string name = arguments[i];
    std::optional<std::string> value;
    // Both "--timeout 60" and "--timeout=60".
    if (const auto equals = name.find('='); name.starts_with("--") && equals != std::string::npos) {
      // Split at the first '=', so "--saver=/a=b" gives "/a=b".
      value = name.substr(equals + 1);
      name.resize(equals);
    }
    if (name == "--help" && !value) {
      options.help = true;
      continue;
    }
    // "--help=x" ends up here too, as an unknown option.
    if (name != "--timeout" && name != "--saver") {
      if (!name.starts_with("-")) return UsageError{"unexpected argument \"" + arguments[i] + "\""};
      return UsageError{"unknown option \"" + arguments[i] + "\""};
    }
    if (!value) {
      if (i + 1 == arguments.size()) return UsageError{name + " needs a value"};
      // Taken whatever it looks like: "--saver --help" makes "--help" the path.
      value = arguments[++i];
    }
    if (name == "--timeout") {
      const auto seconds = parseSeconds(*value);
      if (!seconds) {
        return UsageError{"--timeout takes whole seconds from 1 to " + std::to_string(MAX_TIMEOUT_SECONDS) +
                          ", not \"" + *value + "\""};
      }
      options.timeoutSeconds = *seconds;
    } else {
      // An empty path would read as no --saver given.
      if (value->empty()) return UsageError{"--saver needs a path"};
      options.saver = *value;
    }
  }
  return options;
}

}  // namespace gnome_idle
