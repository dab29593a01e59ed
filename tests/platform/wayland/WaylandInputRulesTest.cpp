/*
 * Feeds sequences of seat events to WaylandInputRules and checks which moves, clicks and keys come
 * out. Each table row is one sequence played into fresh rules; the yields are collected in order,
 * without the events that yield nothing, and compared with the row's list. Since the rules keep
 * state between events, a row's meaning lies in the order of its events. The last test instead
 * asks the rules directly about the pointer's place, the enter serial and the pending look at a
 * keyboard leave.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "platform/wayland/WaylandInputRules.h"

namespace {

using Rules = platform::WaylandInputRules;
using Kind = Rules::Yield::Kind;

// Two surfaces of ours, and one of ours that takes no input (the nudge's
// window, an orphan).
constexpr Rules::Surface A = 1;
constexpr Rules::Surface B = 2;
// The helpers below pass false as the second field for this value alone, so a row only has to name
// the surface.
constexpr Rules::Surface NOT_ROUTED = 9;

// The serial is a fixed 7, since no row looks at it; the test that does spells out its own
// PointerEnter.
Rules::PointerEnter enter(Rules::Surface surface, double x, double y) {
  return {surface, surface != NOT_ROUTED, 7, x, y};
}
Rules::PointerLeave leave(Rules::Surface surface) {
  return {surface, surface != NOT_ROUTED};
}
Rules::KeyboardEnter keyboardOn(Rules::Surface surface) {
  return {surface, surface != NOT_ROUTED};
}
// The last field tells whether shortcuts are held off; cases that need it true write the
// KeyboardLeave out in full.
Rules::KeyboardLeave keyboardOff(Rules::Surface surface) {
  return {surface, surface != NOT_ROUTED, false};
}
Rules::Yield move(Rules::Surface surface, double x, double y) {
  return {Kind::Move, surface, x, y};
}
Rules::Yield click(Rules::Surface surface) {
  return {Kind::Click, surface};
}
Rules::Yield key(Rules::Surface surface) {
  return {Kind::Key, surface};
}

struct SeatCase {
  const char* name;
  std::vector<Rules::Event> events;
  // What the events yield, leaving out the events that yield nothing.
  std::vector<Rules::Yield> yields;
};

void PrintTo(const SeatCase& c, std::ostream* out) {
  *out << c.name;
}

}  // namespace

namespace platform {

// Stands in namespace platform because GoogleTest finds PrintTo by argument lookup, and Yield is
// nested in a class of that namespace.
void PrintTo(const WaylandInputRules::Yield& yield, std::ostream* out) {
  // Indexed by the enum's value, so the order here must follow Kind, and a new kind needs an
  // entry.
  constexpr const char* KINDS[] = {"nothing", "move", "click", "key"};
  *out << KINDS[static_cast<int>(yield.kind)] << " on " << yield.surface;
  if (yield.kind == WaylandInputRules::Yield::Kind::Move)
    *out << " to (" << yield.x << ", " << yield.y << ")";
}

}  // namespace platform

namespace {

class SeatEvents : public ::testing::TestWithParam<SeatCase> {};

TEST_P(SeatEvents, YieldTheMovesClicksAndKeysTheSaverHears) {
  Rules rules;
  std::vector<Rules::Yield> yields;
  for (const Rules::Event& event : GetParam().events) {
    const Rules::Yield yield = rules.take(event);
    if (yield.kind != Kind::Nothing) yields.push_back(yield);
  }
  EXPECT_EQ(yields, GetParam().yields);
}

// An enter is a move when it is the first on a surface of ours, or when the pointer returns to the
// surface it left last; crossing to another is not. Leaving A, entering and leaving B, then
// entering A at (5, 20) yields nothing, because B was the one left last. Between OutputsChanging
// and OutputsDone the enter at (3, 4) and the motion to (3, 5) are swallowed, and the motion to
// (3, 6) afterwards counts; a first enter counts even in between.
INSTANTIATE_TEST_SUITE_P(
    Pointer, SeatEvents,
    ::testing::Values(
        SeatCase{"FirstEnterIsAMoveToWhereItCameIn", {enter(A, 10.5, 20)}, {move(A, 10.5, 20)}},
        SeatCase{"MotionOverOursIsAMove",
                 {enter(A, 10, 20), Rules::PointerMotion{11, 20}},
                 {move(A, 10, 20), move(A, 11, 20)}},
        SeatCase{"CrossingToAnotherOfOursIsNoMove",
                 {enter(A, 10, 20), leave(A), enter(B, 0, 20)},
                 {move(A, 10, 20)}},
        SeatCase{"MotionAfterCrossingGoesToTheSurfaceEntered",
                 {enter(A, 10, 20), leave(A), enter(B, 0, 20), Rules::PointerMotion{1, 20}},
                 {move(A, 10, 20), move(B, 1, 20)}},
        SeatCase{"BackOnTheSurfaceItLeftIsAMove",
                 {enter(A, 10, 20), leave(A), enter(A, 300, 200)},
                 {move(A, 10, 20), move(A, 300, 200)}},
        SeatCase{"BackOnTheSurfaceLeftAfterAnotherIsNoMove",
                 {enter(A, 10, 20), leave(A), enter(B, 0, 20), leave(B), enter(A, 5, 20)},
                 {move(A, 10, 20)}},
        SeatCase{"FirstEnterCountsWhileAnOutputChanges",
                 {Rules::OutputsChanging{}, enter(A, 10, 20)},
                 {move(A, 10, 20)}},
        SeatCase{"WhereAnOutputChangePutsItIsNoMove",
                 {enter(A, 10, 20), leave(A), Rules::OutputsChanging{}, enter(A, 3, 4),
                  Rules::PointerMotion{3, 5}, Rules::OutputsDone{}, Rules::PointerMotion{3, 6}},
                 {move(A, 10, 20), move(A, 3, 6)}},
        SeatCase{"ASurfaceNotRoutedYieldsNothingAndLeavesTheFirstEnterFirst",
                 {enter(NOT_ROUTED, 1, 1), Rules::PointerMotion{2, 2}, Rules::ButtonPress{},
                  leave(NOT_ROUTED), enter(A, 10, 20)},
                 {move(A, 10, 20)}},
        SeatCase{"NothingBeforeAnyEnter", {Rules::PointerMotion{2, 2}, Rules::ButtonPress{}}, {}},
        SeatCase{"ClickOverOurs", {enter(A, 10, 20), Rules::ButtonPress{}}, {move(A, 10, 20), click(A)}},
        SeatCase{"NothingAfterTheLeave",
                 {enter(A, 10, 20), leave(A), Rules::PointerMotion{2, 2}, Rules::ButtonPress{}},
                 {move(A, 10, 20)}},
        SeatCase{"NothingOnASurfaceGone",
                 {enter(A, 10, 20), Rules::SurfaceGone{A}, Rules::PointerMotion{2, 2}, Rules::ButtonPress{}},
                 {move(A, 10, 20)}},
        SeatCase{"ASurfaceGoneIsNotTheOneLeft",
                 {enter(A, 10, 20), leave(A), Rules::SurfaceGone{A}, enter(A, 5, 5)},
                 {move(A, 10, 20)}},
        SeatCase{"NothingOnceThePointerIsGone",
                 {enter(A, 10, 20), Rules::PointerGone{}, Rules::PointerMotion{2, 2}, Rules::ButtonPress{}},
                 {move(A, 10, 20)}}),
    [](const auto& row) { return std::string(row.param.name); });

// A keyboard leave yields nothing by itself: the key comes at BurstEnd, and only if no surface of
// ours was entered in between. So leaving A for B gives no key, while leaving A for a surface not
// routed gives one on A. A second BurstEnd finds nothing pending. The leave is also dropped when
// shortcuts are held off or its surface is gone.
INSTANTIATE_TEST_SUITE_P(
    Keyboard, SeatEvents,
    ::testing::Values(SeatCase{"KeyOnOurs", {keyboardOn(A), Rules::KeyPress{}}, {key(A)}},
                      SeatCase{"NoKeyOnASurfaceNotRouted", {keyboardOn(NOT_ROUTED), Rules::KeyPress{}}, {}},
                      SeatCase{"NoKeyAfterTheLeave",
                               {keyboardOn(A), keyboardOff(A), keyboardOn(NOT_ROUTED), Rules::KeyPress{}},
                               {}},
                      SeatCase{"TakenByTheCompositorIsAKeyOnTheSurfaceLeft",
                               {keyboardOn(A), keyboardOff(A), Rules::BurstEnd{}},
                               {key(A)}},
                      SeatCase{"TakenOnlyOnceForTwoLooks",
                               {keyboardOn(A), keyboardOff(A), Rules::BurstEnd{}, Rules::BurstEnd{}},
                               {key(A)}},
                      SeatCase{"PassingToAnotherOfOursIsNoKey",
                               {keyboardOn(A), keyboardOff(A), keyboardOn(B), Rules::BurstEnd{}},
                               {}},
                      SeatCase{"PassingToASurfaceNotRoutedIsAKey",
                               {keyboardOn(A), keyboardOff(A), keyboardOn(NOT_ROUTED), Rules::BurstEnd{}},
                               {key(A)}},
                      SeatCase{"TakenWhileShortcutsAreHeldOffIsNoKey",
                               {keyboardOn(A), Rules::KeyboardLeave{A, true, true}, Rules::BurstEnd{}},
                               {}},
                      SeatCase{"TakenFromASurfaceGoneIsNoKey",
                               {keyboardOn(A), keyboardOff(A), Rules::SurfaceGone{A}, Rules::BurstEnd{}},
                               {}},
                      SeatCase{"LeavingASurfaceNotRoutedIsNoKey",
                               {keyboardOn(NOT_ROUTED), keyboardOff(NOT_ROUTED), Rules::BurstEnd{}},
                               {}},
                      SeatCase{"NoKeyOnceTheKeyboardIsGone",
                               {keyboardOn(A), Rules::KeyboardGone{}, Rules::KeyPress{}},
                               {}}),
    [](const auto& row) { return std::string(row.param.name); });

// Only the surface the pointer is over may set its image, with the serial
// of the enter that brought it there; and a leave of ours is looked at
// again only once its burst is handled.
TEST(WaylandInputRules, TellWhereThePointerIsAndWhenToLookAgain) {
  Rules rules;
  EXPECT_FALSE(rules.pointerOnOurs());
  rules.take(Rules::PointerEnter{A, true, 41, 1, 1});
  EXPECT_TRUE(rules.pointerOnOurs());
  EXPECT_EQ(rules.enterSerial(), 41u);
  rules.take(leave(A));
  EXPECT_FALSE(rules.pointerOnOurs());
  // The serial is newer, but an enter on a surface not routed does not put the pointer on ours.
  rules.take(Rules::PointerEnter{NOT_ROUTED, false, 42, 1, 1});
  EXPECT_FALSE(rules.pointerOnOurs());

  rules.take(keyboardOn(A));
  // A leave with shortcuts held off can yield no key, so there is nothing to wait for.
  rules.take(Rules::KeyboardLeave{A, true, true});
  EXPECT_FALSE(rules.awaitsBurstEnd());
  rules.take(keyboardOn(A));
  rules.take(keyboardOff(A));
  EXPECT_TRUE(rules.awaitsBurstEnd());
  rules.take(Rules::BurstEnd{});
  EXPECT_FALSE(rules.awaitsBurstEnd());
}

}  // namespace
