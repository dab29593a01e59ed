#include <wayland-client.h>

#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <utility>

#include "platform/wayland/WaylandClient.h"
#include "xdg-output-unstable-v1-client-protocol.h"

// WaylandClient's outputs: what wl_output and xdg-output say of each, what
// its watchers are told of that, and where each lies and at which scale.

namespace platform {

// The outputs' C callbacks, each handing on to the output it was set up
// with.
struct OutputListeners {
  using Output = WaylandClient::Output;
  static void geometry(void* data, wl_output*, std::int32_t x, std::int32_t y, std::int32_t, std::int32_t,
                       std::int32_t, const char*, const char*, std::int32_t transform) {
    auto& output = *static_cast<Output*>(data);
    output.client->changing(output);
    output.x = x;
    output.y = y;
    // 90 and 270 degrees, flipped or not, are the odd ones.
    output.sideways = (transform & 1) != 0;
  }
  static void mode(void* data, wl_output*, std::uint32_t flags, std::int32_t width, std::int32_t height,
                   std::int32_t) {
    if ((flags & WL_OUTPUT_MODE_CURRENT) == 0) return;
    auto& output = *static_cast<Output*>(data);
    output.client->changing(output);
    output.modeWidth = width;
    output.modeHeight = height;
  }
  static void outputDone(void* data, wl_output*) {
    auto& output = *static_cast<Output*>(data);
    output.outputDone = true;
    output.client->outputDescribed(output);
  }
  static void scale(void* data, wl_output*, std::int32_t factor) {
    auto& output = *static_cast<Output*>(data);
    output.client->changing(output);
    output.scale = std::max(1, factor);
  }
  static void name(void* data, wl_output*, const char* value) { static_cast<Output*>(data)->name = value; }
  static void description(void*, wl_output*, const char*) {}
  static constexpr wl_output_listener output{.geometry = geometry,
                                             .mode = mode,
                                             .done = outputDone,
                                             .scale = scale,
                                             .name = name,
                                             .description = description};

  static void logicalPosition(void* data, zxdg_output_v1*, std::int32_t x, std::int32_t y) {
    auto& output = *static_cast<Output*>(data);
    output.client->changing(output);
    output.logicalX = x;
    output.logicalY = y;
  }
  static void logicalSize(void* data, zxdg_output_v1*, std::int32_t width, std::int32_t height) {
    auto& output = *static_cast<Output*>(data);
    output.client->changing(output);
    output.logicalWidth = width;
    output.logicalHeight = height;
    output.haveLogical = true;
  }
  static void xdgDone(void* data, zxdg_output_v1*) {
    // Only versions before 3 send it; later ones end with wl_output.done.
    auto& output = *static_cast<Output*>(data);
    output.client->outputDescribed(output);
  }
  static void xdgName(void*, zxdg_output_v1*, const char*) {}
  static void xdgDescription(void*, zxdg_output_v1*, const char*) {}
  static constexpr zxdg_output_v1_listener xdgOutput{.logical_position = logicalPosition,
                                                     .logical_size = logicalSize,
                                                     .done = xdgDone,
                                                     .name = xdgName,
                                                     .description = xdgDescription};
};

PixelRect WaylandClient::Output::area() const {
  const int width = sideways ? modeHeight : modeWidth;
  const int height = sideways ? modeWidth : modeHeight;
  if (haveLogical && !laidOutInItsPixels()) return {logicalX, logicalY, logicalWidth, logicalHeight};
  return {haveLogical ? logicalX : x, haveLogical ? logicalY : y, width / scale, height / scale};
}

bool WaylandClient::Output::laidOutInItsPixels() const {
  // Mutter at a whole scale, unless told to scale its framebuffers, lays
  // the outputs out in their own pixels, and says so through xdg-output's
  // logical size; a surface over one is still its pixels over the scale.
  return haveLogical && scale > 1 && logicalWidth == (sideways ? modeHeight : modeWidth);
}

OutputScale WaylandClient::Output::deviceScale() const {
  // A fraction is only drawn for through a viewport.
  if (preferred && (preferred->isWhole() || client->takesFractionalScales())) return *preferred;
  const PixelRect logical = area();
  if (haveLogical && !laidOutInItsPixels() && logical.width > 0 && client->takesFractionalScales()) {
    const OutputScale fraction = OutputScale::between(sideways ? modeHeight : modeWidth, logical.width);
    // A mode smaller than its logical size is an output scaled below one,
    // which nothing draws for; a whole scale says as much.
    if (fraction.numerator() >= OutputScale::DENOMINATOR) return fraction;
  }
  return OutputScale::whole(scale);
}

PixelRect WaylandClient::Output::deviceArea() const {
  const PixelRect logical = area();
  const OutputScale factor = deviceScale();
  return {factor.toDevice(logical.x), factor.toDevice(logical.y), factor.toDevice(logical.width),
          factor.toDevice(logical.height)};
}

void WaylandClient::addOutput(std::uint32_t name, std::uint32_t version, wl_output* bound) {
  Output& output = outputs_.emplace_back();
  output.global = name;
  output.client = this;
  output.id = nextOutputId_++;
  output.output = bound;
  // Version 1 never says it is done: what it sent first is all there is.
  if (version < 2) output.outputDone = true;
  wl_output_add_listener(output.output, &OutputListeners::output, &output);
  if (outputManager_ != nullptr) listenLogically(output);
}

void WaylandClient::listenLogically(Output& output) {
  output.xdg = zxdg_output_manager_v1_get_xdg_output(outputManager_, output.output);
  zxdg_output_v1_add_listener(output.xdg, &OutputListeners::xdgOutput, &output);
}

void WaylandClient::outputDescribed(Output& output) {
  outputChanged(output);
  hear(WaylandInputRules::OutputsDone{});
}

void WaylandClient::outputChanged(Output& output) {
  if (!output.outputDone) return;
  if (output.xdg != nullptr && !output.haveLogical) return;
  if (output.area().width <= 0 || output.area().height <= 0) return;
  const bool fresh = !std::exchange(output.announced, true);
  const PixelRect area = output.area();
  const PixelRect deviceArea = output.deviceArea();
  const OutputScale scale = output.deviceScale();
  // A mode, a scale or a place set anew, as a display profile does, ends
  // in another done: only what differs from what was told is news.
  if (!fresh && area == output.toldArea && deviceArea == output.toldDeviceArea && scale == output.toldScale)
    return;
  output.toldArea = area;
  output.toldDeviceArea = deviceArea;
  output.toldScale = scale;
  if (fresh) {
    // A copy of the list: a watcher may add one of its own.
    const std::vector<OutputWatch> watches = outputWatches_;
    for (const OutputWatch& watch : watches) watch.added(output);
    return;
  }
  const std::vector<std::function<void(const Output&)>> watches = outputChangeWatches_;
  for (const auto& changed : watches) changed(output);
}

void WaylandClient::changing(Output& output) {
  // What comes before the first done is its first description.
  if (!output.announced) return;
  hear(WaylandInputRules::OutputsChanging{});
  // A new mode or scale of the output's own: what the compositor told our
  // surfaces of the old one is told anew to the surfaces made for it.
  output.preferred.reset();
}

void WaylandClient::globalRemoved(std::uint32_t name) {
  const auto gone = std::find_if(outputs_.begin(), outputs_.end(),
                                 [name](const Output& output) { return output.global == name; });
  if (gone == outputs_.end()) return;
  gone->going = true;
  if (gone->announced) {
    const std::vector<OutputWatch> watches = outputWatches_;
    for (const OutputWatch& watch : watches) watch.removed(*gone);
  }
  if (gone->xdg != nullptr) zxdg_output_v1_destroy(gone->xdg);
  if (wl_output_get_version(gone->output) >= WL_OUTPUT_RELEASE_SINCE_VERSION)
    wl_output_release(gone->output);
  else
    wl_output_destroy(gone->output);
  outputs_.erase(gone);
}

std::vector<const WaylandClient::Output*> WaylandClient::outputs() const {
  std::vector<const Output*> known;
  for (const Output& output : outputs_)
    if (output.announced) known.push_back(&output);
  return known;
}

const WaylandClient::Output* WaylandClient::outputById(int id) const {
  for (const Output& output : outputs_)
    if (output.id == id && output.announced) return &output;
  return nullptr;
}

bool WaylandClient::outputStays(int id) const {
  const Output* output = outputById(id);
  return output != nullptr && !output->going;
}

bool WaylandClient::anyOutputStays() const {
  return std::any_of(outputs_.begin(), outputs_.end(),
                     [](const Output& output) { return output.announced && !output.going; });
}

void WaylandClient::watchOutputs(std::function<void(const Output&)> added,
                                 std::function<void(const Output&)> removed) {
  outputWatches_.push_back({std::move(added), std::move(removed)});
}

void WaylandClient::surfacePrefers(int outputId, OutputScale scale) {
  const auto tell = [this, outputId] {
    for (Output& output : outputs_)
      if (output.id == outputId) outputChanged(output);
  };
  for (Output& output : outputs_) {
    if (output.id != outputId || output.preferred == scale) continue;
    output.preferred = scale;
    // Told as a change of the output: the saver makes its surfaces and
    // canvas anew at it, and the new surfaces hear the same, which is no
    // news. Told once the event is handled, as the surface that heard it
    // goes in the change.
    if (notifier_)
      QTimer::singleShot(0, notifier_.get(), tell);
    else
      tell();
  }
}

void WaylandClient::watchOutputChanges(std::function<void(const Output&)> changed) {
  outputChangeWatches_.push_back(std::move(changed));
}

}  // namespace platform
