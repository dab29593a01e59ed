/*
 * Runs the contest with random draws against the clock and compares it with counts kept apart from
 * it: steps, pellets, points and wins. Each round goes through startRound, then beginStep and one
 * move for each runner until roundGoesOn is false, then finishRound. Broken rules are gathered as
 * faults rather than stopping the run, and the test fails at the end if there was one.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

#include "fakes/Fakes.h"
#include "saver/Contest.h"

namespace {

// Plays random rounds for a fixed time, checking the rules' promises: cheap
// ones after every move, the full board census after every round.
TEST(ContestFuzz, RandomRoundsKeepEveryInvariant) {
  constexpr auto DURATION = std::chrono::seconds(30);
  // The seed differs from run to run, so it is printed with each reported fault and in the closing
  // figure; the same draws can then be played again.
  const auto seed = static_cast<std::uint32_t>(std::chrono::system_clock::now().time_since_epoch().count());
  fakes::SeededRandom random(seed);
  Contest contest;
  contest.resetRun();
  std::int64_t eaten[2] = {0, 0};
  std::int64_t wins[2] = {0, 0};
  long moves = 0;
  long faults = 0;
  const auto deadline = std::chrono::steady_clock::now() + DURATION;
  const auto fault = [&](const char* what) {
    // Only the first ten faults are reported, to keep the output readable, but all are counted for
    // the final check.
    if (faults++ < 10) ADD_FAILURE() << what << " in round " << contest.roundNumber() << ", seed " << seed;
  };
  // The clock is read between rounds only, so the last round is played out past the deadline.
  while (std::chrono::steady_clock::now() < deadline) {
    contest.startRound();
    const std::int64_t budget = contest.stepBudget();
    std::int64_t steps = 0;
    while (contest.roundGoesOn()) {
      contest.beginStep();
      ++steps;
      for (int runner = 0; runner < 2; ++runner) {
        const int before = contest.position(runner);
        contest.moveRunner(runner, random.draw());
        ++moves;
        const int after = contest.position(runner);
        // The range is checked first because cell() may only be asked about an index on the board.
        if (after < 0 || after >= Contest::CELL_COUNT)
          fault("runner off the board");
        else if (contest.cell(after) != Contest::BLOCKED)
          fault("runner's cell not blocked");
        const int distance = std::abs(after - before);
        if (distance != 0 && distance != 1 && distance != Contest::BOARD_SIDE) fault("runner jumped");
        // Neighbouring indexes can lie in different rows: on a board 16 wide, 15 to 16 differs by
        // 1 but goes from row 0 to row 1.
        if (distance == 1 && after / Contest::BOARD_SIDE != before / Contest::BOARD_SIDE)
          fault("runner wrapped a row");
        if (contest.position(0) == contest.position(1)) fault("runners share a cell");
      }
    }
    int blocked = 0;
    int pellets = 0;
    for (int index = 0; index < Contest::CELL_COUNT; ++index) {
      blocked += contest.cell(index) == Contest::BLOCKED;
      pellets += contest.cell(index) == Contest::PELLET;
    }
    if (blocked != 2) fault("blocked cells are not just the runners'");
    // A round starts with 224 pellets, so those left and those eaten must add up to that.
    if (pellets != 224 - contest.roundScore(0) - contest.roundScore(1)) fault("pellets lost or made");
    if (steps > budget || contest.stepsLeft() < 0 || contest.stepsLeft() != budget - steps)
      fault("budget broken");
    // Steps may be left over only when the board has been eaten empty.
    if (contest.stepsLeft() > 0 && pellets != 0) fault("round ended early");
    for (int runner = 0; runner < 2; ++runner) eaten[runner] += contest.roundScore(runner);
    if (contest.roundScore(0) != contest.roundScore(1))
      ++wins[contest.roundScore(0) > contest.roundScore(1) ? 0 : 1];
    contest.finishRound();
    for (int runner = 0; runner < 2; ++runner)
      if (contest.totalEaten(runner) != eaten[runner] || contest.wins(runner) != wins[runner])
        fault("counters drifted");
  }
  std::printf("figure: contest fuzz: %lld rounds, %ld moves in %lld s, %ld faults (seed %u)\n",
              static_cast<long long>(contest.roundNumber()), moves, static_cast<long long>(DURATION.count()),
              faults, seed);
  EXPECT_EQ(faults, 0);
  EXPECT_GT(contest.roundNumber(), 0);
}

}  // namespace
