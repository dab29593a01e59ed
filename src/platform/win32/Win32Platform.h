#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ClockRandom.h"
#include "platform/Platform.h"
#include "platform/win32/ExitProcessEnding.h"
#include "platform/win32/InstanceMutex.h"
#include "platform/win32/MessagePump.h"
#include "platform/win32/Win32Monitors.h"
#include "platform/win32/Win32SystemSettings.h"

namespace platform::win32 {

// The program on Windows: user32 and GDI for forms, drawing and input,
// kernel32 for the command line, the one-copy mutex and the end.
class Win32Platform final : public Platform {
 public:
  // `listMonitors` says what monitors there are; tests lay their own out.
  explicit Win32Platform(std::wstring oneCopyName = ONE_COPY_MUTEX_NAME,
                         Win32Monitors::Lister listMonitors = listDisplayMonitors);

  std::string argumentString() override;
  bool anotherCopyRuns() override;
  void messageBox(std::string_view utf8) override;
  std::unique_ptr<FormPeer> createFormPeer(Form& form) override;
  void serveForms() override;
  void onStopRequest(std::function<void()> stop) override;

  EventPump& pump() override { return pump_; }
  Random& random() override { return random_; }
  SystemSettings& systemSettings() override { return settings_; }
  Monitors& monitors() override { return monitors_; }
  Ending& ending() override { return ending_; }

  MessagePump& messagePump() { return pump_; }
  Win32Monitors& win32Monitors() { return monitors_; }
  // The session is ending: runs what onStopRequest() asked for.
  void requestStop();

 private:
  InstanceMutex oneCopy_;
  MessagePump pump_;
  ClockRandom random_;
  Win32SystemSettings settings_;
  Win32Monitors monitors_;
  ExitProcessEnding ending_;
  std::function<void()> stop_;
};

}  // namespace platform::win32
