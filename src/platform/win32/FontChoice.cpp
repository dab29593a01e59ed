/*
 * Finds a font face whose own glyphs cover a given text, and builds the GDI fonts drawn with it.
 * chooseFace holds the order of preference and puts its questions to a FontProbe; GdiFontProbe
 * answers them from GDI through one memory DC that it owns. japaneseFace runs that search on first
 * use and keeps the result for the rest of the run. The probe and createFont both fill their
 * LOGFONTW in logFontFor.
 */
#include "platform/win32/FontChoice.h"

#include <cwchar>

#include "platform/Tunables.h"
#include "platform/win32/Utf.h"

namespace platform::win32 {
namespace {

// Any size will do to look at glyphs.
constexpr int PROBE_PIXELS = 16;

LOGFONTW logFontFor(const std::wstring& face, int height) {
  // Zeroed, so a face name cut at LF_FACESIZE - 1 characters still ends in a nul.
  LOGFONTW font{};
  font.lfHeight = height;
  font.lfCharSet = DEFAULT_CHARSET;
  font.lfQuality = ANTIALIASED_QUALITY;
  font.lfOutPrecision = OUT_TT_PRECIS;
  font.lfWeight = FW_NORMAL;
  // LF_FACESIZE holds the terminating nul too.
  std::wcsncpy(font.lfFaceName, face.c_str(), LF_FACESIZE - 1);
  return font;
}

int CALLBACK noteFound(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
  *reinterpret_cast<bool*>(found) = true;
  // Zero stops the enumeration; one match is enough.
  return 0;
}

// GDI can report a face once per character set, one after another, so only a repeat of the last
// name is dropped: A, A, B gives A, B. Returning 1 keeps the enumeration going.
int CALLBACK collectFace(const LOGFONTW* font, const TEXTMETRICW*, DWORD, LPARAM faces) {
  auto& list = *reinterpret_cast<std::vector<std::wstring>*>(faces);
  const std::wstring face = font->lfFaceName;
  // "@" faces are the same fonts turned for vertical text.
  if (!face.empty() && face.front() != L'@' && (list.empty() || list.back() != face)) list.push_back(face);
  return 1;
}

}  // namespace

std::optional<std::wstring> chooseFace(const std::vector<std::wstring>& preferred, std::wstring_view text,
                                       FontProbe& probe) {
  // installed() comes first because GDI quietly substitutes another font for a missing name, and
  // drawsAll() would then judge the substitute.
  for (const std::wstring& face : preferred)
    if (probe.installed(face) && probe.drawsAll(face, text)) return face;
  for (const std::wstring& face : probe.faces())
    if (probe.drawsAll(face, text)) return face;
  return std::nullopt;
}

GdiFontProbe::GdiFontProbe() : dc_(CreateCompatibleDC(nullptr)) {}

GdiFontProbe::~GdiFontProbe() {
  DeleteDC(dc_);
}

bool GdiFontProbe::installed(const std::wstring& face) {
  LOGFONTW wanted = logFontFor(face, 0);
  bool found = false;
  EnumFontFamiliesExW(dc_, &wanted, noteFound, reinterpret_cast<LPARAM>(&found), 0);
  return found;
}

bool GdiFontProbe::drawsAll(const std::wstring& face, std::wstring_view text) {
  HFONT font = createFont(face, PROBE_PIXELS);
  const HGDIOBJ old = SelectObject(dc_, font);
  const bool all = selectedFontDrawsAll(dc_, text);
  // A font still selected into a DC cannot be deleted, so the old one goes back first.
  SelectObject(dc_, old);
  DeleteObject(font);
  return all;
}

std::vector<std::wstring> GdiFontProbe::faces() {
  LOGFONTW any{};
  any.lfCharSet = DEFAULT_CHARSET;
  std::vector<std::wstring> faces;
  EnumFontFamiliesExW(dc_, &any, collectFace, reinterpret_cast<LPARAM>(&faces), 0);
  return faces;
}

bool selectedFontDrawsAll(HDC dc, std::wstring_view text) {
  if (text.empty()) return true;
  std::vector<WORD> glyphs(text.size());
  // One index comes back per UTF-16 unit; the flag makes a missing glyph 0xFFFF instead of the
  // font's default glyph.
  const DWORD done = GetGlyphIndicesW(dc, text.data(), static_cast<int>(text.size()), glyphs.data(),
                                      GGI_MARK_NONEXISTING_GLYPHS);
  if (done == GDI_ERROR) return false;
  for (const WORD glyph : glyphs)
    if (glyph == 0xFFFF) return false;
  return true;
}

const std::wstring& japaneseFace() {
  static const std::wstring face = [] {
    std::vector<std::wstring> preferred;
    for (const char* name : tunables::WINDOWS_FONT_FACES) preferred.push_back(toUtf16(name));
    GdiFontProbe probe;
    return chooseFace(preferred, CONTEST_GLYPHS, probe).value_or(std::wstring());
  }();
  return face;
}

HFONT createFont(const std::wstring& face, int pixels, int weight) {
  // 16 pixels becomes a height of -16, which GDI takes as the em; a positive value would be the
  // whole cell, with internal leading.
  LOGFONTW font = logFontFor(face, -pixels);
  font.lfWeight = weight;
  return CreateFontIndirectW(&font);
}

}  // namespace platform::win32
