#include "platform/win32/Win32Platform.h"

#include <cstdio>

#include "platform/win32/ArgumentString.h"
#include "platform/win32/Utf.h"
#include "platform/win32/Win32FormPeer.h"

namespace platform::win32 {

Win32Platform::Win32Platform(std::wstring oneCopyName, Win32Monitors::Lister listMonitors)
    : oneCopy_(std::move(oneCopyName)), monitors_(std::move(listMonitors)) {}

std::string Win32Platform::argumentString() {
  return toUtf8(afterProgramName(GetCommandLineW()));
}

bool Win32Platform::anotherCopyRuns() {
  return oneCopy_.anotherCopyRuns();
}

void Win32Platform::messageBox(std::string_view utf8) {
  const std::wstring text = toUtf16(utf8);
  // MB_OK alone: one button and no icon, and so no sound either. Failing,
  // MessageBoxW gives 0, and -1 when its dialog could not be made; closed
  // through its close box it may give IDCANCEL, which is a dismissal too.
  if (MessageBoxW(nullptr, text.c_str(), L"Tarvolin", MB_OK) <= 0) {
    std::fprintf(stderr, "tarvolin: cannot show the message (error %lu); is there a display?\n",
                 static_cast<unsigned long>(GetLastError()));
    std::fflush(stderr);
    ExitProcess(1);
  }
}

std::unique_ptr<FormPeer> Win32Platform::createFormPeer(Form& form) {
  return std::make_unique<Win32FormPeer>(form, *this);
}

void Win32Platform::serveForms() {
  pump_.serve();
}

void Win32Platform::onStopRequest(std::function<void()> stop) {
  stop_ = std::move(stop);
}

void Win32Platform::requestStop() {
  if (stop_) stop_();
}

}  // namespace platform::win32
