#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "fakes/Fakes.h"
#include "platform/DeviceScale.h"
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
  *out << c.width << "x" << c.height << "_at_" << c.u2 << "_" << c.u3;
}

class Origin : public ::testing::TestWithParam<OriginCase> {};

// On a screen smaller than the picture the ranges turn negative and the
// picture is cut at the left or the top. A place between two pixels stands
// at the one that a canvas at a scale of 1 would show it on.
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
  // The last line drawn is the frame's left side, 15 pixels in from the origin and 500 long.
  EXPECT_EQ(canvas.log.back(), "line " + fakes::RecordingCanvas::at({c.expectedX + 15, c.expectedY + 15}) +
                                   "-" + fakes::RecordingCanvas::at({c.expectedX + 15, c.expectedY + 515}));
}

INSTANTIATE_TEST_SUITE_P(Screens, Origin,
                         ::testing::Values(OriginCase{1280, 1024, 0.5f, 0.5f, 290, 247},
                                           OriginCase{1280, 1024, 0.f, 0.f, 0, 0},
                                           OriginCase{640, 480, 0.5f, 0.5f, -30, -25},
                                           OriginCase{700, 530, 0.9f, 0.9f, 0, 0},
                                           OriginCase{600, 1024, 0.25f, 0.75f, -25, 371}));

TEST(RoundLook, GreenFollowsTheFirstDrawAcrossItsWholeRange) {
  Contest contest;
  fakes::RecordingCanvas canvas;
  ContestView view(contest, canvas, 1280, 1024);
  // Green is 200 plus the whole part of 50 u, so 0.999 gives 249 and even the largest float below
  // 1 must not reach 250.
  const std::pair<float, int> cases[] = {{0.f, 200}, {0.5f, 225}, {0.999f, 249}, {0.99999994f, 249}};
  for (const auto& [u, green] : cases) {
    fakes::ScriptedRandom random({u, 0.f, 0.f});
    view.pickRoundLook(random);
    EXPECT_EQ(view.foreColor(), (platform::Rgb{250, static_cast<std::uint8_t>(green), 255})) << u;
    EXPECT_EQ(canvas.fore, view.foreColor());
  }
}

// The device pixels that the frame's lines cover, as every canvas maps them.
class FrameCanvas final : public platform::Canvas {
 public:
  explicit FrameCanvas(double scale) : scale_(scale) {}
  void drawLine(platform::PointF a, platform::PointF b, platform::Rgb) override {
    const platform::DeviceBox line = scale_.straightLine(a, b);
    covered =
        covered.isEmpty()
            ? line
            : platform::DeviceBox{std::min(covered.left, line.left), std::min(covered.top, line.top),
                                  std::max(covered.right, line.right), std::max(covered.bottom, line.bottom)};
  }
  void clear() override {}
  void setForeColor(platform::Rgb) override {}
  void setFontSize(int) override {}
  void fillBox(platform::PointF, platform::PointF, platform::Rgb) override {}
  void setPixel(platform::PointF) override {}
  void print(std::string_view) override {}
  platform::PointF pen() const override { return {}; }
  bool fontDrawsAll(std::string_view) const override { return true; }

  platform::DeviceBox covered;

 private:
  platform::DeviceScale scale_;
};

// Draws whose place in single precision lies so near a half that its near
// and far sides, each added to it in single precision, round apart: the
// rounds in which the frame used to come out a device pixel too wide.
std::vector<float> drawsNearAHalf(float range, double scale, std::size_t wanted) {
  const platform::DeviceScale device(scale);
  std::vector<float> found;
  for (std::uint32_t k = 0; k < (1u << 24) && found.size() < wanted; ++k) {
    const float draw = static_cast<float>(k) / static_cast<float>(1u << 24);
    const float place = draw * range;
    const int inSinglePrecision = device.toDevice(place + 516) - device.toDevice(place + 15);
    const auto exactly = [&](double side) { return std::floor((place + side) * scale + 0.5); };
    if (inSinglePrecision != static_cast<int>(exactly(516) - exactly(15))) found.push_back(draw);
  }
  return found;
}

struct FrameCase {
  double scale;
  int narrowest;
  int widest;
};

void PrintTo(const FrameCase& c, std::ostream* out) {
  *out << "scale_" << c.scale;
}

class FrameWidth : public ::testing::TestWithParam<FrameCase> {};

// 501 layout pixels from the near side to the far side's last pixel: 501 and
// 1002 device pixels at 1 and 2, and the pixel either way that 501 times a
// fractional scale allows.
TEST_P(FrameWidth, IsTheSameInEveryRoundEvenWhereTheDrawLiesNearAHalf) {
  const FrameCase& c = GetParam();
  const float range = 1920 - ContestView::PICTURE_WIDTH;
  const std::vector<float> draws = drawsNearAHalf(range, c.scale, 40);
  ASSERT_FALSE(draws.empty()) << "the search found no draw near a half";
  Contest contest;
  for (const float draw : draws) {
    FrameCanvas canvas(c.scale);
    ContestView view(contest, canvas, 1920, 1080);
    fakes::ScriptedRandom random({0.f, draw, draw});
    view.pickRoundLook(random);
    view.drawFrame();
    const int width = canvas.covered.right - canvas.covered.left;
    const int height = canvas.covered.bottom - canvas.covered.top;
    EXPECT_GE(width, c.narrowest) << "draw " << draw;
    EXPECT_LE(width, c.widest) << "draw " << draw;
    EXPECT_GE(height, c.narrowest) << "draw " << draw;
    EXPECT_LE(height, c.widest) << "draw " << draw;
  }
}

INSTANTIATE_TEST_SUITE_P(Scales, FrameWidth,
                         ::testing::Values(FrameCase{1, 501, 501}, FrameCase{1.25, 626, 627},
                                           FrameCase{1.5, 751, 752}, FrameCase{2, 1002, 1002}));

}  // namespace
