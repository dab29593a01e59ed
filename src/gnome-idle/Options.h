#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace gnome_idle {

struct Options {
  // Empty: a little before GNOME blanks the screen (see IdleDelay.h).
  std::optional<std::uint64_t> timeoutSeconds;
  // Empty: the saver installed beside the runner, else the one on PATH.
  std::string saver;
  bool help = false;
};

// What is wrong with a command line, in a few words for the user.
struct UsageError {
  std::string message;
};

// The arguments after the program's name.
std::variant<Options, UsageError> parseOptions(const std::vector<std::string>& arguments);

std::string usageText();

}  // namespace gnome_idle
