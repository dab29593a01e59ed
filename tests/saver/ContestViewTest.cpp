#include <gtest/gtest.h>

#include "fakes/Fakes.h"
#include "saver/ContestView.h"

namespace {

struct OriginCase {
  float width;
  float height;
  float u2;
  float u3;
  float expectedX;
  float expectedY;
};

void PrintTo(const OriginCase& c, std::ostream* out) {
  *out << c.width << "x" << c.height;
}

class Origin : public ::testing::TestWithParam<OriginCase> {};

// On a screen smaller than the picture the ranges turn negative and the
// picture is cut at the left or the top.
TEST_P(Origin, FollowsTheDrawsAlsoOnSmallScreens) {
  const OriginCase& c = GetParam();
  Contest contest;
  fakes::RecordingCanvas canvas;
  ContestView view(contest, canvas, c.width, c.height);
  fakes::ScriptedRandom random({0.f, c.u2, c.u3});
  view.pickRoundLook(random);
  EXPECT_FLOAT_EQ(view.origin().x, c.expectedX);
  EXPECT_FLOAT_EQ(view.origin().y, c.expectedY);
  view.drawFrame();
  EXPECT_EQ(canvas.log.back(), "line " + fakes::RecordingCanvas::at({c.expectedX + 15, c.expectedY + 15}) +
                                   "-" + fakes::RecordingCanvas::at({c.expectedX + 15, c.expectedY + 515}));
}

INSTANTIATE_TEST_SUITE_P(Screens, Origin,
                         ::testing::Values(OriginCase{1280, 1024, 0.5f, 0.5f, 290, 247},
                                           OriginCase{1280, 1024, 0.f, 0.f, 0, 0},
                                           OriginCase{640, 480, 0.5f, 0.5f, -30, -25},
                                           OriginCase{700, 530, 0.9f, 0.9f, 0, 0},
                                           OriginCase{600, 1024, 0.25f, 0.75f, -25, 370.5f}));

TEST(RoundLook, GreenFollowsTheFirstDrawAcrossItsWholeRange) {
  Contest contest;
  fakes::RecordingCanvas canvas;
  ContestView view(contest, canvas, 1280, 1024);
  const std::pair<float, int> cases[] = {{0.f, 200}, {0.5f, 225}, {0.999f, 249}, {0.99999994f, 249}};
  for (const auto& [u, green] : cases) {
    fakes::ScriptedRandom random({u, 0.f, 0.f});
    view.pickRoundLook(random);
    EXPECT_EQ(view.foreColor(), (platform::Rgb{250, static_cast<std::uint8_t>(green), 255})) << u;
    EXPECT_EQ(canvas.fore, view.foreColor());
  }
}

}  // namespace
