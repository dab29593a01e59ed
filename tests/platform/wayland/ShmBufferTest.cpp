/*
 * Checks copyPicture, which fills one area of a raw 32-bit pixel buffer from a QImage and paints a
 * given colour where the picture does not reach. The buffer starts full of OLD, so a word that is
 * still OLD was left alone.
 */
#include "platform/wayland/ShmBuffer.h"

#include <gtest/gtest.h>

#include <vector>

namespace platform {
namespace {

constexpr std::uint32_t BLACK = 0xFF000000;
constexpr std::uint32_t OLD = 0xFF123456;

// A 12 x 8 buffer full of stale pixels and a 4 x 3 picture drawn at (5, 2).
class CopyPicture : public testing::Test {
 protected:
  CopyPicture() : words(WIDTH * HEIGHT, OLD), retained(4, 3, QImage::Format_RGB32) {
    // Red follows x and green follows y, so a shifted or transposed copy shows: (3, 2) is (30, 40,
    // 99).
    for (int y = 0; y < retained.height(); ++y)
      for (int x = 0; x < retained.width(); ++x) retained.setPixel(x, y, qRgb(10 * x, 20 * y, 99));
  }
  std::uint32_t at(int x, int y) const { return words[static_cast<std::size_t>(y * WIDTH + x)]; }

  static constexpr int WIDTH = 12, HEIGHT = 8;
  std::vector<std::uint32_t> words;
  QImage retained;
  const QPoint drawnAt{5, 2};
};

TEST_F(CopyPicture, WritesThePictureWhereItIsAndBlackAroundItWithinTheAreaOnly) {
  // The area spans x 3 to 9 and y 1 to 5, the picture x 5 to 8 and y 2 to 4, which leaves a black
  // rim on every side.
  const QRect area(3, 1, 7, 5);
  copyPicture(words.data(), WIDTH, area, retained, drawnAt, BLACK);
  for (int y = 0; y < HEIGHT; ++y)
    for (int x = 0; x < WIDTH; ++x) {
      SCOPED_TRACE(testing::Message() << "(" << x << ", " << y << ")");
      if (!area.contains(x, y))
        EXPECT_EQ(at(x, y), OLD);
      else if (QRect(drawnAt, retained.size()).contains(x, y))
        EXPECT_EQ(at(x, y), retained.pixel(x - drawnAt.x(), y - drawnAt.y()));
      else
        EXPECT_EQ(at(x, y), BLACK);
    }
}

TEST_F(CopyPicture, AnAreaAwayFromThePictureGoesBlack) {
  // The picture ends at row 4 and the area starts at row 6; row 5 between them must keep its old
  // words.
  copyPicture(words.data(), WIDTH, QRect(0, 6, 12, 2), retained, drawnAt, BLACK);
  for (int x = 0; x < WIDTH; ++x) {
    EXPECT_EQ(at(x, 6), BLACK);
    EXPECT_EQ(at(x, 5), OLD);
  }
}

TEST_F(CopyPicture, NoPictureAtAllIsBlack) {
  copyPicture(words.data(), WIDTH, QRect(0, 0, WIDTH, HEIGHT), QImage(), QPoint(0, 0), BLACK);
  for (std::uint32_t word : words) EXPECT_EQ(word, BLACK);
}

}  // namespace
}  // namespace platform
