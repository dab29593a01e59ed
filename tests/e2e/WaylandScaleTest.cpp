// The saver natively on outputs at a scale: its buffers at the output's own
// resolution, as the protocol carries them, its picture sharp and of the
// layout's size in the output's pixels, no more memory than the picture
// needs, and a move of one of the output's pixels ends it.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "Fixture.h"
#include "SwaySaver.h"

namespace e2e {
namespace {

using support::SwayCompositor;

constexpr std::uint32_t BLACK = 0x000000;
constexpr Millis FRAME_POLL = 100ms;
// The contest steps about 28 times a second: 200 steps and some.
constexpr Millis TWO_HUNDRED_STEPS = 8s;
// The picture's extent in layout pixels, with the last row's overhang.
constexpr int PICTURE_WIDTH = 700, PICTURE_HEIGHT = 545;

struct ScaleCase {
  const char* name;
  // HEADLESS-1, where the contest plays, in its own pixels.
  int width, height;
  double scale;
  // A second output to its right, black only; none where 0.
  int otherWidth = 0, otherHeight = 0;
  double otherScale = 1;
};

void PrintTo(const ScaleCase& c, std::ostream* out) {
  *out << c.name;
}

struct Buffer {
  int width = 0, height = 0;
};

// What a WAYLAND_DEBUG log says the saver asked of the compositor. Its
// objects are "wl_surface@3" up to libwayland 1.21, "wl_surface#3" since.
struct Protocol {
  std::vector<Buffer> shmBuffers;
  std::vector<int> bufferScales;
  std::vector<Buffer> destinations;
  bool fractionalOffered = false;
  bool singlePixels = false;
};

std::string sizes(const std::vector<Buffer>& buffers) {
  std::string text;
  for (const Buffer& buffer : buffers)
    text += " " + std::to_string(buffer.width) + "x" + std::to_string(buffer.height);
  return text;
}

Protocol readProtocol(const std::string& log) {
  Protocol seen;
  static const std::regex create(
      R"(wl_shm_pool[@#]\d+\.create_buffer\(new id wl_buffer[@#]\d+, \d+, (\d+), (\d+),)");
  static const std::regex scale(R"(wl_surface[@#]\d+\.set_buffer_scale\((\d+)\))");
  static const std::regex destination(R"(wp_viewport[@#]\d+\.set_destination\((\d+), (\d+)\))");
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    std::smatch match;
    if (std::regex_search(line, match, create))
      seen.shmBuffers.push_back({std::stoi(match[1]), std::stoi(match[2])});
    else if (std::regex_search(line, match, scale))
      seen.bufferScales.push_back(std::stoi(match[1]));
    else if (std::regex_search(line, match, destination))
      seen.destinations.push_back({std::stoi(match[1]), std::stoi(match[2])});
    if (line.find("\"wp_fractional_scale_manager_v1\"") != std::string::npos) seen.fractionalOffered = true;
    if (line.find("create_u32_rgba_buffer") != std::string::npos) seen.singlePixels = true;
  }
  return seen;
}

// Pixels near the frame's top and left sides that are neither the frame's
// colour nor black: an enlarged picture blends them there, a sharp one has
// none.
int blendedBesideFrame(const support::Image& shot, const support::Rect& frame, int thickness) {
  int blended = 0;
  const auto look = [&](int x, int y) {
    if (x < 0 || y < 0 || x >= shot.width || y >= shot.height) return;
    const std::uint32_t pixel = shot.at(x, y);
    blended += pixel != FRAME_COLOR && pixel != BLACK;
  };
  for (int x = frame.x + 2 * thickness; x < frame.x + frame.width - 2 * thickness; ++x)
    for (int y = frame.y - 2; y < frame.y + thickness + 2; ++y) look(x, y);
  for (int y = frame.y + 2 * thickness; y < frame.y + frame.height - 2 * thickness; ++y)
    for (int x = frame.x - 2; x < frame.x + thickness + 2; ++x) look(x, y);
  return blended;
}

class WaylandScaled : public SwaySaverTest, public testing::WithParamInterface<ScaleCase> {
 protected:
  WaylandScaled()
      : SwaySaverTest(Route::Wayland, {.width = GetParam().width,
                                       .height = GetParam().height,
                                       .config = {},
                                       .xwayland = false,
                                       .scale = GetParam().scale}) {}

  // The playing output's pixels, once a round's frame is on them.
  std::optional<support::Image> captureWithFrame(Process& program, double scale) {
    const auto deadline = Clock::now() + MAP_TIMEOUT;
    while (Clock::now() < deadline && program.running()) {
      support::Image shot = sway.capture(false, outputRect("HEADLESS-1"), scale);
      if (frameIn(shot)) return shot;
      sleepFor(FRAME_POLL);
    }
    return std::nullopt;
  }
  void expectNoTrail(Process& program, double scale);
};

TEST_P(WaylandScaled, DrawsAtTheOutputsResolutionInBuffersOfThePicturesSize) {
  const ScaleCase& c = GetParam();
  std::string other;
  if (c.otherWidth > 0) other = sway.addOutput(c.otherWidth, c.otherHeight, true, c.otherScale);
  const support::Rect playing = outputRect("HEADLESS-1");
  input.moveTo(playing.x + playing.width / 2, playing.y + playing.height - 5);
  auto program = startSaver({{"WAYLAND_DEBUG", "client"}});
  ASSERT_TRUE(covers(*program, playing));
  if (!other.empty()) {
    ASSERT_TRUE(covers(*program, outputRect(other)));
  }

  // What the saver draws at: the output's scale where the compositor takes
  // fractions, the next whole one where it does not.
  const Protocol early = readProtocol(program->stderrText());
  const bool fractional = c.scale != std::floor(c.scale) && early.fractionalOffered;
  const double drawnAt = fractional ? c.scale : std::ceil(c.scale);
  SCOPED_TRACE(std::string("drawn at ") + std::to_string(drawnAt) +
               (early.singlePixels ? ", single-pixel black" : ""));

  std::optional<support::Image> shot = captureWithFrame(*program, c.scale);
  ASSERT_TRUE(shot) << "no frame showed: " << program->stderrText().substr(0, 2000);
  const support::Rect frame = *frameIn(*shot);
  // The frame's outer size is 501 layout pixels at the scale the output
  // shows, give or take the rounding of each edge.
  const double expected = FRAME_OUTER * c.scale;
  EXPECT_NEAR(frame.width, expected, 1.0) << "frame " << frame;
  EXPECT_NEAR(frame.height, expected, 1.0) << "frame " << frame;
  // For a person to look at.
  sway.screenshot(artifactPath("wayland-" + std::string(c.name) + ".png"));

  const Protocol seen = readProtocol(program->stderrText());
  // No buffer is anywhere near an output's size: the black is a pixel, the
  // picture a buffer of its own size at the device's resolution.
  const int pictureWidth = static_cast<int>(std::ceil(PICTURE_WIDTH * drawnAt)) + 3;
  const int pictureHeight = static_cast<int>(std::ceil(PICTURE_HEIGHT * drawnAt)) + 3;
  int pictureBuffers = 0;
  for (const Buffer& buffer : seen.shmBuffers) {
    EXPECT_LE(buffer.width, pictureWidth) << buffer.width << " x " << buffer.height;
    EXPECT_LE(buffer.height, pictureHeight) << buffer.width << " x " << buffer.height;
    pictureBuffers += buffer.width >= static_cast<int>(FRAME_OUTER * drawnAt) - 1;
  }
  EXPECT_GE(pictureBuffers, 1) << "no buffer at the picture's size in the output's pixels, of "
                               << seen.shmBuffers.size() << " wl_shm buffers:" << sizes(seen.shmBuffers);
  if (fractional) {
    // Each picture buffer shown at its size over the scale.
    bool matched = false;
    for (const Buffer& buffer : seen.shmBuffers)
      for (const Buffer& to : seen.destinations)
        matched = matched || (buffer.width >= static_cast<int>(FRAME_OUTER * drawnAt) - 1 &&
                              std::lround(to.width * c.scale) == buffer.width &&
                              std::lround(to.height * c.scale) == buffer.height);
    EXPECT_TRUE(matched) << "no picture buffer is shown through a viewport at 1/" << c.scale;
  } else if (drawnAt != 1) {
    EXPECT_NE(std::find(seen.bufferScales.begin(), seen.bufferScales.end(), static_cast<int>(drawnAt)),
              seen.bufferScales.end())
        << "no surface has buffer scale " << drawnAt;
  }

  // Sharp: where the compositor shows our pixels one to one, the frame's
  // sides have nothing blended beside them, and glyphs are not blocks.
  if (drawnAt == c.scale) {
    const int thickness = static_cast<int>(std::ceil(c.scale));
    EXPECT_EQ(blendedBesideFrame(*shot, frame, thickness), 0) << "the frame's edges are blurred";
    if (c.scale >= 2) {
      const int factor = static_cast<int>(c.scale);
      // The scoreboard, right of the board.
      const support::Rect board{frame.x + frame.width, frame.y + frame.height / 2,
                                static_cast<int>(170 * c.scale), frame.height / 2};
      EXPECT_GT(unevenBlocks(*shot, board, factor), 0.2)
          << "the glyphs are " << factor << " x " << factor << " blocks";
    }
  }

  // No trail: after 200 steps every board cell is blank, a pellet as most
  // are, or one of the two runners. Where the compositor resamples the
  // picture, cells alike in it differ in the output by their place.
  sleepFor(TWO_HUNDRED_STEPS);
  ASSERT_TRUE(program->running()) << program->stderrText().substr(0, 2000);
  if (drawnAt == c.scale) expectNoTrail(*program, c.scale);
  const Protocol after = readProtocol(program->stderrText());
  std::printf("wl_shm buffers:%s; buffer scales:", sizes(after.shmBuffers).c_str());
  for (const int factor : after.bufferScales) std::printf(" %d", factor);
  std::printf("; viewport destinations:%s\n", sizes(after.destinations).c_str());

  // One of the output's pixels is a move: the first motion may only be
  // taken as where the pointer is, the next ends it.
  const double onePixel = 1 / c.scale;
  input.moveBy(onePixel, 0);
  if (!program->waitExit(STAYS_FOR)) input.moveBy(onePixel, 0);
  EXPECT_TRUE(endsWithZero(*program, "a move of one pixel"));
}

void WaylandScaled::expectNoTrail(Process& program, double scale) {
  std::optional<support::Image> shot = captureWithFrame(program, scale);
  ASSERT_TRUE(shot);
  const support::Rect now = *frameIn(*shot);
  // Inside each cell's erase box, which is all an erase clears: a glyph
  // may reach past it, at every scale alike.
  const double pitch = 30 * scale;
  const int side = static_cast<int>(std::floor(15 * scale)) - 2;
  std::map<std::vector<std::uint32_t>, int> looks;
  std::vector<std::vector<std::uint32_t>> cells;
  for (int cell = 0; cell < 256; ++cell) {
    const int x0 = now.x + static_cast<int>(std::floor(15 * scale + pitch * (cell % 16))) + 1;
    const int y0 = now.y + static_cast<int>(std::floor(15 * scale + pitch * (cell / 16))) + 1;
    std::vector<std::uint32_t> look;
    for (int y = y0; y < y0 + side && y < shot->height; ++y)
      for (int x = x0; x < x0 + side && x < shot->width; ++x) look.push_back(shot->at(x, y) & 0xFF);
    ++looks[look];
    cells.push_back(std::move(look));
  }
  const std::vector<std::uint32_t> blank(cells.front().size(), 0);
  const auto pellet = std::max_element(looks.begin(), looks.end(), [&](const auto& a, const auto& b) {
    return (a.first == blank ? 0 : a.second) < (b.first == blank ? 0 : b.second);
  });
  int odd = 0;
  for (const auto& look : cells) odd += look != blank && look != pellet->first;
  EXPECT_LE(odd, 2) << "cells that are neither blank, a pellet nor a runner: a trail";

  // No glyph reaches into its neighbour's cell: just before each cell's
  // left and top edge, all across the board, there is no ink.
  const int boardSide = static_cast<int>(std::floor(16 * pitch));
  const int boardX = now.x + static_cast<int>(std::floor(15 * scale)),
            boardY = now.y + static_cast<int>(std::floor(15 * scale));
  int crossing = 0;
  for (int line = 1; line < 16; ++line) {
    const int edge = static_cast<int>(std::floor(pitch * line)) - 2;
    for (int along = 0; along < boardSide; ++along) {
      crossing += shot->at(boardX + edge, boardY + along) != BLACK;
      crossing += shot->at(boardX + along, boardY + edge) != BLACK;
    }
  }
  EXPECT_EQ(crossing, 0) << "ink where one cell meets the next";
}

INSTANTIATE_TEST_SUITE_P(AtEachScale, WaylandScaled,
                         testing::Values(ScaleCase{"Scale2", 2560, 1440, 2},
                                         ScaleCase{"Scale1_5", 1920, 1080, 1.5},
                                         ScaleCase{"PlayingAt2BesideOneAt1", 2048, 1536, 2, 1024, 768, 1},
                                         ScaleCase{"PlayingAt1BesideOneAt2", 1280, 1024, 1, 1600, 1200, 2}),
                         [](const testing::TestParamInfo<ScaleCase>& test) {
                           return std::string(test.param.name);
                         });

}  // namespace
}  // namespace e2e
