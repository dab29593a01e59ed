// The pace of the Win32 pump's step pauses when each pause wakes late, as
// it does on Windows, whose timer ticks every 15.6 ms by default; Wine's
// waits end on time, so the lateness is put in here, after each pause. A
// pause that starts within the schedule's slack keeps the schedule, so the
// lateness does not add up; beyond it the pauses begin afresh. Prints
// figures; run under Wine (or on Windows).

#include <chrono>
#include <cstdio>

#include "platform/Form.h"
#include "platform/Tunables.h"
#include "platform/win32/Win32FormPeer.h"
#include "platform/win32/Win32Platform.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int STEPS = 100;

class QuietForm final : public platform::Form {
 public:
  using Form::Form;
};

}  // namespace

int main() {
  platform::win32::Win32Platform platform(L"Local\\TarvolinPumpPace");
  QuietForm form(platform);
  form.setStyle(platform::WindowStyle::SaverScreen);
  // A window, so the thread has a message queue as the saver's has.
  static_cast<platform::win32::Win32FormPeer&>(form.peer()).window();
  const bool never = false;
  const double nominal =
      std::chrono::duration<double, std::milli>(tunables::STEP_PAUSE_PUMPS * tunables::PUMP_DURATION).count();
  for (const int lateMs : {0, 1, 8, 16, 19, 25}) {
    const auto start = Clock::now();
    for (int step = 0; step < STEPS; ++step) {
      platform.pump().pump(tunables::STEP_PAUSE_PUMPS, never);
      if (lateMs > 0) Sleep(static_cast<DWORD>(lateMs));
    }
    const double each = std::chrono::duration<double, std::milli>(Clock::now() - start).count() / STEPS;
    std::printf("step pause of %.0f ms, waking %2d ms late: %.1f ms a step\n", nominal, lateMs, each);
  }
  return 0;
}
