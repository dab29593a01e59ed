#pragma once

#include <chrono>
#include <functional>
#include <optional>

struct xcb_connection_t;

namespace platform {

// The display's power levels, as DPMS numbers them: each one deeper than the
// last.
enum class PowerLevel { On = 0, Standby = 1, Suspend = 2, Off = 3 };

// The server's DPMS settings and the display's level now, as `xset q` shows
// them. A timeout of 0 skips its level.
struct DpmsState {
  bool enabled = false;
  std::chrono::seconds standby{0};
  std::chrono::seconds suspend{0};
  std::chrono::seconds off{0};
  PowerLevel level = PowerLevel::On;
};

// Where DPMS lives: the X server, or a test's stand-in.
class DpmsServer {
 public:
  virtual ~DpmsServer() = default;
  // Empty where the server has no DPMS or the display cannot do it.
  virtual std::optional<DpmsState> state() = 0;
  // How long ago the user last gave input; empty where nobody can tell.
  virtual std::optional<std::chrono::milliseconds> idleTime() = 0;
  virtual void forceLevel(PowerLevel level) = 0;
};

// DPMS on the connection that `connection` hands out at each call; while it
// hands out none, the server has no DPMS.
class XcbDpmsServer final : public DpmsServer {
 public:
  explicit XcbDpmsServer(std::function<xcb_connection_t*()> connection)
      : connection_(std::move(connection)) {}
  std::optional<DpmsState> state() override;
  std::optional<std::chrono::milliseconds> idleTime() override;
  void forceLevel(PowerLevel level) override;

 private:
  std::function<xcb_connection_t*()> connection_;
};

// The level the server would have the display at after `idle` without
// input: the deepest one whose timeout has run out. On while DPMS is off.
PowerLevel levelDueAt(const DpmsState& state, std::chrono::milliseconds idle);

// The next level deeper than `reached` that the timeouts bring, and the idle
// time it is due at; empty when none is left.
struct PowerStep {
  PowerLevel level;
  std::chrono::milliseconds dueAtIdle;
  friend bool operator==(const PowerStep&, const PowerStep&) = default;
};
std::optional<PowerStep> nextPowerStep(const DpmsState& state, PowerLevel reached);

}  // namespace platform
