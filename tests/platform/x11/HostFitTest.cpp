#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/Tunables.h"
#include "platform/x11/HostFit.h"

// Where the picture plays in the window a saver manager hands the saver.
namespace {

using platform::Monitor;
using platform::PixelRect;

struct FitCase {
  const char* name;
  int width, height;
  double screenScale;
  PixelRect box;
  double scale;
};

void PrintTo(const FitCase& c, std::ostream* out) {
  *out << c.name;
}

class HostFit : public ::testing::TestWithParam<FitCase> {};

TEST_P(HostFit, ThePictureFitsWholeAndCentredOnlyWhereTheWindowIsTooSmall) {
  const FitCase& c = GetParam();
  const Monitor fitted = platform::fitPictureInHost(c.width, c.height, c.screenScale);
  EXPECT_EQ(fitted.area, c.box);
  EXPECT_NEAR(fitted.scale, c.scale, 1e-9);
  if (c.width == 0) return;
  // The picture, at the scale it is drawn at, lies inside the window.
  const double drawnWidth = tunables::PICTURE_LAYOUT_WIDTH * fitted.scale;
  const double drawnHeight = tunables::PICTURE_LAYOUT_HEIGHT * fitted.scale;
  EXPECT_LE(fitted.area.x + drawnWidth, c.width + 1e-6);
  EXPECT_LE(fitted.area.y + drawnHeight, c.height + 1e-6);
  // Its layout size is the picture's or more, so no round is cut.
  const platform::LayoutSize layout = platform::layoutSize(fitted);
  EXPECT_GE(layout.width, tunables::PICTURE_LAYOUT_WIDTH - 1e-3f);
  EXPECT_GE(layout.height, tunables::PICTURE_LAYOUT_HEIGHT - 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(WindowSizes, HostFit,
                         ::testing::Values(
                             // The managers' full-screen windows: the whole window, at the screen's scale.
                             FitCase{"FullScreen1280x1024", 1280, 1024, 1, {0, 0, 1280, 1024}, 1},
                             FitCase{"FullScreen2560x1600At2", 2560, 1600, 2, {0, 0, 2560, 1600}, 2},
                             FitCase{"ExactlyThePicture", 700, 530, 1, {0, 0, 700, 530}, 1},
                             // The preview panes of xscreensaver's, MATE's and Xfce's settings.
                             FitCase{"Preview480x300", 480, 300, 1, {41, 0, 397, 300}, 300.0 / 530},
                             FitCase{"Preview473x314", 473, 314, 1, {29, 0, 415, 314}, 314.0 / 530},
                             FitCase{"Preview725x407", 725, 407, 1, {93, 0, 538, 407}, 407.0 / 530},
                             // Narrow rather than low: the width sets the scale, the height is centred.
                             FitCase{"Narrow350x600", 350, 600, 1, {0, 167, 350, 265}, 0.5},
                             // At Xft.dpi 192 a window of 1000 x 1000 device pixels holds the
                             // picture only at a smaller scale than the screen's 2.
                             FitCase{"At2Square1000", 1000, 1000, 2, {0, 121, 1000, 758}, 1000.0 / 700},
                             FitCase{"At2Preview960x600", 960, 600, 2, {83, 0, 793, 600}, 600.0 / 530},
                             FitCase{"OnePixelShort", 699, 530, 1, {0, 0, 699, 530}, 699.0 / 700},
                             FitCase{"Empty", 0, 0, 1, {0, 0, 0, 0}, 1}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
