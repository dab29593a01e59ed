/*
 * Checks how the text of a host window's id becomes a number, and how that id and a display name
 * together make an instance scope. A table of strings goes through the parser, where a refused
 * string has to give an empty optional rather than 0. The remaining tests compare scopes with one
 * another and look for a host on a display that is absent.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/x11/HostWindow.h"

// XSCREENSAVER_WINDOW, as the managers write it and as it may be found.
namespace {

struct IdCase {
  const char* name;
  const char* value;
  std::optional<std::uint32_t> id;
};

void PrintTo(const IdCase& c, std::ostream* out) {
  *out << c.name;
}

class HostWindowId : public ::testing::TestWithParam<IdCase> {};

TEST_P(HostWindowId, OnlyAWholeWindowIdNamesAHost) {
  EXPECT_EQ(platform::hostWindowId(GetParam().value), GetParam().id);
}

// 27262980 is 0x1a00004 in decimal, so both notations must give one id. 0x20000000 is 2^29, one
// past the largest 29-bit value, 0x1fffffff. A newline at the end is accepted, a blank in front is
// not.
INSTANTIATE_TEST_SUITE_P(
    Values, HostWindowId,
    ::testing::Values(IdCase{"Hexadecimal", "0x1a00004", 0x1a00004},
                      IdCase{"UpperCaseHex", "0X1A00004", 0x1a00004}, IdCase{"Decimal", "27262980", 27262980},
                      IdCase{"TrailingNewline", "0x200001\n", 0x200001},
                      IdCase{"Unset", nullptr, std::nullopt}, IdCase{"Empty", "", std::nullopt},
                      IdCase{"None", "0", std::nullopt}, IdCase{"Negative", "-5", std::nullopt},
                      IdCase{"LeadingBlank", " 0x200001", std::nullopt},
                      IdCase{"TrailingJunk", "0x200001z", std::nullopt}, IdCase{"Word", "root", std::nullopt},
                      IdCase{"Past29Bits", "0x20000000", std::nullopt},
                      IdCase{"Overflow", "99999999999999999999999", std::nullopt}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(HostWindow, EachHostWindowIsAScopeOfItsOwn) {
  const std::string first = platform::instanceScopeForHost(":1", 0x200001);
  EXPECT_NE(first, platform::instanceScopeForHost(":1", 0x400001)) << "one contest a monitor";
  EXPECT_NE(first, platform::instanceScopeForHost(":2", 0x200001));
  EXPECT_NE(first, ":1") << "a full-screen saver beside a hosted one is another copy";
  EXPECT_EQ(first, platform::instanceScopeForHost(":1", 0x200001));
}

// The id is well formed, so the empty result has to come from the display; this relies on no
// server running as :4095.
TEST(HostWindow, NoDisplayNoHost) {
  EXPECT_EQ(platform::findHostWindow(":4095", "0x200001"), std::nullopt);
}

}  // namespace
