/*
 * Builds the font for Japanese text from the tunable family list and checks whether a font has
 * every character of a text.
 */
#include "platform/JapaneseFont.h"

#include <QFontMetrics>
#include <QStringList>

#include "platform/Tunables.h"

namespace platform {

QFont japaneseFont() {
  QStringList families;
  for (const char* family : tunables::JAPANESE_FONT_FAMILIES) families << QString::fromLatin1(family);
  QFont font;
  font.setFamilies(families);
  return font;
}

bool fontDrawsAll(const QFont& font, std::u32string_view text) {
  const QFontMetrics metrics(font);
  // Stops at the first missing character; empty text passes.
  for (char32_t character : text)
    if (!metrics.inFontUcs4(static_cast<uint>(character))) return false;
  return true;
}

}  // namespace platform
