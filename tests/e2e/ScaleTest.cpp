// Under a scale factor Qt's pointer positions are fractions of the screen's
// pixels: 301 screen pixels are 200.67 at 1.5. A saver that rounded those
// would miss some one-pixel moves.
#include "Fixture.h"

namespace e2e {

struct ScaledMove {
  const char* name;
  int startX;
  int dx;
  int dy;
};

namespace {

class ScaledSaver : public DesktopTest, public testing::WithParamInterface<ScaledMove> {};

TEST_P(ScaledSaver, StaysWhileLeftAloneAndEndsOnAOnePixelMove) {
  const ScaledMove& move = GetParam();
  desktop.movePointer(move.startX, 301);
  auto program = desktop.start({"/s"}, {.env = {{"QT_SCALE_FACTOR", "1.5"}}});
  ASSERT_TRUE(waitForWindow(*program, SAVER_TITLE)) << report(*program, desktop);
  ASSERT_TRUE(keepsRunning(*program, desktop, 1500ms));
  desktop.xdotool({"mousemove_relative", "--", std::to_string(move.dx), std::to_string(move.dy)});
  EXPECT_TRUE(endsWithStatusZero(*program, desktop));
}

// Every start position modulo 3 screen pixels lands on a different fraction.
INSTANTIATE_TEST_SUITE_P(OnePixel, ScaledSaver,
                         testing::Values(ScaledMove{"RightFromWhole", 300, 1, 0},
                                         ScaledMove{"RightFromTwoThirds", 301, 1, 0},
                                         ScaledMove{"RightFromOneThird", 302, 1, 0},
                                         ScaledMove{"DownFromTwoThirds", 301, 0, 1},
                                         ScaledMove{"LeftFromOneThird", 302, -1, 0}),
                         CaseName{});

}  // namespace
}  // namespace e2e
