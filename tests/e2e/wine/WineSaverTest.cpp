// The saver under Wine: the contest where the layout puts it, playing on
// without input, and ending on the least input with the desktop put back.

#include <functional>
#include <tuple>

#include "../SharedChecks.h"
#include "WineSession.h"

namespace e2e::wine {
namespace {

using e2e::PrintTo;

// The saver's window and the layout of the contest are both checked against this size.
constexpr int SCREEN_WIDTH = 1280;
constexpr int SCREEN_HEIGHT = 1024;

// Keeps the saver's window beside the desktop, so that each test can focus it or check it after
// startSaver().
class WineSaver : public WineDesktopTest {
 public:
  // Starts the saver with the pointer at (x, y) and waits for its contest.
  std::unique_ptr<Process> startSaver(int x, int y, std::optional<Contest>& contest) {
    // Fills the window member as well as contest. The contest stays empty if none was found, so
    // callers assert it before they go on.
    return startSaverAndFindContest(desktop, x, y, window, &contest);
  }

  // Means nothing until startSaver() has run. Public because the functions in ENDINGS, which are
  // outside the class, focus it.
  WindowInfo window;
};

TEST_F(WineSaver, DrawsOneFramePelletsAndScoreboardOnBlack) {
  std::optional<Contest> contest;
  auto program = startSaver(700, 500, contest);
  ASSERT_TRUE(contest);
  checkCoversTheScreen(window, SCREEN_WIDTH, SCREEN_HEIGHT);
  sleepFor(2s);
  const Image shot = desktop.x().grabScreen();
  shot.savePng(artifactPath("screen"));
  // Asked after the grab: a saver still running now was also running when the picture was taken,
  // so the picture is not of a bare desktop.
  ASSERT_TRUE(program->running()) << report(*program, desktop);

  TintSearch tint;
  ASSERT_NO_FATAL_FAILURE(checkContestPicture(shot, SCREEN_WIDTH, SCREEN_HEIGHT, tint));

  // A key reaches only the window with the focus, which no window manager hands out here.
  focus(window);
  desktop.xdotool({"key", "x"});
  EXPECT_TRUE(endsWithStatusZero(*program, desktop));
  EXPECT_EQ(program->stderrText(), "");
}

// ---------------------------------------------------------------------------

class WineSaverIdle : public WineSaver, public testing::WithParamInterface<Spot> {};

TEST_P(WineSaverIdle, KeepsPlayingWithoutInput) {
  std::optional<Contest> contest;
  auto program = startSaver(GetParam().x, GetParam().y, contest);
  ASSERT_TRUE(contest);
  // The spot is passed on again, so the check knows where the pointer was put.
  checkKeepsPlaying(desktop, *program, *contest, {GetParam().x, GetParam().y});

  focus(window);
  desktop.xdotool({"key", "x"});
  EXPECT_TRUE(endsWithStatusZero(*program, desktop));
}

INSTANTIATE_TEST_SUITE_P(PointerAt, WineSaverIdle, testing::ValuesIn(POINTER_SPOTS), CaseName{});

// ---------------------------------------------------------------------------

struct Ending {
  const char* name;
  // Only sends the input; waiting for the end is left to the test, which takes the time around it.
  std::function<void(WineSaver&, Desktop&)> fire;
};

class WineSaverEnding : public WineSaver,
                        public testing::WithParamInterface<std::tuple<Ending, DesktopSaver>> {};

TEST_P(WineSaverEnding, EndsAndPutsTheDesktopBack) {
  const auto& [ending, desk] = GetParam();
  // Set before the state is read and before the saver starts, so that before holds exactly what
  // the saver finds and has to put back.
  desktop.xset(desk.xset);
  const ScreenSaver before = desktop.x().screenSaver();
  // Without this the later check for a hidden pointer would prove nothing.
  ASSERT_FALSE(desktop.x().pointerHidden()) << "the pointer is hidden before the saver starts";

  std::optional<Contest> contest;
  auto program = startSaver(700, 500, contest);
  ASSERT_TRUE(contest);
  EXPECT_TRUE(desktop.x().pointerHidden()) << "ShowCursor(FALSE) left the pointer showing";
  // SPI_SETSCREENSAVEACTIVE reaches the X server's timeout: active is a
  // timeout other than 0.
  EXPECT_NE(desktop.x().screenSaver().timeout, 0) << "the screen saver was not marked active";
  // Shows that the saver does not end unprompted, so the end that follows can be put down to the
  // input.
  ASSERT_TRUE(keepsRunning(*program, desktop, 300ms));

  // Taken before the input is sent, so the figure printed below includes the time xdotool itself
  // needs.
  const auto fired = Clock::now();
  ending.fire(*this, desktop);
  checkEndedAndDesktopBack(desktop, *program, window.id, before);
  if (const auto ended = program->endedAt())
    printFigure("input to saver gone under Wine", std::chrono::duration_cast<Millis>(*ended - fired).count(),
                "ms");
  releaseKeys();
}

const Ending ENDINGS[] = {
    {"PointerMovesOnePixel",
     [](WineSaver&, Desktop& d) {
       d.xdotool({"mousemove_relative", "--", "1", "0"});
     }},
    {"PointerMovesOnePixelUp",
     [](WineSaver&, Desktop& d) {
       // The -- ends xdotool's options; without it the -1 would be read as one.
       d.xdotool({"mousemove_relative", "--", "0", "-1"});
     }},
    {"Key",
     [](WineSaver& test, Desktop& d) {
       // Only the key needs the focus; movements and clicks go to whatever lies under the pointer.
       test.focus(test.window);
       d.xdotool({"key", "x"});
     }},
    {"Click",
     [](WineSaver&, Desktop& d) {
       d.xdotool({"click", "1"});
     }},
    {"RightClick",
     [](WineSaver&, Desktop& d) {
       d.xdotool({"click", "3"});
     }},
};

// Runs every ending against every screen saver setting in DESKTOP_SAVERS. The two names are joined
// with an underscore because GoogleTest takes only letters, digits and underscores in a test's
// name.
INSTANTIATE_TEST_SUITE_P(Endings, WineSaverEnding,
                         testing::Combine(testing::ValuesIn(ENDINGS), testing::ValuesIn(DESKTOP_SAVERS)),
                         [](const auto& test) {
                           return std::string(std::get<0>(test.param).name) + "_" +
                                  std::get<1>(test.param).name;
                         });

// ---------------------------------------------------------------------------

TEST_F(WineSaver, ASecondRoundComesAtANewPlaceOrInANewColour) {
  std::optional<Contest> contest;
  auto program = startSaver(700, 500, contest);
  ASSERT_TRUE(contest);
  // The clock starts when the first contest is seen, not when the program starts, so Wine's
  // start-up is not part of the round.
  const auto firstSeen = Clock::now();
  const TintSearch firstTint = findPaleTint(contest->shot, Layout(contest->frame).picture());
  ASSERT_TRUE(firstTint.green) << firstTint.problem;

  std::optional<Image> second;
  // Less the 3 s pause, 45 s leave 42000 / 520, about 80 ms for each step of a full first round.
  const auto deadline = Clock::now() + 45s;
  while (!second && Clock::now() < deadline && program->running()) {
    sleepFor(100ms);
    Image shot = desktop.x().grabScreen();
    const FrameSearch frame = findSoleFrame(shot);
    if (!frame.frame) continue;  // caught in the middle of a repaint
    const TintSearch tint = findPaleTint(shot, Layout(*frame.frame).picture());
    // Either a new place or a new colour will do. The tint must have been found first, since a
    // failed search would also differ from the first tint and pass for a new round.
    if (tint.green && (*frame.frame != contest->frame || tint.green != firstTint.green))
      second = std::move(shot);
  }
  ASSERT_TRUE(second) << "no second round within 45 s" << report(*program, desktop);
  second->savePng(artifactPath("round-2"));
  // Round 1's 520 steps and its 3 s pause, if no early end cut it short.
  const long long round = std::chrono::duration_cast<Millis>(Clock::now() - firstSeen).count();
  printFigure("first round under Wine, steps and pause", round, "ms");
  // Whole milliseconds: a round of 34200 ms gives 31200 / 520 = 60. The number means something
  // only if the round used all its steps, so it is printed and not checked.
  printFigure("step pace under Wine, if round 1 used its budget", (round - 3000) / 520, "ms per step");
  ASSERT_TRUE(program->running()) << report(*program, desktop);
  const FrameSearch frame = findSoleFrame(*second);
  ASSERT_TRUE(frame.frame) << frame.problem;
  // Outside the new round's picture all must be black; anything else there is a remnant of the
  // first round.
  EXPECT_EQ(nonBlackOutside(*second, Layout(*frame.frame).picture()), 0) << "round 1 was not cleared away";

  focus(window);
  desktop.xdotool({"key", "x"});
  EXPECT_TRUE(endsWithStatusZero(*program, desktop));
}

}  // namespace
}  // namespace e2e::wine
