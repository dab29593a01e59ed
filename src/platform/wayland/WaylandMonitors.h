#pragma once

#include "platform/Monitors.h"
#include "platform/wayland/WaylandClient.h"

namespace platform {

// The compositor's outputs as monitors, each in its own pixels at its own
// scale, where it lies in the compositor's logical space. Wayland has
// no primary output: the contest plays on the one at the origin of the
// layout, as a user's first screen usually is, or else the one at its top
// left.
class WaylandMonitors final : public Monitors {
 public:
  explicit WaylandMonitors(WaylandClient& client) : client_(client) {}

  Monitor primary() override;
  std::vector<Monitor> all() override;
  void watch(std::function<void(const Monitor&)> added, std::function<void(const Monitor&)> removed) override;
  void watchChanges(std::function<void(const Monitor&)> changed) override;

  static Monitor monitorOf(const WaylandClient::Output& output);

 private:
  WaylandClient& client_;
};

}  // namespace platform
