#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/Ending.h"
#include "platform/EventPump.h"
#include "platform/Monitors.h"
#include "platform/Random.h"
#include "platform/SystemSettings.h"

namespace platform {

class Form;
class FormPeer;

// Everything a run needs of the system it runs on, one object a run. Each
// backend (Qt on X11, Win32) has its own; tests have a fake. Opening one is
// cheap: windows and the connection to the display come only when a form,
// a message or the pump first needs them, so a second copy or a preview
// ends before any of that.
class Platform {
 public:
  virtual ~Platform() = default;

  // What follows the program's name on its command line, as UTF-8.
  virtual std::string argumentString() = 0;

  // True when another copy of the program already runs for this user and
  // display (session). The first call makes the claim, which this copy then
  // holds until it ends.
  virtual bool anotherCopyRuns() = 0;

  // A modal message titled "Tarvolin" with one OK button and no icon;
  // returns once it is dismissed.
  virtual void messageBox(std::string_view utf8) = 0;

  // The window behind a form. Only Form's constructor calls this.
  virtual std::unique_ptr<FormPeer> createFormPeer(Form& form) = 0;

  // Serves the open forms' events until one of their handlers ends the
  // program.
  virtual void serveForms() = 0;

  // `stop` runs from the event pump when the system asks the program to
  // stop: a signal on Linux, the end of the session on Windows.
  virtual void onStopRequest(std::function<void()> stop) = 0;

  virtual EventPump& pump() = 0;
  virtual Random& random() = 0;
  virtual SystemSettings& systemSettings() = 0;
  virtual Monitors& monitors() = 0;
  virtual Ending& ending() = 0;
};

}  // namespace platform
