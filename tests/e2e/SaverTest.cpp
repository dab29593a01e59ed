// The saver itself: what it draws, what it leaves alone, and how it ends.

#include <signal.h>

#include <functional>
#include <map>
#include <tuple>

#include "SharedChecks.h"

namespace e2e {
namespace {

using e2e::PrintTo;

// These must equal the size of the screen the tests run on: the cover and picture checks compare
// against them and do not ask the server.
constexpr int SCREEN_WIDTH = 1280;
constexpr int SCREEN_HEIGHT = 1024;

class SaverTest : public DesktopTest {
 protected:
  // Starts the saver with the pointer at (x, y), and waits for its contest.
  std::unique_ptr<Process> startSaver(int x, int y, std::optional<Contest>& contest) {
    // A miss is only recorded as a non-fatal failure and leaves the contest empty, so callers
    // assert on the contest before they read it.
    return startSaverAndFindContest(desktop, x, y, saver, &contest);
  }

  // Filled in by startSaver. The ending tests still need its id after the window has gone, to wait
  // for its destruction.
  WindowInfo saver;
};

// ---------------------------------------------------------------------------

struct Arguments {
  const char* name;
  std::vector<std::string> values;
};

class SaverSwitch : public SaverTest, public testing::WithParamInterface<Arguments> {};

// Starts the program directly rather than through startSaver, which passes a fixed "/s", because
// the argument list is what varies here.
TEST_P(SaverSwitch, CoversTheWholeScreen) {
  desktop.movePointer(700, 500);
  auto program = desktop.start(GetParam().values);
  const auto window = waitForWindow(*program, SAVER_TITLE);
  ASSERT_TRUE(window) << report(*program, desktop);
  printFigure("start to mapped saver", millisSince(program->startedAt()), "ms");
  checkCoversTheScreenWithAContest(desktop, *program, *window, SCREEN_WIDTH, SCREEN_HEIGHT);
  desktop.xdotool({"key", "x"});
  EXPECT_TRUE(endsWithStatusZero(*program, desktop));
}

// Besides the two cases of the letter, a dash, a bare slash, an unknown letter and a surplus
// argument must all give the full-screen saver.
INSTANTIATE_TEST_SUITE_P(Switches, SaverSwitch,
                         testing::Values(Arguments{"SlashS", {"/s"}}, Arguments{"UpperS", {"/S"}},
                                         Arguments{"DashS", {"-s"}}, Arguments{"Slash", {"/"}},
                                         Arguments{"Unknown", {"/x"}},
                                         Arguments{"SlashSWithMore", {"/s", "7"}}),
                         CaseName{});

// ---------------------------------------------------------------------------

TEST_F(SaverTest, DrawsOneFramePelletsAndScoreboardOnBlack) {
  // The two seconds let the contest get going, yet are short enough that most cells are still
  // untouched: checkContestPicture wants at least 60 cells showing the same pellet.
  std::optional<Contest> contest;
  auto program = startSaver(700, 500, contest);
  ASSERT_TRUE(contest);
  sleepFor(2s);
  const Image shot = desktop.x().grabScreen();
  shot.savePng(artifactPath("screen"));
  ASSERT_TRUE(program->running()) << report(*program, desktop);

  TintSearch tint;
  // The check's own ASSERTs return only from the check. This wrapper ends the test as well, so the
  // green is not read below when none was found.
  ASSERT_NO_FATAL_FAILURE(checkContestPicture(shot, SCREEN_WIDTH, SCREEN_HEIGHT, tint));
  printFigure("pale green of round 1", *tint.green, "");

  desktop.xdotool({"key", "x"});
  EXPECT_TRUE(endsWithStatusZero(*program, desktop));
}

// ---------------------------------------------------------------------------

class SaverIdle : public SaverTest, public testing::WithParamInterface<Spot> {};

// The pointer spots include the outermost pixels, (0, 0) and (1279, 1023) on a 1280 x 1024 screen.
// The pointer must still be at its starting spot after the wait.
TEST_P(SaverIdle, KeepsPlayingWithoutInput) {
  std::optional<Contest> contest;
  auto program = startSaver(GetParam().x, GetParam().y, contest);
  ASSERT_TRUE(contest);
  checkKeepsPlaying(desktop, *program, *contest, {GetParam().x, GetParam().y});

  desktop.xdotool({"key", "x"});
  EXPECT_TRUE(endsWithStatusZero(*program, desktop));
}

INSTANTIATE_TEST_SUITE_P(PointerAt, SaverIdle, testing::ValuesIn(POINTER_SPOTS), CaseName{});

// ---------------------------------------------------------------------------

struct Ending {
  const char* name;
  // Takes both the desktop and the process, so that one table can hold input events and signals
  // alike.
  std::function<void(Desktop&, Process&)> fire;
};

// Seven endings times two desktop saver settings make 14 cases.
class SaverEnding : public SaverTest, public testing::WithParamInterface<std::tuple<Ending, DesktopSaver>> {};

TEST_P(SaverEnding, EndsAndPutsTheDesktopBack) {
  const auto& [ending, desk] = GetParam();
  // Set first and read back afterwards, so that the values to be restored are those the server
  // reports and not those asked for.
  desktop.xset(desk.xset);
  const ScreenSaver before = desktop.x().screenSaver();
  // What the server should report during the run. A timeout of 321 stays 321, while one switched
  // off, which reads 0, is expected to become the server's default timeout. The other fields stay
  // as they were in both cases.
  ScreenSaver whileRunning = before;
  if (before.timeout == 0) whileRunning.timeout = desktop.serverDefaults().timeout;
  // Without this starting point, finding the pointer hidden later would not show that the saver
  // hid it.
  ASSERT_FALSE(desktop.x().pointerHidden()) << "the pointer is hidden before the saver starts";

  std::optional<Contest> contest;
  auto program = startSaver(700, 500, contest);
  ASSERT_TRUE(contest);
  EXPECT_TRUE(desktop.x().pointerHidden());
  EXPECT_TRUE(desktop.x().keyboardGrabbedElsewhere()) << "the saver does not hold the keyboard";
  EXPECT_TRUE(desktop.x().pointerGrabbedElsewhere()) << "the saver does not hold the pointer";
  EXPECT_EQ(desktop.x().screenSaver(), whileRunning);
  // A saver that quits by itself must fail here, or its exit would be credited to the ending fired
  // next.
  ASSERT_TRUE(keepsRunning(*program, desktop, 300ms));

  ending.fire(desktop, *program);
  checkEndedAndDesktopBack(desktop, *program, saver.id, before);
}

const Ending ENDINGS[] = {
    {"PointerMovesOnePixel",
     [](Desktop& d, Process&) {
       d.xdotool({"mousemove_relative", "--", "1", "0"});
     }},
    {"PointerMovesOnePixelUp",
     [](Desktop& d, Process&) {
       // The "--" stops xdotool from reading -1 as an option.
       d.xdotool({"mousemove_relative", "--", "0", "-1"});
     }},
    {"Key",
     [](Desktop& d, Process&) {
       d.xdotool({"key", "x"});
     }},
    {"Click",
     [](Desktop& d, Process&) {
       d.xdotool({"click", "1"});
     }},
    {"Sigterm", [](Desktop&, Process& p) { p.signal(SIGTERM); }},
    {"Sigint", [](Desktop&, Process& p) { p.signal(SIGINT); }},
    {"Sighup", [](Desktop&, Process& p) { p.signal(SIGHUP); }},
};

INSTANTIATE_TEST_SUITE_P(Endings, SaverEnding,
                         testing::Combine(testing::ValuesIn(ENDINGS), testing::ValuesIn(DESKTOP_SAVERS)),
                         [](const auto& test) {
                           // The parameter is a tuple, so the case name joins both parts, as in
                           // Key_DesktopSaverOff.
                           return std::string(std::get<0>(test.param).name) + "_" +
                                  std::get<1>(test.param).name;
                         });

// ---------------------------------------------------------------------------

// The column from which the two runners' lines of the wins rows are alike:
// right of the runner glyphs, where the numbers stand.
int numbersColumn(const Image& shot, const Layout& at, int row) {
  // Compares the line at row with the one RUNNER_PITCH below it, pixel by pixel. The result is one
  // past the rightmost difference: if the last differing pixel is at x = 17, it is 18, and
  // identical lines give 0. The two numbers must be equal for this to work, since differing digits
  // would push the column past themselves.
  const Rect first = at.line(row), second = at.line(row + RUNNER_PITCH);
  int column = 0;
  for (int y = 0; y < first.height; ++y)
    for (int x = 0; x < first.width; ++x)
      if (shot.at(first.x + x, first.y + y) != shot.at(second.x + x, second.y + y))
        column = std::max(column, x + 1);
  return column;
}

// The column is an offset from the line's left edge, so one value serves other rows and another
// round's layout.
std::vector<std::uint8_t> numberOf(const Image& shot, const Layout& at, int row, int column) {
  Rect line = at.line(row);
  line.x += column;
  line.width -= column;
  return coverage(shot, line);
}

// Takes round 1's look as a baseline, polls the screen until the look changes, then compares the
// last still picture of round 1 with an early one of round 2.
TEST_F(SaverTest, SecondRoundGetsANewLookAndTheFirstRoundsWins) {
  std::optional<Contest> contest;
  auto program = startSaver(700, 500, contest);
  ASSERT_TRUE(contest);
  const Layout first(contest->frame);
  const TintSearch firstTint = findPaleTint(contest->shot, first.picture());
  ASSERT_TRUE(firstTint.green) << firstTint.problem;
  const auto firstRoundNumber = coverage(contest->shot, first.line(ROUND_ROW));
  const auto pellet = commonestPelletCell(contest->shot, first).first;

  // Round 1 ends in a pause in which nothing changes; round 2 begins on a
  // cleared screen with its own frame.
  std::optional<Image> endOfFirst, startOfSecond;
  // The scoreboard in the previous shot of round 1, used to tell whether anything moved in
  // between.
  std::optional<std::vector<std::uint8_t>> lastPanel;
  const auto deadline = Clock::now() + 45s;
  // Stops early if the program dies, so that the assertions below report it at once and not after
  // the full 45 s.
  while (!startOfSecond && Clock::now() < deadline && program->running()) {
    sleepFor(200ms);
    Image shot = desktop.x().grabScreen();
    const FrameSearch frame = findSoleFrame(shot);
    if (!frame.frame) continue;  // caught in the middle of a repaint
    const TintSearch tint = findPaleTint(shot, Layout(*frame.frame).picture());
    // A new round may by chance repeat the place or the green, so one change among frame, green
    // and round number is enough to count as a new round. The number is read at round 1's
    // position, which is reached only once the frame is known to match.
    const bool sameRound = *frame.frame == contest->frame && tint.green == firstTint.green &&
                           coverage(shot, first.line(ROUND_ROW)) == firstRoundNumber;
    if (sameRound) {
      auto panel = coverage(shot, first.panel(TOTAL_ROW, PICTURE_HEIGHT + TEXT_OVERHANG - TOTAL_ROW));
      // Two successive shots with the same scoreboard count as standing still. Later pairs
      // overwrite earlier ones, so a brief lull during play gives way to the pause at the end.
      if (lastPanel == panel) endOfFirst = std::move(shot);
      lastPanel = std::move(panel);
    } else if (tint.green) {
      // The shot that revealed the change may show a round only partly drawn, so a fresh one is
      // taken a little later.
      sleepFor(150ms);
      startOfSecond = desktop.x().grabScreen();
    }
  }
  printFigure("start to second round", millisSince(program->startedAt()), "ms");
  ASSERT_TRUE(endOfFirst) << "never saw round 1 stand still before round 2" << report(*program, desktop);
  endOfFirst->savePng(artifactPath("end-of-round-1"));
  ASSERT_TRUE(startOfSecond) << "no second round within 45 s" << report(*program, desktop);
  startOfSecond->savePng(artifactPath("round-2"));
  ASSERT_TRUE(program->running()) << report(*program, desktop);

  // The frame and tint are searched for again because the kept shot is not the one the loop
  // examined.
  const FrameSearch secondFrame = findSoleFrame(*startOfSecond);
  ASSERT_TRUE(secondFrame.frame) << secondFrame.problem;
  const Layout second(*secondFrame.frame);
  const TintSearch secondTint = findPaleTint(*startOfSecond, second.picture());
  ASSERT_TRUE(secondTint.green) << secondTint.problem;
  EXPECT_TRUE(secondTint.problem.empty()) << secondTint.problem;
  printFigure("pale green of round 1", *firstTint.green, "");
  printFigure("pale green of round 2", *secondTint.green, "");
  // Place or colour alone may repeat, so the test fails only when both do.
  EXPECT_TRUE(*secondFrame.frame != contest->frame || secondTint.green != firstTint.green)
      << "round 2 stands where round 1 stood, in the same colour";
  EXPECT_EQ(nonBlackOutside(*startOfSecond, second.picture()), 0) << "round 1 was not cleared away";
  EXPECT_NE(coverage(*startOfSecond, second.line(ROUND_ROW)), firstRoundNumber)
      << "the round number did not change";
  EXPECT_EQ(commonestPelletCell(*startOfSecond, second).first, pellet) << "round 2's pellets look different";

  // Round 1's wins: nobody's when its scores tied, else one runner's. The
  // numbers are compared as pictures, right of the runner glyphs.
  const int column = numbersColumn(*endOfFirst, first, WINS_ROW);
  // There must be pale ink right of the column. Otherwise blank areas would be compared below, and
  // they would match whatever the numbers were.
  ASSERT_GT(countPixels(*endOfFirst,
                        {first.line(WINS_ROW).x + column, first.line(WINS_ROW).y,
                         first.line(WINS_ROW).width - column, 14},
                        paleInk),
            0)
      << "the runner lines do not line up; cannot read the wins";
  // The round's result is read from its scores, independently of the wins lines it is then checked
  // against.
  const bool tied = numberOf(*endOfFirst, first, ROUND_SCORE_ROW, column) ==
                    numberOf(*endOfFirst, first, ROUND_SCORE_ROW + RUNNER_PITCH, column);
  int changed = 0;
  for (int runner = 0; runner < 2; ++runner) {
    const int row = WINS_ROW + RUNNER_PITCH * runner;
    const bool moved =
        numberOf(*endOfFirst, first, row, column) != numberOf(*startOfSecond, second, row, column);
    // Adds 1 for a wins line that differs between the rounds, so the total is 0, 1 or 2.
    changed += moved;
    if (moved) printFigure("round 1 won by runner", runner + 1, "");
  }
  // A tie must leave both wins lines alone; a winner must change exactly one, so crediting both
  // runners fails too.
  if (tied)
    EXPECT_EQ(changed, 0) << "round 1 tied, yet a wins line changed";
  else
    EXPECT_EQ(changed, 1) << "round 1 had a winner, yet " << changed << " wins lines changed";

  desktop.xdotool({"key", "x"});
  EXPECT_TRUE(endsWithStatusZero(*program, desktop));
}

}  // namespace
}  // namespace e2e
