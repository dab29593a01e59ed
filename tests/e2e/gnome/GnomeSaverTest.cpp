// The saver natively on GNOME: a private headless GNOME Shell (mutter 43 on
// Debian 12), input from mutter's RemoteDesktop devices, and the saver run
// as the session's user with only WAYLAND_DISPLAY, as GNOME's idle runner
// would start it. Mutter has no layer shell, so the saver's surfaces are
// full-screen xdg toplevels; what these tests read back is what the shell
// itself has: its window list, its screenshots, its overview and dialogs.
//
// When a client asks to inhibit shortcuts, GNOME puts a modal dialog over
// it ("Allow inhibiting shortcuts") and holds all input for that dialog
// until the user answers, at every start of a client without a desktop
// file. The saver does not ask there, so no dialog may ever come up, and
// GNOME's own Super key ends it as the overview takes the keyboard.
//
// Through Xwayland as well, started with only DISPLAY: mutter starts
// Xwayland for the first X client, puts each full-screen window on its own
// monitor, and gives it the pointer and the keyboard.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>

#include "../SessionSaver.h"
#include "GnomeShellSession.h"

namespace gnome {
namespace {

using e2e::CaseName;
using e2e::litEdges;
using e2e::MAP_TIMEOUT;
using e2e::PrintTo;
using e2e::Route;
using e2e::SAVER_TITLE;

constexpr char SAVER_APP_ID[] = "tarvolin";

constexpr std::uint32_t BLACK = 0x000000;
constexpr Millis POLL = 50ms;

std::string listed(const std::vector<ShellWindow>& windows) {
  std::ostringstream out;
  for (const ShellWindow& w : windows)
    out << " [\"" << w.title << "\" " << w.wmClass << (w.fullscreen ? " fullscreen" : "") << " monitor "
        << w.monitor << " " << w.frame << "]";
  return windows.empty() ? " none" : out.str();
}

int pixelsNot(const Image& image, const Rect& area, std::uint32_t colour) {
  int count = 0;
  for (int y = area.y; y < area.y + area.height; ++y)
    for (int x = area.x; x < area.x + area.width; ++x) count += image.at(x, y) != colour;
  return count;
}

class GnomeSaver : public testing::Test {
 protected:
  explicit GnomeSaver(GnomeShellSession::Setup setup = {}, Route route = Route::Wayland)
      : setup_(std::move(setup)), route_(route) {
    if (route_ == Route::Xwayland) setup_.xwayland = true;
  }

  void SetUp() override {
    if (const auto reason = GnomeShellSession::unavailable()) GTEST_SKIP() << *reason;
    shell = std::make_unique<GnomeShellSession>(setup_);
  }

  Process::Setup saverSetup() {
    Process::Setup run =
        e2e::sessionRun(*shell, {E2E_TARVOLIN, "/s"}, logs.path() / ("run-" + std::to_string(++runs)));
    // With both set the saver would take Wayland: each route leaves only its
    // own.
    if (route_ == Route::Xwayland) run.env.erase("WAYLAND_DISPLAY");
    return run;
  }
  std::unique_ptr<Process> startSaver() { return std::make_unique<Process>(saverSetup()); }

  // A full-screen window of ours on each monitor, exactly over it.
  testing::AssertionResult covers(Process& program) {
    const auto deadline = Clock::now() + MAP_TIMEOUT;
    const std::vector<Rect> monitors = shell->monitors();
    std::vector<ShellWindow> seen;
    while (Clock::now() < deadline) {
      if (!program.running())
        return testing::AssertionFailure() << "the saver ended before it covered the screen: "
                                           << program.stderrText();
      seen = shell->windows();
      int covered = 0;
      for (std::size_t m = 0; m < monitors.size(); ++m)
        covered += std::any_of(seen.begin(), seen.end(), [&](const ShellWindow& w) {
          return w.title == SAVER_TITLE && w.wmClass == SAVER_APP_ID && w.fullscreen &&
                 w.monitor == static_cast<int>(m) && w.frame == monitors[m];
        });
      if (covered == static_cast<int>(monitors.size())) return testing::AssertionSuccess();
      sleepFor(POLL);
    }
    return testing::AssertionFailure() << "not every one of " << monitors.size()
                                       << " monitors has a full-screen window of ours; windows:" << listed(seen)
                                       << "; " << program.stderrText();
  }

  // GNOME's question about shortcuts, should it come up.
  std::optional<std::string> shortcutsQuestion() {
    for (const std::string& dialog : shell->dialogs())
      if (dialog.find("inhibit") != std::string::npos) return dialog;
    return std::nullopt;
  }

  // Started over every monitor, with no question of GNOME's over it, and
  // still there a while later.
  testing::AssertionResult upWithoutQuestions(Process& program) {
    if (auto covered = covers(program); !covered) return covered;
    if (auto stayed = e2e::staysUp(program); !stayed) return stayed;
    if (const auto question = shortcutsQuestion())
      return testing::AssertionFailure() << "GNOME asks over the saver: " << *question;
    return testing::AssertionSuccess();
  }

  void moveAsAMouseDoes() { e2e::moveAsAMouseDoes(*shell); }

  // Says what GNOME shows, should a dialog of its own be what held the
  // input.
  testing::AssertionResult endsWithZero(Process& program, const char* after) {
    testing::AssertionResult ended = e2e::endsWithZero(program, after);
    if (!ended)
      if (const auto asked = shell->dialogs(); !asked.empty()) ended << "; GNOME shows: " << asked.front();
    return ended;
  }

  support::TempDir logs{"tarvolin-gnome-saver"};
  GnomeShellSession::Setup setup_;
  Route route_;
  std::unique_ptr<GnomeShellSession> shell;
  int runs = 0;
};

class GnomeSaverOnTwoMonitors : public GnomeSaver {
 protected:
  GnomeSaverOnTwoMonitors() : GnomeSaver({.monitors = {{1024, 768}, {800, 600}}}) {}
};

TEST_F(GnomeSaverOnTwoMonitors, CoversEachMonitorInBlackWithAFullScreenWindow) {
  ASSERT_EQ(shell->monitors().size(), 2u) << "the shell has not both virtual monitors";
  shell->moveTo(500, 400);
  auto program = startSaver();
  ASSERT_TRUE(upWithoutQuestions(*program));
  ASSERT_TRUE(covers(*program));
  const Image screen = shell->capture();
  for (const Rect& monitor : shell->monitors())
    EXPECT_EQ(litEdges(screen, monitor), "") << "the saver does not cover " << monitor;
  moveAsAMouseDoes();
  EXPECT_TRUE(endsWithZero(*program, "a pointer move"));
}

// The major version of the GNOME Shell under test, from its --version.
int shellMajorVersion() {
#ifdef E2E_GNOME_SHELL
  std::unique_ptr<FILE, int (*)(FILE*)> out(popen(E2E_GNOME_SHELL " --version", "r"), pclose);
  int major = 0;
  if (out && std::fscanf(out.get(), "GNOME Shell %d", &major) == 1) return major;
#endif
  return 0;
}

// Mutter 43 (Debian 12) gives a newly mapped window the pointer only at the
// next input event, and only then may the saver hide it: until the mouse
// moves, which ends the saver, GNOME draws its pointer over the black
// screen. Mutter 48 (Debian 13) gives it at once.
// The pointer rests on the second monitor, which the saver keeps plain
// black: on the first the contest may be drawn anywhere, and could be taken
// for the pointer.
TEST_F(GnomeSaverOnTwoMonitors, NoPointerShowsOverIt) {
  if (const int major = shellMajorVersion(); major > 0 && major < 44)
    GTEST_SKIP() << "GNOME Shell " << major << " sends the pointer's enter to a new full-screen window only at "
                 << "the next input event; until then it draws its pointer over the saver";
  const std::vector<Rect> monitors = shell->monitors();
  ASSERT_EQ(monitors.size(), 2u) << "the shell has not both virtual monitors";
  const Rect second = monitors[0].x == 0 && monitors[0].y == 0 ? monitors[1] : monitors[0];
  const int pointerX = second.x + 400, pointerY = second.y + 300;
  const Rect around{pointerX - 20, pointerY - 20, 64, 64};
  shell->moveTo(pointerX, pointerY);
  // The shell draws the pointer into its screenshots where it shows it.
  const Image bare = shell->capture(false), drawn = shell->capture(true);
  int differ = 0;
  for (int y = around.y; y < around.y + around.height; ++y)
    for (int x = around.x; x < around.x + around.width; ++x) differ += bare.at(x, y) != drawn.at(x, y);
  ASSERT_GT(differ, 0) << "the shell draws no pointer to look for";

  auto program = startSaver();
  ASSERT_TRUE(upWithoutQuestions(*program));
  EXPECT_EQ(pixelsNot(shell->capture(true), around, BLACK), 0) << "the pointer shows over the saver";
  moveAsAMouseDoes();
  EXPECT_TRUE(endsWithZero(*program, "a pointer move"));
}

// Mutter's virtual monitors start at scale 1; its DisplayConfig sets
// another, for as long as the session lasts. The shell serves that itself,
// so it is asked without waiting: the monitors' layout tells when it took.
void scaleMonitors(GnomeShellSession& shell, double scale) {
  std::string code = R"((() => {
    const { Gio, GLib } = imports.gi;
    const name = 'org.gnome.Mutter.DisplayConfig', path = '/org/gnome/Mutter/DisplayConfig';
    Gio.DBus.session.call(name, path, name, 'GetCurrentState', null, null, Gio.DBusCallFlags.NONE, -1, null,
      (bus, result) => {
        try {
          const [serial, monitors] = bus.call_finish(result).deep_unpack();
          const logical = monitors.map(([[connector], modes], i) => {
            const mode = modes.find(m => m[6]['is-current']?.deep_unpack()) ?? modes[0];
            globalThis.tarvolinScales = connector + ' ' + mode[0] + ' takes ' + mode[5];
            return [0, 0, SCALE, 0, i === 0, [[connector, mode[0], {}]]];
          });
          bus.call(name, path, name, 'ApplyMonitorsConfig',
            new GLib.Variant('(uua(iiduba(ssa{sv}))a{sv})', [serial, 1, logical, {}]), null,
            Gio.DBusCallFlags.NONE, -1, null, (b, r) => {
              try { b.call_finish(r); } catch (e) { globalThis.tarvolinScales += '; ' + e.message; }
            });
        } catch (e) {
          globalThis.tarvolinScales = e.message;
        }
      });
    return 'asked';
  })())";
  for (std::size_t at; (at = code.find("SCALE")) != std::string::npos;) code.replace(at, 5, std::to_string(scale));
  shell.eval(code);
}

// Mutter lays monitors out in their own pixels at whole scales only;
// fractions take its framebuffer scaling, a layout in logical pixels.
struct GnomeScaleCase {
  const char* name;
  Size monitor;
  double scale;
  bool logicalLayout;
};

void PrintTo(const GnomeScaleCase& c, std::ostream* out) {
  *out << c.name;
}

// The saver's surfaces take buffers at the monitor's scale (through a
// viewport where the shell takes fractions, at the next whole scale where
// not), and its frame is 501 layout pixels of the screenshot's.
class GnomeSaverScaled : public GnomeSaver, public testing::WithParamInterface<GnomeScaleCase> {
 protected:
  GnomeSaverScaled() : GnomeSaver({.monitors = {GetParam().monitor}}) {}
};

TEST_P(GnomeSaverScaled, DrawsAtTheMonitorsResolution) {
  const GnomeScaleCase& c = GetParam();
  if (c.logicalLayout)
    shell->eval("new imports.gi.Gio.Settings({schema_id: 'org.gnome.mutter'})"
                ".set_strv('experimental-features', ['scale-monitor-framebuffer'])");
  scaleMonitors(*shell, c.scale);
  const auto deadline = Clock::now() + MAP_TIMEOUT;
  // Scaled, and laid out so: the scale may come a moment before the layout.
  const int laidOutWidth = c.logicalLayout ? static_cast<int>(std::lround(c.monitor.width / c.scale)) : c.monitor.width;
  const auto scaled = [&] {
    return std::abs(std::stod(shell->eval("global.display.get_monitor_scale(0)")) - c.scale) < 1e-3 &&
           shell->monitors().front().width == laidOutWidth;
  };
  while (Clock::now() < deadline && !scaled()) sleepFor(POLL);
  if (!scaled())
    GTEST_SKIP() << "the shell keeps its virtual monitor at " << shell->eval("global.display.get_monitor_scale(0)")
                 << ": " << shell->eval("String(globalThis.tarvolinScales ?? 'no answer')");
  const Rect laidOut = shell->monitors().front();
  std::printf("the shell lays its monitor out at %d x %d\n", laidOut.width, laidOut.height);
  Process::Setup run = saverSetup();
  run.env["WAYLAND_DEBUG"] = "client";
  Process program(run);
  ASSERT_TRUE(upWithoutQuestions(program));
  const std::string log = program.stderrText();
  const bool fractional = c.scale != std::floor(c.scale) &&
                          log.find("\"wp_fractional_scale_manager_v1\"") != std::string::npos;
  std::printf("the saver draws %s\n", fractional ? "at the fraction, through a viewport" : "at a whole scale");
  if (fractional)
    EXPECT_NE(log.find("set_destination("), std::string::npos) << "no buffer is shown through a viewport";
  else
    EXPECT_NE(log.find("set_buffer_scale(" + std::to_string(static_cast<int>(std::ceil(c.scale))) + ")"),
              std::string::npos)
        << "no surface takes buffers at scale " << std::ceil(c.scale);

  // The shell's screenshot is at the monitor's own resolution. The frame
  // counts once two captures in a row agree on it, so a picture still being
  // placed is not what is measured; one that stays wrong still fails. Its
  // box is what the screen shows: whatever of the shell's lies over the
  // saver (a notification's banner hid the frame's top rows once) cuts it.
  const auto frameIn = [](const Image& shot) -> std::optional<Rect> {
    int left = shot.width, top = shot.height, right = -1, bottom = -1;
    for (int y = 0; y < shot.height; ++y)
      for (int x = 0; x < shot.width; ++x)
        if (shot.at(x, y) == 0x00FFFF) {
          left = std::min(left, x), right = std::max(right, x);
          top = std::min(top, y), bottom = std::max(bottom, y);
        }
    if (right < 0) return std::nullopt;
    return Rect{left, top, right - left + 1, bottom - top + 1};
  };
  std::optional<Rect> frame;
  std::optional<Rect> previous;
  while (Clock::now() < deadline) {
    frame = frameIn(shell->capture());
    if (frame && previous && *frame == *previous) break;
    if (frame && previous) std::cout << "the frame went from " << *previous << " to " << *frame << "\n";
    previous = frame;
    sleepFor(POLL);
  }
  // What else the shell may show over the saver.
  std::string notices;
  for (const std::string& title : shell->notifications()) notices += " \"" + title + "\"";
  ASSERT_TRUE(frame) << "no frame showed; the shell's notifications:" << notices;
  // A frame the shell resamples is drawn in blends of its colour, and the
  // box of its exact colour may come out a pixel short.
  EXPECT_NEAR(frame->width, 501 * c.scale, 1.5) << *frame << "; the shell's notifications:" << notices;
  EXPECT_NEAR(frame->height, 501 * c.scale, 1.5) << *frame << "; the shell's notifications:" << notices;
  moveAsAMouseDoes();
  EXPECT_TRUE(endsWithZero(program, "a pointer move"));
}

INSTANTIATE_TEST_SUITE_P(AtEachScale, GnomeSaverScaled,
                         testing::Values(GnomeScaleCase{"Scale2", {2560, 1440}, 2, false},
                                         GnomeScaleCase{"Scale1_5", {1920, 1080}, 1.5, true}),
                         [](const testing::TestParamInfo<GnomeScaleCase>& test) {
                           return std::string(test.param.name);
                         });

struct InputCase {
  const char* name;
  void (*give)(GnomeShellSession& shell);
};

const auto EACH_INPUT = testing::Values(
    InputCase{"move", [](GnomeShellSession& shell) { e2e::moveAsAMouseDoes(shell); }},
    InputCase{"key", [](GnomeShellSession& shell) { shell.tap(KEY_X); }},
    InputCase{"click", [](GnomeShellSession& shell) { shell.click(BTN_LEFT); }});

struct RouteCase {
  const char* name;
  Route route;
};

const auto EACH_ROUTE = testing::Values(RouteCase{"native", Route::Wayland}, RouteCase{"throughXwayland", Route::Xwayland});

// Natively, and through Xwayland as an X11 idle tool would start it: mutter
// starts Xwayland for the first X client, and Xwayland learns where the
// pointer is only over one of its windows.
class GnomeSaverOnEachRoute : public GnomeSaver, public testing::WithParamInterface<RouteCase> {
 protected:
  GnomeSaverOnEachRoute() : GnomeSaver({.monitors = {{1024, 768}, {800, 600}}}, GetParam().route) {}
};

class GnomeSaverInput : public GnomeSaver, public testing::WithParamInterface<std::tuple<RouteCase, InputCase>> {
 protected:
  GnomeSaverInput() : GnomeSaver({}, std::get<0>(GetParam()).route) {}
};

TEST_P(GnomeSaverInput, EndsItWithStatusZero) {
  const InputCase& input = std::get<1>(GetParam());
  shell->moveTo(512, 384);
  auto program = startSaver();
  ASSERT_TRUE(upWithoutQuestions(*program));
  input.give(*shell);
  EXPECT_TRUE(endsWithZero(*program, input.name));
}

INSTANTIATE_TEST_SUITE_P(EachInput, GnomeSaverInput, testing::Combine(EACH_ROUTE, EACH_INPUT),
                         [](const testing::TestParamInfo<std::tuple<RouteCase, InputCase>>& test) {
                           return std::string(std::get<0>(test.param).name) + "_" + std::get<1>(test.param).name;
                         });

// The pointer last moved over the desktop: the saver's surface hears of it
// first as an enter, which is not a move.
TEST_P(GnomeSaverOnEachRoute, CoversEveryMonitorAndTenStartsNoneEndsByItself) {
  constexpr int STARTS = 10;
  for (int start = 0; start < STARTS; ++start) {
    SCOPED_TRACE("start " + std::to_string(start + 1));
    shell->moveTo(100 + 67 * start, 100 + 53 * start);
    auto program = startSaver();
    const testing::AssertionResult stayed = upWithoutQuestions(*program);
    if (!stayed) {
      ADD_FAILURE() << stayed.message();
      program->kill();
      continue;
    }
    moveAsAMouseDoes();
    EXPECT_TRUE(endsWithZero(*program, "a pointer move"));
  }
}

struct LayoutCase {
  const char* name;
  std::vector<Size> monitors;
};

class GnomeSaverSuperKey : public GnomeSaver, public testing::WithParamInterface<LayoutCase> {
 protected:
  GnomeSaverSuperKey() : GnomeSaver({.monitors = GetParam().monitors}) {}
};

// GNOME's own key, whichever monitor's surface has the keyboard: the
// overview takes the keyboard from the saver, which ends. The overview
// opens as it would without the saver; holding it off would take GNOME's
// permission dialog, which holds every input until it is answered.
TEST_P(GnomeSaverSuperKey, EndsTheSaver) {
  shell->moveTo(512, 384);
  auto program = startSaver();
  ASSERT_TRUE(upWithoutQuestions(*program));
  shell->tap(KEY_LEFTMETA);
  EXPECT_TRUE(endsWithZero(*program, "the Super key"));
  EXPECT_FALSE(shortcutsQuestion()) << "GNOME asked about shortcuts";
}

INSTANTIATE_TEST_SUITE_P(Layouts, GnomeSaverSuperKey,
                         testing::Values(LayoutCase{"oneMonitor", {{1024, 768}}},
                                         LayoutCase{"twoMonitors", {{1024, 768}, {800, 600}}}),
                         CaseName{});

TEST_P(GnomeSaverOnEachRoute, ASecondCopyInTheSessionEndsAtOnce) {
  shell->moveTo(512, 384);
  auto program = startSaver();
  ASSERT_TRUE(upWithoutQuestions(*program));
  Process second(saverSetup());
  EXPECT_TRUE(endsWithZero(second, "it started"));
  EXPECT_TRUE(program->running()) << "the first copy ended";
  moveAsAMouseDoes();
  EXPECT_TRUE(endsWithZero(*program, "a pointer move"));
}

INSTANTIATE_TEST_SUITE_P(EachRoute, GnomeSaverOnEachRoute, EACH_ROUTE, CaseName{});

// The harness itself: the buses, the shell and all they started go, the
// daemons that leave their parents included.
TEST(GnomeShellSessionTest, StopLeavesNoProcessOfTheSessionBehind) {
  if (const auto reason = GnomeShellSession::unavailable()) GTEST_SKIP() << *reason;
  GnomeShellSession shell;
  const std::vector<std::string> running = shell.processesLeft();
  const auto has = [&](const std::string& name) {
    return std::any_of(running.begin(), running.end(),
                       [&](const std::string& p) { return p.ends_with(" " + name); });
  };
  EXPECT_TRUE(has("gnome-shell") && has("dbus-daemon")) << running.size() << " processes";
  shell.stop();
  std::string left;
  for (const std::string& process : shell.processesLeft()) left += " " + process;
  EXPECT_EQ(left, "") << "still running after stop()";
}

}  // namespace
}  // namespace gnome
