#pragma once

// What every end-to-end test shares, whatever display server it runs the
// program on: the program's own titles, how long it may take, and how
// cases print.

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>

#include "support/Process.h"
#include "support/Time.h"

namespace e2e {

// The processes and the clock come from the support library the
// benchmarks share; the tests use them by these names.
using support::Clock;
using support::ExitStatus;
using support::Millis;
using support::millisSince;
using support::Process;
using support::sleepFor;
using namespace std::chrono_literals;

inline constexpr char SETTINGS_TITLE[] = "設定";
inline constexpr char MESSAGE_TITLE[] = "Tarvolin";
inline constexpr char SAVER_TITLE[] = "Form1";

// Generous, since a loaded machine starts Qt slowly; a program that works
// is far quicker and a broken one never gets there.
inline constexpr Millis MAP_TIMEOUT = 20s;
inline constexpr Millis EXIT_TIMEOUT = 10s;

// Cases print as their names, not as bytes, in test lists and failures.
template <typename Case>
requires requires(const Case& c) {
  std::string(c.name);
}
void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

// Names a parameterised case after its `name` field.
struct CaseName {
  template <typename Param>
  std::string operator()(const testing::TestParamInfo<Param>& test) const {
    return test.param.name;
  }
};

}  // namespace e2e
