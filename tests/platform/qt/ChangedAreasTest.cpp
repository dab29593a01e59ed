/*
 * Checks how ChangedAreas gathers changed rectangles into a short list. Each table row adds its
 * rectangles in order and compares the exact list held, then looks for every added pixel in it. A
 * last test merges one set into another and clears it.
 */
#include "platform/qt/ChangedAreas.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace platform {
namespace {

struct Case {
  const char* name;
  std::vector<QRect> added;
  std::vector<QRect> held;
};
void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

class ChangedAreasCase : public testing::TestWithParam<Case> {};

TEST_P(ChangedAreasCase, HoldsFewRectanglesThatCoverEverythingAdded) {
  ChangedAreas changed;
  for (const QRect& area : GetParam().added) changed.add(area);
  EXPECT_EQ(changed.areas(), GetParam().held);
  // Whatever is merged or dropped, no changed pixel is left out.
  for (const QRect& area : GetParam().added)
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x) {
        // One held rectangle is enough, and it need not be the one that was added.
        bool covered = false;
        for (const QRect& held : changed.areas()) covered = covered || held.contains(x, y);
        ASSERT_TRUE(covered) << "(" << x << ", " << y << ") left out";
      }
}

// The numbers are x, y, width and height. {10, 0, 10, 10} starts where {0, 0, 10, 10} stops, so
// both fit {0, 0, 20, 10} exactly. One rectangle around the diagonal pair would cover 400 pixels
// for 200 changed.
INSTANTIATE_TEST_SUITE_P(
    Areas, ChangedAreasCase,
    testing::Values(
        Case{"SameAreaTwiceIsHeldOnce", {{0, 0, 10, 10}, {0, 0, 10, 10}}, {{0, 0, 10, 10}}},
        Case{"AreaWithinOneHeldAddsNothing", {{0, 0, 10, 10}, {2, 2, 3, 3}}, {{0, 0, 10, 10}}},
        Case{"SideBySideBecomeOne", {{0, 0, 10, 10}, {10, 0, 10, 10}}, {{0, 0, 20, 10}}},
        Case{"AWiderAreaOverOneHeldReplacesIt", {{2, 2, 3, 3}, {0, 0, 10, 10}}, {{0, 0, 10, 10}}},
        Case{"DiagonalNeighboursStayApart", {{0, 0, 10, 10}, {10, 10, 10, 10}}, {{0, 0, 10, 10}, {10, 10, 10, 10}}},
        Case{"FarApartStayApart", {{0, 0, 10, 10}, {300, 200, 10, 10}}, {{0, 0, 10, 10}, {300, 200, 10, 10}}},
        Case{"AnEmptyAreaIsNoChange", {QRect(), {5, 5, 0, 4}}, {}}),
    [](const testing::TestParamInfo<Case>& test) { return test.param.name; });

TEST(ChangedAreas, AddsAnotherSetAndClears) {
  ChangedAreas first, second;
  first.add({0, 0, 10, 10});
  second.add({10, 0, 10, 10});
  second.add({300, 200, 4, 4});
  // Rectangles from the other set merge as single ones do: the first joins its neighbour, the far
  // one is appended.
  first.add(second);
  EXPECT_EQ(first.areas(), (std::vector<QRect>{{0, 0, 20, 10}, {300, 200, 4, 4}}));
  first.clear();
  EXPECT_TRUE(first.empty());
}

}  // namespace
}  // namespace platform
