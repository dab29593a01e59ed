#pragma once

#include <QWidget>

#include "fakes/Fakes.h"
#include "platform/Form.h"
#include "platform/qt/ChosenPeer.h"
#include "platform/qt/QtDialogPeer.h"
#include "platform/x11/X11Platform.h"
#include "platform/x11/X11SaverPeer.h"

namespace qttest {

// The real Linux platform, X11's, on the test's QApplication, ending
// through a counter, since Qt lets no exception through its event dispatch.
struct TestPlatform {
  TestPlatform() { platform.useEnding(ending); }

  static inline char name[] = "tarvolin_qt_tests";
  static inline char* argv[] = {name, nullptr};
  fakes::CountingEnding ending;
  platform::X11Platform platform{1, argv};
};

inline platform::FormPeer& chosenOf(platform::Form& form) {
  return static_cast<platform::ChosenPeer&>(form.peer()).chosen();
}

// The window of a form that is no saver screen.
inline platform::QtDialogPeer& peerOf(platform::Form& form) {
  return static_cast<platform::QtDialogPeer&>(chosenOf(form));
}

inline platform::X11SaverPeer& saverPeerOf(platform::Form& form) {
  return static_cast<platform::X11SaverPeer&>(chosenOf(form));
}

inline QWidget& widgetOf(platform::Form& form) {
  if (auto* saver = dynamic_cast<platform::X11SaverPeer*>(&chosenOf(form))) return saver->widget();
  return peerOf(form).widget();
}

}  // namespace qttest
