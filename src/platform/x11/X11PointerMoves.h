#pragma once

#include <optional>

namespace platform {

// Which of the pointer's events on an X server tell the form where the
// pointer went, in the screen's own pixels. A motion always does. So does
// the Enter as a window appears under the pointer: the server sends no
// motion then, and the Enter's place is where the pointer rests. Xwayland
// learns where the pointer is only once the compositor hands it the
// pointer, so there an Enter can be at a place the pointer left long ago,
// and the move to the real one that follows would end the saver by
// itself; there the first motion tells instead. What ends the saver is
// the form's to decide.
class X11PointerMoves {
 public:
  enum class Kind { Enter, Motion };
  struct Event {
    Kind kind;
    double x;
    double y;
  };
  struct Move {
    double x;
    double y;
    friend bool operator==(const Move&, const Move&) = default;
  };

  explicit X11PointerMoves(bool onXwayland) : onXwayland_(onXwayland) {}

  // The move that `event` makes, or none.
  std::optional<Move> take(const Event& event) const {
    if (event.kind == Kind::Enter && onXwayland_) return std::nullopt;
    return Move{event.x, event.y};
  }

 private:
  bool onXwayland_;
};

}  // namespace platform
