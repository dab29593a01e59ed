#pragma once

#include <QSize>
#include <QString>
#include <string>

namespace platform {

// The primary screen's size in twips.
QSize screenSizeTwips();

// A modal message titled "Tarvolin" with one OK button and no icon; returns
// once it is dismissed.
void messageBox(const QString& text);

// Everything after the program's name: the arguments joined by single blanks.
std::string argumentString(int argc, const char* const* argv);

}  // namespace platform
