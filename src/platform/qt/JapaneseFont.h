#pragma once

#include <QFont>
#include <QString>

namespace platform {

// One face for every Japanese text and glyph, so kana, digits and symbols
// don't come from different fonts.
QFont japaneseFont();

// Whether some face, fallbacks included, draws every character of `text`.
bool fontDrawsAll(const QFont& font, const QString& text);

}  // namespace platform
