// The saver under strain: many copies started at once, a flood of input,
// and the X server dying under it.

#include <signal.h>

#include <algorithm>
#include <sstream>

#include "SharedChecks.h"

namespace e2e {
namespace {

using e2e::PrintTo;

// What a run wrote to stderr, less Qt's note that XDG_RUNTIME_DIR is unset
// or unusable, which says nothing about the program.
std::string stderrBesidesQtNotes(Process& program) {
  // Whole lines are dropped, and each line kept gets its own newline back, even a last one that
  // came without. The result is therefore empty exactly when nothing else was written, and its
  // count of newlines is its count of lines; LostDisplay relies on that.
  std::istringstream lines(program.stderrText());
  std::string kept, line;
  while (std::getline(lines, line))
    if (line.find("XDG_RUNTIME_DIR") == std::string::npos) kept += line + "\n";
  return kept;
}

class RobustnessTest : public DesktopTest {
 protected:
  // Starts the saver and waits until its contest plays.
  std::unique_ptr<Process> startSaver() { return startSaverAndFindContest(desktop, 700, 500, saver); }

  // Set as soon as the window is found, before the contest is looked for. A window without a
  // contest thus leaves an id here together with a recorded failure, which is why the tests ask
  // for both a nonzero id and !HasFailure().
  WindowInfo saver;
};

// ---------------------------------------------------------------------------

class OneCopyAtOnce : public RobustnessTest {};

TEST_F(OneCopyAtOnce, TwentyStartsInTheSameMomentLeaveOneSaver) {
  constexpr int COPIES = 20;
  desktop.movePointer(700, 500);
  // Called to clear out earlier map events: the list taken near the end has to name only windows
  // mapped by the copies.
  desktop.x().takeMapNotifies();
  StartingGate gate;
  Desktop::RunOptions options;
  options.gate = &gate;
  std::vector<std::unique_ptr<Process>> copies;
  for (int i = 0; i < COPIES; ++i) copies.push_back(desktop.start({"/s"}, options));
  // Read before the gate opens, so the time the test spends launching twenty processes one after
  // another is left out of the figures, while none of a copy's own time after the release is
  // missed.
  const auto released = Clock::now();
  gate.open();

  const auto stillRunning = [&] {
    std::vector<Process*> running;
    for (const auto& copy : copies)
      if (copy->running()) running.push_back(copy.get());
    return running;
  };
  // The wait stops at one copy or none. None left is a failure too, and the exact count asserted
  // below catches it.
  const auto deadline = released + MAP_TIMEOUT;
  while (stillRunning().size() > 1 && Clock::now() < deadline) sleepFor(2ms);
  const std::vector<Process*> left = stillRunning();
  ASSERT_EQ(left.size(), 1u) << left.size() << " copies still run" << report(*copies[0], desktop);
  Process& survivor = *left[0];

  long long slowest = 0;
  for (const auto& copy : copies) {
    if (copy.get() == &survivor) continue;
    // No grace is given: this copy was already seen to have ended, so its status must be there at
    // once.
    EXPECT_TRUE(endsWithStatusZero(*copy, desktop, 0ms));
    slowest =
        std::max<long long>(slowest, std::chrono::duration_cast<Millis>(*copy->endedAt() - released).count());
  }
  printFigure("slowest of 19 copies that found another running", slowest, "ms");

  const auto window = waitForWindow(survivor, SAVER_TITLE);
  ASSERT_TRUE(window) << report(survivor, desktop);
  std::string problem;
  ASSERT_TRUE(waitForContest(desktop, survivor, problem)) << problem << report(survivor, desktop);
  // Two different checks: the count sees windows mapped now, while the event list also sees one
  // that a losing copy mapped and closed again. The list must match exactly, so the survivor
  // mapping its own window twice would fail as well.
  int mapped = 0;
  for (const WindowInfo& each : desktop.x().mappedWindows()) mapped += each.title == SAVER_TITLE;
  EXPECT_EQ(mapped, 1);
  const std::vector<xcb_window_t> maps = desktop.x().takeMapNotifies();
  EXPECT_EQ(maps, std::vector<xcb_window_t>{window->id}) << maps.size() << " windows were mapped";

  desktop.xdotool({"key", "x"});
  EXPECT_TRUE(endsWithStatusZero(survivor, desktop));
}

// ---------------------------------------------------------------------------

class InputStorm : public RobustnessTest {};

TEST_F(InputStorm, ThousandMovesAndKeysEndTheSaverOnceAndPutTheDesktopBack) {
  // Unusual values for timeout and cycle, so that a saver which put back some default instead of
  // what it found would be noticed.
  desktop.xset({"s", "321", "123"});
  const ScreenSaver before = desktop.x().screenSaver();
  auto program = startSaver();
  // startSaver records its failures and still returns the process, so the test has to stop here by
  // itself.
  ASSERT_TRUE(saver.id != 0 && !HasFailure());
  ASSERT_TRUE(keepsRunning(*program, desktop, 300ms));
  desktop.x().takeMapNotifies();

  // Two senders at once, each chaining its events in one xdotool with no
  // pause between keys, so they reach the server as fast as it takes them.
  constexpr int SENDERS = 2, PAIRS_EACH = 250;
  std::vector<std::vector<std::string>> storms(SENDERS);
  for (int sender = 0; sender < SENDERS; ++sender)
    for (int i = 0; i < PAIRS_EACH; ++i) {
      // Sender 0 alternates between 701 and 700, sender 1 between 702 and 700. A sender's target
      // thus always differs from its previous one, and both begin off the 700 where startSaver
      // left the pointer. In all 2 x 250 pairs, or 1000 events.
      const int x = 700 + (i % 2 == 0 ? 1 + sender : 0);
      storms[sender].insert(storms[sender].end(),
                            {"mousemove", std::to_string(x), "500", "key", "--delay", "0", "x"});
    }
  const auto started = Clock::now();
  std::vector<std::unique_ptr<Process>> senders;
  for (const auto& storm : storms) senders.push_back(desktop.startTool(E2E_XDOTOOL, storm));

  EXPECT_TRUE(endsWithStatusZero(*program, desktop));
  // The expectation above does not end the test, so a saver that is still running gets here
  // without an end time.
  if (program->endedAt())
    printFigure("input storm start to saver gone",
                std::chrono::duration_cast<Millis>(*program->endedAt() - started).count(), "ms");
  // The senders go on after the saver has gone. Waiting for them first means the checks below see
  // the desktop after the whole storm, including the input that arrived once the saver had ended.
  for (const auto& sender : senders) {
    const auto status = sender->waitExit(20s);
    EXPECT_TRUE(status && status->code() == 0) << sender->stderrText();
  }
  EXPECT_TRUE(desktop.x().waitUntilDestroyed(saver.id, EXIT_TIMEOUT));
  EXPECT_EQ(desktop.x().screenSaver(), before);
  EXPECT_FALSE(desktop.x().pointerHidden());
  EXPECT_TRUE(desktop.x().takeMapNotifies().empty()) << "a window was mapped during the storm";
  EXPECT_EQ(stderrBesidesQtNotes(*program), "");
}

// ---------------------------------------------------------------------------

struct Mode {
  const char* name;
  // Used for the modes other than the saver's, which startSaver launches with its own "/s".
  std::vector<std::string> arguments;
  // Also picks how the test waits: for a playing contest under the saver's title, for a painted
  // window under the others.
  const char* title;
};

class LostDisplay : public RobustnessTest, public testing::WithParamInterface<Mode> {};

TEST_P(LostDisplay, ProgramEndsWithinASecondWithoutSpinning) {
  const Mode& mode = GetParam();
  std::unique_ptr<Process> program;
  // The std::string makes this compare the characters; two plain char pointers would be compared
  // by address.
  if (mode.title == std::string(SAVER_TITLE)) {
    program = startSaver();
    ASSERT_TRUE(saver.id != 0 && !HasFailure());
  } else {
    program = desktop.start(mode.arguments);
    const auto window = waitForWindow(*program, mode.title);
    ASSERT_TRUE(window) << report(*program, desktop);
    waitUntilPainted(*window);
  }
  ASSERT_TRUE(keepsRunning(*program, desktop, 300ms));

  // Taken before the kill, so the difference below leaves out what starting up and painting cost.
  const Millis cpuBefore = program->cpuTime();
  const auto killed = Clock::now();
  desktop.server().killOutright();
  // The time the kill itself takes counts towards the second: after 80 ms of it, 920 ms are left
  // to wait. The lower bound keeps a slow kill from giving a negative wait.
  const std::optional<ExitStatus> status =
      program->waitExit(std::max(0ms, 1000ms - std::chrono::duration_cast<Millis>(Clock::now() - killed)));
  // Over the second after the kill, or up to the end if it came sooner.
  const Millis cpu = program->cpuTime() - cpuBefore;
  const std::string what = std::string(" (") + mode.name + ")";
  printFigure("CPU time from the X server's death to the end or 1 s" + what, cpu.count(), "ms");
  // Comes after the CPU figure, so that one is printed even for a program that hangs, and before
  // the lines that read the status and the end time.
  ASSERT_TRUE(status) << "still running 1 s after the X server died" << report(*program, desktop);
  printFigure("X server killed to program gone" + what,
              std::chrono::duration_cast<Millis>(*program->endedAt() - killed).count(), "ms");
  printFigure("exit status after the X server died" + what, status->code(), "");
  // A loop spinning on the dead connection would use about 1000 ms of one core in that second,
  // twice this limit.
  EXPECT_LT(cpu, 500ms);
  // The program's own ending for a broken connection, ahead of whatever Qt
  // does with it (it ends the process before 6.11, and only leaves its
  // loop from then on): one line, status 1, not a crash, not a hang.
  EXPECT_TRUE(status->exitedNormally()) << "ended with " << *status << report(*program, desktop);
  EXPECT_EQ(status->code(), 1);
  const std::string error = stderrBesidesQtNotes(*program);
  EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1) << error;
  EXPECT_NE(error.find("tarvolin: the connection to the X display \"" + desktop.display() + "\" broke"),
            std::string::npos)
      << report(*program, desktop);
}

INSTANTIATE_TEST_SUITE_P(Modes, LostDisplay,
                         testing::Values(Mode{"saver", {"/s"}, SAVER_TITLE},
                                         Mode{"settings", {"/c"}, SETTINGS_TITLE},
                                         Mode{"message", {"/a"}, MESSAGE_TITLE}),
                         CaseName{});

}  // namespace
}  // namespace e2e
