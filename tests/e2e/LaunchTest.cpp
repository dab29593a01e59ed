// How the program starts: the preview switch, the one copy per user and
// display, and the files it leaves behind (none).

#include <signal.h>

#include "Fixture.h"

namespace e2e {
namespace {

using e2e::PrintTo;

struct Arguments {
  const char* name;
  std::vector<std::string> values;
};

class Preview : public DesktopTest, public testing::WithParamInterface<Arguments> {};

TEST_P(Preview, EndsAtOnceWithoutMappingAWindow) {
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
  const char* screenSuffix;  // ":N" and ":N.0" name the same server
};

class OneCopy : public DesktopTest {};

TEST_F(OneCopy, SecondCopyEndsAtOnceAndMapsNothing) {
  auto first = desktop.start({"/c"});
  const auto dialog = waitForWindow(*first, SETTINGS_TITLE);
  ASSERT_TRUE(dialog) << report(*first, desktop);

  const SecondStart starts[] = {
      {"settings", {"/c"}, ""}, {"no arguments", {}, ""}, {"saver", {"/s"}, ""},
      {"message", {"/a"}, ""},  {"preview", {"/p"}, ""},  {"saver on screen 0", {"/s"}, ".0"},
  };
  for (const SecondStart& start : starts) {
    SCOPED_TRACE(start.name);
    desktop.x().takeMapNotifies();
    Desktop::RunOptions options;
    options.env["DISPLAY"] = desktop.display() + start.screenSuffix;
    auto second = desktop.start(start.arguments, options);
    EXPECT_TRUE(endsWithStatusZero(*second, desktop, 3s));
    printFigure(std::string("second copy (") + start.name + ") run", millisSince(second->startedAt()), "ms");
    EXPECT_TRUE(desktop.x().takeMapNotifies().empty()) << "the second copy mapped a window";
    if (!second->waitExit(0ms)) second->kill();
  }
  EXPECT_TRUE(first->running()) << report(*first, desktop);
  EXPECT_TRUE(desktop.x().findMapped(SETTINGS_TITLE));
}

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
  first->signal(SIGKILL);
  const auto killed = first->waitExit(EXIT_TIMEOUT);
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
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
    names += "\n    " + entry.path().string();
  return names;
}

class UserFiles : public DesktopTest {};

TEST_F(UserFiles, EveryModeLeavesHomeAndTheUserDirectoriesEmpty) {
  TempDir user("tarvolin-e2e-user");
  const std::filesystem::path home = user.path() / "home", config = user.path() / "config",
                              cache = user.path() / "cache", data = user.path() / "data";
  for (const auto& dir : {home, config, cache, data}) std::filesystem::create_directory(dir);
  Desktop::RunOptions options;
  options.env = {{"HOME", home.string()},
                 {"XDG_CONFIG_HOME", config.string()},
                 {"XDG_CACHE_HOME", cache.string()},
                 {"XDG_DATA_HOME", data.string()}};

  auto settings = desktop.start({"/c"}, options);
  const auto dialog = waitForWindow(*settings, SETTINGS_TITLE);
  ASSERT_TRUE(dialog) << report(*settings, desktop);
  waitUntilPainted(*dialog);
  desktop.movePointer(dialog->x + 20, dialog->y + 150);
  desktop.xdotool({"key", "Return"});
  EXPECT_TRUE(endsWithStatusZero(*settings, desktop));

  auto saver = desktop.start({"/s"}, options);
  ASSERT_TRUE(waitForWindow(*saver, SAVER_TITLE)) << report(*saver, desktop);
  sleepFor(1s);
  desktop.xdotool({"key", "x"});
  EXPECT_TRUE(endsWithStatusZero(*saver, desktop));

  auto message = desktop.start({"/a"}, options);
  const auto box = waitForWindow(*message, MESSAGE_TITLE);
  ASSERT_TRUE(box) << report(*message, desktop);
  waitUntilPainted(*box);
  desktop.movePointer(box->x + 5, box->y + 5);
  desktop.xdotool({"key", "Return"});
  EXPECT_TRUE(endsWithStatusZero(*message, desktop));

  // The program has nothing to keep. The cache is the font library's, not its.
  EXPECT_TRUE(std::filesystem::is_empty(home)) << listing(home);
  EXPECT_TRUE(std::filesystem::is_empty(config)) << listing(config);
  EXPECT_TRUE(std::filesystem::is_empty(data)) << listing(data);
}

}  // namespace
}  // namespace e2e
