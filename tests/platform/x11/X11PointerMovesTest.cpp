#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/x11/X11PointerMoves.h"

// What an X server's pointer events make of moves, on a server that knows
// the pointer's place and on Xwayland, which knows it only once the
// pointer is over one of its windows.
namespace {

using Kind = platform::X11PointerMoves::Kind;
using Event = platform::X11PointerMoves::Event;
using Move = platform::X11PointerMoves::Move;

struct Sequence {
  const char* name;
  bool onXwayland;
  std::vector<Event> events;
  std::vector<Move> moves;
};

void PrintTo(const Sequence& sequence, std::ostream* out) {
  *out << sequence.name;
}

class PointerEvents : public testing::TestWithParam<Sequence> {};

TEST_P(PointerEvents, YieldTheirMovesInOrder) {
  const platform::X11PointerMoves translate(GetParam().onXwayland);
  std::vector<Move> moves;
  for (const Event& event : GetParam().events)
    if (const std::optional<Move> move = translate.take(event)) moves.push_back(*move);
  EXPECT_EQ(moves, GetParam().moves);
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, PointerEvents,
    testing::Values(
        // A window that appears under a still pointer hears only its Enter.
        Sequence{"EnterOnX11IsThePointersRest", false, {{Kind::Enter, 12.5, 7}}, {{12.5, 7}}},
        Sequence{"EnterThenMotionOnX11AreBothMoves",
                 false,
                 {{Kind::Enter, 100, 200}, {Kind::Motion, 101, 200}},
                 {{100, 200}, {101, 200}}},
        Sequence{"ReenteringOnX11IsAMoveAgain",
                 false,
                 {{Kind::Motion, 5, 5}, {Kind::Enter, 40, 3}},
                 {{5, 5}, {40, 3}}},
        // Xwayland's Enter can be where the pointer was long ago: the
        // motion to the real place must be the first the form hears.
        Sequence{"StaleEnterOnXwaylandIsNoMove", true, {{Kind::Enter, 900, 500}}, {}},
        Sequence{"FirstMotionOnXwaylandTellsThePlace",
                 true,
                 {{Kind::Enter, 900, 500}, {Kind::Motion, 20, 30}, {Kind::Motion, 21, 30}},
                 {{20, 30}, {21, 30}}},
        Sequence{"ReenteringOnXwaylandAddsNothing",
                 true,
                 {{Kind::Motion, 5, 5}, {Kind::Enter, 40, 3}, {Kind::Motion, 40, 3}},
                 {{5, 5}, {40, 3}}},
        Sequence{"MotionsAloneAreMovesEverywhere", true, {{Kind::Motion, 0.5, 1.5}}, {{0.5, 1.5}}}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
