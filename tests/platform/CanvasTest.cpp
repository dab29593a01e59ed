/*
 * Pins the text of printedNumber, down to the lowest long long, whose magnitude does not fit in
 * the same type.
 */
#include <gtest/gtest.h>

#include <limits>

#include "platform/Canvas.h"

namespace {

TEST(PrintedNumber, HasTheSignsPlaceDigitsAndOneTrailingBlank) {
  const std::pair<long long, const char*> cases[] = {
      {519, " 519 "},
      {0, " 0 "},
      {-3, "-3 "},
      {40000, " 40000 "},
      {std::numeric_limits<long long>::min(), "-9223372036854775808 "}};
  for (const auto& [value, text] : cases) EXPECT_EQ(platform::printedNumber(value), text);
}

}  // namespace
