// The headless sway session and the virtual input on it, against a real
// sway: what the Wayland e2e tests will stand on.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "support/Files.h"
#include "support/Process.h"
#include "support/wayland/SwayCompositor.h"
#include "support/wayland/WaylandInput.h"

namespace {

using namespace support;

// Odd sizes, so no other server's screen matches them by chance.
constexpr int WIDTH = 832, HEIGHT = 624;
// Evdev codes.
constexpr std::uint32_t KEY_X = 45;

constexpr Millis EFFECT_TIMEOUT = 10s;

bool appears(const std::filesystem::path& path) {
  const auto deadline = Clock::now() + EFFECT_TIMEOUT;
  while (!std::filesystem::exists(path)) {
    if (Clock::now() >= deadline) return false;
    sleepFor(10ms);
  }
  return true;
}

// The box around every pixel that is not the background: what is drawn
// over it.
std::optional<Rect> drawnOver(const Image& image) {
  int left = image.width, top = image.height, right = -1, bottom = -1;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      if (image.at(x, y) != SWAY_BACKGROUND) {
        left = std::min(left, x);
        top = std::min(top, y);
        right = std::max(right, x);
        bottom = std::max(bottom, y);
      }
  if (right < 0) return std::nullopt;
  return Rect{left, top, right - left + 1, bottom - top + 1};
}

Rect shifted(Rect rect, int dx, int dy) {
  rect.x += dx;
  rect.y += dy;
  return rect;
}

// Ended: no such process, or one that only waits to be reaped (Xwayland's
// parent is the system's init, which here may never reap it).
bool ended(pid_t pid) {
  const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t name = stat.rfind(')');
  return name == std::string::npos || stat.compare(name, 4, ") Z ") == 0;
}

class SwayCompositorTest : public testing::Test {
 protected:
  std::string focusedOutput() {
    for (const SwayOutput& output : sway.outputs())
      if (output.focused) return output.name;
    return "";
  }

  SwayCompositor sway{WIDTH, HEIGHT};
};

TEST(SwayCompositor, StartsWithOneOutputOfTheSizeAskedAndTakesEverythingAlongWhenDropped) {
  auto sway = std::make_unique<SwayCompositor>(WIDTH, HEIGHT);
  const auto outputs = sway->outputs();
  ASSERT_EQ(outputs.size(), 1u);
  EXPECT_EQ(outputs[0].name, "HEADLESS-1");
  EXPECT_TRUE(outputs[0].active);
  EXPECT_EQ(outputs[0].rect, (Rect{0, 0, WIDTH, HEIGHT}));
  // What a client sees of the layout is what absolute moves are made in.
  EXPECT_EQ(WaylandInput(sway->waylandDisplay(), sway->runtimeDir()).layout(), outputs[0].rect);

  // A runtime dir that is not the user's own and private makes clients
  // such as Qt complain or refuse.
  struct stat dir {};
  ASSERT_EQ(stat(sway->runtimeDir().c_str(), &dir), 0);
  EXPECT_EQ(dir.st_uid, sway->user().uid);
  EXPECT_EQ(dir.st_mode & 0777, 0700u);

  const pid_t compositor = sway->process().pid();
  const pid_t xwayland = sway->xwaylandPid();
  ASSERT_GT(xwayland, 0);
  const std::filesystem::path runtimeDir = sway->runtimeDir();
  sway.reset();
  EXPECT_TRUE(ended(compositor));
  EXPECT_TRUE(ended(xwayland)) << "Xwayland outlived its sway";
  EXPECT_FALSE(std::filesystem::exists(runtimeDir));
}

TEST_F(SwayCompositorTest, VirtualPointerJoinsTheSeatAndPutsTheCursorWhereAsked) {
  EXPECT_EQ(sway.seatCapabilities(), 0) << "the headless seat has input of its own";
  // With no pointer on the seat, sway draws none.
  ASSERT_EQ(drawnOver(sway.capture(true)), std::nullopt) << "the screen is more than its background";
  WaylandInput input(sway.waylandSocket());
  // Pointer and keyboard.
  EXPECT_EQ(sway.seatCapabilities(), 1 | 2);

  input.moveTo(200, 150);
  const auto first = drawnOver(sway.capture(true));
  ASSERT_TRUE(first) << "no pointer drawn";
  // The image's hot spot, at the place asked, is near its top left corner.
  EXPECT_TRUE(first->contains(200, 150)) << *first;
  EXPECT_LE(first->x, 200);
  EXPECT_GE(first->x, 200 - 16);
  EXPECT_GE(first->y, 150 - 16);
  EXPECT_LE(first->width, 64);
  EXPECT_LE(first->height, 64);

  input.moveBy(100, 50);
  EXPECT_EQ(drawnOver(sway.capture(true)), shifted(*first, 100, 50));
  input.moveTo(WIDTH - 100, HEIGHT - 80);
  EXPECT_EQ(drawnOver(sway.capture(true)), shifted(*first, WIDTH - 300, HEIGHT - 230));
  EXPECT_THROW(input.moveTo(WIDTH, 0), std::runtime_error);
}

// Sway's own bindings are the first client of the input: each fires once
// sway has the press, or the release, of its key or button.
TEST(SwayCompositor, KeysAndButtonsReachTheCompositorPressedAndReleased) {
  SwayCompositor sway(
      {WIDTH,
       HEIGHT,
       {"bindsym x exec touch $XDG_RUNTIME_DIR/x-pressed",
        "bindsym --release x exec touch $XDG_RUNTIME_DIR/x-released",
        "bindsym --whole-window BTN_LEFT exec touch $XDG_RUNTIME_DIR/left-pressed",
        "bindsym --release --whole-window BTN_RIGHT exec touch $XDG_RUNTIME_DIR/right-released"}});
  const std::filesystem::path dir = sway.runtimeDir();
  WaylandInput input(sway.waylandDisplay(), dir);
  input.tap(KEY_X);
  EXPECT_TRUE(appears(dir / "x-pressed")) << "x was never pressed";
  EXPECT_TRUE(appears(dir / "x-released")) << "x was never released";
  input.moveTo(WIDTH / 2, HEIGHT / 2);
  input.click(Button::Left);
  input.click(Button::Right);
  EXPECT_TRUE(appears(dir / "left-pressed")) << "the left button was never pressed";
  EXPECT_TRUE(appears(dir / "right-released")) << "the right button was never released";
}

TEST_F(SwayCompositorTest, AddedOutputJoinsTheLayoutAndThePointerCrossesToIt) {
  WaylandInput input(sway.waylandSocket());
  const std::string added = sway.addOutput(640, 480);
  const auto outputs = sway.outputs();
  ASSERT_EQ(outputs.size(), 2u);
  EXPECT_EQ(outputs[1].name, added);
  EXPECT_NE(added, "HEADLESS-1");
  EXPECT_EQ(outputs[1].rect, (Rect{WIDTH, 0, 640, 480}));
  EXPECT_EQ(input.layout(), (Rect{0, 0, WIDTH + 640, HEIGHT}));

  // Sway focuses the output the pointer enters.
  input.moveTo(WIDTH + 320, 240);
  EXPECT_EQ(focusedOutput(), added);
  input.moveTo(100, 100);
  EXPECT_EQ(focusedOutput(), "HEADLESS-1");
}

TEST_F(SwayCompositorTest, XwaylandTakesOurConnectionsOnTheDisplayItGot) {
  ASSERT_FALSE(sway.xDisplay().empty());
  xcb_connection_t* connection = xcb_connect(sway.xDisplay().c_str(), nullptr);
  ASSERT_EQ(xcb_connection_has_error(connection), 0) << "cannot connect to " << sway.xDisplay();
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  // Xwayland's root spans the layout: ours, not another test's server.
  EXPECT_EQ(screen->width_in_pixels, WIDTH);
  EXPECT_EQ(screen->height_in_pixels, HEIGHT);
  xcb_disconnect(connection);
}

// What the Wayland e2e tests will do with the program: run it inside the
// session as its user.
TEST_F(SwayCompositorTest, ClientRunAsTheSessionUserReachesBothServers) {
  Process::Setup run;
  run.argv = sway.asUser({"/bin/sh", "-c", "grim \"$XDG_RUNTIME_DIR/own.png\" && xdpyinfo > /dev/null"});
  run.env = sway.environment();
  run.env["PATH"] = "/usr/bin:/bin";
  run.stderrPath = sway.runtimeDir() / "client.err";
  Process client(run);
  const auto status = client.waitExit(EFFECT_TIMEOUT);
  ASSERT_TRUE(status) << "the client hung";
  EXPECT_TRUE(status->exitedZero()) << *status << ": " << client.stderrText();
  struct stat shot {};
  ASSERT_EQ(stat((sway.runtimeDir() / "own.png").c_str(), &shot), 0);
  EXPECT_EQ(shot.st_uid, sway.user().uid);
}

}  // namespace
