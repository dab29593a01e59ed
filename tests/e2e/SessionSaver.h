#pragma once

// The saver on a desktop session of the test's own (a headless sway or
// GNOME Shell), run as that session's user, the way the session's idle tool
// starts it, and the checks every such test makes of it.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "Basics.h"

namespace e2e {

// How the saver reaches the session: natively, with only WAYLAND_DISPLAY,
// or through Xwayland, with only DISPLAY.
enum class Route { Wayland, Xwayland };

// How long a saver must stay once it covers the screen: one that ends by
// itself on the pointer's first report does so within 100 ms.
inline constexpr Millis STAYS_FOR = 500ms;

// Where `image` is not black at the corners and the middle of the edges
// of `area`, as " (x, y) #rrggbb": empty when the saver covers it, whatever
// the contest shows in the middle.
template <typename Image, typename Rect>
std::string litEdges(const Image& image, const Rect& area) {
  if (area.width <= 0 || area.height <= 0) return "an empty area";
  std::string lit;
  const int left = area.x, top = area.y, right = area.x + area.width - 1, bottom = area.y + area.height - 1;
  const int midX = area.x + area.width / 2, midY = area.y + area.height / 2;
  for (const auto& [x, y] : {std::pair{left, top}, {right, top}, {left, bottom}, {right, bottom}, {midX, top},
                             {left, midY}, {right, midY}, {midX, bottom}})
    if (const std::uint32_t colour = image.at(x, y); colour != 0x000000) {
      char text[40];
      std::snprintf(text, sizeof text, " (%d, %d) #%06x", x, y, colour);
      lit += text;
    }
  return lit;
}

// `argv` as the session's user, with the session's environment, a plain
// PATH and a UTF-8 locale; its output goes to `log` plus ".out" and ".err".
template <typename Session>
Process::Setup sessionRun(const Session& session, const std::vector<std::string>& argv,
                          const std::filesystem::path& log) {
  Process::Setup run;
  run.argv = session.asUser(argv);
  run.env = session.environment();
  run.env["PATH"] = "/usr/bin:/bin";
  run.env["LANG"] = "C.UTF-8";
  run.env["HOME"] = session.runtimeDir().string();
  run.stdoutPath = log.string() + ".out";
  run.stderrPath = log.string() + ".err";
  return run;
}

// A real move: a mouse sends a run of small steps, some milliseconds
// apart, and the toolkit folds those that queue up into one.
template <typename Pointer>
void moveAsAMouseDoes(Pointer& pointer) {
  for (int step = 0; step < 5; ++step) {
    pointer.moveBy(2, 0);
    sleepFor(10ms);
  }
}

// Still running a while after it came up, with no input meanwhile.
inline testing::AssertionResult staysUp(Process& program) {
  sleepFor(STAYS_FOR);
  if (!program.running())
    return testing::AssertionFailure() << "ended by itself " << millisSince(program.startedAt())
                                       << " ms after it started: " << program.stderrText();
  return testing::AssertionSuccess();
}

inline testing::AssertionResult endsWithZero(Process& program, const std::string& after) {
  const std::optional<ExitStatus> status = program.waitExit(EXIT_TIMEOUT);
  if (!status)
    return testing::AssertionFailure() << "still running " << EXIT_TIMEOUT.count() << " ms after " << after;
  if (!status->exitedZero())
    return testing::AssertionFailure() << "ended with " << *status << ": " << program.stderrText();
  return testing::AssertionSuccess();
}

}  // namespace e2e
