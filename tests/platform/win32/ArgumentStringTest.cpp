// The argument string on Windows: the command line without the program's
// name, as Windows quotes the name, in UTF-8.

#include <gtest/gtest.h>

#include "Win32TestSupport.h"
#include "platform/win32/ArgumentString.h"
#include "platform/win32/Utf.h"

namespace platform::win32 {
namespace {

using test::PrintTo;

struct Line {
  const char* name;
  const wchar_t* commandLine;
  const char* arguments;  // UTF-8
};

class ArgumentString : public ::testing::TestWithParam<Line> {};

TEST_P(ArgumentString, IsWhatFollowsTheProgramsName) {
  EXPECT_EQ(toUtf8(afterProgramName(GetParam().commandLine)), GetParam().arguments);
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, ArgumentString,
    ::testing::Values(
        // As Windows itself starts a screen saver.
        Line{"QuotedPathWithBlanks", L"\"C:\\Program Files\\Tarvolin\\tarvolin.scr\" /s", "/s"},
        Line{"ShortPathUnquoted", L"C:\\WINDOWS\\SYSTEM32\\TARVOL~1.SCR /S", "/S"},
        Line{"SettingsWithWindowHandle", L"\"C:\\Windows\\System32\\tarvolin.scr\" /c:1234", "/c:1234"},
        Line{"PreviewWithHandleAfterIt", L"C:\\x.scr /p 1234", "/p 1234"},
        Line{"PasswordWithHandleAfterIt", L"C:\\x.scr /a 5678", "/a 5678"},
        Line{"NoArguments", L"C:\\x.scr", ""}, Line{"QuotedNameAlone", L"\"C:\\a b\\x.scr\"", ""},
        Line{"OnlyBlanksAfterTheName", L"x.scr  \t ", ""},
        Line{"TabsAndBlanksBeforeTheSwitch", L"x.scr \t  /a", "/a"},
        // Quotes may cover only part of the name; a blank inside them is
        // still part of it.
        Line{"QuotesInsideTheName", L"C:\\\"My Savers\"\\x.scr /s", "/s"},
        Line{"QuotesInArgumentsKept", L"x.scr \"/s\"", "\"/s\""},
        Line{"BlanksInsideArgumentsKept", L"x.scr /c  1234 ", "/c  1234 "},
        Line{"UnclosedQuoteIsAllName", L"\"C:\\x.scr /s", ""},
        Line{"LeadingBlankMeansAnEmptyName", L" /s", "/s"},
        Line{"JapaneseFolder", L"\"C:\\スクリーン セーバー\\x.scr\" /s", "/s"},
        Line{"JapaneseArgument", L"x.scr /設定", "/設定"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(Utf, ConvertsBothWaysWithoutLoss) {
  const std::string utf8 = "パスワードには対応していませんm(_ _)m ♪〒＠";
  EXPECT_EQ(toUtf8(toUtf16(utf8)), utf8);
  EXPECT_EQ(toUtf16("設定"), L"設定");
}

TEST(Utf, BrokenInputBecomesReplacementCharacters) {
  EXPECT_EQ(toUtf16("a\xFF"
                    "b"),
            L"a\xFFFD"
            L"b");
  EXPECT_EQ(toUtf8(std::wstring(L"a\xD800"
                                L"b")),
            "a\xEF\xBF\xBD"
            "b");
}

}  // namespace
}  // namespace platform::win32
