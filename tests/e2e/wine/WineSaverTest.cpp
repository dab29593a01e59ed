// The saver under Wine: the contest where the layout puts it, playing on
// without input, and ending on the least input with the desktop put back.

#include <functional>
#include <tuple>

#include "../ContestLayout.h"
#include "WineSession.h"

namespace e2e::wine {
namespace {

using e2e::PrintTo;

constexpr int SCREEN_WIDTH = 1280;
constexpr int SCREEN_HEIGHT = 1024;

class WineSaver : public WineDesktopTest {
 public:
  // Starts the saver with the pointer at (x, y) and waits for its contest.
  std::unique_ptr<Process> startSaver(int x, int y, std::optional<Contest>& contest) {
    desktop.movePointer(x, y);
    auto program = desktop.start({"/s"});
    const auto found = waitForWindow(*program, SAVER_TITLE);
    if (!found) {
      ADD_FAILURE() << "no saver window mapped" << report(*program, desktop);
      return program;
    }
    window = *found;
    std::string problem;
    contest = waitForContest(desktop, *program, problem);
    if (!contest) ADD_FAILURE() << "no contest on the screen: " << problem << report(*program, desktop);
    return program;
  }

  WindowInfo window;
};

TEST_F(WineSaver, DrawsOneFramePelletsAndScoreboardOnBlack) {
  std::optional<Contest> contest;
  auto program = startSaver(700, 500, contest);
  ASSERT_TRUE(contest);
  EXPECT_EQ(window.x, 0);
  EXPECT_EQ(window.y, 0);
  EXPECT_EQ(window.width, SCREEN_WIDTH);
  EXPECT_EQ(window.height, SCREEN_HEIGHT);
  sleepFor(2s);
  const Image shot = desktop.x().grabScreen();
  shot.savePng(artifactPath("screen"));
  ASSERT_TRUE(program->running()) << report(*program, desktop);

  const FrameSearch frame = findSoleFrame(shot);
  ASSERT_TRUE(frame.frame) << frame.problem;
  const Layout at(*frame.frame);
  EXPECT_GE(at.x, 0);
  EXPECT_LE(at.x, SCREEN_WIDTH - PICTURE_WIDTH);
  EXPECT_GE(at.y, 0);
  EXPECT_LE(at.y, SCREEN_HEIGHT - PICTURE_HEIGHT);
  EXPECT_EQ(nonBlackOutside(shot, at.picture()), 0)
      << "ink outside the picture at " << describe(at.picture());

  const TintSearch tint = findPaleTint(shot, at.picture());
  ASSERT_TRUE(tint.green) << tint.problem;
  EXPECT_TRUE(tint.problem.empty()) << tint.problem;

  const auto [pellet, showing] = commonestPelletCell(shot, at);
  EXPECT_GE(showing, 60) << "too few cells show the same pellet";
  int firstShowing = FIRST_PELLET_CELL;
  while (coverage(shot, at.cell(firstShowing)) != pellet) ++firstShowing;
  const GlyphRuns glyph = glyphRuns(shot, at.cell(firstShowing), paleInk);
  EXPECT_GE(countPixels(shot, at.cell(firstShowing), paleInk), 20) << "the pellet has hardly any ink";
  EXPECT_EQ(glyph.hollowBoxes, 0) << "the pellet is a missing-glyph box";

  const struct {
    const char* name;
    int top;
    int height;
  } rows[] = {{"round", ROUND_ROW, 30},      {"wins", WINS_ROW, 30},
              {"totals", TOTAL_ROW, 30},     {"round scores", ROUND_SCORE_ROW, 30},
              {"steps left", STEPS_ROW, 15}, {"step budget", BUDGET_ROW, 15}};
  for (const auto& row : rows)
    EXPECT_GT(countPixels(shot, at.panel(row.top, row.height), paleInk), 10)
        << "no " << row.name << " on the scoreboard";

  focus(window);
  desktop.xdotool({"key", "x"});
  EXPECT_TRUE(endsWithStatusZero(*program, desktop));
  EXPECT_EQ(program->stderrText(), "");
}

// ---------------------------------------------------------------------------

struct Spot {
  const char* name;
  int x, y;
};

class WineSaverIdle : public WineSaver, public testing::WithParamInterface<Spot> {};

TEST_P(WineSaverIdle, KeepsPlayingWithoutInput) {
  std::optional<Contest> contest;
  auto program = startSaver(GetParam().x, GetParam().y, contest);
  ASSERT_TRUE(contest);
  const Layout at(contest->frame);
  const auto stepsBefore = coverage(contest->shot, at.panel(STEPS_ROW, 15));

  EXPECT_TRUE(keepsRunning(*program, desktop, 5s));
  const Image later = desktop.x().grabScreen();
  EXPECT_NE(coverage(later, at.panel(STEPS_ROW, 15)), stepsBefore) << "the contest stood still";
  EXPECT_EQ(desktop.x().pointer(), std::make_pair(GetParam().x, GetParam().y));

  focus(window);
  desktop.xdotool({"key", "x"});
  EXPECT_TRUE(endsWithStatusZero(*program, desktop));
}

INSTANTIATE_TEST_SUITE_P(PointerAt, WineSaverIdle,
                         testing::Values(Spot{"Origin", 0, 0}, Spot{"Middle", 640, 512},
                                         Spot{"FarCorner", SCREEN_WIDTH - 1, SCREEN_HEIGHT - 1}),
                         CaseName{});

// ---------------------------------------------------------------------------

struct Ending {
  const char* name;
  std::function<void(WineSaver&, Desktop&)> fire;
};

struct DesktopSaver {
  const char* name;
  std::vector<std::string> xset;
};

class WineSaverEnding : public WineSaver,
                        public testing::WithParamInterface<std::tuple<Ending, DesktopSaver>> {};

TEST_P(WineSaverEnding, EndsAndPutsTheDesktopBack) {
  const auto& [ending, desk] = GetParam();
  desktop.xset(desk.xset);
  const ScreenSaver before = desktop.x().screenSaver();
  ASSERT_FALSE(desktop.x().pointerHidden()) << "the pointer is hidden before the saver starts";

  std::optional<Contest> contest;
  auto program = startSaver(700, 500, contest);
  ASSERT_TRUE(contest);
  EXPECT_TRUE(desktop.x().pointerHidden()) << "ShowCursor(FALSE) left the pointer showing";
  // SPI_SETSCREENSAVEACTIVE reaches the X server's timeout: active is a
  // timeout other than 0.
  EXPECT_NE(desktop.x().screenSaver().timeout, 0) << "the screen saver was not marked active";
  ASSERT_TRUE(keepsRunning(*program, desktop, 300ms));

  const auto fired = Clock::now();
  ending.fire(*this, desktop);
  EXPECT_TRUE(endsWithStatusZero(*program, desktop));
  if (const auto ended = program->endedAt())
    printFigure("input to saver gone under Wine", std::chrono::duration_cast<Millis>(*ended - fired).count(),
                "ms");
  EXPECT_TRUE(desktop.x().waitUntilDestroyed(window.id, EXIT_TIMEOUT));
  EXPECT_EQ(desktop.x().screenSaver(), before);
  EXPECT_FALSE(desktop.x().pointerHidden());
  EXPECT_FALSE(desktop.x().findMapped(SAVER_TITLE));
  releaseKeys();
}

const Ending ENDINGS[] = {
    {"PointerMovesOnePixel",
     [](WineSaver&, Desktop& d) {
       d.xdotool({"mousemove_relative", "--", "1", "0"});
     }},
    {"PointerMovesOnePixelUp",
     [](WineSaver&, Desktop& d) {
       d.xdotool({"mousemove_relative", "--", "0", "-1"});
     }},
    {"Key",
     [](WineSaver& test, Desktop& d) {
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

const DesktopSaver DESKTOP_SAVERS[] = {
    {"DesktopSaverSet", {"s", "321", "123"}},
    {"DesktopSaverOff", {"s", "off"}},
};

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
  const auto firstSeen = Clock::now();
  const TintSearch firstTint = findPaleTint(contest->shot, Layout(contest->frame).picture());
  ASSERT_TRUE(firstTint.green) << firstTint.problem;

  std::optional<Image> second;
  const auto deadline = Clock::now() + 45s;
  while (!second && Clock::now() < deadline && program->running()) {
    sleepFor(100ms);
    Image shot = desktop.x().grabScreen();
    const FrameSearch frame = findSoleFrame(shot);
    if (!frame.frame) continue;  // caught in the middle of a repaint
    const TintSearch tint = findPaleTint(shot, Layout(*frame.frame).picture());
    if (tint.green && (*frame.frame != contest->frame || tint.green != firstTint.green))
      second = std::move(shot);
  }
  ASSERT_TRUE(second) << "no second round within 45 s" << report(*program, desktop);
  second->savePng(artifactPath("round-2"));
  // Round 1's 520 steps and its 3 s pause, if no early end cut it short.
  const long long round = std::chrono::duration_cast<Millis>(Clock::now() - firstSeen).count();
  printFigure("first round under Wine, steps and pause", round, "ms");
  printFigure("step pace under Wine, if round 1 used its budget", (round - 3000) / 520, "ms per step");
  ASSERT_TRUE(program->running()) << report(*program, desktop);
  const FrameSearch frame = findSoleFrame(*second);
  ASSERT_TRUE(frame.frame) << frame.problem;
  EXPECT_EQ(nonBlackOutside(*second, Layout(*frame.frame).picture()), 0) << "round 1 was not cleared away";

  focus(window);
  desktop.xdotool({"key", "x"});
  EXPECT_TRUE(endsWithStatusZero(*program, desktop));
}

}  // namespace
}  // namespace e2e::wine
