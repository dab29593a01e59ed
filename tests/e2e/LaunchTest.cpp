// How the program starts: the preview switch, the one copy per user and
// display, and the files it leaves behind (none).

#include <signal.h>
#include <xcb/xcb.h>

#include <functional>
#include <map>

#include "Fixture.h"

namespace e2e {
namespace {

using e2e::PrintTo;

// One parameter set of the Preview test: a name for the case and the command line handed to the
// program.
struct Arguments {
  const char* name;
  std::vector<std::string> values;
};

class Preview : public DesktopTest, public testing::WithParamInterface<Arguments> {};

TEST_P(Preview, EndsAtOnceWithoutMappingAWindow) {
  // Taken once before the start with the result dropped, so that windows mapped earlier don't
  // count in the check after the run.
  desktop.x().takeMapNotifies();
  auto program = desktop.start(GetParam().values);
  EXPECT_TRUE(endsWithStatusZero(*program, desktop, 5s));
  printFigure("preview run", millisSince(program->startedAt()), "ms");
  EXPECT_TRUE(desktop.x().takeMapNotifies().empty()) << "a window was mapped";
}

INSTANTIATE_TEST_SUITE_P(Switches, Preview,
                         testing::Values(Arguments{"UpperP", {"/P"}}, Arguments{"LowerP", {"/p"}},
                                         Arguments{"WithWindowHandle", {"/p", "4711"}},
                                         Arguments{"Joined", {"/p:4711"}}),
                         CaseName{});

// A second start of any kind while the dialog is open.
struct SecondStart {
  const char* name;
  std::vector<std::string> arguments;
  // DISPLAY, with N for the server's number: ":N", ":N.0", "unix:N" and
  // ":0N" all name the same server through the same socket.
  std::string display = ":N";
};

// Puts the server's number, everything after the first colon of `display`, in place of the first
// 'N' of `form`: with ":99", "unix:N.0" becomes "unix:99.0" and ":0N" becomes ":099". `form` must
// contain an 'N', or replace() throws std::out_of_range.
std::string displayNamed(const std::string& form, const std::string& display) {
  std::string named = form;
  named.replace(named.find('N'), 1, display.substr(display.find(':') + 1));
  return named;
}

// Whether this system's xcb takes the name at all: from libxcb 1.17 on
// (Debian 13) "unix:N" is refused before any connection is tried, for every
// X client alike.
bool xcbOpens(const std::string& display) {
  xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
  const bool opened = xcb_connection_has_error(connection) == 0;
  xcb_disconnect(connection);
  return opened;
}

class OneCopy : public DesktopTest {};

TEST_F(OneCopy, SecondCopyEndsAtOnceAndMapsNothing) {
  auto first = desktop.start({"/c"});
  const auto dialog = waitForWindow(*first, SETTINGS_TITLE);
  ASSERT_TRUE(dialog) << report(*first, desktop);

  const SecondStart starts[] = {
      {"settings", {"/c"}},
      {"no arguments", {}},
      {"saver", {"/s"}},
      {"message", {"/a"}},
      {"preview", {"/p"}},
      {"saver on screen 0", {"/s"}, ":N.0"},
      {"saver through host unix", {"/s"}, "unix:N"},
      {"settings through host unix, screen 0", {"/c"}, "unix:N.0"},
      {"saver with a leading zero", {"/s"}, ":0N"},
  };
  for (const SecondStart& start : starts) {
    SCOPED_TRACE(start.name);
    desktop.x().takeMapNotifies();
    Desktop::RunOptions options;
    options.env["DISPLAY"] = displayNamed(start.display, desktop.display());
    auto second = desktop.start(start.arguments, options);
    if (xcbOpens(options.env["DISPLAY"])) {
      EXPECT_TRUE(endsWithStatusZero(*second, desktop, 3s));
    } else {
      // A name no X client can open is one the saver cannot open either.
      const std::optional<ExitStatus> status = second->waitExit(3s);
      ASSERT_TRUE(status) << "still running with a display xcb refuses";
      EXPECT_TRUE(status->exitedNormally() && status->code() == 1) << *status;
      EXPECT_EQ(second->stderrText(), "tarvolin: cannot open display \"" + options.env["DISPLAY"] + "\"\n");
    }
    printFigure(std::string("second copy (") + start.name + ") run", millisSince(second->startedAt()), "ms");
    EXPECT_TRUE(desktop.x().takeMapNotifies().empty()) << "the second copy mapped a window";
    if (!second->waitExit(0ms)) second->kill();
  }
  EXPECT_TRUE(first->running()) << report(*first, desktop);
  EXPECT_TRUE(desktop.x().findMapped(SETTINGS_TITLE));
}

// A plain TEST, because it needs two desktops of its own. Both programs run at the same time, and
// each dialog is looked for on its own display.
TEST(OneCopyPerDisplay, CopiesOnTwoDisplaysRunSideBySide) {
  Desktop one, two;
  auto first = one.start({"/c"});
  auto second = two.start({"/c"});
  EXPECT_TRUE(one.x().waitForWindow(SETTINGS_TITLE, MAP_TIMEOUT, first.get())) << report(*first, one);
  EXPECT_TRUE(two.x().waitForWindow(SETTINGS_TITLE, MAP_TIMEOUT, second.get())) << report(*second, two);
}

TEST_F(OneCopy, CopyKilledOutrightDoesNotBlockTheNext) {
  auto first = desktop.start({"/s"});
  ASSERT_TRUE(waitForWindow(*first, SAVER_TITLE)) << report(*first, desktop);
  // SIGKILL can't be caught, so the saver gets no chance to clean up, and whatever marks it as the
  // running copy must not hold up the next start.
  first->signal(SIGKILL);
  const auto killed = first->waitExit(EXIT_TIMEOUT);
  // An empty result means it did not die in time; a normal exit would mean the signal was not what
  // ended it, and the test would prove nothing.
  ASSERT_TRUE(killed && !killed->exitedNormally()) << report(*first, desktop);

  auto next = desktop.start({"/c"});
  const auto dialog = waitForWindow(*next, SETTINGS_TITLE);
  ASSERT_TRUE(dialog) << "the next copy did not open its dialog" << report(*next, desktop);
  desktop.x().sendDeleteWindow(dialog->id);
  EXPECT_TRUE(endsWithStatusZero(*next, desktop));
}

// Entries under `dir`, for a failure message.
std::string listing(const std::filesystem::path& dir) {
  std::string names;
  // Goes into subdirectories too, so a file nested deep is named in full and not just its top
  // directory.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
    names += "\n    " + entry.path().string();
  return names;
}

// One run of a mode, ended the way a user would end it.
struct ModeRun {
  const char* name;
  std::vector<std::string> arguments;
  const char* title;  // of the window it opens, if any
  // Gets the mapped window, so that clicks can be placed relative to its corner. Left null
  // together with `title` for a mode that ends by itself.
  std::function<void(Desktop&, const WindowInfo&)> end;
};

// The settings dialog's OK button, in its client area.
constexpr int OK_X = 120 + 36, OK_Y = 192 + 12;

const ModeRun MODE_RUNS[] = {
    {"saver ended by a key",
     {"/s"},
     SAVER_TITLE,
     [](Desktop& d, const WindowInfo&) {
       // The test's loop does not wait for the saver to be painted as it does for the other
       // windows, so the saver gets a second here before the key.
       sleepFor(1s);
       d.xdotool({"key", "x"});
     }},
    {"settings ended by OK",
     {"/c"},
     SETTINGS_TITLE,
     [](Desktop& d, const WindowInfo& dialog) {
       // The offsets come to 156 and 204, so for a dialog at (100, 50) the click lands on (256,
       // 254).
       d.movePointer(dialog.x + OK_X, dialog.y + OK_Y);
       d.xdotool({"click", "1"});
     }},
    {"message ended by Enter",
     {"/a"},
     MESSAGE_TITLE,
     [](Desktop& d, const WindowInfo& box) {
       d.movePointer(box.x + 5, box.y + 5);
       d.xdotool({"key", "Return"});
     }},
    {"preview", {"/p"}, nullptr, nullptr},
    {"no arguments, ended by the close box",
     {},
     SETTINGS_TITLE,
     [](Desktop& d, const WindowInfo& dialog) { d.x().sendDeleteWindow(dialog.id); }},
};

class UserFiles : public DesktopTest {};

TEST_F(UserFiles, EveryModeLeavesHomeAndTheUserDirectoriesEmpty) {
  // Shared by all the modes and not emptied between them, so one check at the end catches what any
  // of them left.
  TempDir user("tarvolin-e2e-user");
  const std::map<std::string, std::string> dirs = {
      {"HOME", "home"},          {"XDG_CONFIG_HOME", "config"}, {"XDG_CACHE_HOME", "cache"},
      {"XDG_DATA_HOME", "data"}, {"XDG_STATE_HOME", "state"},   {"XDG_RUNTIME_DIR", "runtime"},
      {"TMPDIR", "tmp"},
  };
  Desktop::RunOptions options;
  for (const auto& [variable, name] : dirs) {
    const std::filesystem::path dir = user.path() / name;
    std::filesystem::create_directory(dir);
    // As a session manager makes it; Qt ignores a runtime dir others can enter.
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
    options.env[variable] = dir.string();
  }

  for (const ModeRun& run : MODE_RUNS) {
    SCOPED_TRACE(run.name);
    auto program = desktop.start(run.arguments, options);
    if (run.title != nullptr) {
      const auto window = waitForWindow(*program, run.title);
      ASSERT_TRUE(window) << report(*program, desktop);
      // Wrapping one side in std::string compares the characters; two bare char pointers would
      // compare addresses.
      if (run.title != std::string(SAVER_TITLE)) waitUntilPainted(*window);
      run.end(desktop, *window);
    }
    EXPECT_TRUE(endsWithStatusZero(*program, desktop));
    // Even a warning fails the run, which is why the runtime directory above needs its permissions
    // set.
    EXPECT_EQ(program->stderrText(), "");
  }

  for (const auto& [variable, name] : dirs)
    EXPECT_TRUE(std::filesystem::is_empty(user.path() / name))
        << variable << ":" << listing(user.path() / name);
}

}  // namespace
}  // namespace e2e
