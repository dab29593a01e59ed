/*
 * Starts the saver for a test and judges its windows, its pictures and the state it leaves behind.
 * Results come back through reference or pointer parameters, and what goes wrong is recorded as a
 * test failure, not returned. A failed ASSERT leaves just the helper it stands in, so a caller
 * that needs the results must check them or HasFailure() before going on. The contest checks find
 * the frame first and read everything else at places laid out from it.
 */
#include "SharedChecks.h"

namespace e2e {

std::unique_ptr<Process> startSaverAndFindContest(Desktop& desktop, int x, int y, WindowInfo& saver,
                                                  std::optional<Contest>* contest, double scale) {
  // Has to come before the start: a pointer move is input, and input ends the saver.
  desktop.movePointer(x, y);
  auto program = desktop.start({"/s"});
  const auto window = desktop.x().waitForWindow(SAVER_TITLE, MAP_TIMEOUT, program.get());
  if (!window) {
    ADD_FAILURE() << "no saver window mapped" << report(*program, desktop);
    // The process is returned even so, for the caller to own; `saver` and `contest` keep what they
    // held.
    return program;
  }
  saver = *window;
  std::string problem;
  std::optional<Contest> found = waitForContest(desktop, *program, problem, scale);
  if (!found) ADD_FAILURE() << "no contest on the screen: " << problem << report(*program, desktop);
  // Assigned whether or not a contest was found, so an old value in the caller's optional is
  // replaced by an empty one.
  if (contest) *contest = std::move(found);
  return program;
}

void checkCoversTheScreen(const WindowInfo& window, int screenWidth, int screenHeight) {
  EXPECT_EQ(window.x, 0);
  EXPECT_EQ(window.y, 0);
  EXPECT_EQ(window.width, screenWidth);
  EXPECT_EQ(window.height, screenHeight);
}

void checkCoversTheScreenWithAContest(Desktop& desktop, Process& program, const WindowInfo& window,
                                      int screenWidth, int screenHeight) {
  checkCoversTheScreen(window, screenWidth, screenHeight);
  std::string problem;
  EXPECT_TRUE(waitForContest(desktop, program, problem)) << problem << report(program, desktop);
}

void checkContestPicture(const Image& shot, int screenWidth, int screenHeight, TintSearch& tint) {
  const FrameSearch frame = findSoleFrame(shot);
  ASSERT_TRUE(frame.frame) << frame.problem;
  const Layout at(*frame.frame);
  // The origin lies in [0, W - 700) x [0, H - 530).
  EXPECT_GE(at.x, 0);
  EXPECT_LE(at.x, screenWidth - PICTURE_WIDTH);
  EXPECT_GE(at.y, 0);
  EXPECT_LE(at.y, screenHeight - PICTURE_HEIGHT);
  EXPECT_EQ(nonBlackOutside(shot, at.picture()), 0) << "ink outside the picture at " << describe(at.picture());

  tint = findPaleTint(shot, at.picture());
  // The two checks differ: without a green there is no colour to go on with, whereas a colour out
  // of range or too many stray pixels is reported and the other checks still run.
  ASSERT_TRUE(tint.green) << tint.problem;
  EXPECT_TRUE(tint.problem.empty()) << tint.problem;

  // Two runners have touched only a few cells by now; the rest show the
  // same pellet, and it is a real glyph.
  const auto [pellet, showing] = commonestPelletCell(shot, at);
  EXPECT_GE(showing, 60) << "too few cells show the same pellet";
  // Coverage holds blue alone, so a cell that shows the commonest pellet is looked up again in
  // order to judge the glyph on the screenshot's own pixels.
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
}

void checkKeepsPlaying(Desktop& desktop, Process& program, const Contest& contest, std::pair<int, int> pointer) {
  const Layout at(contest.frame);
  // Taken from the contest's first picture, so at least the five seconds below lie between the two
  // readings. Comparing coverage means a change of text colour alone does not pass for play.
  const auto stepsBefore = coverage(contest.shot, at.panel(STEPS_ROW, 15));
  EXPECT_TRUE(keepsRunning(program, desktop, 5s));
  const Image later = desktop.x().grabScreen();
  EXPECT_NE(coverage(later, at.panel(STEPS_ROW, 15)), stepsBefore) << "the contest stood still";
  EXPECT_EQ(desktop.x().pointer(), pointer);
}

void checkEndedAndDesktopBack(Desktop& desktop, Process& program, xcb_window_t saver,
                              const ScreenSaver& before) {
  // The end is awaited first: the settings, the pointer and the windows are read only when the
  // program has had its chance to put them back.
  EXPECT_TRUE(endsWithStatusZero(program, desktop));
  EXPECT_TRUE(desktop.x().waitUntilDestroyed(saver, EXIT_TIMEOUT));
  EXPECT_EQ(desktop.x().screenSaver(), before);
  EXPECT_FALSE(desktop.x().pointerHidden());
  EXPECT_FALSE(desktop.x().findMapped(SAVER_TITLE));
}

void checkMessageText(const Image& box, std::optional<Rect>& button, GlyphRuns& message) {
  button = findButton(box);
  ASSERT_TRUE(button) << "no button row in the message box";
  // The message is whatever lies above the button row, over the box's full width, so the button's
  // own label adds no runs to the count.
  message = darkGlyphRuns(box, {0, 0, box.width(), button->y});
  EXPECT_GE(message.runs.size(), 15u);
  EXPECT_EQ(message.hollowBoxes, 0);
}

void checkSettingsClientArea(const WindowInfo& dialog, const Rect& client, const Image& area) {
  EXPECT_EQ(client.width, CLIENT_WIDTH) << dialog;
  EXPECT_EQ(client.height, CLIENT_HEIGHT) << dialog;
  // Nine characters: a font that lacks them draws nine hollow boxes instead,
  // or nothing at all.
  const GlyphRuns text = darkGlyphRuns(area, NOTHING_TO_SET_LABEL);
  // One fewer than the nine characters, because runs are split at blank columns: two neighbours
  // that touch count as one.
  EXPECT_GE(text.runs.size(), 8u) << "ink in the label's area falls into too few separate glyphs";
  EXPECT_EQ(text.hollowBoxes, 0) << "the label shows missing-glyph boxes";
}

}  // namespace e2e
