#include <gtest/gtest.h>

#include <string>

#include "platform/wayland/OutputScale.h"
#include "platform/wayland/WaylandClient.h"

namespace platform {
namespace {

struct GridCase {
  const char* name;
  int numerator;  // in 120ths
  int gridDevice;
  int gridSurface;
  // The picture's retained part at (301, 107), 1027 x 796 device pixels,
  // grown to the grid, and where its subsurface lies in surface pixels.
  QRect onGrid;
  QRect surface;
};

void PrintTo(const GridCase& c, std::ostream* out) {
  *out << c.name;
}

class Grids : public testing::TestWithParam<GridCase> {};

// A subsurface at a whole surface position lands on a whole device pixel,
// and its buffer is shown one to one, only on the grid.
TEST_P(Grids, PictureGrowsToTheGridWhereSurfaceAndDevicePixelsMeet) {
  const GridCase& c = GetParam();
  const OutputScale scale(c.numerator);
  EXPECT_EQ(scale.gridDevice(), c.gridDevice);
  EXPECT_EQ(scale.gridSurface(), c.gridSurface);
  const QRect retained(301, 107, 1027, 796);
  const QRect grown = scale.onGrid(retained);
  EXPECT_EQ(grown, c.onGrid);
  EXPECT_TRUE(grown.contains(retained));
  EXPECT_EQ(scale.toSurface(grown), c.surface);
  // The surface rectangle, scaled, is the device one exactly.
  const QRect back = scale.toSurface(grown);
  EXPECT_EQ(scale.toDevice(back.x()), grown.x());
  EXPECT_EQ(scale.toDevice(back.width()), grown.width());
}

INSTANTIATE_TEST_SUITE_P(
    AtEachScale, Grids,
    testing::Values(GridCase{"Whole1", 120, 1, 1, {301, 107, 1027, 796}, {301, 107, 1027, 796}},
                    GridCase{"Whole2", 240, 2, 1, {300, 106, 1028, 798}, {150, 53, 514, 399}},
                    GridCase{"Fraction1_25", 150, 5, 4, {300, 105, 1030, 800}, {240, 84, 824, 640}},
                    GridCase{"Fraction1_5", 180, 3, 2, {300, 105, 1029, 798}, {200, 70, 686, 532}},
                    GridCase{"Fraction1_75", 210, 7, 4, {301, 105, 1029, 798}, {172, 60, 588, 456}}),
    [](const testing::TestParamInfo<GridCase>& test) { return std::string(test.param.name); });

TEST(OutputScale, TheNearest120thOfAModeOverItsLogicalSize) {
  EXPECT_EQ(OutputScale::between(1920, 1280).numerator(), 180);
  // 1366 / 1.25 is 1092.8, which the compositor rounds to 1093.
  EXPECT_EQ(OutputScale::between(1366, 1093).numerator(), 150);
  EXPECT_EQ(OutputScale::between(2560, 1280), OutputScale::whole(2));
  EXPECT_EQ(OutputScale::between(0, 1280), OutputScale::whole(1)) << "no mode yet";
}

TEST(OutputScale, WholeScalesAreTold) {
  EXPECT_TRUE(OutputScale::whole(3).isWhole());
  EXPECT_EQ(OutputScale::whole(3).wholeFactor(), 3);
  EXPECT_FALSE(OutputScale(180).isWhole());
  EXPECT_DOUBLE_EQ(OutputScale(180).factor(), 1.5);
  EXPECT_EQ(OutputScale(0), OutputScale::whole(1)) << "a nonsense scale is taken as one";
}

// What the compositor told a surface on the output that it prefers wins
// over the output's own scale, and the output's pixels are counted at it.
TEST(OutputScale, TheSurfacesPreferenceWinsOverTheOutputs) {
  WaylandClient::Output output;
  output.modeWidth = 1920;
  output.modeHeight = 1080;
  output.scale = 1;
  output.outputDone = true;
  EXPECT_EQ(output.deviceScale(), OutputScale::whole(1));
  output.preferred = OutputScale::whole(2);
  EXPECT_EQ(output.deviceScale(), OutputScale::whole(2));
  EXPECT_EQ(output.deviceArea(), (PixelRect{0, 0, 3840, 2160}));
}

TEST(OutputScale, NothingDrawnStaysNothing) {
  EXPECT_TRUE(OutputScale(180).onGrid(QRect()).isEmpty());
}

}  // namespace
}  // namespace platform
