#include "platform/Canvas.h"

namespace platform {

std::string printedNumber(long long value) {
  std::string text = value < 0 ? "-" : " ";
  // Negating the most negative value overflows; unsigned arithmetic doesn't.
  unsigned long long magnitude =
      value < 0 ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
  text += std::to_string(magnitude);
  text += ' ';
  return text;
}

}  // namespace platform
