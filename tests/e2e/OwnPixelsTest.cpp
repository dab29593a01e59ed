// The saver's windows send their own pixels to the X server: from shared
// memory where the server has MIT-SHM and can reach our memory, as plain
// images where it has not (the extension left out) or cannot (a client
// over TCP). Every route must show the picture and keep it going; an
// expose must bring it back from what the saver keeps; and what the saver
// keeps must not grow with the screen.

#include <xcb/xcb.h>

#include <fstream>
#include <string>
#include <vector>

#include "Fixture.h"
#include "support/ProcStats.h"

namespace e2e {
namespace {

// Cases print by name.
using e2e::PrintTo;

struct Route {
  const char* name;
  std::vector<std::string> serverSwitches;
  bool overTcp;
  // At 200 %, as Xft.dpi 192 sets it, on a screen the picture fits at that
  // scale: four times the pixels go out each step.
  int xftDpi = 0;
  double scale = 1;
  const char* screen = "1280x1024x24";
};

class PixelRoutes : public testing::TestWithParam<Route> {};

// Where the steps-left row stands, from the frame's corner.
Rect stepsLeftRow(const Rect& frame, double scale) {
  const auto device = [scale](double layout) { return static_cast<int>(std::lround(layout * scale)); };
  return {frame.x + device(530 - 15), frame.y + device(500 - 15), device(170), device(15)};
}

std::optional<Rect> waitForSoleFrame(XClient& x, Process& saver, std::string& problem, double scale) {
  const auto deadline = Clock::now() + MAP_TIMEOUT;
  while (Clock::now() < deadline && saver.running()) {
    const FrameSearch search = findSoleFrame(x.grabScreen(), scale);
    if (search.frame) return search.frame;
    problem = search.problem;
    sleepFor(30ms);
  }
  return std::nullopt;
}

TEST_P(PixelRoutes, ShowThePictureAndEveryStepOfIt) {
  TempDir work("tarvolin-e2e-route");
  // Switches the usual desktop has no use for, TCP among them.
  const Route& route = GetParam();
  std::vector<std::string> switches = {"-noreset", "-screen", "0", route.screen};
  switches.insert(switches.end(), route.serverSwitches.begin(), route.serverSwitches.end());
  XServer server({switches, work.path() / "xvfb.log"});
  XClient x(server.display());
  if (route.xftDpi > 0) {
    const std::filesystem::path resources = work.path() / "Xresources";
    std::ofstream(resources) << "Xft.dpi: " << route.xftDpi << "\n";
    Process::Setup merge;
    merge.argv = {E2E_XRDB, "-nocpp", "-merge", resources.string()};
    merge.env = {{"PATH", "/usr/bin:/bin"}, {"DISPLAY", server.display()}};
    Process xrdb(merge);
    const std::optional<ExitStatus> merged = xrdb.waitExit(10s);
    ASSERT_TRUE(merged && merged->exitedNormally() && merged->code() == 0) << "xrdb failed";
  }
  Process::Setup setup;
  setup.argv = {E2E_TARVOLIN, "/s"};
  setup.env = {{"PATH", "/usr/bin:/bin"},
               {"LANG", "C.UTF-8"},
               {"DISPLAY", GetParam().overTcp ? "127.0.0.1:" + server.number() : server.display()},
               {"XDG_RUNTIME_DIR", (work.path() / "runtime").string()},
               {"HOME", (work.path() / "home").string()},
               {"QT_QPA_PLATFORM", "xcb"}};
  std::filesystem::create_directories(work.path() / "runtime");
  std::filesystem::permissions(work.path() / "runtime", std::filesystem::perms::owner_all);
  std::filesystem::create_directories(work.path() / "home");
  setup.stderrPath = work.path() / "saver.err";
  Process saver(setup);
  ASSERT_TRUE(x.waitForWindow(SAVER_TITLE, MAP_TIMEOUT, &saver)) << saver.stderrText();

  std::string problem;
  const std::optional<Rect> frame = waitForSoleFrame(x, saver, problem, route.scale);
  ASSERT_TRUE(frame) << problem << "\n  stderr: " << saver.stderrText();
  // The steps-left count goes down with every step, 30 ms apart.
  sleepFor(150ms);
  const Image before = x.grabScreen();
  sleepFor(600ms);
  const Image after = x.grabScreen();
  after.savePng(artifactPath(std::string("route-") + route.name));
  const Rect picture = pictureOf(*frame, route.scale);
  for (const Image* shot : {&before, &after}) {
    const FrameSearch again = findSoleFrame(*shot, route.scale);
    ASSERT_TRUE(again.frame) << again.problem;
    EXPECT_EQ(*again.frame, *frame);
    EXPECT_EQ(nonBlackOutside(*shot, picture), 0) << "ink outside the picture at " << describe(picture);
    const TintSearch tint = findPaleTint(*shot, picture);
    EXPECT_TRUE(tint.green) << tint.problem;
  }
  EXPECT_NE(coverage(before, stepsLeftRow(*frame, route.scale)),
            coverage(after, stepsLeftRow(*frame, route.scale)))
      << "the steps-left row did not change: the steps' pixels do not reach the screen";

  Process::Setup key;
  key.argv = {E2E_XDOTOOL, "key", "x"};
  key.env = {
      {"PATH", "/usr/bin:/bin"}, {"DISPLAY", server.display()}, {"HOME", (work.path() / "home").string()}};
  Process tool(key);
  EXPECT_TRUE(tool.waitExit(10s));
  const std::optional<ExitStatus> status = saver.waitExit(EXIT_TIMEOUT);
  ASSERT_TRUE(status) << "the saver outlived the key";
  EXPECT_TRUE(status->exitedNormally() && status->code() == 0) << *status << ": " << saver.stderrText();
  EXPECT_TRUE(saver.stderrText().empty()) << saver.stderrText();
}

INSTANTIATE_TEST_SUITE_P(
    Servers, PixelRoutes,
    testing::Values(Route{"SharedMemory", {"-nolisten", "tcp"}, false},
                    Route{"NoSharedMemoryExtension", {"-nolisten", "tcp", "-extension", "MIT-SHM"}, false},
                    // A client over TCP gets MIT-SHM offered, but the server
                    // cannot reach its memory.
                    Route{"OverTcp", {"-listen", "tcp", "-ac"}, true},
                    Route{"SharedMemoryAtScale2", {"-nolisten", "tcp"}, false, 192, 2, "2560x2048x24"},
                    Route{"NoSharedMemoryExtensionAtScale2",
                          {"-nolisten", "tcp", "-extension", "MIT-SHM"},
                          false,
                          192,
                          2,
                          "2560x2048x24"},
                    Route{"OverTcpAtScale2", {"-listen", "tcp", "-ac"}, true, 192, 2, "2560x2048x24"}),
    CaseName{});

// ---------------------------------------------------------------------------

class OwnPixelsTest : public DesktopTest {
 protected:
  using DesktopTest::DesktopTest;
};

// A window of another client over the whole screen, as a screen locker or
// a notification would put up, taken away again: the server tells the
// saver what was covered, and it repaints that from what it keeps, frame
// and pellets included, which it never draws again in the round. At a
// scale the server tells of the window's device pixels and Qt of its own
// logical ones; what comes back must be the device pixels kept.
void checkExposedPartsComeBack(Desktop& desktop, double scale) {
  auto program = desktop.start({"/s"});
  std::string problem;
  const std::optional<Contest> contest = waitForContest(desktop, *program, problem, scale);
  ASSERT_TRUE(contest) << problem << report(*program, desktop);

  xcb_connection_t* other = xcb_connect(desktop.display().c_str(), nullptr);
  ASSERT_FALSE(xcb_connection_has_error(other));
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(other)).data;
  const xcb_window_t cover = xcb_generate_id(other);
  const std::uint32_t values[] = {screen->white_pixel, 1};
  xcb_create_window(other, XCB_COPY_FROM_PARENT, cover, screen->root, 0, 0, screen->width_in_pixels,
                    screen->height_in_pixels, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                    XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
  xcb_map_window(other, cover);
  std::free(xcb_get_input_focus_reply(other, xcb_get_input_focus(other), nullptr));
  sleepFor(200ms);
  const Image covered = desktop.x().grabScreen();
  const Rect picture = pictureOf(contest->frame, scale);
  EXPECT_EQ(countPixels(covered, picture, [](Pixel p) { return p != 0xFFFFFF; }), 0)
      << "the other window did not cover the picture";
  xcb_destroy_window(other, cover);
  std::free(xcb_get_input_focus_reply(other, xcb_get_input_focus(other), nullptr));
  xcb_disconnect(other);
  sleepFor(300ms);

  const Image shot = desktop.x().grabScreen();
  shot.savePng(artifactPath("exposed"));
  const FrameSearch frame = findSoleFrame(shot, scale);
  ASSERT_TRUE(frame.frame) << "the frame did not come back whole: " << frame.problem;
  EXPECT_EQ(*frame.frame, contest->frame);
  EXPECT_EQ(nonBlackOutside(shot, picture), 0) << "the rest of the screen is not black";
  const TintSearch tint = findPaleTint(shot, picture);
  ASSERT_TRUE(tint.green) << tint.problem;
  EXPECT_GT(countPixels(shot, picture, [&](Pixel p) { return p == rgb(250, *tint.green, 255); }),
            1000 * scale * scale)
      << "the pellets did not come back";
  desktop.xdotool({"key", "x"});
  EXPECT_TRUE(endsWithStatusZero(*program, desktop));
}

TEST_F(OwnPixelsTest, ExposedPartsComeBackFromWhatTheSaverKeeps) {
  checkExposedPartsComeBack(desktop, 1);
}

class OwnPixelsAtDoubleScale : public DesktopTest {
 protected:
  OwnPixelsAtDoubleScale() : DesktopTest({2560, 2048}) {}
};

TEST_F(OwnPixelsAtDoubleScale, ExposedPartsComeBackFromWhatTheSaverKeeps) {
  desktop.setXftDpi(192);
  checkExposedPartsComeBack(desktop, 2);
}

// The peak memory of a saver that has shown its picture for a second.
long saverPeakKb(Desktop& desktop, Contest* seen) {
  auto program = desktop.start({"/s"});
  std::string problem;
  std::optional<Contest> contest = waitForContest(desktop, *program, problem);
  EXPECT_TRUE(contest) << problem << report(*program, desktop);
  if (!contest) return -1;
  sleepFor(1s);
  const long peak = support::memory(program->pid()).peakKb;
  if (seen != nullptr) *seen = std::move(*contest);
  desktop.xdotool({"key", "x"});
  EXPECT_TRUE(endsWithStatusZero(*program, desktop));
  return peak;
}

// The saver keeps pixels for its picture only: on an 8K screen it needs
// what it needs on a small one, while the whole screen is still black but
// for the picture.
TEST(OwnPixelsScreens, MemoryDoesNotGrowWithTheScreen) {
  long usual = 0;
  {
    Desktop small({1280, 1024});
    usual = saverPeakKb(small, nullptr);
  }
  Desktop large({7680, 4320});
  Contest contest;
  const long eightK = saverPeakKb(large, &contest);
  ASSERT_GT(usual, 0);
  ASSERT_GT(eightK, 0);
  printFigure("saver peak RSS at 1280x1024", usual, "kB");
  printFigure("saver peak RSS at 7680x4320", eightK, "kB");
  EXPECT_LE(eightK, usual + usual / 10) << "the peak at 7680x4320 is more than 10 % above that at 1280x1024";
  EXPECT_EQ(contest.shot.width(), 7680);
  EXPECT_EQ(nonBlackOutside(contest.shot, pictureOf(contest.frame)), 0);
}

}  // namespace
}  // namespace e2e
