// The saver natively on a Wayland session whose outputs change while it
// plays: a scale set anew, the playing output unplugged beside one of
// another scale, and every output gone for a while. The picture follows
// within moments, at the output's resolution, and the saver sleeps while
// there is nothing to show it on.

#include <algorithm>
#include <cmath>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>

#include "Fixture.h"
#include "SwaySaver.h"
#include "support/ProcStats.h"

namespace e2e {
namespace {

using support::SwayCompositor;

constexpr std::uint32_t BLACK = 0x000000;
constexpr Millis FRAME_POLL = 50ms;
// How soon after a change the picture shows as it now should: the change
// cuts the step's or the round's pause, and the next round is drawn at once.
constexpr Millis FOLLOWS_WITHIN = 2s;
// The frame's outer size may round to a device pixel either way.
constexpr double FRAME_SLACK = 1.0;

std::string scaleText(double scale) {
  std::ostringstream text;
  text << scale;
  return text.str();
}

class WaylandDesktopChange : public SwaySaverTest {
 protected:
  explicit WaylandDesktopChange(double scale = 1)
      : SwaySaverTest(Route::Wayland,
                      {.width = 1920, .height = 1080, .config = {}, .xwayland = false, .scale = scale}) {}

  // The output's device pixels once they show a frame of the size the
  // scale gives, polled until `within` has passed.
  std::optional<support::Image> frameAtScale(Process& program, const std::string& output, double scale,
                                             Millis within) {
    const auto deadline = Clock::now() + within;
    std::optional<support::Image> last;
    do {
      support::Image shot = sway.capture(false, outputRect(output), scale);
      if (const std::optional<support::Rect> frame = frameIn(shot))
        if (std::abs(frame->height - FRAME_OUTER * scale) <= FRAME_SLACK &&
            std::abs(frame->width - FRAME_OUTER * scale) <= FRAME_SLACK)
          return shot;
      sleepFor(FRAME_POLL);
    } while (Clock::now() < deadline && program.running());
    return std::nullopt;
  }

  std::string lastFrame(const std::string& output, double scale) {
    const std::optional<support::Rect> frame = frameIn(sway.capture(false, outputRect(output), scale));
    if (!frame) return "none";
    std::ostringstream text;
    text << *frame;
    return text.str();
  }

  // Empty while sway runs; else how it ended and the end of its log.
  std::string swayEnded() {
    if (sway.process().running()) return "";
    constexpr std::size_t LOG_TAIL = 2000;
    const std::string log = sway.log();
    const auto status = sway.process().waitExit(0ms);
    return "sway ended with " + (status ? status->text() : std::string("no status")) +
           "; its log ends: " + log.substr(log.size() > LOG_TAIL ? log.size() - LOG_TAIL : 0);
  }

  void expectSharp(const support::Image& shot, double scale) {
    if (scale != std::floor(scale) || scale < 2) return;
    const support::Rect frame = *frameIn(shot);
    const int factor = static_cast<int>(scale);
    // The scoreboard, right of the board.
    const support::Rect board{frame.x + frame.width, frame.y + frame.height / 2,
                              static_cast<int>(170 * scale), frame.height / 2};
    EXPECT_GT(unevenBlocks(shot, board, factor), 0.2)
        << "the glyphs are " << factor << " x " << factor << " blocks";
  }
};

struct RescaleCase {
  const char* name;
  double from, to;
};

void PrintTo(const RescaleCase& c, std::ostream* out) {
  *out << c.name;
}

class WaylandRescaled : public WaylandDesktopChange, public testing::WithParamInterface<RescaleCase> {
 protected:
  WaylandRescaled() : WaylandDesktopChange(GetParam().from) {}
};

// A display profile sets the playing output's scale anew while the saver
// plays: the picture is redrawn at once at the new scale, sharp, and the
// pointer at rest still ends nothing; one move ends it.
TEST_P(WaylandRescaled, ThePictureFollowsTheOutputsScale) {
  const RescaleCase& c = GetParam();
  const support::Rect screen = outputRect("HEADLESS-1");
  // On the output at either scale, away from its edges, so the moves that
  // end the saver are not held at one.
  input.moveTo(screen.x + 400, screen.y + 300);
  auto program = startSaver();
  ASSERT_TRUE(covers(*program, screen));
  ASSERT_TRUE(frameAtScale(*program, "HEADLESS-1", c.from, MAP_TIMEOUT))
      << "no frame at " << c.from << ": " << lastFrame("HEADLESS-1", c.from);
  sway.swaymsg({"output", "HEADLESS-1", "scale", scaleText(c.to)});
  const std::optional<support::Image> shot = frameAtScale(*program, "HEADLESS-1", c.to, FOLLOWS_WITHIN);
  sway.screenshot(artifactPath(std::string("wayland-rescaled-") + c.name + ".png"));
  ASSERT_TRUE(program->running()) << "the change of scale ended the saver: " << program->stderrText();
  ASSERT_TRUE(shot) << "no frame of " << FRAME_OUTER * c.to << " pixels within " << FOLLOWS_WITHIN.count()
                    << " ms; last seen " << lastFrame("HEADLESS-1", c.to);
  expectSharp(*shot, c.to);
  EXPECT_TRUE(covers(*program, outputRect("HEADLESS-1")));
  EXPECT_TRUE(staysUp(*program)) << "the pointer, at rest through the change, ended the saver";
  moveAsAMouseDoes();
  EXPECT_TRUE(endsWithZero(*program, "a pointer move"));
}

INSTANTIATE_TEST_SUITE_P(Scales, WaylandRescaled,
                         testing::Values(RescaleCase{"OneToTwo", 1, 2},
                                         RescaleCase{"TwoToOneAndAHalf", 2, 1.5},
                                         RescaleCase{"TwoToOne", 2, 1}),
                         [](const auto& row) { return std::string(row.param.name); });

struct UnplugCase {
  const char* name;
  double playing, other;
};

void PrintTo(const UnplugCase& c, std::ostream* out) {
  *out << c.name;
}

class WaylandUnplugged : public WaylandDesktopChange, public testing::WithParamInterface<UnplugCase> {
 protected:
  WaylandUnplugged() : WaylandDesktopChange(GetParam().playing) {}
};

// A laptop undocked: the output the contest plays on goes beside one of
// another scale, and the contest plays on there, at that one's scale.
TEST_P(WaylandUnplugged, ThePictureShowsOnTheOtherAtItsScale) {
  if (swayIs17())
    GTEST_SKIP()
        << "sway 1.7 can neither unplug a headless output (no 'output unplug') nor disable one (it stays "
           "active): no output can go";
  const UnplugCase& c = GetParam();
  const std::string other = sway.addOutput(1920, 1080, true, c.other);
  input.moveTo(outputRect("HEADLESS-1").x + 100, 100);
  auto program = startSaver();
  ASSERT_TRUE(covers(*program, outputRect(other)));
  ASSERT_TRUE(frameAtScale(*program, "HEADLESS-1", c.playing, MAP_TIMEOUT));
  sway.swaymsg({"output", "HEADLESS-1", "unplug"});
  const std::optional<support::Image> shot = frameAtScale(*program, other, c.other, FOLLOWS_WITHIN);
  sway.screenshot(artifactPath(std::string("wayland-unplugged-") + c.name + ".png"));
  ASSERT_TRUE(program->running()) << "the saver ended as its output went: " << program->stderrText();
  ASSERT_TRUE(shot) << "no frame of " << FRAME_OUTER * c.other << " pixels on " << other << " within "
                    << FOLLOWS_WITHIN.count() << " ms; last seen " << lastFrame(other, c.other);
  expectSharp(*shot, c.other);
  EXPECT_TRUE(covers(*program, outputRect(other)));
  moveAsAMouseDoes();
  EXPECT_TRUE(endsWithZero(*program, "a pointer move"));
}

INSTANTIATE_TEST_SUITE_P(Scales, WaylandUnplugged,
                         testing::Values(UnplugCase{"AtTwoBesideOneAtOne", 2, 1},
                                         UnplugCase{"AtOneBesideOneAtTwo", 1, 2}),
                         [](const auto& row) { return std::string(row.param.name); });

// The only monitor switched off drops off the link: the saver stays, asleep,
// and plays on the next output that comes. The compositor outlives it all:
// sway 1.10 crashed as the output came when the saver's surface, which held
// its keyboard focus, had been destroyed with no output left.
TEST_F(WaylandDesktopChange, WithNoOutputItSleepsAndPlaysOnTheNextToCome) {
  if (swayIs17())
    GTEST_SKIP()
        << "sway 1.7 can neither unplug a headless output (no 'output unplug') nor disable one (it stays "
           "active): no output can go";
  input.moveTo(960, 540);
  auto program = startSaver();
  ASSERT_TRUE(frameAtScale(*program, "HEADLESS-1", 1, MAP_TIMEOUT));
  sway.swaymsg({"output", "HEADLESS-1", "unplug"});
  // The step it was in ends, and the pause that follows finds no output.
  sleepFor(1s);
  const pid_t pid = program->pid();
  const long long nanosBefore = support::scheduledNanos(pid);
  const long long wakeupsBefore = support::contextSwitches(pid).voluntary;
  constexpr Millis SPAN = 5s;
  sleepFor(SPAN);
  const double seconds = static_cast<double>(SPAN.count()) / 1000;
  const double cpuPercent =
      static_cast<double>(support::scheduledNanos(pid) - nanosBefore) / 1e9 / seconds * 100;
  const double wakeups =
      static_cast<double>(support::contextSwitches(pid).voluntary - wakeupsBefore) / seconds;
  std::printf("with no output: %.4f %% CPU, %.1f wake-ups a second\n", cpuPercent, wakeups);
  printFigure("saver CPU, no output", std::lround(cpuPercent * 1000), "thousandths of a percent of a core");
  ASSERT_TRUE(program->running()) << "the saver ended with its last output: " << program->stderrText();
  ASSERT_EQ(swayEnded(), "") << "as the last output went";
  EXPECT_LT(cpuPercent, 0.1) << "the saver does not sleep with no output";
  // A look a second, and the thread Qt keeps for itself now and then.
  EXPECT_LE(wakeups, 3) << "the saver does not sleep with no output";

  std::string plugged;
  try {
    plugged = sway.addOutput(1280, 720, false);
  } catch (const std::runtime_error& problem) {
    FAIL() << problem.what() << "; " << swayEnded();
  }
  const std::optional<support::Image> shot = frameAtScale(*program, plugged, 1, FOLLOWS_WITHIN);
  sway.screenshot(artifactPath("wayland-output-after-none.png"));
  ASSERT_TRUE(shot) << "no frame on the new output within " << FOLLOWS_WITHIN.count() << " ms; last seen "
                    << lastFrame(plugged, 1);
  EXPECT_TRUE(covers(*program, outputRect(plugged)));
  moveAsAMouseDoes();
  EXPECT_TRUE(endsWithZero(*program, "a pointer move"));
}

}  // namespace
}  // namespace e2e
