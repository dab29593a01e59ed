/*
 * Checks the contest's rules move by move: where runners start and land, what a pellet scores,
 * when a round ends, who wins it and what carries over to the next. Cells are numbered row by row,
 * 16 to a row, so a move down adds 16 and a move right adds 1. Tests call resetRun, then
 * startRound, then steps of beginStep and one move for each runner, and finishRound to award the
 * win. Draws come from the shared scripts, so a test can steer a runner to a chosen cell, and a
 * census of the board backs up the counters.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "saver/Contest.h"
#include "saver/ContestScripts.h"

namespace {

// Gives a contest in round 1: runners at 0 and 255, 520 steps to spend and nothing eaten.
Contest freshRound() {
  Contest contest;
  contest.resetRun();
  contest.startRound();
  return contest;
}

// One whole step: beginStep takes it off the budget once for both runners, then runner 0 moves
// before runner 1. That order decides who gets a cell both want.
void step(Contest& contest, float u0, float u1) {
  contest.beginStep();
  contest.moveRunner(0, u0);
  contest.moveRunner(1, u1);
}

TEST(ContestRound, StartsWithPelletsInTheMiddleRowsAndRunnersInOppositeCorners) {
  std::vector<int> pelletOrder;
  Contest contest;
  contest.resetRun();
  contest.startRound([&](int cell) {
    EXPECT_EQ(contest.cell(cell), Contest::PELLET) << "the cell is set before it is drawn";
    pelletOrder.push_back(cell);
  });
  // Rows 1 to 14 are filled, 14 times 16 cells, which are cells 16 to 239; the top and bottom rows
  // hold no pellets.
  ASSERT_EQ(pelletOrder.size(), 224u);
  EXPECT_EQ(pelletOrder.front(), 16);
  EXPECT_EQ(pelletOrder.back(), 239);
  EXPECT_TRUE(std::is_sorted(pelletOrder.begin(), pelletOrder.end()));
  EXPECT_EQ(contest.position(0), 0);
  EXPECT_EQ(contest.position(1), 255);
  const BoardCensus census(contest);
  EXPECT_EQ(census.blocked, 2);
  EXPECT_EQ(census.pellets, 224);
  EXPECT_EQ(contest.roundNumber(), 1);
  EXPECT_EQ(contest.stepsLeft(), 520);
}

TEST(ContestRound, BudgetGrowsByTwentyStepsARound) {
  Contest contest;
  contest.resetRun();
  for (int round = 1; round <= 5; ++round) {
    // The rounds are started without being played or finished: the budget depends on the round
    // number alone, 520 in round 1 and 600 in round 5.
    contest.startRound();
    EXPECT_EQ(contest.stepsLeft(), 500 + 20 * round);
    EXPECT_EQ(contest.stepBudget(), 500 + 20 * round);
  }
}

// A runner's turn from a set-up reached by real moves, so every case starts
// from a board the rules can produce.
struct MoveCase {
  const char* name;
  std::vector<float> setUp0;  // runner 0's moves first, one a step
  std::vector<float> setUp1;  // runner 1's
  int runner;
  float draw;
  int expectedPosition;
};

void PrintTo(const MoveCase& c, std::ostream* out) { *out << c.name; }

class ContestMove : public ::testing::TestWithParam<MoveCase> {};

TEST_P(ContestMove, LandsWhereTheRulesSay) {
  const MoveCase& c = GetParam();
  Contest contest = freshRound();
  // The shorter script is filled up with STAY, so one runner waits while the other finishes its
  // way.
  const std::size_t steps = std::max(c.setUp0.size(), c.setUp1.size());
  for (std::size_t i = 0; i < steps; ++i)
    step(contest, i < c.setUp0.size() ? c.setUp0[i] : draws::STAY,
         i < c.setUp1.size() ? c.setUp1[i] : draws::STAY);
  const int before = contest.position(c.runner);
  // A single turn without beginStep, so the other runner stays where the set-up left it.
  contest.moveRunner(c.runner, c.draw);
  EXPECT_EQ(contest.position(c.runner), c.expectedPosition);
  EXPECT_EQ(contest.cell(contest.position(c.runner)), Contest::BLOCKED);
  // A runner that moved must leave its old cell empty; one that was held back still blocks it.
  if (before != c.expectedPosition) {
    EXPECT_EQ(contest.cell(before), Contest::EMPTY);
  }
  const BoardCensus census(contest);
  EXPECT_EQ(census.blocked, 2);
  EXPECT_TRUE(census.runnersOnBlocked);
}

// Fifteen moves right take runner 0 from cell 0 to 15. Fourteen moves up take runner 1 from 255 to
// 255 - 14 * 16 = 31, the cell right below, so each is in the other's way.
const std::vector<float> toTopRightCorner(15, draws::RIGHT);
const std::vector<float> upTheRightEdgeToRow1(14, draws::UP);

// A draw u gives direction floor(5 u). 0.99999994f is the largest float below 1 and must still
// give 4, up, taking runner 1 from 255 to 239. At the edges a move is dropped, not wrapped: right
// from 15 must not reach 16.
INSTANTIATE_TEST_SUITE_P(
    EdgesAndBlocks, ContestMove,
    ::testing::Values(
        MoveCase{"StayDrawKeepsRunnerStill", {}, {}, 0, draws::STAY, 0},
        MoveCase{"LeftAtColumn0Stays", {}, {}, 0, draws::LEFT, 0},
        MoveCase{"UpAtRow0Stays", {}, {}, 0, draws::UP, 0},
        MoveCase{"RightAtColumn15Stays", {}, {}, 1, draws::RIGHT, 255},
        MoveCase{"DownAtRow15Stays", {}, {}, 1, draws::DOWN, 255},
        MoveCase{"RightAtColumn15OnRow0Stays", toTopRightCorner, {}, 0, draws::RIGHT, 15},
        MoveCase{"RightMoves", {}, {}, 0, draws::RIGHT, 1}, MoveCase{"DownMoves", {}, {}, 0, draws::DOWN, 16},
        MoveCase{"LeftMoves", {}, {}, 1, draws::LEFT, 254}, MoveCase{"UpMoves", {}, {}, 1, draws::UP, 239},
        MoveCase{"DownOntoOtherRunnerStays", toTopRightCorner, upTheRightEdgeToRow1, 0, draws::DOWN, 15},
        MoveCase{"UpOntoOtherRunnerStays", toTopRightCorner, upTheRightEdgeToRow1, 1, draws::UP, 31},
        MoveCase{"HighestDrawIsUp", {}, {}, 1, 0.99999994f, 239},
        MoveCase{"ZeroDrawStays", {}, {}, 1, 0.0f, 255}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(ContestRound, EatingScoresOnceAndTheEatenCellStaysEmpty) {
  Contest contest = freshRound();
  step(contest, draws::DOWN, draws::STAY);  // onto cell 16, a pellet
  EXPECT_EQ(contest.roundScore(0), 1);
  EXPECT_EQ(contest.totalEaten(0), 1);
  step(contest, draws::UP, draws::STAY);
  step(contest, draws::DOWN, draws::STAY);  // back onto 16, eaten before
  EXPECT_EQ(contest.roundScore(0), 1);
  EXPECT_EQ(contest.cell(0), Contest::EMPTY);
  // Three steps are gone from 520, though only the first of them ate a pellet.
  EXPECT_EQ(contest.stepsLeft(), 517);
}

TEST(ContestRound, RunnerOneSeesRunnerZerosNewCellBlockedAndOldCellEmpty) {
  Contest contest = freshRound();
  for (int i = 0; i < 14; ++i) step(contest, draws::RIGHT, draws::UP);  // 0 -> 14, 255 -> 31
  step(contest, draws::RIGHT, draws::UP);  // runner 0 takes 15 first: runner 1 is blocked
  EXPECT_EQ(contest.position(0), 15);
  EXPECT_EQ(contest.position(1), 31);
  step(contest, draws::LEFT, draws::UP);  // 15 is left empty before runner 1 moves
  EXPECT_EQ(contest.position(0), 14);
  EXPECT_EQ(contest.position(1), 15);
}

TEST(ContestRound, StillRunnersSpendTheWholeBudgetAndNobodyWins) {
  Contest contest = freshRound();
  int steps = 0;
  while (contest.roundGoesOn()) {
    step(contest, draws::STAY, draws::STAY);
    ++steps;
    // The budget is already one lower after the first step, though nobody moved, so standing still
    // costs as much as moving.
    if (steps == 1) {
      EXPECT_EQ(contest.stepsLeft(), 519);
    }
  }
  contest.finishRound();
  EXPECT_EQ(steps, 520);
  EXPECT_EQ(contest.stepsLeft(), 0);
  // The score is 0 to 0, and a tie gives neither runner a win.
  EXPECT_EQ(contest.wins(0), 0);
  EXPECT_EQ(contest.wins(1), 0);
}

TEST(ContestRound, EndsRightAfterTheStepThatEatsTheLastPellet) {
  Contest contest = freshRound();
  const std::vector<float> snake = snakeThroughEveryPellet();
  int steps = 0;
  // The script holds two draws a step, so i goes up by 2 and 224 entries last 112 steps. The check
  // before each step keeps a round that goes on too long from reading past the end.
  for (std::size_t i = 0; contest.roundGoesOn(); i += 2, ++steps) {
    ASSERT_LT(i + 1, snake.size()) << "the round outlived the script";
    step(contest, snake[i], snake[i + 1]);
  }
  EXPECT_EQ(steps, SNAKE_STEPS);
  // Each step of the script eats two pellets, one for each runner, so 112 steps clear all 224 and
  // leave 520 - 112 = 408 steps unspent.
  EXPECT_EQ(contest.roundScore(0) + contest.roundScore(1), 224);
  EXPECT_EQ(contest.stepsLeft(), 520 - SNAKE_STEPS);
  EXPECT_EQ(BoardCensus(contest).pellets, 0);
  contest.finishRound();
  EXPECT_EQ(contest.wins(0) + contest.wins(1), 0) << "112 each is a tie";
}

TEST(ContestRun, WinsGoToTheBiggerEaterAndCarryOverWhileRoundScoresRestart) {
  Contest contest = freshRound();
  // Runner 0 eats cell 16 and wins round 1 by 1 to 0. In round 2 runner 1 goes 255, 239, 238, eats
  // two pellets and wins by 2 to 0.
  step(contest, draws::DOWN, draws::STAY);
  contest.finishRound();
  EXPECT_EQ(contest.wins(0), 1);
  EXPECT_EQ(contest.wins(1), 0);
  contest.startRound();
  EXPECT_EQ(contest.roundScore(0), 0);
  // The new round clears the round score but keeps the run's total; only resetRun, further down,
  // clears totals, wins and the round number.
  EXPECT_EQ(contest.totalEaten(0), 1);
  step(contest, draws::STAY, draws::UP);
  step(contest, draws::STAY, draws::LEFT);
  contest.finishRound();
  EXPECT_EQ(contest.wins(0), 1);
  EXPECT_EQ(contest.wins(1), 1);
  EXPECT_EQ(contest.totalEaten(1), 2);
  contest.resetRun();
  EXPECT_EQ(contest.roundNumber(), 0);
  EXPECT_EQ(contest.wins(0) + contest.wins(1) + contest.totalEaten(0) + contest.totalEaten(1), 0);
}

// Random rounds, checked after every move: the runners hold the only two
// blocked cells and every pellet not eaten is still on the board.
TEST(ContestRun, InvariantsHoldAfterEveryMoveOfManyRandomRounds) {
  // The seed is fixed, so a failure comes back on the next run with the same standard library.
  std::mt19937 generator(20261218);
  std::uniform_int_distribution<int> bits(0, (1 << 24) - 1);
  // 24 random bits divided by 2 to the 24th fit a float exactly, so a draw can be 0 but is never
  // rounded up to 1.
  const auto draw = [&] { return static_cast<float>(bits(generator)) * 0x1p-24f; };
  Contest contest;
  contest.resetRun();
  std::int64_t eaten[2] = {0, 0};
  std::int64_t wins[2] = {0, 0};
  for (int round = 1; round <= 60; ++round) {
    contest.startRound();
    while (contest.roundGoesOn()) {
      contest.beginStep();
      for (int runner = 0; runner < 2; ++runner) {
        contest.moveRunner(runner, draw());
        // The census is taken after each runner's move and not once a step, so a board that is
        // wrong only between the two moves is caught as well.
        const BoardCensus census(contest);
        ASSERT_EQ(census.blocked, 2);
        ASSERT_TRUE(census.runnersOnBlocked);
        ASSERT_EQ(census.pellets, 224 - contest.roundScore(0) - contest.roundScore(1));
      }
    }
    // Round scores are added up before the next startRound sets them back to 0.
    for (int runner = 0; runner < 2; ++runner) eaten[runner] += contest.roundScore(runner);
    if (contest.roundScore(0) != contest.roundScore(1))
      ++wins[contest.roundScore(0) > contest.roundScore(1) ? 0 : 1];
    contest.finishRound();
  }
  for (int runner = 0; runner < 2; ++runner) {
    EXPECT_EQ(contest.totalEaten(runner), eaten[runner]);
    EXPECT_EQ(contest.wins(runner), wins[runner]);
  }
}

// 16-bit counters would wrap here: the totals after a few hundred rounds, the
// budget from round 1614 on.
TEST(ContestRun, CountersStayExactPastSixteenBits) {
  Contest contest;
  contest.resetRun();
  const std::vector<float> snake = snakeThroughEveryPellet();
  for (int round = 1; round <= 300; ++round) {
    contest.startRound();
    // Nothing guards the index here: the loop relies on the round ending with the script's 112th
    // step, which an earlier test checks.
    for (std::size_t i = 0; contest.roundGoesOn(); i += 2) step(contest, snake[i], snake[i + 1]);
    contest.finishRound();
  }
  // 300 rounds of 112 pellets make 33600 for each runner, just past the 16-bit limit of 32767.
  EXPECT_EQ(contest.totalEaten(0), 300 * 112);
  EXPECT_EQ(contest.totalEaten(1), 300 * 112);
  EXPECT_GT(contest.totalEaten(0), 32767);
  // Starting rounds is enough to raise the budget, so these are not played. Round 1613 has 32760
  // steps and round 1614 has 32780, the first above 32767; round 1700 has 34500.
  for (int round = 301; round <= 1700; ++round) contest.startRound();
  EXPECT_EQ(contest.roundNumber(), 1700);
  EXPECT_EQ(contest.stepsLeft(), 500 + 20 * 1700);
  EXPECT_TRUE(contest.roundGoesOn());
}

}  // namespace
