/*
 * Checks how a command line turns into a mode. A table of argument strings goes through
 * chooseMode, and switchKey, which cuts out the first two characters and upper-cases ASCII
 * letters, is tried by itself. In the table /A, /C, /P and an empty line lead to modes other than
 * the saver; every other row expects Mode::Saver.
 */
#include <gtest/gtest.h>

#include "launcher/ModeChoice.h"

namespace {

struct ModeCase {
  std::string arguments;
  Mode expected;
};

// GoogleTest calls this to show a row in its output. Bytes outside printable ASCII come out as
// hex, so a lone 0xFF prints as \xff instead of broken text. std::dec puts the stream back, or
// later numbers would be hex too.
void PrintTo(const ModeCase& c, std::ostream* out) {
  *out << '"';
  // Unsigned, because a signed 0xFF would become -1 and print as ffffffff.
  for (unsigned char byte : c.arguments) {
    if (byte >= 0x20 && byte < 0x7F) *out << byte;
    else *out << "\\x" << std::hex << static_cast<int>(byte) << std::dec;
  }
  *out << '"';
}

class ModeChoice : public ::testing::TestWithParam<ModeCase> {};

TEST_P(ModeChoice, FollowsTheFirstTwoCharactersUpperCased) {
  EXPECT_EQ(chooseMode(GetParam().arguments), GetParam().expected)
      << "arguments: \"" << GetParam().arguments << "\"";
}

// The last row gives its length of 3 because a plain literal would end at the zero byte and test
// "/" a second time.
INSTANTIATE_TEST_SUITE_P(Switches, ModeChoice,
                         ::testing::Values(ModeCase{"/A", Mode::Password}, ModeCase{"/a", Mode::Password},
                                           ModeCase{"/a 1234", Mode::Password},
                                           ModeCase{"/C", Mode::Settings}, ModeCase{"/c", Mode::Settings},
                                           ModeCase{"/c:1234", Mode::Settings}, ModeCase{"", Mode::Settings},
                                           ModeCase{"/P", Mode::Preview}, ModeCase{"/p 4242", Mode::Preview},
                                           ModeCase{"/S", Mode::Saver}, ModeCase{"/s", Mode::Saver},
                                           ModeCase{"-s", Mode::Saver}, ModeCase{"-c", Mode::Saver},
                                           ModeCase{"/", Mode::Saver}, ModeCase{" /c", Mode::Saver},
                                           ModeCase{"c/", Mode::Saver},
                                           // Two characters, not two bytes: "/é" is not "/" plus half of é.
                                           ModeCase{"/\xC3\xA9", Mode::Saver},
                                           // Only ASCII letters fold: a full-width a is not /A.
                                           ModeCase{"/\xEF\xBD\x81", Mode::Saver},
                                           // Bytes that are no UTF-8 still count one character each.
                                           ModeCase{"\xFF"
                                                    "A",
                                                    Mode::Saver},
                                           ModeCase{"/\xFF", Mode::Saver}, ModeCase{"/\xC3", Mode::Saver},
                                           ModeCase{std::string("/\0c", 3), Mode::Saver}));

TEST(SwitchKey, TakesTwoWholeCharactersAndUpperCasesOnlyAscii) {
  EXPECT_EQ(switchKey("/c:1234"), "/C");
  EXPECT_EQ(switchKey("/"), "/");
  EXPECT_EQ(switchKey(""), "");
  // Each of these characters takes three bytes, so the key is six bytes long and the third
  // character is dropped.
  EXPECT_EQ(switchKey("\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86"), "\xE3\x81\x82\xE3\x81\x84");
  EXPECT_EQ(switchKey("\xC3\xA9z"), "\xC3\xA9Z");
  // A truncated sequence is one character per byte, never half a character.
  EXPECT_EQ(switchKey("\xE3\x81"
                      "a"),
            "\xE3\x81");
  // Overlong and surrogate encodings are not valid UTF-8 either.
  EXPECT_EQ(switchKey("\xC0\xAF"
                      "x"),
            "\xC0\xAF");
  // The three bytes count as three characters, so the key is the first two and 0x80 is left off.
  EXPECT_EQ(switchKey("\xED\xA0\x80"), "\xED\xA0");
}

}  // namespace
