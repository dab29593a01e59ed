#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/Win32.h"

namespace platform::win32 {

// The glyphs that the contest cannot do without.
inline constexpr wchar_t CONTEST_GLYPHS[] = L"♪〒＠";

// What choosing a face needs to know of the installed fonts.
class FontProbe {
 public:
  virtual ~FontProbe() = default;
  virtual bool installed(const std::wstring& face) = 0;
  // Whether the face itself (not a fallback) has a glyph for every character.
  virtual bool drawsAll(const std::wstring& face, std::wstring_view text) = 0;
  // Every installed face, in the system's order.
  virtual std::vector<std::wstring> faces() = 0;
};

// The first of `preferred` that is installed and draws `text`; failing that,
// the first installed face that does; empty if none.
std::optional<std::wstring> chooseFace(const std::vector<std::wstring>& preferred, std::wstring_view text,
                                       FontProbe& probe);

// Asks GDI.
class GdiFontProbe final : public FontProbe {
 public:
  GdiFontProbe();
  ~GdiFontProbe() override;
  GdiFontProbe(const GdiFontProbe&) = delete;
  GdiFontProbe& operator=(const GdiFontProbe&) = delete;

  bool installed(const std::wstring& face) override;
  bool drawsAll(const std::wstring& face, std::wstring_view text) override;
  std::vector<std::wstring> faces() override;

 private:
  HDC dc_;
};

// Whether the font selected into `dc` has a glyph for every character.
bool selectedFontDrawsAll(HDC dc, std::wstring_view text);

// The face for the contest and for Japanese text: the first of the faces
// named in Tunables.h that draws the contest's glyphs, else any face that
// does. Looked up once a run; empty if no installed font has them.
const std::wstring& japaneseFace();

// A font `pixels` high (the em, as a negative LOGFONT height gives it) in
// `face`, smoothed in grey so that text on black is its colour scaled by
// coverage, whatever the system's ClearType setting.
HFONT createFont(const std::wstring& face, int pixels, int weight = FW_NORMAL);

}  // namespace platform::win32
