// Other clients of the X server acting on the program: killing its
// connection (xkill), or destroying its window under it.

#include <functional>

#include "Fixture.h"

namespace e2e {
namespace {

using e2e::PrintTo;

struct Mode {
  const char* name;
  std::vector<std::string> arguments;
  const char* title;
};

const Mode SAVER{"Saver", {"/s"}, SAVER_TITLE};
const Mode SETTINGS{"Settings", {"/c"}, SETTINGS_TITLE};
const Mode MESSAGE{"Message", {"/a"}, MESSAGE_TITLE};

class OtherClients : public DesktopTest {
 protected:
  // Starts the mode and waits for its window, and for the contest in the
  // saver; empty, with a failure added, if it does not come.
  std::optional<WindowInfo> open(const Mode& mode, std::unique_ptr<Process>& program) {
    desktop.movePointer(700, 500);
    program = desktop.start(mode.arguments);
    const auto window = waitForWindow(*program, mode.title);
    if (!window) {
      ADD_FAILURE() << "no window \"" << mode.title << "\" mapped" << report(*program, desktop);
      return std::nullopt;
    }
    if (mode.title == std::string(SAVER_TITLE)) {
      std::string problem;
      if (!waitForContest(desktop, *program, problem)) {
        ADD_FAILURE() << "no contest on the screen: " << problem << report(*program, desktop);
        return std::nullopt;
      }
    } else {
      waitUntilPainted(*window);
    }
    if (!keepsRunning(*program, desktop, 300ms)) {
      ADD_FAILURE() << "ended by itself";
      return std::nullopt;
    }
    return window;
  }

  // Whether the one-copy lock is free: a new copy opens its dialog.
  testing::AssertionResult nextCopyRuns() {
    auto next = desktop.start({"/c"});
    const auto dialog = waitForWindow(*next, SETTINGS_TITLE);
    if (!dialog)
      return testing::AssertionFailure() << "the next copy opened no dialog" << report(*next, desktop);
    desktop.x().sendDeleteWindow(dialog->id);
    return endsWithStatusZero(*next, desktop);
  }
};

// ---------------------------------------------------------------------------

// How another client cuts the program's connection to the server.
struct Killer {
  const char* name;
  std::function<void(Desktop&, xcb_window_t)> kill;
};

const Killer KILLERS[] = {
    {"XdotoolWindowkill",
     [](Desktop& d, xcb_window_t w) {
       d.xdotool({"windowkill", std::to_string(w)});
     }},
    {"Xkill",
     [](Desktop& d, xcb_window_t w) {
       d.tool(E2E_XKILL, {"-id", std::to_string(w)});
     }},
};

class KilledConnection : public OtherClients, public testing::WithParamInterface<std::tuple<Mode, Killer>> {};

// The server lives on; only the program's connection is gone. A new one puts
// back what the saver changed, and the status says the program failed.
TEST_P(KilledConnection, ProgramEndsWithStatusOneAndTheSettingIsPutBack) {
  const auto& [mode, killer] = GetParam();
  desktop.xset({"s", "off"});
  const ScreenSaver before = desktop.x().screenSaver();
  std::unique_ptr<Process> program;
  const auto window = open(mode, program);
  ASSERT_TRUE(window);

  const auto killed = Clock::now();
  killer.kill(desktop, window->id);
  const std::optional<ExitStatus> status = program->waitExit(EXIT_TIMEOUT);
  ASSERT_TRUE(status) << "still running after its connection was killed" << report(*program, desktop);
  printFigure(std::string("connection killed to program gone (") + mode.name + ", " + killer.name + ")",
              std::chrono::duration_cast<Millis>(*program->endedAt() - killed).count(), "ms");
  EXPECT_TRUE(status->exitedNormally()) << "ended with " << *status << report(*program, desktop);
  EXPECT_EQ(status->code(), 1) << report(*program, desktop);
  EXPECT_NE(program->stderrText().find("tarvolin: the connection to the X display"), std::string::npos)
      << report(*program, desktop);
  EXPECT_EQ(desktop.x().screenSaver(), before);
  EXPECT_FALSE(desktop.x().pointerHidden());
  EXPECT_TRUE(nextCopyRuns());
}

INSTANTIATE_TEST_SUITE_P(Modes, KilledConnection,
                         testing::Combine(testing::Values(SAVER, SETTINGS, MESSAGE),
                                          testing::ValuesIn(KILLERS)),
                         [](const auto& test) {
                           return std::string(std::get<0>(test.param).name) + "_" +
                                  std::get<1>(test.param).name;
                         });

// ---------------------------------------------------------------------------

struct Destruction {
  const char* name;
  Mode mode;
  std::vector<std::string> xset;  // the desktop's screen-saver setting before
};

class DestroyedWindow : public OtherClients, public testing::WithParamInterface<Destruction> {};

// XDestroyWindow from another client, as `xdotool windowclose` sends it: the
// program ends as if its window had been closed, puts the desktop back, and
// lets the next copy run.
TEST_P(DestroyedWindow, EndsTheProgramLikeAClose) {
  const Destruction& destruction = GetParam();
  desktop.xset(destruction.xset);
  const ScreenSaver before = desktop.x().screenSaver();
  std::unique_ptr<Process> program;
  const auto window = open(destruction.mode, program);
  ASSERT_TRUE(window);

  const auto destroyed = Clock::now();
  desktop.xdotool({"windowclose", std::to_string(window->id)});
  EXPECT_TRUE(endsWithStatusZero(*program, desktop));
  if (program->endedAt())
    printFigure(std::string("window destroyed to program gone (") + destruction.name + ")",
                std::chrono::duration_cast<Millis>(*program->endedAt() - destroyed).count(), "ms");
  EXPECT_EQ(desktop.x().screenSaver(), before);
  EXPECT_FALSE(desktop.x().pointerHidden());
  EXPECT_FALSE(desktop.x().findMapped(destruction.mode.title));
  EXPECT_TRUE(nextCopyRuns());
}

INSTANTIATE_TEST_SUITE_P(Modes, DestroyedWindow,
                         testing::Values(Destruction{"SaverDesktopSaverOff", SAVER, {"s", "off"}},
                                         Destruction{"SaverDesktopSaverSet", SAVER, {"s", "321", "123"}},
                                         Destruction{"Settings", SETTINGS, {"s", "off"}},
                                         Destruction{"Message", MESSAGE, {"s", "off"}}),
                         CaseName{});

}  // namespace
}  // namespace e2e
