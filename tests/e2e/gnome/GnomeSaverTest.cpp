// The saver natively on GNOME: a private headless GNOME Shell (mutter 43 on
// Debian 12), input from mutter's RemoteDesktop devices, and the saver run
// as the session's user with only WAYLAND_DISPLAY, as GNOME's idle runner
// would start it. Mutter has no layer shell, so the saver's surfaces are
// full-screen xdg toplevels; what these tests read back is what the shell
// itself has: its window list, its screenshots, its overview and dialogs.
//
// When a client asks to inhibit shortcuts, GNOME puts a modal dialog over
// it ("Allow inhibiting shortcuts") and holds all input for that dialog
// until the user answers; a client without a desktop file, as the saver's
// app_id "tarvolin" is here, is asked on every start. Most tests answer as
// a user would, with Enter on its default button, Allow; one table asks
// what the user gets before answering.
//
// No Xwayland case: the shell runs with --no-x11 (with Xwayland, mutter 43
// wants an X11 session setup this harness does not make), and the saver on
// X11 is covered on Xvfb and through sway's Xwayland.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <sstream>

#include "GnomeShellSession.h"

namespace gnome {
namespace {

constexpr char SAVER_TITLE[] = "Form1";
constexpr char SAVER_APP_ID[] = "tarvolin";
constexpr std::uint32_t BLACK = 0x000000;
// As for the other e2e tests: a loaded machine starts Qt slowly.
constexpr Millis MAP_TIMEOUT = 20s;
constexpr Millis EXIT_TIMEOUT = 10s;
// How long a saver must stay once it covers the screen: one that ends by
// itself on the pointer's first report does so within 100 ms.
constexpr Millis STAYS_FOR = 500ms;
// GNOME asks at once when the saver's inhibitor request reaches it, well
// within this; a shell that never asks (a permission on record) is let be.
constexpr Millis DIALOG_TIMEOUT = 5s;
constexpr Millis POLL = 50ms;

// Names a parameterised case after its `name` field.
struct CaseName {
  template <typename Param>
  std::string operator()(const testing::TestParamInfo<Param>& test) const {
    return test.param.name;
  }
};

std::string listed(const std::vector<ShellWindow>& windows) {
  std::ostringstream out;
  for (const ShellWindow& w : windows)
    out << " [\"" << w.title << "\" " << w.wmClass << (w.fullscreen ? " fullscreen" : "") << " monitor "
        << w.monitor << " " << w.frame << "]";
  return windows.empty() ? " none" : out.str();
}

// Where the picture is not black at the corners and the middle of the edges
// of `area`, as "(x, y) #rrggbb": empty when the saver covers it, whatever
// the contest shows in the middle.
std::string litEdges(const Image& image, const Rect& area) {
  std::string lit;
  const int left = area.x, top = area.y, right = area.x + area.width - 1, bottom = area.y + area.height - 1;
  const int midX = area.x + area.width / 2, midY = area.y + area.height / 2;
  for (const auto& [x, y] : {std::pair{left, top}, {right, top}, {left, bottom}, {right, bottom}, {midX, top},
                             {left, midY}, {right, midY}, {midX, bottom}})
    if (const std::uint32_t colour = image.at(x, y); colour != BLACK) {
      char text[40];
      std::snprintf(text, sizeof text, " (%d, %d) #%06x", x, y, colour);
      lit += text;
    }
  return lit;
}

int pixelsNot(const Image& image, const Rect& area, std::uint32_t colour) {
  int count = 0;
  for (int y = area.y; y < area.y + area.height; ++y)
    for (int x = area.x; x < area.x + area.width; ++x) count += image.at(x, y) != colour;
  return count;
}

class GnomeSaver : public testing::Test {
 protected:
  explicit GnomeSaver(GnomeShellSession::Setup setup = {}) : setup_(std::move(setup)) {}

  void SetUp() override {
    if (const auto reason = GnomeShellSession::unavailable()) GTEST_SKIP() << *reason;
    shell = std::make_unique<GnomeShellSession>(setup_);
  }

  Process::Setup saverSetup() {
    Process::Setup run;
    run.argv = shell->asUser({E2E_TARVOLIN, "/s"});
    run.env = shell->environment();
    run.env["PATH"] = "/usr/bin:/bin";
    run.env["LANG"] = "C.UTF-8";
    run.env["HOME"] = shell->runtimeDir().string();
    const std::string log = "run-" + std::to_string(++runs);
    run.stdoutPath = logs.path() / (log + ".out");
    run.stderrPath = logs.path() / (log + ".err");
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

  // GNOME's question about shortcuts, once it is up.
  std::optional<std::string> shortcutsQuestion(Millis timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
      for (const std::string& dialog : shell->dialogs())
        if (dialog.find("inhibit") != std::string::npos) return dialog;
      if (Clock::now() >= deadline) return std::nullopt;
      sleepFor(POLL);
    }
  }

  // The user answers GNOME's question with `key`: Enter allows, Escape
  // denies.
  testing::AssertionResult answerShortcutsQuestion(std::uint32_t key) {
    if (!shortcutsQuestion(DIALOG_TIMEOUT)) return testing::AssertionSuccess();
    shell->tap(key);
    const auto deadline = Clock::now() + EXIT_TIMEOUT;
    while (!shell->dialogs().empty()) {
      if (Clock::now() >= deadline)
        return testing::AssertionFailure() << "GNOME's dialog stays up after the answer";
      sleepFor(POLL);
    }
    return testing::AssertionSuccess();
  }

  // Started, over every monitor, with shortcuts allowed as a user would.
  testing::AssertionResult upAndAllowed(Process& program) {
    if (auto covered = covers(program); !covered) return covered;
    if (auto answered = answerShortcutsQuestion(KEY_ENTER); !answered) return answered;
    return staysUp(program);
  }

  testing::AssertionResult staysUp(Process& program) {
    sleepFor(STAYS_FOR);
    if (!program.running())
      return testing::AssertionFailure() << "ended by itself " << millisSince(program.startedAt())
                                         << " ms after it started: " << program.stderrText();
    return testing::AssertionSuccess();
  }

  // A real move: a mouse sends a run of small steps, some milliseconds
  // apart.
  void moveAsAMouseDoes() {
    for (int step = 0; step < 5; ++step) {
      shell->moveBy(2, 0);
      sleepFor(10ms);
    }
  }

  // Mutter hands input to its own thread first: once a later move shows in
  // the pointer's place, everything sent before it has been dealt with.
  void waitUntilInputHandled() {
    const auto [x, y] = shell->pointer();
    const int back = x > 0 ? -1 : 1;
    shell->moveTo(x + back, y);
  }

  testing::AssertionResult endsWithZero(Process& program, const char* after) {
    const std::optional<ExitStatus> status = program.waitExit(EXIT_TIMEOUT);
    if (!status) {
      const auto asked = shell->dialogs();
      return testing::AssertionFailure() << "still running " << EXIT_TIMEOUT.count() << " ms after " << after
                                         << (asked.empty() ? "" : "; GNOME shows: " + asked.front());
    }
    if (!status->exitedZero())
      return testing::AssertionFailure() << "ended with " << *status << ": " << program.stderrText();
    return testing::AssertionSuccess();
  }

  support::TempDir logs{"tarvolin-gnome-saver"};
  GnomeShellSession::Setup setup_;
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
  ASSERT_TRUE(upAndAllowed(*program));
  ASSERT_TRUE(covers(*program));
  const Image screen = shell->capture();
  for (const Rect& monitor : shell->monitors())
    EXPECT_EQ(litEdges(screen, monitor), "") << "the saver does not cover " << monitor;
  moveAsAMouseDoes();
  EXPECT_TRUE(endsWithZero(*program, "a pointer move"));
}

TEST_F(GnomeSaver, NoPointerShowsOverIt) {
  const Rect around{950, 690, 64, 64};
  shell->moveTo(970, 710);
  // The shell draws the pointer into its screenshots where it shows it.
  const Image bare = shell->capture(false), drawn = shell->capture(true);
  int differ = 0;
  for (int y = around.y; y < around.y + around.height; ++y)
    for (int x = around.x; x < around.x + around.width; ++x) differ += bare.at(x, y) != drawn.at(x, y);
  ASSERT_GT(differ, 0) << "the shell draws no pointer to look for";

  auto program = startSaver();
  ASSERT_TRUE(upAndAllowed(*program));
  EXPECT_EQ(pixelsNot(shell->capture(true), around, BLACK), 0) << "the pointer shows over the saver";
  moveAsAMouseDoes();
  EXPECT_TRUE(endsWithZero(*program, "a pointer move"));
}

struct InputCase {
  const char* name;
  std::function<void(GnomeSaver&)> give;
};
// Cases print as their names, not as bytes, in test lists and failures.
void PrintTo(const InputCase& c, std::ostream* out) {
  *out << c.name;
}

class GnomeSaverInput : public GnomeSaver, public testing::WithParamInterface<InputCase> {
 public:
  void move() { moveAsAMouseDoes(); }
  void tap(std::uint32_t key) { shell->tap(key); }
  void click() { shell->click(BTN_LEFT); }
};

TEST_P(GnomeSaverInput, EndsItWithStatusZero) {
  shell->moveTo(512, 384);
  auto program = startSaver();
  ASSERT_TRUE(upAndAllowed(*program));
  GetParam().give(*this);
  EXPECT_TRUE(endsWithZero(*program, GetParam().name));
}

// Before the user has answered GNOME's question: the saver is what they
// see behind the dialog, and what they do to end it is a move, a key or a
// click, not an answer.
TEST_P(GnomeSaverInput, EndsItWhileGnomeAsksAboutShortcuts) {
  shell->moveTo(512, 384);
  auto program = startSaver();
  ASSERT_TRUE(covers(*program));
  const std::optional<std::string> question = shortcutsQuestion(DIALOG_TIMEOUT);
  if (!question) GTEST_SKIP() << "GNOME did not ask about shortcuts";
  ASSERT_TRUE(staysUp(*program));
  GetParam().give(*this);
  EXPECT_TRUE(endsWithZero(*program, GetParam().name)) << "GNOME asked: " << *question;
}

INSTANTIATE_TEST_SUITE_P(
    EachInput, GnomeSaverInput,
    testing::Values(
        InputCase{"move", [](GnomeSaver& fixture) { static_cast<GnomeSaverInput&>(fixture).move(); }},
        InputCase{"key", [](GnomeSaver& fixture) { static_cast<GnomeSaverInput&>(fixture).tap(KEY_X); }},
        InputCase{"click", [](GnomeSaver& fixture) { static_cast<GnomeSaverInput&>(fixture).click(); }}),
    CaseName{});

// The pointer last moved over the desktop: the saver's surface hears of it
// first as an enter, which is not a move.
TEST_F(GnomeSaver, TenStartsAfterThePointerMovedElsewhereNoneEndsByItself) {
  constexpr int STARTS = 10;
  for (int start = 0; start < STARTS; ++start) {
    SCOPED_TRACE("start " + std::to_string(start + 1));
    shell->moveTo(100 + 67 * start, 100 + 53 * start);
    auto program = startSaver();
    const testing::AssertionResult stayed = upAndAllowed(*program);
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
void PrintTo(const LayoutCase& c, std::ostream* out) {
  *out << c.name;
}

class GnomeSaverSuperKey : public GnomeSaver, public testing::WithParamInterface<LayoutCase> {
 protected:
  GnomeSaverSuperKey() : GnomeSaver({.monitors = GetParam().monitors}) {}
};

// GNOME's own key: with shortcuts inhibited it reaches the saver, which
// ends, and the overview stays shut; whichever monitor's surface has the
// keyboard.
TEST_P(GnomeSaverSuperKey, EndsTheSaverWithoutOpeningTheOverview) {
  shell->moveTo(512, 384);
  auto program = startSaver();
  ASSERT_TRUE(upAndAllowed(*program));
  shell->tap(KEY_LEFTMETA);
  const bool ended = program->waitExit(EXIT_TIMEOUT).has_value();
  waitUntilInputHandled();
  const bool overview = shell->overviewVisible();
  EXPECT_TRUE(ended) << "the saver did not get the Super key"
                     << (overview ? "; the overview opened over it" : "");
  if (ended) {
    EXPECT_TRUE(program->waitExit(0ms)->exitedZero()) << *program->waitExit(0ms) << ": " << program->stderrText();
    EXPECT_FALSE(overview) << "the overview opened under the saver";
  }
  if (overview || !ended) return;
  // Without the saver the key does open it, so the check above could fail.
  shell->tap(KEY_LEFTMETA);
  const auto deadline = Clock::now() + EXIT_TIMEOUT;
  while (!shell->overviewVisible() && Clock::now() < deadline) sleepFor(POLL);
  EXPECT_TRUE(shell->overviewVisible()) << "Super opens no overview even without the saver";
}

INSTANTIATE_TEST_SUITE_P(Layouts, GnomeSaverSuperKey,
                         testing::Values(LayoutCase{"oneMonitor", {{1024, 768}}},
                                         LayoutCase{"twoMonitors", {{1024, 768}, {800, 600}}}),
                         CaseName{});

TEST_F(GnomeSaver, ASecondCopyInTheSessionEndsAtOnce) {
  shell->moveTo(512, 384);
  auto program = startSaver();
  ASSERT_TRUE(upAndAllowed(*program));
  Process second(saverSetup());
  EXPECT_TRUE(endsWithZero(second, "it started"));
  EXPECT_TRUE(program->running()) << "the first copy ended";
  moveAsAMouseDoes();
  EXPECT_TRUE(endsWithZero(*program, "a pointer move"));
}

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
