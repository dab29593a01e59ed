#pragma once

#include <QRect>
#include <vector>

namespace platform {

// The parts of a picture that changed since they last went out, as a few
// rectangles. A step changes the same small places again and again (the
// runners' cells, the scoreboard's digits), so an area already held is not
// added twice, and neighbours go as one where that covers no more pixels
// than the two: fewer requests for about the same copying. Overlaps are
// kept: copying a few pixels twice costs less than making them disjoint.
class ChangedAreas {
 public:
  void add(const QRect& area) {
    if (area.isEmpty()) return;
    for (QRect& held : areas_) {
      if (held.contains(area)) return;
      const QRect both = held | area;
      if (pixels(both) <= pixels(held) + pixels(area)) {
        held = both;
        return;
      }
    }
    areas_.push_back(area);
  }
  void add(const ChangedAreas& other) {
    for (const QRect& area : other.areas_) add(area);
  }
  const std::vector<QRect>& areas() const { return areas_; }
  bool empty() const { return areas_.empty(); }
  void clear() { areas_.clear(); }

 private:
  static long long pixels(const QRect& area) { return static_cast<long long>(area.width()) * area.height(); }

  std::vector<QRect> areas_;
};

}  // namespace platform
