/*
 * Builds one font from the tunable family list, in order of preference, and checks text against a
 * font's metrics.
 */
#include "platform/qt/JapaneseFont.h"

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

bool fontDrawsAll(const QFont& font, const QString& text) {
  const QFontMetrics metrics(font);
  // UCS-4 makes a surrogate pair one character to look up; empty text gives true.
  for (uint character : text.toUcs4())
    if (!metrics.inFontUcs4(character)) return false;
  return true;
}

}  // namespace platform
