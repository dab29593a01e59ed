#pragma once

#include <QString>

namespace platform {

// A modal message titled "Tarvolin" with one OK button and no icon; returns
// once it is dismissed.
void showMessageBox(const QString& text);

}  // namespace platform
