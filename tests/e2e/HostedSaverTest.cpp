// The saver in a window that a saver manager made for it and named in
// XSCREENSAVER_WINDOW: it draws there and nowhere else, and leaves the
// input, the pointer and X's screen-saver setting to the manager, which
// ends it.

#include <csignal>

#include "HostWindow.h"
#include "SharedChecks.h"
#include "support/ProcStats.h"

namespace e2e {
namespace {

using e2e::PrintTo;

class Hosted : public DesktopTest {
 protected:
  std::unique_ptr<Process> startIn(const HostWindow& host) {
    Desktop::RunOptions options;
    options.env["XSCREENSAVER_WINDOW"] = host.variable();
    return desktop.start({"/s"}, options);
  }
  // The contest's frame inside the host, found at `scale`; every miss is a
  // failure of the test.
  std::optional<Rect> waitForFrameIn(const HostWindow& host, Process& program, double scale,
                                     Image* shot = nullptr) {
    const Rect& at = host.where();
    std::string problem = "nothing looked at";
    const auto deadline = Clock::now() + MAP_TIMEOUT;
    while (Clock::now() < deadline && program.running()) {
      Image inside = desktop.x().grab(at.x, at.y, at.width, at.height);
      const FrameSearch search = findSoleFrame(inside, scale);
      if (search.frame) {
        if (shot != nullptr) *shot = std::move(inside);
        return search.frame;
      }
      problem = search.problem;
      sleepFor(30ms);
    }
    ADD_FAILURE() << "no contest in the host window at scale " << scale << ": " << problem
                  << report(program, desktop);
    return std::nullopt;
  }
  // Only the host is mapped at the top of the tree: the saver made no window
  // of its own beside it.
  void checkOnlyTheHostIsMapped(const HostWindow& host) {
    const std::vector<WindowInfo> mapped = desktop.x().mappedWindows();
    ASSERT_EQ(mapped.size(), 1u) << "windows mapped besides the host: " << testing::PrintToString(mapped);
    EXPECT_EQ(mapped.front().id, host.id());
  }
};

// A preview pane of 480 x 300, smaller than the picture: the whole of it is
// there, shrunk to fit and centred, with nothing else of the saver on the
// screen, and the manager's input and settings untouched.
TEST_F(Hosted, APreviewPaneHoldsTheWholePictureAndTheDesktopIsLeftAlone) {
  desktop.xset({"s", "321", "123"});
  const ScreenSaver before = desktop.x().screenSaver();
  HostWindow host(desktop.display(), {100, 80, 480, 300});
  desktop.movePointer(300, 200);
  auto program = startIn(host);
  const double scale = 300.0 / 530;
  Image shot;
  const std::optional<Rect> frame = waitForFrameIn(host, *program, scale, &shot);
  ASSERT_TRUE(frame);
  shot.savePng(artifactPath("hosted-preview-480x300"));
  // The frame's four sides lie inside the pane, and the picture around it,
  // the scoreboard's 700 layout pixels across included.
  EXPECT_GT(frame->x, 0);
  EXPECT_GT(frame->y, 0);
  EXPECT_LT(frame->right(), 480);
  EXPECT_LT(frame->bottom(), 300);
  const int pictureLeft = frame->x - static_cast<int>(std::floor(15 * scale));
  const int pictureRight = pictureLeft + static_cast<int>(std::ceil(700 * scale));
  EXPECT_GE(pictureLeft, 0);
  EXPECT_LE(pictureRight, 480);
  // Centred across: the margins either side differ by rounding only.
  EXPECT_NEAR(pictureLeft, 480 - pictureRight, 2);
  EXPECT_EQ(countPixels(shot, shot.rect(), [](Pixel p) { return p == 0xFFFFFF; }), 0)
      << "the host's own background shows: the saver's black does not cover it";
  checkOnlyTheHostIsMapped(host);
  EXPECT_FALSE(desktop.x().pointerHidden());
  EXPECT_FALSE(desktop.x().keyboardGrabbedElsewhere());
  EXPECT_FALSE(desktop.x().pointerGrabbedElsewhere());
  EXPECT_EQ(desktop.x().screenSaver(), before);

  // Input is the manager's to act on.
  desktop.xdotool({"mousemove", "320", "220"});
  desktop.xdotool({"key", "a"});
  desktop.xdotool({"click", "1"});
  EXPECT_TRUE(keepsRunning(*program, desktop, 1s));

  const auto destroyed = Clock::now();
  host.destroy();
  EXPECT_TRUE(endsWithStatusZero(*program, desktop));
  printFigure("hosted saver: host destroyed to process gone", millisSince(destroyed), "ms");
  EXPECT_EQ(desktop.x().screenSaver(), before);
}

// A variable left over that names the root window, or a window gone, names
// no manager's window: the saver is the full-screen one, which input ends.
TEST_F(Hosted, ARootWindowOrAGoneOneIsNoHost) {
  char root[16];
  std::snprintf(root, sizeof root, "0x%x", static_cast<unsigned>(desktop.x().rootWindow()));
  for (const std::string& named : {std::string(root), std::string("0x1fffff0")}) {
    Desktop::RunOptions options;
    options.env["XSCREENSAVER_WINDOW"] = named;
    auto program = desktop.start({"/s"}, options);
    const std::optional<WindowInfo> window = waitForWindow(*program, SAVER_TITLE);
    ASSERT_TRUE(window) << named << report(*program, desktop);
    checkCoversTheScreen(*window, desktop.x().screenWidth(), desktop.x().screenHeight());
    desktop.xdotool({"key", "a"});
    EXPECT_TRUE(endsWithStatusZero(*program, desktop)) << named;
    ASSERT_TRUE(desktop.x().waitUntilDestroyed(window->id, EXIT_TIMEOUT));
  }
}

// A preview pane may take its size after the saver has started in it, as
// its dialog is laid out: the picture follows, whole, at the new size.
TEST_F(Hosted, APaneResizedUnderItGetsThePictureFittedAnew) {
  HostWindow host(desktop.display(), {100, 80, 725, 407});
  auto program = startIn(host);
  ASSERT_TRUE(waitForFrameIn(host, *program, 407.0 / 530));
  host.resize(480, 300);
  Image shot;
  const std::optional<Rect> frame = waitForFrameIn(host, *program, 300.0 / 530, &shot);
  ASSERT_TRUE(frame);
  EXPECT_LT(frame->right(), 480);
  EXPECT_LT(frame->bottom(), 300);
  checkOnlyTheHostIsMapped(host);
}

struct SignalCase {
  const char* name;
  int number;
};

class HostedSignals : public Hosted, public testing::WithParamInterface<SignalCase> {};

// The managers end their saver with SIGTERM, and wait only a little before
// they take it for hung.
TEST_P(HostedSignals, EachStopSignalEndsItWithStatusZero) {
  HostWindow host(desktop.display(), {0, 0, 1280, 1024}, true);
  auto program = startIn(host);
  ASSERT_TRUE(waitForFrameIn(host, *program, 1));
  checkOnlyTheHostIsMapped(host);
  const auto sent = Clock::now();
  program->signal(GetParam().number);
  EXPECT_TRUE(endsWithStatusZero(*program, desktop));
  printFigure(std::string("hosted saver: ") + GetParam().name + " to process gone", millisSince(sent), "ms");
}

INSTANTIATE_TEST_SUITE_P(Signals, HostedSignals,
                         testing::Values(SignalCase{"SIGTERM", SIGTERM}, SignalCase{"SIGINT", SIGINT},
                                         SignalCase{"SIGHUP", SIGHUP}),
                         CaseName{});

// xscreensaver starts one saver for each monitor's window: each gets its
// contest, and a second start in the same window ends at once.
TEST_F(Hosted, OneCopyPerHostWindow) {
  HostWindow left(desktop.display(), {0, 0, 640, 1024}, true);
  HostWindow right(desktop.display(), {640, 0, 640, 1024}, true);
  auto first = startIn(left);
  auto second = startIn(right);
  ASSERT_TRUE(waitForFrameIn(left, *first, 640.0 / 700));
  ASSERT_TRUE(waitForFrameIn(right, *second, 640.0 / 700));
  auto again = startIn(left);
  EXPECT_TRUE(endsWithStatusZero(*again, desktop));
  EXPECT_TRUE(first->running() && second->running()) << report(*first, desktop) << report(*second, desktop);
}

// With its window unmapped (MATE's and Xfce's unlock dialog) nobody sees
// the contest: the saver sleeps, and goes on once the window is back.
TEST_F(Hosted, WhileItsWindowIsUnmappedItSleepsThenGoesOn) {
  HostWindow host(desktop.display(), {0, 0, 1280, 1024}, true);
  auto program = startIn(host);
  ASSERT_TRUE(waitForFrameIn(host, *program, 1));
  host.unmap();
  // The pause that was under way when the window went ends first.
  sleepFor(100ms);
  const support::ContextSwitches before = support::contextSwitches(program->pid());
  sleepFor(2s);
  const support::ContextSwitches after = support::contextSwitches(program->pid());
  const long long wakeUps = after.voluntary - before.voluntary;
  printFigure("hosted saver: wake-ups in 2 s with its window unmapped", wakeUps, "");
  EXPECT_LT(wakeUps, 4) << "it played on unseen (a step wakes it 33 times a second)";
  EXPECT_TRUE(program->running()) << report(*program, desktop);
  host.map();
  // Mapped again, the contest goes on: its pixels come back and change.
  const std::optional<Rect> frame = waitForFrameIn(host, *program, 1);
  ASSERT_TRUE(frame);
  const Image first = desktop.x().grabScreen();
  sleepFor(300ms);
  const Image later = desktop.x().grabScreen();
  const Rect panel{frame->x - 15 + 530, frame->y - 15 + 390, 170, 140};
  EXPECT_NE(coverage(first, panel), coverage(later, panel)) << "the scoreboard stood still once mapped again";
}

// MATE and Xfce stop their saver (SIGSTOP) while their unlock dialog is
// up and let it go on (SIGCONT) after: the contest goes on from where it
// stood, at its pace, and a stop signal still ends it with status 0.
TEST_F(Hosted, StoppedAndLetGoOnItGoesOnWhereItStood) {
  HostWindow host(desktop.display(), {0, 0, 1280, 1024}, true);
  auto program = startIn(host);
  const std::optional<Rect> frame = waitForFrameIn(host, *program, 1);
  ASSERT_TRUE(frame);
  const Rect panel{frame->x - 15 + 530, frame->y - 15 + 390, 170, 140};
  program->signal(SIGSTOP);
  sleepFor(100ms);
  const Image stopped = desktop.x().grabScreen();
  sleepFor(1s);
  EXPECT_EQ(coverage(stopped, panel), coverage(desktop.x().grabScreen(), panel)) << "it drew while stopped";
  const Millis before = program->cpuTime();
  program->signal(SIGCONT);
  sleepFor(1s);
  // A second of steps: 33 pauses' worth, with no burst to make up the
  // second it stood still.
  printFigure("hosted saver: processor time in the second after SIGCONT",
              (program->cpuTime() - before).count(), "ms");
  EXPECT_NE(coverage(stopped, panel), coverage(desktop.x().grabScreen(), panel)) << "the contest stood still";
  EXPECT_TRUE(findSoleFrame(desktop.x().grabScreen()).frame) << "the round it played is gone";
  program->signal(SIGTERM);
  EXPECT_TRUE(endsWithStatusZero(*program, desktop));
}

// What the manager sets for X's own saver is its own: the hosted saver
// holds nothing off, so the server's saver comes on at its timeout.
TEST_F(Hosted, TheServersOwnSaverIsTheManagers) {
  HostWindow host(desktop.display(), {0, 0, 1280, 1024}, true);
  auto program = startIn(host);
  ASSERT_TRUE(waitForFrameIn(host, *program, 1));
  desktop.xset({"s", "1", "1"});
  const auto deadline = Clock::now() + 10s;
  while (!desktop.x().serverSaverOn() && Clock::now() < deadline) sleepFor(50ms);
  EXPECT_TRUE(desktop.x().serverSaverOn()) << "the server's saver was held off";
  EXPECT_TRUE(program->running());
}

struct ScaleCase {
  const char* name;
  Rect host;
  bool overrideRedirect;
  // The scale the picture is drawn at in that host at 200 %.
  double scale;
};

class HostedAtAScale : public Hosted, public testing::WithParamInterface<ScaleCase> {};

// At Xft.dpi 192 the picture is 1400 x 1060 device pixels at the screen's
// scale of 2: a manager's full-screen window of 1280 x 1024 holds it only
// a little smaller, and a preview pane of 480 x 300 device pixels at the
// same scale as at 96 dpi.
TEST_P(HostedAtAScale, ThePictureIsDrawnAtTheScaleTheWindowHoldsAtXftDpi192) {
  desktop.setXftDpi(192);
  HostWindow host(desktop.display(), GetParam().host, GetParam().overrideRedirect);
  auto program = startIn(host);
  Image shot;
  const std::optional<Rect> frame = waitForFrameIn(host, *program, GetParam().scale, &shot);
  ASSERT_TRUE(frame);
  shot.savePng(artifactPath(std::string("hosted-at-192-dpi-") + GetParam().name));
  EXPECT_LE(frame->right() + 184 * GetParam().scale, GetParam().host.width + 1) << "the scoreboard is cut";
  checkOnlyTheHostIsMapped(host);
  program->signal(SIGTERM);
  EXPECT_TRUE(endsWithStatusZero(*program, desktop));
}

INSTANTIATE_TEST_SUITE_P(Hosts, HostedAtAScale,
                         testing::Values(ScaleCase{"ManagersWindow", {0, 0, 1280, 1024}, true, 1280.0 / 700},
                                         ScaleCase{"PreviewPane", {100, 80, 480, 300}, false, 300.0 / 530}),
                         CaseName{});

}  // namespace
}  // namespace e2e
