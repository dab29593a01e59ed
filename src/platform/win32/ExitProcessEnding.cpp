#include "platform/win32/ExitProcessEnding.h"

#include <cstdio>

#include "platform/Tunables.h"
#include "platform/win32/Win32.h"

namespace platform::win32 {
namespace {

// What the ending asked of the system (the screen saver's flag, the pointer
// shown again) is carried out by the time this returns. Under Wine the
// requests reach the X server only when the thread next looks at its queue,
// and Wine's desktop process, which holds the full-screen pointer clip with
// our hidden pointer on it, lets go of it only once it has asked us for the
// pointer's image again. Naming the image makes it ask; looking at the queue
// until it has been quiet for a moment answers. On Windows the queue is quiet
// at once, and this costs one quiet period.
void settleWithTheSystem() {
  SetCursor(LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW)));
  const ULONGLONG giveUpAt =
      GetTickCount64() + static_cast<ULONGLONG>(tunables::WINDOWS_END_SETTLE_LIMIT.count());
  const DWORD quiet = static_cast<DWORD>(tunables::WINDOWS_END_QUIET.count());
  while (GetTickCount64() < giveUpAt) {
    // Wine carries out what is buffered for X as the thread waits for input.
    const DWORD woken = MsgWaitForMultipleObjectsEx(0, nullptr, quiet, QS_ALLINPUT & ~QS_PAINT, 0);
    // Messages sent to us are answered inside PeekMessage. Posted ones, such
    // as the input that ended the saver, are for windows that are done with,
    // and so are repaints, which would come back for as long as a window
    // shows.
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0,
                        PM_REMOVE | PM_QS_INPUT | PM_QS_POSTMESSAGE | PM_QS_SENDMESSAGE)) {
    }
    if (woken == WAIT_TIMEOUT) return;
  }
}

}  // namespace

void ExitProcessEnding::end() {
  // No destructor runs, but what was written to stderr gets out.
  std::fflush(nullptr);
  settleWithTheSystem();
  ExitProcess(0);
}

}  // namespace platform::win32
