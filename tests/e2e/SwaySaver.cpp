#include "SwaySaver.h"

namespace e2e {
namespace {

constexpr Millis COVER_POLL = 50ms;

}  // namespace

SwaySaverTest::SwaySaverTest(Route route, const support::SwayCompositor::Setup& setup)
    : logs(route == Route::Wayland ? "tarvolin-wayland" : "tarvolin-xwayland"),
      sway(setup),
      input(sway.waylandSocket()),
      route_(route) {}

Process::Setup SwaySaverTest::saverSetup(const std::vector<std::string>& args) {
  std::vector<std::string> argv{E2E_TARVOLIN};
  argv.insert(argv.end(), args.begin(), args.end());
  Process::Setup run = sessionRun(sway, argv, logs.path() / ("run-" + std::to_string(++runs_)));
  // With both set the saver would take Wayland: each route leaves only its
  // own.
  run.env.erase(route_ == Route::Wayland ? "DISPLAY" : "WAYLAND_DISPLAY");
  return run;
}

support::Rect SwaySaverTest::outputRect(const std::string& name) {
  for (const support::SwayOutput& output : sway.outputs())
    if (output.name == name) return output.rect;
  ADD_FAILURE() << "no output " << name;
  return {};
}

testing::AssertionResult SwaySaverTest::covers(Process& program, const support::Rect& area) {
  const auto deadline = Clock::now() + MAP_TIMEOUT;
  std::string lit;
  while (Clock::now() < deadline) {
    if (!program.running())
      return testing::AssertionFailure() << "the saver ended before it covered " << area << ": "
                                         << program.stderrText();
    const support::Image shot = sway.capture(false, area);
    lit = litEdges(shot, support::Rect{0, 0, shot.width, shot.height});
    if (lit.empty()) return testing::AssertionSuccess();
    sleepFor(COVER_POLL);
  }
  return testing::AssertionFailure() << area << " never went black; lit:" << lit << "; "
                                     << program.stderrText();
}

}  // namespace e2e
