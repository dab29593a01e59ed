// The saver natively on a Wayland session: a headless sway, input from a
// virtual pointer and keyboard, other clients as a user's desktop has them
// (panels on the top and overlay layers, a window), and the saver run as
// the session's user, as the session's idle tool would start it.

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <tuple>
#include <utility>

#include "Fixture.h"
#include "SwaySaver.h"
#include "support/ProcStats.h"
#include "support/wayland/TestSurfaces.h"

namespace e2e {
namespace {

using e2e::PrintTo;
using support::Layer;
using support::LayerBar;
using support::SessionLock;
using support::SwayCompositor;
using support::TestWindow;

constexpr std::uint32_t BLACK = 0x000000;
constexpr Millis COVER_POLL = 50ms;
// How long after the saver covers the screen its pointer may still show.
constexpr Millis POINTER_HIDDEN_TIMEOUT = 3s;
// evdev codes.
constexpr std::uint32_t KEY_X = 45;
constexpr std::uint32_t KEY_F9 = 67;

// The lines of a WAYLAND_DEBUG log about the pointer and the saver's
// passing window, as "\n  " lines.
std::string pointerTraffic(const std::string& log) {
  std::istringstream lines(log);
  std::string traffic;
  for (std::string line; std::getline(lines, line);)
    if (line.find("wl_pointer") != std::string::npos || line.find("xdg_toplevel") != std::string::npos)
      traffic += "\n  " + line;
  return traffic.empty() ? " nothing" : traffic;
}

// The lines of a WAYLAND_DEBUG log about outputs coming and going.
std::string outputTraffic(const std::string& log) {
  std::istringstream lines(log);
  std::string traffic;
  for (std::string line; std::getline(lines, line);)
    if (line.find("global_remove") != std::string::npos || line.find("closed") != std::string::npos ||
        line.find("wl_output") != std::string::npos)
      traffic += "\n  " + line;
  return traffic.empty() ? " nothing" : traffic;
}

// With two outputs the pointer may rest on the one that does not play: the
// saver must still have the keyboard and the pointer there.
enum class PointerOn { PlayingOutput, OtherOutput };

const char* nameOf(PointerOn where) {
  return where == PointerOn::PlayingOutput ? "OnThePlayingOutput" : "OnTheOtherOutput";
}
void PrintTo(PointerOn where, std::ostream* out) {
  *out << nameOf(where);
}

class WaylandSaver : public SwaySaverTest {
 protected:
  explicit WaylandSaver(SwayCompositor::Setup setup = {.width = 1024, .height = 768, .config = {}, .xwayland = false})
      : SwaySaverTest(Route::Wayland, setup) {}

  // Adds the other output where asked; says where the pointer rests.
  std::pair<int, int> restPointerOn(PointerOn where) {
    std::pair<int, int> at{512, 384};
    if (where == PointerOn::OtherOutput) {
      const support::Rect other = outputRect(sway.addOutput(800, 600));
      at = {other.x + 400, other.y + 300};
    }
    input.moveTo(at.first, at.second);
    return at;
  }

  testing::AssertionResult staysUp(Process& program) {
    if (auto covered = covers(program, outputRect("HEADLESS-1")); !covered) return covered;
    return e2e::staysUp(program);
  }
};

TEST_F(WaylandSaver, CoversEveryOutputAndAPanelOnTheTopLayer) {
  const std::string second = sway.addOutput(800, 600);
  LayerBar panel(sway.waylandSocket(), {.colour = 0xEECC00, .layer = Layer::Top, .output = "HEADLESS-1", .height = 30});
  input.moveTo(500, 400);
  auto program = startSaver();
  ASSERT_TRUE(covers(*program, outputRect("HEADLESS-1")));
  ASSERT_TRUE(covers(*program, outputRect(second)));
  EXPECT_EQ(pixelsOf(sway.capture(false, support::Rect{0, 0, 1024, 30}), 0xEECC00), 0)
      << "the panel still shows over the saver";
  // An output plugged in while it runs goes black too.
  const std::string third = sway.addOutput(640, 480, false);
  EXPECT_TRUE(covers(*program, outputRect(third)));
  moveAsAMouseDoes();
  EXPECT_TRUE(endsWithZero(*program, "a pointer move"));
}

// A panel on the overlay layer shares the saver's layer; compositors stack
// the newer surface of a layer on top, all but sway before 1.8, which puts
// it at the bottom of its layer.
TEST_F(WaylandSaver, CoversAPanelOnTheOverlayLayer) {
  if (swayIs17())
    GTEST_SKIP() << "sway 1.7 stacks a layer's newer surfaces below its older ones: no client can cover a "
                    "panel that was on the overlay layer first";
  LayerBar panel(sway.waylandSocket(),
                 {.colour = 0xCC00EE, .layer = Layer::Overlay, .output = "HEADLESS-1", .height = 30});
  input.moveTo(500, 400);
  auto program = startSaver();
  ASSERT_TRUE(covers(*program, outputRect("HEADLESS-1")));
  EXPECT_EQ(pixelsOf(sway.capture(false, support::Rect{0, 0, 1024, 30}), 0xCC00EE), 0)
      << "the panel still shows over the saver";
  moveAsAMouseDoes();
  EXPECT_TRUE(endsWithZero(*program, "a pointer move"));
}

// Headless outputs have no cursor plane: the pointer is drawn into their
// frames, so a capture shows it wherever it is shown. It rests on a second
// output, which the saver keeps plain black: on the first the contest may
// be drawn anywhere, and could be taken for the pointer.
TEST_F(WaylandSaver, NoPointerIsDrawnOverIt) {
  const auto [pointerX, pointerY] = restPointerOn(PointerOn::OtherOutput);
  const support::Rect around{pointerX - 20, pointerY - 20, 64, 64};
  const support::Image before = sway.capture(true, around);
  int drawn = 0;
  for (int y = 0; y < before.height; ++y)
    for (int x = 0; x < before.width; ++x) drawn += before.at(x, y) != support::SWAY_BACKGROUND;
  ASSERT_GT(drawn, 0) << "the compositor draws no pointer to look for";

  // The protocol log says, should the pointer stay, whether the saver ever
  // had it and hid it.
  auto program = startSaver({{"WAYLAND_DEBUG", "client"}});
  ASSERT_TRUE(staysUp(*program));
  // A loaded machine may take a moment more to hand the saver the pointer.
  const auto litAround = [&] {
    const support::Image during = sway.capture(true, around);
    int lit = 0;
    for (int y = 0; y < during.height; ++y)
      for (int x = 0; x < during.width; ++x) lit += during.at(x, y) != BLACK;
    return lit;
  };
  const auto deadline = Clock::now() + POINTER_HIDDEN_TIMEOUT;
  int lit = litAround();
  while (lit != 0 && Clock::now() < deadline) {
    sleepFor(COVER_POLL);
    lit = litAround();
  }
  EXPECT_EQ(lit, 0) << "the pointer shows over the saver; what the saver heard of it and did:"
                    << pointerTraffic(program->stderrText());
  // Whatever the saver did to have the pointer, it left no window behind.
  for (const support::SwayWindow& window : sway.windows())
    EXPECT_NE(window.appId, "tarvolin") << "a window of the saver's is in sway's tree: " << window.name;
  moveAsAMouseDoes();
  EXPECT_TRUE(endsWithZero(*program, "a pointer move"));
}

class WaylandSaverInput;

struct InputCase {
  const char* name;
  PointerOn pointerOn;
  std::function<void(WaylandSaverInput&)> give;
};

class WaylandSaverInput : public WaylandSaver, public testing::WithParamInterface<InputCase> {
 public:
  void move() { moveAsAMouseDoes(); }
  void moveOnce() { input.moveBy(3, 0); }
  void tap(std::uint32_t key) { input.tap(key); }
  void click() { input.click(support::Button::Left); }
};

TEST_P(WaylandSaverInput, EndsItWithStatusZero) {
  restPointerOn(GetParam().pointerOn);
  auto program = startSaver();
  ASSERT_TRUE(staysUp(*program));
  GetParam().give(*this);
  EXPECT_TRUE(endsWithZero(*program, GetParam().name));
}

INSTANTIATE_TEST_SUITE_P(
    EachInput, WaylandSaverInput,
    testing::Values(
        InputCase{"move", PointerOn::PlayingOutput, [](WaylandSaverInput& fixture) { fixture.move(); }},
        InputCase{"key", PointerOn::PlayingOutput, [](WaylandSaverInput& fixture) { fixture.tap(KEY_X); }},
        InputCase{"click", PointerOn::PlayingOutput, [](WaylandSaverInput& fixture) { fixture.click(); }},
        // One event of 3 pixels, as xdotool's mousemove_relative sends: the
        // place where the pointer came in was the first position.
        InputCase{"singleMove", PointerOn::PlayingOutput, [](WaylandSaverInput& fixture) { fixture.moveOnce(); }},
        InputCase{"singleMoveOnTheOtherOutput", PointerOn::OtherOutput,
                  [](WaylandSaverInput& fixture) { fixture.moveOnce(); }},
        InputCase{"moveOnTheOtherOutput", PointerOn::OtherOutput, [](WaylandSaverInput& fixture) { fixture.move(); }},
        InputCase{"keyOnTheOtherOutput", PointerOn::OtherOutput,
                  [](WaylandSaverInput& fixture) { fixture.tap(KEY_X); }},
        InputCase{"clickOnTheOtherOutput", PointerOn::OtherOutput,
                  [](WaylandSaverInput& fixture) { fixture.click(); }}),
    CaseName{});

// The pointer last moved over another client's window: the saver's surface
// hears of it first as an enter, which is not a move.
TEST_F(WaylandSaver, TwentyStartsAfterThePointerMovedOverAWindowNoneEndsByItself) {
  TestWindow window(sway.waylandSocket(), {.colour = 0x22AA44, .width = 400, .height = 300, .title = "other"});
  constexpr int STARTS = 20;
  int selfQuits = 0;
  for (int start = 0; start < STARTS; ++start) {
    SCOPED_TRACE("start " + std::to_string(start + 1));
    input.moveTo(100 + 37 * start, 100 + 29 * start);
    auto program = startSaver();
    const testing::AssertionResult stayed = staysUp(*program);
    if (!stayed) {
      ++selfQuits;
      ADD_FAILURE() << stayed.message();
      program->kill();
      continue;
    }
    moveAsAMouseDoes();
    EXPECT_TRUE(endsWithZero(*program, "a pointer move"));
  }
  printFigure("self-quits on Wayland, of 20 starts", selfQuits, "");
}

class WaylandSaverWithBinding : public WaylandSaver, public testing::WithParamInterface<PointerOn> {
 protected:
  WaylandSaverWithBinding()
      : WaylandSaver({.width = 1024,
                      .height = 768,
                      .config = {"bindsym F9 output * bg #" + hex(BOUND_BACKGROUND) + " solid_color"},
                      .xwayland = false}) {}

  static std::string hex(std::uint32_t colour) {
    char text[8];
    std::snprintf(text, sizeof text, "%06x", colour);
    return text;
  }
  std::uint32_t background() { return sway.capture(false, support::Rect{0, 0, 1, 1}).at(0, 0); }

  // What the binding paints the desktop, where it runs.
  static constexpr std::uint32_t BOUND_BACKGROUND = 0x00FF00;
};

// The compositor's shortcuts are held off while the saver has the keyboard,
// so a bound key reaches the saver, which ends, and the binding never runs.
TEST_P(WaylandSaverWithBinding, ABoundKeyEndsTheSaverWithoutRunningTheBinding) {
  restPointerOn(GetParam());
  auto program = startSaver();
  ASSERT_TRUE(staysUp(*program));
  input.tap(KEY_F9);
  EXPECT_TRUE(endsWithZero(*program, "a bound key"));
  // sway has handled the key by the time the saver has seen it end.
  sway.swaymsg({"-t", "get_version"});
  EXPECT_EQ(background(), support::SWAY_BACKGROUND) << "the binding ran under the saver";
  // And it does run without the saver, so the check above could fail.
  input.tap(KEY_F9);
  const auto deadline = Clock::now() + EXIT_TIMEOUT;
  while (Clock::now() < deadline && background() != BOUND_BACKGROUND) sleepFor(COVER_POLL);
  EXPECT_EQ(background(), BOUND_BACKGROUND) << "the binding does not run at all";
}

INSTANTIATE_TEST_SUITE_P(Pointer, WaylandSaverWithBinding,
                         testing::Values(PointerOn::PlayingOutput, PointerOn::OtherOutput),
                         [](const testing::TestParamInfo<PointerOn>& test) { return nameOf(test.param); });

TEST_F(WaylandSaver, ASecondCopyInTheSessionEndsAtOnce) {
  input.moveTo(512, 384);
  auto program = startSaver();
  ASSERT_TRUE(staysUp(*program));
  // The same compositor by its full path: one session, one copy.
  Process::Setup again = saverSetup();
  again.env["WAYLAND_DISPLAY"] = sway.waylandSocket().string();
  Process second(again);
  EXPECT_TRUE(endsWithZero(second, "it started"));
  EXPECT_TRUE(program->running()) << "the first copy ended";
  moveAsAMouseDoes();
  EXPECT_TRUE(endsWithZero(*program, "a pointer move"));
}

TEST_F(WaylandSaver, SigtermEndsItWithStatusZero) {
  input.moveTo(512, 384);
  auto program = startSaver();
  ASSERT_TRUE(staysUp(*program));
  program->signal(SIGTERM);
  EXPECT_TRUE(endsWithZero(*program, "SIGTERM"));
}

// Nothing of the desktop was changed, so nothing is owed when the
// compositor goes: the saver says so in one line and fails.
TEST_F(WaylandSaver, WhenTheCompositorGoesItEndsWithOneLineAndStatusOne) {
  input.moveTo(512, 384);
  auto program = startSaver();
  ASSERT_TRUE(staysUp(*program));
  sway.process().signal(SIGKILL);
  const std::optional<ExitStatus> status = program->waitExit(EXIT_TIMEOUT);
  ASSERT_TRUE(status) << "still running without its compositor";
  EXPECT_TRUE(status->exitedNormally() && status->code() == 1) << *status;
  const std::string error = program->stderrText();
  EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1) << error;
  EXPECT_NE(error.find("tarvolin: lost the Wayland compositor"), std::string::npos) << error;
}

// swayidle, the idle tool of sway and the other wlroots desktops, run as
// the README says: each idle period starts the saver once, it stays while
// nobody touches anything, and input ends it.
TEST_F(WaylandSaver, SwayidleStartsTheSaverInEachIdlePeriodAndInputEndsIt) {
  constexpr int PERIODS = 3;
  const std::filesystem::path starts = sway.runtimeDir() / "starts";
  // swayidle's shell runs as the session's user, who may not reach into
  // the build tree (CI builds under /root): the saver goes where that user
  // can run it.
  const std::filesystem::path saver = sway.runtimeDir() / "tarvolin";
  std::filesystem::copy_file(E2E_TARVOLIN, saver);
  ASSERT_EQ(chown(saver.c_str(), sway.user().uid, sway.user().gid), 0);
  const std::string command = "echo start >> '" + starts.string() + "'; exec '" + saver.string() + "' /s";
  Process::Setup idle = saverSetup();
  idle.argv = sway.asUser({E2E_SWAYIDLE, "-w", "timeout", "2", command});
  input.moveTo(300, 300);
  Process tool(idle);

  const auto startsSoFar = [&starts] {
    std::ifstream in(starts);
    int lines = 0;
    for (std::string line; std::getline(in, line);) ++lines;
    return lines;
  };
  const support::Rect screen = outputRect("HEADLESS-1");
  for (int period = 1; period <= PERIODS; ++period) {
    SCOPED_TRACE("idle period " + std::to_string(period));
    ASSERT_TRUE(covers(tool, screen)) << "no saver came";
    sleepFor(1s);
    ASSERT_TRUE(coveredBlack(sway.capture(false, screen))) << "the saver ended by itself";
    EXPECT_EQ(startsSoFar(), period);
    moveAsAMouseDoes();
    // Gone: the desktop's background shows again.
    const auto deadline = Clock::now() + EXIT_TIMEOUT;
    while (Clock::now() < deadline && sway.capture(false, support::Rect{0, 0, 1, 1}).at(0, 0) == BLACK)
      sleepFor(COVER_POLL);
    ASSERT_EQ(sway.capture(false, support::Rect{0, 0, 1, 1}).at(0, 0), support::SWAY_BACKGROUND)
        << "input did not end the saver";
    ASSERT_TRUE(tool.running()) << tool.stderrText();
  }
  EXPECT_EQ(startsSoFar(), PERIODS);
}

// The surface commits in a WAYLAND_DEBUG=client log so far: lines such as
// "[1234.567]  -> wl_surface@12.commit()" ("wl_surface#12" from libwayland
// 1.23 on).
int commitsIn(const std::string& log) {
  constexpr std::string_view SURFACE = "wl_surface";
  int commits = 0;
  for (std::size_t at = log.find(SURFACE); at != std::string::npos; at = log.find(SURFACE, at + 1)) {
    std::size_t end = at + SURFACE.size();
    if (end >= log.size() || (log[end] != '@' && log[end] != '#')) continue;
    ++end;
    while (end < log.size() && std::isdigit(static_cast<unsigned char>(log[end]))) ++end;
    commits += log.compare(end, 8, ".commit(") == 0;
  }
  return commits;
}

// A screenshot of the whole layout for people to look at, in the build tree.
std::filesystem::path screenshot(SwayCompositor& sway, const std::string& label) {
  const std::filesystem::path path = artifactPath(label);
  std::filesystem::create_directories(path.parent_path());
  sway.screenshot(path);
  return path;
}

// How the compositor comes to show nothing of the saver.
enum class Unseen { OutputsPoweredOff, SessionLocked };

const char* nameOf(Unseen how) {
  return how == Unseen::OutputsPoweredOff ? "OutputsPoweredOff" : "SessionLocked";
}

// What ends it once it is shown again: a single 3-pixel move, one event,
// or a key, which after a lock needs the keyboard given back to the saver.
enum class Ending { SingleMove, Key };

const char* nameOf(Ending ending) {
  return ending == Ending::SingleMove ? "SingleMove" : "Key";
}
void PrintTo(Unseen how, std::ostream* out) {
  *out << nameOf(how);
}
void PrintTo(Ending ending, std::ostream* out) {
  *out << nameOf(ending);
}

class WaylandSaverUnseen : public WaylandSaver, public testing::WithParamInterface<std::tuple<Unseen, Ending>> {
 protected:
  // What the saver cost over a while, from /proc.
  struct Cost {
    double cpuPercent = 0;
    double wakeupsPerSecond = 0;
    int commits = 0;
  };
  Cost costOver(Process& program, Millis span) {
    const pid_t pid = program.pid();
    const long long nanosBefore = support::scheduledNanos(pid);
    const long long wakeupsBefore = support::contextSwitches(pid).voluntary;
    const int commitsBefore = commitsIn(program.stderrText());
    sleepFor(span);
    const double seconds = static_cast<double>(span.count()) / 1000;
    return {static_cast<double>(support::scheduledNanos(pid) - nanosBefore) / 1e9 / seconds * 100,
            static_cast<double>(support::contextSwitches(pid).voluntary - wakeupsBefore) / seconds,
            commitsIn(program.stderrText()) - commitsBefore};
  }

  void hide() {
    if (how() == Unseen::OutputsPoweredOff)
      sway.swaymsg({"output", "*", "power", "off"});
    else
      lock = std::make_unique<SessionLock>(sway.waylandSocket(), LOCK_COLOUR);
  }
  void show() {
    if (how() == Unseen::OutputsPoweredOff)
      sway.swaymsg({"output", "*", "power", "on"});
    else
      lock->unlock();
  }

  static Unseen how() { return std::get<0>(GetParam()); }

  static constexpr std::uint32_t LOCK_COLOUR = 0x884422;
  std::unique_ptr<SessionLock> lock;
};

// The compositor shows nothing of the saver: it draws nothing, sleeps and
// wakes at most a few times a second; shown again, it draws on, and one move
// or a key ends it.
TEST_P(WaylandSaverUnseen, SleepsUntilShownThenDrawsOnAndInputEndsIt) {
  if (how() == Unseen::OutputsPoweredOff && swayIs17())
    GTEST_SKIP() << "sway 1.7's headless outputs refuse DPMS (output * dpms off): nothing to power off";
  if (how() == Unseen::SessionLocked && !SessionLock::offered(sway.waylandSocket()))
    GTEST_SKIP() << "this sway offers no ext-session-lock-v1 (sway 1.7 has none)";
  input.moveTo(512, 384);
  auto program = startSaver({{"WAYLAND_DEBUG", "client"}});
  ASSERT_TRUE(staysUp(*program));
  const Cost shown = costOver(*program, 2s);
  EXPECT_GT(shown.commits, 20) << "the saver does not play to begin with";

  hide();
  // Its heartbeat is answered no more: within a beat and the wait for it.
  sleepFor(2s);
  const Cost unseen = costOver(*program, 5s);
  printFigure(std::string("saver wake-ups a second, ") + nameOf(how()), std::lround(unseen.wakeupsPerSecond),
              "");
  printFigure(std::string("saver CPU, ") + nameOf(how()), std::lround(unseen.cpuPercent * 1000),
              "thousandths of a percent of a core");
  std::printf("shown: %.3f %% CPU, %.1f wake-ups a second, %d commits in 2 s; %s: %.4f %% CPU, %.1f wake-ups a "
              "second, %d commits in 5 s\n",
              shown.cpuPercent, shown.wakeupsPerSecond, shown.commits, nameOf(how()), unseen.cpuPercent,
              unseen.wakeupsPerSecond, unseen.commits);
  EXPECT_EQ(unseen.commits, 0) << "the saver draws while nothing of it is shown";
  EXPECT_LE(unseen.wakeupsPerSecond, 3) << "the saver does not sleep while nothing of it is shown";
  ASSERT_TRUE(program->running()) << program->stderrText();

  show();
  const auto deadline = Clock::now() + 5s;
  const int commitsThen = commitsIn(program->stderrText());
  while (Clock::now() < deadline && commitsIn(program->stderrText()) < commitsThen + 10) sleepFor(COVER_POLL);
  EXPECT_GE(commitsIn(program->stderrText()), commitsThen + 10) << "the saver does not draw again once shown";
  const support::Rect screen = outputRect("HEADLESS-1");
  EXPECT_TRUE(covers(*program, screen));
  const std::filesystem::path shot = screenshot(sway, std::string("shown-again-after-") + nameOf(how()));
  EXPECT_GT(pixelsOf(sway.capture(false, screen), 0x00FFFF), 0) << "no contest frame shows; see " << shot;
  if (std::get<1>(GetParam()) == Ending::SingleMove) {
    input.moveBy(3, 0);
    EXPECT_TRUE(endsWithZero(*program, "a single 3-pixel move"));
  } else {
    input.tap(KEY_X);
    EXPECT_TRUE(endsWithZero(*program, "a key"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Hidden, WaylandSaverUnseen,
    testing::Combine(testing::Values(Unseen::OutputsPoweredOff, Unseen::SessionLocked),
                     testing::Values(Ending::SingleMove, Ending::Key)),
    [](const testing::TestParamInfo<std::tuple<Unseen, Ending>>& test) {
      return std::string(nameOf(std::get<0>(test.param))) + "_" + nameOf(std::get<1>(test.param));
    });

// The user comes back to a locked session, moves the pointer to unlock and
// unlocks: the pointer came back somewhere else, which ends the saver; no
// move under the lock reached it, so it stayed till then.
TEST_F(WaylandSaver, APointerMovedUnderALockEndsItAsTheSessionIsUnlocked) {
  if (!SessionLock::offered(sway.waylandSocket()))
    GTEST_SKIP() << "this sway offers no ext-session-lock-v1 (sway 1.7 has none)";
  input.moveTo(512, 384);
  auto program = startSaver();
  ASSERT_TRUE(staysUp(*program));
  SessionLock lock(sway.waylandSocket(), 0x884422);
  // Long enough for the saver to find itself unseen, as under any real lock.
  sleepFor(2s);
  moveAsAMouseDoes();
  input.tap(KEY_X);
  sleepFor(STAYS_FOR);
  ASSERT_TRUE(program->running()) << "input to the lock ended the saver: " << program->stderrText();
  lock.unlock();
  EXPECT_TRUE(endsWithZero(*program, "the unlock"));
}

// A laptop undocked while the saver plays: the output the contest plays on
// goes, and the contest starts a new round on the one that is left, which
// was plain black until then.
TEST_F(WaylandSaver, WhenThePlayingOutputGoesThePictureShowsOnTheOther) {
  if (swayIs17())
    GTEST_SKIP() << "sway 1.7 can neither unplug a headless output (no 'output unplug') nor disable one (it stays "
                    "active): no output can go";
  const std::string second = sway.addOutput(800, 600);
  input.moveTo(512, 384);
  // The protocol log says, should the picture not move, what the saver
  // heard of the output's going.
  auto program = startSaver({{"WAYLAND_DEBUG", "client"}});
  ASSERT_TRUE(staysUp(*program));
  ASSERT_TRUE(covers(*program, outputRect(second)));
  ASSERT_EQ(pixelsOf(sway.capture(false, outputRect(second)), 0x00FFFF), 0) << "the contest is on both outputs";
  sway.swaymsg({"output", "HEADLESS-1", "unplug"});
  // A round pause (3 s) may be under way as it goes.
  const auto deadline = Clock::now() + 10s;
  int frame = 0;
  while (Clock::now() < deadline && program->running()) {
    frame = pixelsOf(sway.capture(false, outputRect(second)), 0x00FFFF);
    if (frame > 0) break;
    sleepFor(COVER_POLL);
  }
  const std::filesystem::path shot = screenshot(sway, "playing-output-unplugged");
  ASSERT_TRUE(program->running()) << "the saver ended as its output went: " << program->stderrText();
  EXPECT_GT(frame, 0) << "the other output stays black; see " << shot << "; what the saver heard of outputs:"
                       << outputTraffic(program->stderrText());
  EXPECT_TRUE(coveredBlack(sway.capture(false, outputRect(second))));
  moveAsAMouseDoes();
  EXPECT_TRUE(endsWithZero(*program, "a pointer move"));
}

}  // namespace
}  // namespace e2e
