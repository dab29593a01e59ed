/*
 * Measures captures of a sway output and drives one saver process inside a private sway session.
 * The free functions work on pixels alone: one counts a colour, one boxes the round's frame, one
 * tells a sharp picture from an enlarged one. The fixture builds a process setup for its route,
 * Wayland or Xwayland, and polls captures until the saver's black reaches the edges of an area. A
 * test starts the saver from that setup, waits for the cover and then measures further captures.
 */
#include "SwaySaver.h"

#include <algorithm>
#include <fstream>

namespace e2e {
namespace {

constexpr Millis COVER_POLL = 50ms;
constexpr std::uint32_t BLACK = 0x000000;

}  // namespace

int pixelsOf(const support::Image& image, std::uint32_t colour) {
  int showing = 0;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) showing += image.at(x, y) == colour;
  return showing;
}

// The box starts inside out, so the first matching pixel sets all four sides, and right still at
// -1 means no pixel matched. Both ends count, hence the + 1: columns 15 to 515 give a width of
// 501.
std::optional<support::Rect> frameIn(const support::Image& shot) {
  int left = shot.width, top = shot.height, right = -1, bottom = -1;
  for (int y = 0; y < shot.height; ++y)
    for (int x = 0; x < shot.width; ++x)
      if (shot.at(x, y) == FRAME_COLOR) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  if (right < 0) return std::nullopt;
  return support::Rect{left, top, right - left + 1, bottom - top + 1};
}

// Block starts round down to the factor's grid: with factor 2, an area from x = 501 begins at
// block 500. Blocks that would pass the area's far edge are left out.
double unevenBlocks(const support::Image& shot, const support::Rect& area, int factor) {
  int inked = 0, uneven = 0;
  // Only the blocks inside the capture: the area may reach past its edge.
  for (int by = std::max(0, area.y) / factor * factor;
       by + factor <= std::min(shot.height, area.y + area.height); by += factor)
    for (int bx = std::max(0, area.x) / factor * factor;
         bx + factor <= std::min(shot.width, area.x + area.width); bx += factor) {
      const std::uint32_t first = shot.at(bx, by);
      bool ink = false, same = true;
      for (int y = by; y < by + factor; ++y)
        for (int x = bx; x < bx + factor; ++x) {
          ink = ink || shot.at(x, y) != BLACK;
          same = same && shot.at(x, y) == first;
        }
      inked += ink;
      uneven += ink && !same;
    }
  // An area without ink gives 0, the same as a wholly enlarged picture, so only a lower bound on
  // the share also proves that something was drawn.
  return inked == 0 ? 0 : static_cast<double>(uneven) / inked;
}

// The input connects to sway's socket, so sway must stay declared before it in the class.
SwaySaverTest::SwaySaverTest(Route route, const support::SwayCompositor::Setup& setup)
    : logs(route == Route::Wayland ? "tarvolin-wayland" : "tarvolin-xwayland"),
      sway(setup),
      input(sway.waylandSocket()),
      route_(route) {}

void SwaySaverTest::TearDown() {
  if (!HasFailure()) return;
  std::string name = "unnamed";
  if (const auto* test = testing::UnitTest::GetInstance()->current_test_info())
    name = std::string(test->test_suite_name()) + "." + test->name();
  // Parameterized test names contain slashes, which would otherwise name directories that don't
  // exist.
  for (char& c : name)
    if (c == '/') c = '_';
  std::error_code ignored;
  std::filesystem::create_directories(E2E_ARTIFACTS, ignored);
  std::ofstream(std::filesystem::path(E2E_ARTIFACTS) / (name + "-sway.log"), std::ios::binary) << sway.log();
}

Process::Setup SwaySaverTest::saverSetup(const std::vector<std::string>& args) {
  std::vector<std::string> argv{E2E_TARVOLIN};
  argv.insert(argv.end(), args.begin(), args.end());
  // The counter gives each run within a test its own log directory.
  Process::Setup run = sessionRun(sway, argv, logs.path() / ("run-" + std::to_string(++runs_)));
  // With both set the saver would take Wayland: each route leaves only its
  // own.
  run.env.erase(route_ == Route::Wayland ? "DISPLAY" : "WAYLAND_DISPLAY");
  return run;
}

bool SwaySaverTest::swayIs17() {
  const std::string version = sway.swaymsg({"-t", "get_version"});
  return version.find("\"major\": 1") != std::string::npos &&
         version.find("\"minor\": 7") != std::string::npos;
}

support::Rect SwaySaverTest::outputRect(const std::string& name) {
  for (const support::SwayOutput& output : sway.outputs())
    if (output.name == name) return output.rect;
  // The failure doesn't stop the test: the caller goes on with an empty rectangle.
  ADD_FAILURE() << "no output " << name;
  return {};
}

testing::AssertionResult SwaySaverTest::covers(Process& program, const support::Rect& area) {
  const auto deadline = Clock::now() + MAP_TIMEOUT;
  std::string lit;
  while (Clock::now() < deadline) {
    if (!program.running())
      return testing::AssertionFailure()
             << "the saver ended before it covered " << area << ": " << program.stderrText();
    const support::Image shot = sway.capture(false, area);
    // The capture's own pixels start at 0, 0 wherever the area lies in the layout.
    lit = litEdges(shot, support::Rect{0, 0, shot.width, shot.height});
    if (lit.empty()) return testing::AssertionSuccess();
    sleepFor(COVER_POLL);
  }
  return testing::AssertionFailure() << area << " never went black; lit:" << lit << "; "
                                     << program.stderrText();
}

}  // namespace e2e
