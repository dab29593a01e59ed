#pragma once

#include <optional>
#include <string>

#include "platform/win32/Win32.h"

namespace platform::win32 {

// The name every copy of the program claims. Local\ is the logon session's
// own namespace, so another user's session runs its own copy.
inline constexpr wchar_t ONE_COPY_MUTEX_NAME[] = L"Local\\Tarvolin.OneCopy";

// One copy per session: a named mutex that the first copy creates and holds
// until it ends; the system drops it with the last handle, so a copy that
// was killed leaves nothing behind.
class InstanceMutex {
 public:
  explicit InstanceMutex(std::wstring name);
  ~InstanceMutex();
  InstanceMutex(const InstanceMutex&) = delete;
  InstanceMutex& operator=(const InstanceMutex&) = delete;

  // The first call makes the claim; later calls give the same answer.
  bool anotherCopyRuns();

 private:
  std::wstring name_;
  HANDLE handle_ = nullptr;
  std::optional<bool> answer_;
};

}  // namespace platform::win32
