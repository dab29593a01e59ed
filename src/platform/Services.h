#pragma once

#include <QSize>
#include <QString>

namespace platform {

// The primary screen's size in twips.
QSize screenSizeTwips();

// A modal message titled "Tarvolin" with one OK button and no icon; returns
// once it is dismissed.
void messageBox(const QString& text);

}  // namespace platform
