/*
 * Plays 400 rounds on a real image canvas with a window whose pauses return at once, then compares
 * the contest's running totals with sums the window kept on its own. The window's pause hook
 * drives the checking: it adds up each finished round, samples memory at round 10 and ends the run
 * by throwing, which the test expects.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "fakes/Fakes.h"
#include "platform/Tunables.h"
#include "platform/qt/ImageCanvas.h"
#include "saver/RoundLoop.h"

namespace {

long residentKilobytes() {
  // The first two fields count pages, so 2500 resident pages of 4096 bytes give 2500 * 4 = 10000
  // kB; an unreadable file gives 0.
  std::ifstream statm("/proc/self/statm");
  long size = 0;
  long resident = 0;
  statm >> size >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Pauses take no time; after each round it notes what the rules say the
// counters must be, and stops the run after the last round.
class CountingWindow final : public SaverWindow {
 public:
  CountingWindow(const RoundLoop*& loop, int rounds) : loop_(loop), rounds_(rounds) {}
  void showWindow() override {}
  void openingEffects() override {}
  void refreshWindow() override {}
  void pauseWatching(int count) override {
    // Shorter pauses, such as those between steps, must not count, or a round's score would be
    // added more than once.
    if (count != tunables::ROUND_PAUSE_PUMPS) return;
    const Contest& contest = loop_->contest();
    for (int runner = 0; runner < 2; ++runner) eaten[runner] += contest.roundScore(runner);
    // A tie is a win for neither runner.
    if (contest.roundScore(0) != contest.roundScore(1))
      ++wins[contest.roundScore(0) > contest.roundScore(1) ? 0 : 1];
    if (contest.roundNumber() == 10) residentAtRound10 = residentKilobytes();
    // Thrown only after the sums above, so the last round is in them.
    if (contest.roundNumber() == rounds_) throw fakes::ProgramEnded{};
  }

  std::int64_t eaten[2] = {0, 0};
  std::int64_t wins[2] = {0, 0};
  long residentAtRound10 = 0;

 private:
  // A reference to the caller's pointer, because the loop needs the window first; it must be set
  // before the run starts.
  const RoundLoop*& loop_;
  int rounds_;
};

// An overnight run in minutes: the loop, the contest and the drawing for 400
// rounds. Counters must be exact and memory must not creep.
TEST(LongRun, FourHundredRoundsKeepCountersExactAndMemoryFlat) {
  constexpr int ROUNDS = 400;
  constexpr long ALLOWED_GROWTH_KB = 1024;
  platform::ImageCanvas canvas(QSize(1280, 1024), 1, Qt::black);
  fakes::SeededRandom random(400);
  const RoundLoop* loopSeen = nullptr;
  CountingWindow window(loopSeen, ROUNDS);
  RoundLoop loop(window, canvas, random, 1280, 1024);
  loopSeen = &loop;
  EXPECT_THROW(loop.run(), fakes::ProgramEnded);
  const long residentAtEnd = residentKilobytes();
  const Contest& contest = loop.contest();
  std::printf(
      "figure: long run: %d rounds, totals %lld / %lld, wins %lld / %lld, resident %ld kB at round 10, %ld "
      "kB at round %d\n",
      ROUNDS, static_cast<long long>(contest.totalEaten(0)), static_cast<long long>(contest.totalEaten(1)),
      static_cast<long long>(contest.wins(0)), static_cast<long long>(contest.wins(1)),
      window.residentAtRound10, residentAtEnd, ROUNDS);
  EXPECT_EQ(contest.roundNumber(), ROUNDS);
  EXPECT_EQ(contest.stepBudget(), 500 + 20 * ROUNDS);
  for (int runner = 0; runner < 2; ++runner) {
    EXPECT_EQ(contest.totalEaten(runner), window.eaten[runner]);
    EXPECT_EQ(contest.wins(runner), window.wins[runner]);
  }
  // Needs about 82 eaten a round, both runners together.
  EXPECT_GT(contest.totalEaten(0) + contest.totalEaten(1), 32767) << "the totals should pass 16 bits";
  EXPECT_LE(residentAtEnd - window.residentAtRound10, ALLOWED_GROWTH_KB);
}

}  // namespace
