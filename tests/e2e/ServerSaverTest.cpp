// The X server's own screen saver beside ours: it must not come on over the
// contest, and what the user sets while the contest plays is theirs to keep.

#include "SharedChecks.h"

namespace e2e {
namespace {

using e2e::PrintTo;

constexpr Pixel WALLPAPER = 0x336699;

class ServerSaver : public DesktopTest {
 protected:
  // Starts the saver and waits for its contest; the pointer stays put from
  // then on, so the server sees no input.
  std::unique_ptr<Process> startSaver(std::optional<Contest>& contest) {
    return startSaverAndFindContest(desktop, 700, 500, saver, &contest);
  }

  WindowInfo saver;
};

// Xvfb draws nothing for a blanked screen, but with blanking turned down the
// server lays its saver window, in the root's background, over everything:
// here the wallpaper would come over the contest.
TEST_F(ServerSaver, DoesNotComeOnOverTheContestAndWorksAgainAfterIt) {
  desktop.x().paintDesktop(WALLPAPER);
  desktop.xset({"s", "2", "2"});
  desktop.xset({"s", "noblank"});
  const ScreenSaver before = desktop.x().screenSaver();

  std::optional<Contest> contest;
  auto program = startSaver(contest);
  ASSERT_TRUE(contest && !HasFailure());

  // Five times the server's timeout without input.
  const auto started = Clock::now();
  int shots = 0;
  long long lastGood = 0;
  while (Clock::now() - started < 10s) {
    sleepFor(500ms);
    ASSERT_TRUE(program->running()) << report(*program, desktop);
    const Image shot = desktop.x().grabScreen();
    ++shots;
    const long wallpaper = countPixels(shot, shot.rect(), [](Pixel p) { return p == WALLPAPER; });
    const FrameSearch frame = findSoleFrame(shot);
    const bool serverSaverOn = desktop.x().serverSaverOn();
    if (wallpaper != 0 || !frame.frame || serverSaverOn) {
      shot.savePng(artifactPath("covered"));
      printFigure("contest seen uncovered for", lastGood, "ms");
      FAIL() << "after " << millisSince(started) << " ms: " << wallpaper << " wallpaper pixels, "
             << (frame.frame ? "the frame is there" : "no frame: " + frame.problem)
             << (serverSaverOn ? ", the server's saver is on" : "") << report(*program, desktop);
    }
    lastGood = millisSince(started);
  }
  printFigure("contest seen uncovered for", lastGood, "ms");
  printFigure("screenshots of the contest, none covered", shots, "");

  desktop.xdotool({"key", "x"});
  EXPECT_TRUE(endsWithStatusZero(*program, desktop));
  EXPECT_TRUE(desktop.x().waitUntilDestroyed(saver.id, EXIT_TIMEOUT));
  EXPECT_EQ(desktop.x().screenSaver(), before);
  // Left idle again, the server's own saver comes on as before.
  const auto idleFrom = Clock::now();
  while (!desktop.x().serverSaverOn() && Clock::now() - idleFrom < 8s) sleepFor(50ms);
  EXPECT_TRUE(desktop.x().serverSaverOn()) << "the server's saver stayed off after the saver ended";
}

// ---------------------------------------------------------------------------

// What the user does with xset while the contest plays.
struct UserChange {
  const char* name;
  std::vector<std::vector<std::string>> before;
  std::vector<std::vector<std::string>> during;
};

class UserChangesDuringTheRun : public ServerSaver, public testing::WithParamInterface<UserChange> {};

TEST_P(UserChangesDuringTheRun, AreKeptAtTheClose) {
  for (const auto& command : GetParam().before) desktop.xset(command);
  const ScreenSaver before = desktop.x().screenSaver();
  std::optional<Contest> contest;
  auto program = startSaver(contest);
  ASSERT_TRUE(contest && !HasFailure());

  for (const auto& command : GetParam().during) desktop.xset(command);
  const ScreenSaver chosen = desktop.x().screenSaver();
  ASSERT_NE(chosen, before) << "the change changed nothing";
  ASSERT_TRUE(keepsRunning(*program, desktop, 300ms));

  desktop.xdotool({"key", "x"});
  EXPECT_TRUE(endsWithStatusZero(*program, desktop));
  EXPECT_TRUE(desktop.x().waitUntilDestroyed(saver.id, EXIT_TIMEOUT));
  EXPECT_EQ(desktop.x().screenSaver(), chosen) << "was " << before << " before the saver";
}

INSTANTIATE_TEST_SUITE_P(
    Changes, UserChangesDuringTheRun,
    testing::Values(UserChange{"OffThenSet", {{"s", "off"}}, {{"s", "321", "123"}}},
                    UserChange{"SetThenOtherValues", {{"s", "321", "123"}}, {{"s", "600", "30"}}},
                    UserChange{"SetThenOff", {{"s", "321", "123"}}, {{"s", "off"}}},
                    UserChange{"BlankingOnly", {{"s", "321", "123"}}, {{"s", "noblank"}}}),
    CaseName{});

}  // namespace
}  // namespace e2e
