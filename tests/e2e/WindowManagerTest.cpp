// The desktops users run: a window manager and a panel on the same X server.
// The saver must cover the panel too, and the settings dialog gets from each
// window manager a close box and nothing to minimize or maximize it with.

#include <algorithm>

#include "Fixture.h"

namespace e2e {
namespace {

using e2e::PrintTo;

constexpr Pixel WALLPAPER = 0x336699;
constexpr Millis WINDOW_MANAGER_TIMEOUT = 20s;

struct Session {
  const char* name;
  const char* windowManager;
  const char* panel;
  const char* panelClass;  // the instance part of the panel window's WM_CLASS
};

// Pixels that are neither the wallpaper nor black: the panel's items, once
// drawn; some panels are black themselves.
long panelPixels(const Image& shot) {
  return countPixels(shot, shot.rect(), [](Pixel p) { return p != WALLPAPER && p != 0; });
}

class WindowManager : public DesktopTest, public testing::WithParamInterface<Session> {
 protected:
  void SetUp() override {
    desktop.x().paintDesktop(WALLPAPER);
    const std::filesystem::path home = desktop.work() / "session-home";
    std::filesystem::create_directory(home);
    // Each desktop gets a session bus of its own: xfwm4 and xfce4-panel keep
    // their settings in xfconfd, reached over it, and without one GLib would
    // autolaunch a bus that outlives the test.
    const std::filesystem::path bus = desktop.work() / "session-bus";
    sessionBus =
        desktop.startTool(E2E_DBUS_DAEMON, {"--session", "--nofork", "--address=unix:path=" + bus.string()});
    const auto deadline = Clock::now() + WINDOW_MANAGER_TIMEOUT;
    while (!std::filesystem::exists(bus) && sessionBus->running() && Clock::now() < deadline) sleepFor(10ms);
    ASSERT_TRUE(std::filesystem::exists(bus)) << "no session bus: " << sessionBus->stderrText();
    env = {{"HOME", home.string()}, {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + bus.string()}};

    windowManager = desktop.startTool(GetParam().windowManager, {}, env);
    while (!desktop.x().windowManagerRunning() && windowManager->running() && Clock::now() < deadline)
      sleepFor(10ms);
    ASSERT_TRUE(desktop.x().windowManagerRunning())
        << GetParam().windowManager << " did not come up: " << windowManager->stderrText();

    panel = desktop.startTool(GetParam().panel, {}, env);
    const std::vector<std::string> search = {"search", "--onlyvisible", "--classname", GetParam().panelClass};
    bool shown = false;
    while (!shown && panel->running() && Clock::now() < deadline) {
      // xdotool search fails while it finds nothing.
      auto looking = desktop.startTool(E2E_XDOTOOL, search);
      const auto status = looking->waitExit(10s);
      shown = status && status->code() == 0 && !looking->stdoutText().empty();
      if (!shown) sleepFor(50ms);
    }
    ASSERT_TRUE(shown) << GetParam().panel << " mapped no panel: " << panel->stderrText();
    // A panel draws its items one after another.
    while (panelPixels(desktop.x().grabScreen()) < 500 && Clock::now() < deadline) sleepFor(50ms);
    sleepFor(500ms);
    const Image shot = desktop.x().grabScreen();
    shot.savePng(artifactPath("desktop"));
    ASSERT_GE(panelPixels(shot), 500) << GetParam().panel << " drew nothing: " << panel->stderrText();
    printFigure(std::string("panel pixels (") + GetParam().name + ")", panelPixels(shot), "");
  }

  std::map<std::string, std::string> env;
  std::unique_ptr<Process> sessionBus, windowManager, panel;
};

TEST_P(WindowManager, SaverCoversTheWholeScreenPanelIncludedAndEndsOnAKey) {
  desktop.xset({"s", "off"});
  const ScreenSaver before = desktop.x().screenSaver();
  desktop.movePointer(700, 500);
  auto program = desktop.start({"/s"});
  std::string problem;
  const std::optional<Contest> contest = waitForContest(desktop, *program, problem);
  ASSERT_TRUE(contest) << "no contest on the screen: " << problem << report(*program, desktop);
  // The window manager may still be placing or stacking the window.
  sleepFor(1s);
  const Image shot = desktop.x().grabScreen();
  shot.savePng(artifactPath("saver"));
  const FrameSearch frame = findSoleFrame(shot);
  ASSERT_TRUE(frame.frame) << frame.problem;
  EXPECT_EQ(nonBlackOutside(shot, pictureOf(*frame.frame)), 0)
      << "the panel or the desktop shows beside the contest";
  EXPECT_TRUE(desktop.x().keyboardGrabbedElsewhere()) << "the saver does not hold the keyboard";

  desktop.xdotool({"key", "x"});
  EXPECT_TRUE(endsWithStatusZero(*program, desktop));
  EXPECT_EQ(desktop.x().screenSaver(), before);
  EXPECT_FALSE(desktop.x().pointerHidden());
}

// Actions that make the dialog something other than a fixed dialog with a
// close box. Moving it, raising or lowering it, or sending it to another
// workspace are the window manager's to offer for every window.
const char* const FORBIDDEN_ACTIONS[] = {"_NET_WM_ACTION_MINIMIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ",
                                         "_NET_WM_ACTION_MAXIMIZE_VERT", "_NET_WM_ACTION_RESIZE"};

TEST_P(WindowManager, DialogOffersCloseOnlyAndTheCloseBoxEndsTheProgram) {
  auto program = desktop.start({"/c"});
  const auto dialog = desktop.x().waitForClient(SETTINGS_TITLE, MAP_TIMEOUT, program.get());
  ASSERT_TRUE(dialog) << "no dialog" << report(*program, desktop);
  std::vector<std::string> actions;
  const auto deadline = Clock::now() + 5s;
  while ((actions = desktop.x().atomNames(dialog->id, "_NET_WM_ALLOWED_ACTIONS")).empty() &&
         Clock::now() < deadline)
    sleepFor(10ms);
  sleepFor(300ms);
  actions = desktop.x().atomNames(dialog->id, "_NET_WM_ALLOWED_ACTIONS");
  desktop.x().grabScreen().savePng(artifactPath("dialog"));
  std::string offered;
  for (const std::string& action : actions) offered += " " + action;
  EXPECT_NE(std::find(actions.begin(), actions.end(), "_NET_WM_ACTION_CLOSE"), actions.end()) << offered;
  for (const char* forbidden : FORBIDDEN_ACTIONS)
    EXPECT_EQ(std::find(actions.begin(), actions.end(), forbidden), actions.end())
        << GetParam().windowManager << " offers " << forbidden << ":" << offered;

  ASSERT_TRUE(keepsRunning(*program, desktop, 300ms));
  desktop.x().requestClose(dialog->id);
  EXPECT_TRUE(endsWithStatusZero(*program, desktop));
}

// The window manager gives the new dialog the focus, and OK holds it.
TEST_P(WindowManager, DialogGetsTheFocusAndEnterPressesOk) {
  auto program = desktop.start({"/c"});
  const auto dialog = desktop.x().waitForClient(SETTINGS_TITLE, MAP_TIMEOUT, program.get());
  ASSERT_TRUE(dialog) << "no dialog" << report(*program, desktop);
  const std::string id = std::to_string(dialog->id);
  std::string focused;
  const auto deadline = Clock::now() + 5s;
  while ((focused = desktop.tool(E2E_XDOTOOL, {"getwindowfocus"})) != id + "\n" && Clock::now() < deadline)
    sleepFor(20ms);
  ASSERT_EQ(focused, id + "\n") << GetParam().windowManager << " did not focus the dialog";
  sleepFor(300ms);
  desktop.xdotool({"key", "Return"});
  EXPECT_TRUE(endsWithStatusZero(*program, desktop));
}

INSTANTIATE_TEST_SUITE_P(Desktops, WindowManager,
                         testing::Values(Session{"OpenboxWithTint2", E2E_OPENBOX, E2E_TINT2, "tint2"},
                                         Session{"Xfwm4WithXfcePanel", E2E_XFWM4, E2E_XFCE4_PANEL,
                                                 "xfce4-panel"},
                                         Session{"MetacityWithTint2", E2E_METACITY, E2E_TINT2, "tint2"}),
                         CaseName{});

}  // namespace
}  // namespace e2e
