#pragma once

#include <chrono>
#include <vector>

#include "platform/EventPump.h"
#include "platform/win32/Win32.h"

namespace platform::win32 {

// The thread's message loop. A pause sleeps in MsgWaitForMultipleObjectsEx
// until a message comes or its deadline passes, then dispatches everything
// queued; keys meant for a dialog go through IsDialogMessage, so Tab, Enter
// and Space work there as in any Windows dialog.
class MessagePump final : public EventPump {
 public:
  using Clock = std::chrono::steady_clock;

  void pump(int pumps, const bool& quit) override;
  // Dispatches until WM_QUIT; the forms' handlers end the program first.
  void serve();
  // Dispatches queued messages until none is left, `quit` is raised or
  // `until` has passed; true if `quit` was raised.
  bool drain(const bool& quit, Clock::time_point until = Clock::time_point::max());

  // Top-level windows whose keyboard the dialog manager handles.
  void addDialog(HWND dialog);
  void removeDialog(HWND dialog);

 private:
  void dispatch(MSG& message);

  std::vector<HWND> dialogs_;
  // Where the last pause was due to end.
  Clock::time_point scheduled_{};
};

}  // namespace platform::win32
