#include "platform/win32/InstanceMutex.h"

#include <cstdio>

namespace platform::win32 {

InstanceMutex::InstanceMutex(std::wstring name) : name_(std::move(name)) {}

InstanceMutex::~InstanceMutex() {
  if (handle_ != nullptr) CloseHandle(handle_);
}

bool InstanceMutex::anotherCopyRuns() {
  if (answer_) return *answer_;
  handle_ = CreateMutexW(nullptr, FALSE, name_.c_str());
  const DWORD error = GetLastError();
  if (handle_ != nullptr) {
    answer_ = error == ERROR_ALREADY_EXISTS;
  } else if (error == ERROR_ACCESS_DENIED) {
    // A copy started by another user in this session holds it.
    answer_ = true;
  } else {
    // Something that is not a mutex has the name. Running without the
    // claim beats never running at all.
    std::fprintf(stderr, "tarvolin: cannot take the one-copy mutex (error %lu); running anyway\n",
                 static_cast<unsigned long>(error));
    answer_ = false;
  }
  return *answer_;
}

}  // namespace platform::win32
