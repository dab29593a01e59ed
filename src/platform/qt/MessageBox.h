#pragma once

#include <QString>

namespace platform {

class DialogWindows;

// A modal message titled "Tarvolin" with one OK button and no icon; returns
// once it is dismissed, or once another client has destroyed its window
// (where `windows` tells of that), with 0; or with the status of a failure
// that ended Qt's loops.
int showMessageBox(const QString& text, DialogWindows* windows);

}  // namespace platform
