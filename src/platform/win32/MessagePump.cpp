#include "platform/win32/MessagePump.h"

#include <algorithm>

#include "platform/Tunables.h"

namespace platform::win32 {

void MessagePump::pump(int pumps, const bool& quit) {
  static const bool never = false;
  pumpOrCut(pumps, quit, never);
}

void MessagePump::pumpOrCut(int pumps, const bool& quit, const bool& cut) {
  const Clock::time_point called = Clock::now();
  const Clock::time_point start = called - scheduled_ <= tunables::PUMP_SCHEDULE_SLACK ? scheduled_ : called;
  const Clock::time_point deadline = start + std::max(pumps, 0) * tunables::PUMP_DURATION;
  scheduled_ = deadline;
  for (;;) {
    if (drain(quit, cut, deadline)) return;
    const Clock::time_point now = Clock::now();
    if (now >= deadline) return;
    // Rounded up, so the wait never ends just short of the deadline and
    // spins through one-millisecond waits.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
    MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(left.count()), QS_ALLINPUT,
                                MWMO_INPUTAVAILABLE);
  }
}

bool MessagePump::drain(const bool& quit, const bool& cut, Clock::time_point until) {
  MSG message;
  // Sent messages are handled inside PeekMessage itself, so the flag is
  // looked at after every call, not only after a dispatch.
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    dispatch(message);
    if (quit || cut) return true;
    // A flood of input must not hold the pause past its end.
    if (Clock::now() >= until) return false;
  }
  return quit || cut;
}

void MessagePump::serve() {
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) dispatch(message);
}

void MessagePump::addDialog(HWND dialog) {
  dialogs_.push_back(dialog);
}

void MessagePump::removeDialog(HWND dialog) {
  std::erase(dialogs_, dialog);
}

void MessagePump::dispatch(MSG& message) {
  if (message.hwnd != nullptr && !dialogs_.empty()) {
    const HWND root = GetAncestor(message.hwnd, GA_ROOT);
    if (std::find(dialogs_.begin(), dialogs_.end(), root) != dialogs_.end() &&
        IsDialogMessageW(root, &message))
      return;
  }
  TranslateMessage(&message);
  DispatchMessageW(&message);
}

}  // namespace platform::win32
