/*
 * Records the calls that follow an erase, and on settling turns them into one bit set per tile to
 * compare with the sets kept from the erase settled before. Tiles that differ are filled and their
 * calls replayed through the Target, clipped to the tile. The masks a held text points to must
 * live until settle() has run. The settled erase then becomes the one to compare with.
 */
#include "platform/qt/HeldErase.h"

#include <bit>

namespace platform {

// Replaces an erase still held without drawing it, so the caller settles first.
void HeldErase::hold(const QRect& box) {
  held_.emplace();
  held_->box = box;
}

void HeldErase::holdText(QPoint at, std::uint32_t color, std::string_view utf8, const QRect& footprint,
                         std::span<const PlacedMask> glyphs) {
  const std::size_t first = held_->glyphs.size();
  held_->glyphs.insert(held_->glyphs.end(), glyphs.begin(), glyphs.end());
  held_->calls.push_back({true, at, color, std::string(utf8), footprint, first, glyphs.size()});
}

void HeldErase::forgetAll() {
  held_.reset();
  last_.reset();
}

void HeldErase::replay(const Erase& erase, const Call& call, const QRect& clip, Target& target) {
  if (!call.text) {
    target.fillRetained(call.footprint & clip, call.fore);
    return;
  }
  // blend() takes no colour: the masks come out in the target's current one, so the canvas settles
  // before that changes.
  for (std::size_t g = call.firstGlyph; g < call.firstGlyph + call.glyphCount; ++g)
    target.blend(*erase.glyphs[g].mask, erase.glyphs[g].at, clip);
}

void HeldErase::settle(InkTiles& ink, std::uint32_t background, Target& target) {
  if (!held_) return;
  Erase erase = std::move(*held_);
  // A moved-from optional still has a value; without the reset, holding() would stay true.
  held_.reset();
  const bool comparable = last_ && last_->box == erase.box;
  erase.tiles = tilesOf(erase.box);
  const auto tileIndex = [&](int tx, int ty) {
    return std::size_t(ty - erase.tiles.top()) * std::size_t(erase.tiles.width()) +
           std::size_t(tx - erase.tiles.left());
  };
  erase.tileCalls.assign(std::size_t(erase.tiles.width()) * std::size_t(erase.tiles.height()), 0);
  // The calls made as the last erase's were, at the same place in it.
  CallSet same = 0;
  for (std::size_t i = 0; i < erase.calls.size(); ++i) {
    const Call& call = erase.calls[i];
    const CallSet bit = CallSet{1} << i;
    if (comparable && i < last_->calls.size() && call.sameAs(last_->calls[i])) same |= bit;
    if (call.footprint.isEmpty()) continue;
    const QRect touchedTiles = tilesOf(call.footprint);
    for (int ty = touchedTiles.top(); ty <= touchedTiles.bottom(); ++ty)
      for (int tx = touchedTiles.left(); tx <= touchedTiles.right(); ++tx)
        erase.tileCalls[tileIndex(tx, ty)] |= bit;
  }
  for (int ty = erase.tiles.top(); ty <= erase.tiles.bottom(); ++ty) {
    QRect run;
    // The extra column past the right edge counts as unchanged, which reports a run that reaches
    // the edge.
    for (int tx = erase.tiles.left(); tx <= erase.tiles.right() + 1; ++tx) {
      const bool inside = tx <= erase.tiles.right();
      const CallSet calls = inside ? erase.tileCalls[tileIndex(tx, ty)] : 0;
      std::uint8_t* inked = inside ? &ink.at(tx, ty) : nullptr;
      // A tile whose calls are those of the last erase shows what it
      // would, and so does a blank one nothing draws in; the rest are
      // erased and drawn again.
      const bool unchanged =
          !inside || (calls == 0 && *inked == 0) ||
          (comparable && calls == last_->tileCalls[tileIndex(tx, ty)] && (calls & ~same) == 0);
      if (unchanged) {
        if (!run.isEmpty()) target.touched(run);
        run = QRect();
        continue;
      }
      const QRect tile(tx * INK_TILE, ty * INK_TILE, INK_TILE, INK_TILE);
      const QRect part = tile & erase.box;
      if (*inked != 0) target.fillRetained(part, background);
      // Lowest bit first, so calls overlap in the order they were made: 0b1010 replays call 1,
      // then call 3.
      for (CallSet left = calls; left != 0; left &= left - 1)
        replay(erase, erase.calls[std::size_t(std::countr_zero(left))], part, target);
      if (calls != 0)
        *inked = 1;
      else if (part == tile)
        *inked = 0;
      run |= part;
    }
  }
  // What it drew is no longer needed, only what it was asked to draw.
  erase.glyphs.clear();
  last_ = std::move(erase);
}

}  // namespace platform
