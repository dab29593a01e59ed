#pragma once

#include <QRect>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/Tunables.h"

namespace platform {

// The client area in square tiles, counted from its top-left, so a fill
// with the background can skip the ones that hold nothing else.
inline constexpr int INK_TILE = tunables::INK_TILE_PIXELS;

// The tile a coordinate falls in, rounding down on both sides of 0.
inline int tileOf(int coordinate) {
  return coordinate >= 0 ? coordinate / INK_TILE : -((-coordinate + INK_TILE - 1) / INK_TILE);
}

// The tiles that pixels of `box` fall in.
inline QRect tilesOf(const QRect& box) {
  return {QPoint(tileOf(box.left()), tileOf(box.top())), QPoint(tileOf(box.right()), tileOf(box.bottom()))};
}

// One flag a tile of `tiles`, rows packed: clear where every pixel is the
// background.
struct InkTiles {
  QRect tiles;
  std::vector<std::uint8_t> flags;

  std::uint8_t* row(int ty) { return &flags[std::size_t(ty - tiles.top()) * std::size_t(tiles.width())]; }
  std::uint8_t& at(int tx, int ty) { return row(ty)[tx - tiles.left()]; }
};

}  // namespace platform
