// The panels and windows the Wayland e2e tests put in the program's way,
// against a real sway: each must be where a real one would be, or a test
// that finds the saver above it proves nothing.

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>

#include "support/wayland/SwayCompositor.h"
#include "support/wayland/TestSurfaces.h"

namespace {

using namespace support;

// Odd sizes, so no other server's screen matches them by chance.
constexpr int WIDTH = 848, HEIGHT = 592;
constexpr int BAR = 30;
constexpr std::uint32_t WINDOW_COLOUR = 0x22aa44;
constexpr Millis SETTLE_TIMEOUT = 10s;

std::string hex(std::uint32_t colour) {
  char text[8];
  std::snprintf(text, sizeof text, "#%06x", colour);
  return text;
}

// The first pixel of `area` that is not `colour`, said; empty if none is.
std::string offColour(const Image& image, const Rect& area, std::uint32_t colour) {
  for (int y = area.y; y < area.y + area.height; ++y)
    for (int x = area.x; x < area.x + area.width; ++x)
      if (const std::uint32_t pixel = image.at(x, y); pixel != colour)
        return "(" + std::to_string(x) + ", " + std::to_string(y) + ") is " + hex(pixel) + ", not " +
               hex(colour);
  return "";
}

struct Area {
  Rect rect;
  std::uint32_t colour;
};

// Captures until every area shows its colour; what was last amiss if the
// time runs out first.
std::string settlesTo(SwayCompositor& sway, std::initializer_list<Area> areas) {
  const auto deadline = Clock::now() + SETTLE_TIMEOUT;
  for (;;) {
    const Image shot = sway.capture();
    std::string amiss;
    for (const Area& area : areas)
      if (amiss.empty()) amiss = offColour(shot, area.rect, area.colour);
    if (amiss.empty() || Clock::now() >= deadline) return amiss;
    sleepFor(10ms);
  }
}

class TestSurfaces : public testing::Test {
 protected:
  // The session without Xwayland: none of these clients needs it.
  SwayCompositor sway{{WIDTH, HEIGHT, {}, false}};
};

struct LayerCase {
  const char* name;
  Layer layer;
  std::uint32_t colour;
  // What a fullscreen window leaves of the layer: only overlay is above it.
  bool showsOverFullscreen;
  friend void PrintTo(const LayerCase& layer, std::ostream* out) { *out << layer.name; }
};

const LayerCase LAYER_CASES[] = {
    {"Top", Layer::Top, 0xcc3300, false},
    {"Overlay", Layer::Overlay, 0xeecc00, true},
};

class BarOnEachLayer : public TestSurfaces, public testing::WithParamInterface<LayerCase> {};

// The window is made after the bar, so it is tiled around the zone the bar
// keeps; going fullscreen is what tells the layers apart.
TEST_P(BarOnEachLayer, SpansTheTopEdgeAndKeepsItsZoneClearOfTiledWindows) {
  const LayerCase& layer = GetParam();
  LayerBar bar(sway.waylandSocket(), {.colour = layer.colour, .layer = layer.layer, .height = BAR});
  EXPECT_EQ(bar.size(), (Size{WIDTH, BAR}));
  EXPECT_EQ(
      settlesTo(sway, {{{0, 0, WIDTH, BAR}, layer.colour}, {{0, BAR, WIDTH, HEIGHT - BAR}, SWAY_BACKGROUND}}),
      "");

  TestWindow window(sway.waylandDisplay(), sway.runtimeDir(), {.colour = WINDOW_COLOUR});
  EXPECT_EQ(window.size(), (Size{WIDTH, HEIGHT - BAR}));
  // Once drawn, it is on the screen: no waiting for it.
  const Image shot = sway.capture();
  EXPECT_EQ(offColour(shot, {0, 0, WIDTH, BAR}, layer.colour), "");
  EXPECT_EQ(offColour(shot, {0, BAR, WIDTH, HEIGHT - BAR}, WINDOW_COLOUR), "");

  // Sway configures the window anew, long after its constructor returned:
  // only its own thread can draw it at the new size.
  sway.swaymsg({"[title=tarvolin-test-window]", "fullscreen", "enable"});
  const std::uint32_t top = layer.showsOverFullscreen ? layer.colour : WINDOW_COLOUR;
  EXPECT_EQ(settlesTo(sway, {{{0, 0, WIDTH, BAR}, top}, {{0, BAR, WIDTH, HEIGHT - BAR}, WINDOW_COLOUR}}), "");
  EXPECT_EQ(window.size(), (Size{WIDTH, HEIGHT}));
  EXPECT_EQ(bar.problem(), "");
  EXPECT_EQ(window.problem(), "");
}

INSTANTIATE_TEST_SUITE_P(Layers, BarOnEachLayer, testing::ValuesIn(LAYER_CASES),
                         [](const testing::TestParamInfo<LayerCase>& layer) { return layer.param.name; });

TEST_F(TestSurfaces, BarAskedForTheSecondOutputShowsThereAndNowhereElse) {
  const std::string second = sway.addOutput(640, 480);
  constexpr std::uint32_t COLOUR = 0x9933cc;
  LayerBar bar(sway.waylandSocket(),
               {.colour = COLOUR, .layer = Layer::Overlay, .output = second, .height = BAR});
  EXPECT_EQ(bar.size(), (Size{640, BAR}));
  const Image shot = sway.capture();
  EXPECT_EQ(offColour(shot, {WIDTH, 0, 640, BAR}, COLOUR), "");
  EXPECT_EQ(offColour(shot, {WIDTH, BAR, 640, 480 - BAR}, SWAY_BACKGROUND), "");
  EXPECT_EQ(offColour(shot, {0, 0, WIDTH, HEIGHT}, SWAY_BACKGROUND), "");
}

// A bar that cannot be had fails its constructor with the reason, whether
// we find it or the compositor does, and leaves nothing on the screen.
TEST_F(TestSurfaces, BarThatCannotBeHadFailsWithTheReason) {
  const struct {
    const char* what;
    LayerBar::Setup setup;
    const char* reason;
  } cases[] = {
      {"an output that is not there",
       {.colour = 0xffffff, .output = "HEADLESS-9", .height = BAR},
       "no output HEADLESS-9, only HEADLESS-1"},
      {"no height", {.colour = 0xffffff, .height = 0}, "a bar needs a height"},
      // The compositor's own refusal: invalid_layer.
      {"a layer the shell has not",
       {.colour = 0xffffff, .layer = static_cast<Layer>(4), .height = BAR},
       "error 1 on zwlr_layer_shell_v1@"},
  };
  for (const auto& refused : cases) {
    SCOPED_TRACE(refused.what);
    std::optional<std::string> failure;
    try {
      LayerBar bar(sway.waylandSocket(), refused.setup);
    } catch (const std::runtime_error& problem) {
      failure = problem.what();
    }
    ASSERT_TRUE(failure) << "the bar was made";
    EXPECT_NE(failure->find(refused.reason), std::string::npos) << *failure;
  }
  EXPECT_EQ(offColour(sway.capture(), {0, 0, WIDTH, HEIGHT}, SWAY_BACKGROUND), "");
}

}  // namespace
