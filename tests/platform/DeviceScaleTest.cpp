#include <gtest/gtest.h>

#include <limits>

#include "platform/DeviceScale.h"

namespace {

using platform::DeviceBox;
using platform::DeviceScale;
using platform::PointF;

struct ScaleCase {
  const char* name;
  double factor;
  DeviceBox cell;   // a runner's cell erase at (45.3, 60): 15 x 15 layout pixels
  DeviceBox pixel;  // the layout pixel from (45.3, 60)
};

void PrintTo(const ScaleCase& c, std::ostream* out) {
  *out << c.name;
}

class Scales : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(Scales, BoxesAndPixelsLandOnScaledRoundedEdges) {
  const ScaleCase& c = GetParam();
  const DeviceScale scale(c.factor);
  EXPECT_EQ(scale.box({45.3f, 60}, {60.3f, 75}), c.cell);
  EXPECT_EQ(scale.box({60.3f, 75}, {45.3f, 60}), c.cell) << "corners in either order";
  EXPECT_EQ(scale.pixel({45.3f, 60}), c.pixel);
}

INSTANTIATE_TEST_SUITE_P(AtEveryScale, Scales,
                         ::testing::Values(ScaleCase{"Unscaled", 1, {45, 60, 60, 75}, {45, 60, 46, 61}},
                                           ScaleCase{"At125", 1.25, {57, 75, 75, 94}, {57, 75, 58, 76}},
                                           ScaleCase{"At150", 1.5, {68, 90, 90, 113}, {68, 90, 69, 92}},
                                           ScaleCase{"At200", 2, {91, 120, 121, 150}, {91, 120, 93, 122}},
                                           ScaleCase{
                                               "ShrunkToHalf", 0.5, {23, 30, 30, 38}, {23, 30, 24, 31}}),
                         [](const auto& test) { return std::string(test.param.name); });

// Side by side, layout pixels tile the device: no gap, no overlap, so a
// line drawn pixel by pixel is as solid as one drawn in one box.
TEST(DeviceScale, NeighbouringPixelsTileTheDevice) {
  for (const double factor : {1.0, 1.25, 1.5, 1.75, 2.0, 3.0}) {
    const DeviceScale scale(factor);
    for (int x = -3; x < 40; ++x) {
      const DeviceBox here = scale.pixel({static_cast<float>(x), 0});
      const DeviceBox next = scale.pixel({static_cast<float>(x + 1), 0});
      EXPECT_EQ(here.right, next.left) << factor << " at " << x;
      EXPECT_FALSE(here.isEmpty()) << factor << " at " << x;
    }
  }
}

// A picture shrunk into a manager's preview pane still shows its frame:
// each of its lines is a row of layout pixels, and none may round away.
TEST(DeviceScale, BelowOneEveryPixelKeepsADevicePixel) {
  for (const double factor : {0.3, 0.5, 0.566, 0.75, 0.99}) {
    const DeviceScale scale(factor);
    for (float x = -3; x < 40; x += 0.25f) {
      const DeviceBox dot = scale.pixel({x, x});
      EXPECT_EQ(dot.right - dot.left, 1) << factor << " at " << x;
      EXPECT_EQ(dot.bottom - dot.top, 1) << factor << " at " << x;
    }
    EXPECT_FALSE(scale.straightLine({15, 515}, {15, 15}).isEmpty()) << factor;
  }
}

// A glyph is written by setting the pixel at its cell's anchor, then
// printing; the cell's erase from the same anchor must take that dot too,
// wherever the picture's origin put the anchor.
TEST(DeviceScale, AnEraseFromAPointCoversThePixelSetThere) {
  for (const double factor : {1.0, 1.25, 1.5, 2.0})
    for (float x = 30; x < 32; x += 0.0625f) {
      const DeviceScale scale(factor);
      const DeviceBox dot = scale.pixel({x, x});
      const DeviceBox erase = scale.box({x, x}, {x + 15, x + 15});
      EXPECT_TRUE(dot.left >= erase.left && dot.top >= erase.top && dot.right <= erase.right &&
                  dot.bottom <= erase.bottom)
          << factor << " at " << x;
    }
}

TEST(DeviceScale, AStraightLineCoversBothEndPixels) {
  const DeviceScale scale(1.5);
  // At 1.5 the layout pixel 15 is device pixel 23 alone, 515 is 773.
  EXPECT_EQ(scale.straightLine({15, 15}, {515, 15}), (DeviceBox{23, 23, 774, 24}));
  EXPECT_EQ(scale.straightLine({515, 515}, {515, 15}), (DeviceBox{773, 23, 774, 774}));
}

TEST(DeviceScale, LayoutLengthsComeBackUnscaled) {
  EXPECT_FLOAT_EQ(DeviceScale(1.5).toLayout(27), 18);
  EXPECT_FLOAT_EQ(DeviceScale(2).toLayout(34), 17);
}

TEST(DeviceScale, ANonsenseFactorIsTakenAsOne) {
  for (const double factor : {0.0, -2.0, std::numeric_limits<double>::quiet_NaN()})
    EXPECT_EQ(DeviceScale(factor).factor(), 1);
}

TEST(DeviceScale, FarCoordinatesStayWithinInt) {
  const DeviceScale scale(2);
  EXPECT_EQ(scale.toDevice(1e30f), 100000000);
  EXPECT_EQ(scale.toDevice(-1e30f), -100000000);
}

}  // namespace
