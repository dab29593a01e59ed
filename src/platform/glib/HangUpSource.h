#pragma once

#include <functional>
#include <memory>

namespace platform {

// A display connection's end, seen from the thread's default GLib main
// context: `lost` runs once, from the context's dispatch, when the socket
// `fd` hangs up or fails, or when `broken` (the connection's library, which
// may find the end first on a thread of its own) says it is broken at any
// round of the context. The socket's input is left to its reader: a
// readable socket does not wake the context for this.
//
// It is dispatched ahead of the sources of ordinary priority, so in the
// round in which the end is seen nothing else runs before `lost`.
class HangUpSource {
 public:
  HangUpSource(int fd, std::function<bool()> broken, std::function<void()> lost);
  ~HangUpSource();
  HangUpSource(const HangUpSource&) = delete;
  HangUpSource& operator=(const HangUpSource&) = delete;

 private:
  struct Source;
  bool due() const;
  void fire();

  Source* source_ = nullptr;
  std::function<bool()> broken_;
  std::function<void()> lost_;
  bool fired_ = false;
};

}  // namespace platform
