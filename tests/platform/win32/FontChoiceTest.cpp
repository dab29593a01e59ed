// Which face the contest and the Japanese captions are drawn in.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Win32TestSupport.h"
#include "platform/win32/FontChoice.h"

namespace platform::win32 {
namespace {

using test::PrintTo;

// Installed faces in the system's order, each with whether it has the
// glyphs asked about.
class ScriptedFonts final : public FontProbe {
 public:
  explicit ScriptedFonts(std::vector<std::pair<std::wstring, bool>> faces) : faces_(std::move(faces)) {}
  bool installed(const std::wstring& face) override {
    for (const auto& [name, drawing] : faces_)
      if (name == face) return true;
    return false;
  }
  // The glyphs asked for are ignored: the flag given with the face is the whole answer. A face
  // that is not in the list draws nothing.
  bool drawsAll(const std::wstring& face, std::wstring_view) override {
    for (const auto& [name, drawing] : faces_)
      if (name == face) return drawing;
    return false;
  }
  // Keeps the order of the list, which decides the result once no preferred face will do.
  std::vector<std::wstring> faces() override {
    std::vector<std::wstring> names;
    for (const auto& [name, drawing] : faces_) names.push_back(name);
    return names;
  }

 private:
  std::vector<std::pair<std::wstring, bool>> faces_;
};

struct Installed {
  const char* name;
  std::vector<std::pair<std::wstring, bool>> faces;
  // Empty when no face at all draws the glyphs.
  std::optional<std::wstring> chosen;
};

class FaceChoice : public ::testing::TestWithParam<Installed> {};

// The order of preference counts first and the order of installation second; having the glyphs is
// required in both rounds.
TEST_P(FaceChoice, TakesTheFirstPreferredFaceThatDrawsTheGlyphsThenAnyThatDoes) {
  ScriptedFonts fonts(GetParam().faces);
  EXPECT_EQ(chooseFace({L"Meiryo", L"Yu Gothic UI", L"MS UI Gothic"}, CONTEST_GLYPHS, fonts),
            GetParam().chosen);
}

// JapaneseWindows lists Meiryo last and still gets it, so the system's order does not override the
// preference. In NonePreferred two faces draw the glyphs, and IPAGothic wins by coming before Noto
// Sans CJK JP.
INSTANTIATE_TEST_SUITE_P(
    Systems, FaceChoice,
    ::testing::Values(
        Installed{"JapaneseWindows",
                  {{L"MS UI Gothic", true}, {L"Yu Gothic UI", true}, {L"Meiryo", true}},
                  L"Meiryo"},
        Installed{"NoMeiryo",
                  {{L"Arial", false}, {L"MS UI Gothic", true}, {L"Yu Gothic UI", true}},
                  L"Yu Gothic UI"},
        Installed{"OnlyTheOldest", {{L"Tahoma", false}, {L"MS UI Gothic", true}}, L"MS UI Gothic"},
        Installed{
            "PreferredButWithoutTheGlyphs", {{L"Meiryo", false}, {L"Yu Gothic UI", true}}, L"Yu Gothic UI"},
        Installed{"NonePreferred",
                  {{L"Tahoma", false}, {L"IPAGothic", true}, {L"Noto Sans CJK JP", true}},
                  L"IPAGothic"},
        Installed{"NoneDraws", {{L"Tahoma", false}, {L"Arial", false}}, std::nullopt}),
    [](const auto& test) { return std::string(test.param.name); });

// Runs on the fonts of the machine itself, so it needs one with the contest's glyphs. The chosen
// face is checked again through a fresh GdiFontProbe.
TEST(InstalledFonts, OneFaceDrawsTheContestsGlyphs) {
  const std::wstring& face = japaneseFace();
  ASSERT_FALSE(face.empty()) << "no installed font has ♪, 〒 and ＠";
  GdiFontProbe probe;
  EXPECT_TRUE(probe.installed(face));
  EXPECT_TRUE(probe.drawsAll(face, CONTEST_GLYPHS));
}

// GDI quietly substitutes another font for an unknown name, so getting a font is no proof that the
// face exists. The list must not be empty, or the first answer would mean little.
TEST(InstalledFonts, AFaceThatIsNotThereIsNotInstalled) {
  GdiFontProbe probe;
  EXPECT_FALSE(probe.installed(L"No Such Face Anywhere"));
  EXPECT_FALSE(probe.faces().empty());
}

}  // namespace
}  // namespace platform::win32
