#pragma once

#include <QWidget>

#include "fakes/Fakes.h"
#include "platform/Form.h"
#include "platform/qt/QtFormPeer.h"
#include "platform/qt/QtPlatform.h"

namespace qttest {

// The real Linux platform on the test's QApplication, ending through a
// counter, since Qt lets no exception through its event dispatch.
struct TestPlatform {
  TestPlatform() { platform.useEnding(ending); }

  static inline char name[] = "tarvolin_qt_tests";
  static inline char* argv[] = {name, nullptr};
  fakes::CountingEnding ending;
  platform::QtPlatform platform{1, argv};
};

inline platform::QtFormPeer& peerOf(platform::Form& form) {
  return static_cast<platform::QtFormPeer&>(form.peer());
}

inline QWidget& widgetOf(platform::Form& form) {
  return peerOf(form).widget();
}

}  // namespace qttest
