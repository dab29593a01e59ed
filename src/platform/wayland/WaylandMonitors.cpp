/*
 * Presents the client's outputs as Monitor values, asked for on the spot or handed to callbacks.
 * monitorOf makes the conversion on each path, so a monitor looks the same whether listed or
 * reported. No list is kept here: primary and all read the client's outputs afresh on each call.
 */
#include "platform/wayland/WaylandMonitors.h"

namespace platform {

Monitor WaylandMonitors::monitorOf(const WaylandClient::Output& output) {
  // The logical area gives only the position; the size comes from deviceArea, in device pixels.
  const PixelRect logical = output.area();
  return {output.id, output.deviceArea(), output.deviceScale().factor(),
          DesktopPoint{static_cast<double>(logical.x), static_cast<double>(logical.y)}};
}

Monitor WaylandMonitors::primary() {
  const std::vector<const WaylandClient::Output*> outputs = client_.outputs();
  // With no outputs the caller gets a default Monitor.
  if (outputs.empty()) return {};
  // If several outputs lie at the origin, the first listed wins.
  for (const WaylandClient::Output* output : outputs)
    if (output->area().x == 0 && output->area().y == 0) return monitorOf(*output);
  // There is at least one output by now, so topLeftOf gets a list with something in it.
  const std::vector<Monitor> monitors = all();
  return *topLeftOf(monitors);
}

std::vector<Monitor> WaylandMonitors::all() {
  std::vector<Monitor> monitors;
  for (const WaylandClient::Output* output : client_.outputs()) monitors.push_back(monitorOf(*output));
  return monitors;
}

void WaylandMonitors::watch(std::function<void(const Monitor&)> added,
                            std::function<void(const Monitor&)> removed) {
  client_.watchOutputs(
      [added = std::move(added)](const WaylandClient::Output& output) { added(monitorOf(output)); },
      [removed = std::move(removed)](const WaylandClient::Output& output) { removed(monitorOf(output)); });
}

void WaylandMonitors::watchChanges(std::function<void(const Monitor&)> changed) {
  client_.watchOutputChanges(
      [changed = std::move(changed)](const WaylandClient::Output& output) { changed(monitorOf(output)); });
}

}  // namespace platform
