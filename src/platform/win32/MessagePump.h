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
  void pumpOrCut(int pumps, const bool& quit, const bool& cut) override;
  // Dispatches until WM_QUIT; the forms' handlers end the program first.
  void serve();
  // Dispatches queued messages until none is left, `quit` is raised or
  // `until` has passed; true if `quit` was raised.
  bool drain(const bool& quit, Clock::time_point until = Clock::time_point::max()) {
    static const bool never = false;
    return drain(quit, never, until);
  }
  // The same, which also stops when `cut` is raised; true if either was.
  bool drain(const bool& quit, const bool& cut, Clock::time_point until);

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
