#pragma once

#include <QPoint>
#include <QRect>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/qt/GlyphMasks.h"
#include "platform/qt/InkTiles.h"

namespace platform {

// The scoreboard's box is erased every step and its texts drawn again, and
// nearly all of them come out as they were. So an erase of a large box
// with the background, and the pixels and texts drawn inside it after, are
// held back until someone looks; then, tile by tile, only where the calls
// differ from those of the last such erase of the same box are pixels
// erased and drawn again. The rest is what it would be.
class HeldErase {
 public:
  // Which calls draw in a tile is one bit a call in a word of this type,
  // so an erase holds as many calls as the word has bits; the next one
  // settles it. The scoreboard's erase is followed by a dozen.
  using CallSet = std::uint64_t;
  static constexpr std::size_t MOST_CALLS = std::numeric_limits<CallSet>::digits;

  // What a held erase draws with when it is settled: the canvas's memory.
  class Target {
   public:
    virtual void fillRetained(const QRect& box, std::uint32_t color) = 0;
    virtual void blend(const GlyphMask& mask, QPoint at, const QRect& clip) = 0;
    virtual void touched(const QRect& area) = 0;

   protected:
    ~Target() = default;
  };

  bool holding() const { return held_.has_value(); }
  // The box being erased; only while holding.
  const QRect& box() const { return held_->box; }
  bool full() const { return held_->calls.size() >= MOST_CALLS; }

  // Holds back an erase of `box`, which the retained part covers.
  void hold(const QRect& box);
  // Holds a pixel set in `color`, where it lies in the box and there is
  // room; false where it must be drawn now.
  bool holdPixel(const QRect& pixel, std::uint32_t color) {
    if (!held_ || !held_->box.contains(pixel) || full()) return false;
    held_->calls.push_back({false, pixel.topLeft(), color, {}, pixel, 0, 0});
    return true;
  }
  // Holds a text at `at` in `color`, whose masks land in `footprint`, all
  // of it in the box; the caller has room for it (full() is false).
  void holdText(QPoint at, std::uint32_t color, std::string_view utf8, const QRect& footprint,
                std::span<const PlacedMask> glyphs);

  // A write to `box` that does not go through the held erase: the last one
  // no longer tells what its box shows.
  void wroteDirectly(const QRect& box) {
    if (last_ && last_->box.intersects(box)) last_.reset();
  }
  // Forgets the last erase (the font changed, so its texts would not draw
  // the same), or both it and the held one (the picture was cleared).
  void forgetLast() { last_.reset(); }
  void forgetAll();

  // Puts the held erase into memory: the background words are
  // `background`, and `ink` holds the retained part's tiles.
  void settle(InkTiles& ink, std::uint32_t background, Target& target);

 private:
  // A call made while an erase is held back, and what it draws: the pixel
  // set (its device pixels are the footprint), or the masks of a text and
  // where each lands.
  struct Call {
    bool text = false;
    QPoint at;
    std::uint32_t fore = 0;
    std::string utf8;
    QRect footprint;
    std::size_t firstGlyph = 0;
    std::size_t glyphCount = 0;
    bool sameAs(const Call& other) const {
      return text == other.text && at == other.at && fore == other.fore && utf8 == other.utf8;
    }
  };
  struct Erase {
    QRect box;
    QRect tiles;
    std::vector<Call> calls;
    std::vector<PlacedMask> glyphs;
    // Per tile of `tiles`, the calls that draw in it.
    std::vector<CallSet> tileCalls;
  };

  static void replay(const Erase& erase, const Call& call, const QRect& clip, Target& target);

  std::optional<Erase> held_;
  std::optional<Erase> last_;
};

}  // namespace platform
