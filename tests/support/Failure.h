#pragma once

#include <stdexcept>
#include <string>

namespace support {

// A run that cannot go on: the test that asked fails, or the benchmark
// ends, with this one line.
[[noreturn]] inline void fail(const std::string& what) {
  throw std::runtime_error(what);
}

}  // namespace support
