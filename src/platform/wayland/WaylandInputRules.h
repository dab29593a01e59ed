#pragma once

#include <cstdint>
#include <variant>

namespace platform {

// Which of the seat's events are, to the saver, a move of the pointer to a
// place, a click or a key, and on which surface of ours. It speaks no
// protocol: the client hands it each event as a plain value, saying
// whether the surface is one of ours, and passes on what it yields.
// Whether a move ends the saver is Form1's rule, not this one's.
class WaylandInputRules {
 public:
  // A surface as the client knows it; 0 is none.
  using Surface = std::uintptr_t;

  struct PointerEnter {
    Surface surface;
    bool ours;
    std::uint32_t serial;
    double x, y;
  };
  struct PointerLeave {
    Surface surface;
    bool ours;
  };
  struct PointerMotion {
    double x, y;
  };
  struct ButtonPress {};
  // The seat has no pointer any more.
  struct PointerGone {};
  struct KeyboardEnter {
    Surface surface;
    bool ours;
  };
  struct KeyboardLeave {
    Surface surface;
    bool ours;
    // The compositor holds its own shortcuts off for our surfaces.
    bool shortcutsHeldOff;
  };
  struct KeyPress {};
  struct KeyboardGone {};
  // The events that came in together are all handled.
  struct BurstEnd {};
  // An output's mode, scale or place is changing, until its done.
  struct OutputsChanging {};
  struct OutputsDone {};
  // A surface of ours is no longer routed.
  struct SurfaceGone {
    Surface surface;
  };
  using Event = std::variant<PointerEnter, PointerLeave, PointerMotion, ButtonPress, PointerGone,
                             KeyboardEnter, KeyboardLeave, KeyPress, KeyboardGone, BurstEnd, OutputsChanging,
                             OutputsDone, SurfaceGone>;

  struct Yield {
    enum class Kind { Nothing, Move, Click, Key };
    Kind kind = Kind::Nothing;
    Surface surface = 0;
    // Where a move went, in the surface's own coordinates.
    double x = 0, y = 0;
    bool operator==(const Yield&) const = default;
  };

  Yield take(const Event& event);

  // Whether the pointer is over a surface of ours, which alone may set its
  // image, with the serial of the enter that brought it there.
  bool pointerOnOurs() const { return pointerOurs_; }
  std::uint32_t enterSerial() const { return enterSerial_; }
  // The keyboard left a surface of ours: whether that was the compositor
  // taking it shows once the burst it came in is handled (BurstEnd).
  bool awaitsBurstEnd() const { return keyboardLeft_ != 0; }

 private:
  Yield on(const PointerEnter& event);
  Yield on(const PointerLeave& event);
  Yield on(const PointerMotion& event);
  Yield on(const ButtonPress& event);
  Yield on(const PointerGone& event);
  Yield on(const KeyboardEnter& event);
  Yield on(const KeyboardLeave& event);
  Yield on(const KeyPress& event);
  Yield on(const KeyboardGone& event);
  Yield on(const BurstEnd& event);
  Yield on(const OutputsChanging& event);
  Yield on(const OutputsDone& event);
  Yield on(const SurfaceGone& event);

  Surface pointerFocus_ = 0;
  bool pointerOurs_ = false;
  std::uint32_t enterSerial_ = 0;
  // Whether a surface of ours has been told where the pointer is, and the
  // surface of ours it last left.
  bool positionHeard_ = false;
  Surface pointerLeft_ = 0;
  bool outputsChanging_ = false;
  Surface keyboardFocus_ = 0;
  bool keyboardOurs_ = false;
  Surface keyboardLeft_ = 0;
};

}  // namespace platform
