// How the program copes with what it is started with: standard descriptors a
// daemon closed, no runtime directory, no display to open, no Japanese font,
// and a locale that cannot spell the dialog's title.

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "Fixture.h"

namespace e2e {
namespace {

using e2e::PrintTo;

// The lines of a run's stderr.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  std::string line;
  while (std::getline(stream, line)) lines.push_back(line);
  return lines;
}

// Entries under `dir`, for a failure message.
std::string listing(const std::filesystem::path& dir) {
  std::string names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
    names += "\n    " + entry.path().string();
  return names.empty() ? " (none)" : names;
}

// Where the settings dialog's OK button is, in its client area.
constexpr int OK_X = 120 + 36, OK_Y = 192 + 12;

// One run of a mode, ended the way a user would end it.
struct ModeRun {
  const char* name;
  std::vector<std::string> arguments;
  const char* title;  // of the window it opens; none for the preview
  std::function<void(Desktop&, const WindowInfo&)> end;
};

const ModeRun SAVER_RUN{"Saver", {"/s"}, SAVER_TITLE, [](Desktop& d, const WindowInfo&) {
                          sleepFor(500ms);
                          d.xdotool({"key", "x"});
                        }};
const ModeRun SETTINGS_RUN{"Settings", {"/c"}, SETTINGS_TITLE, [](Desktop& d, const WindowInfo& dialog) {
                             d.movePointer(dialog.x + OK_X, dialog.y + OK_Y);
                             d.xdotool({"click", "1"});
                           }};
const ModeRun MESSAGE_RUN{"Message", {"/a"}, MESSAGE_TITLE, [](Desktop& d, const WindowInfo& box) {
                            d.movePointer(box.x + 5, box.y + 5);
                            d.xdotool({"key", "Return"});
                          }};
const ModeRun PREVIEW_RUN{"Preview", {"/p"}, nullptr, nullptr};

class StartingConditions : public DesktopTest {
 protected:
  // Runs the mode to its end; false, with a failure added, where it went
  // wrong. The window is painted before the user acts on it.
  bool runToTheEnd(const ModeRun& run, const Desktop::RunOptions& options,
                   std::unique_ptr<Process>& program) {
    desktop.movePointer(700, 500);
    program = desktop.start(run.arguments, options);
    if (run.title != nullptr) {
      const auto window = waitForWindow(*program, run.title);
      if (!window) {
        ADD_FAILURE() << "no window \"" << run.title << "\" mapped" << report(*program, desktop);
        return false;
      }
      if (run.title == std::string(SAVER_TITLE)) {
        std::string problem;
        if (!waitForContest(desktop, *program, problem)) {
          ADD_FAILURE() << "no contest on the screen: " << problem << report(*program, desktop);
          return false;
        }
      } else {
        waitUntilPainted(*window);
      }
      run.end(desktop, *window);
    }
    const bool ended = endsWithStatusZero(*program, desktop);
    EXPECT_TRUE(ended) << run.name;
    return ended;
  }

  // A fontconfig of the DejaVu faces only: Latin and symbols, no kana, no
  // kanji, no 〒 and no ＠.
  std::string fontconfigWithoutJapanese() {
    const std::filesystem::path faces = "/usr/share/fonts/truetype/dejavu";
    EXPECT_TRUE(std::filesystem::is_directory(faces)) << faces << " is missing: install fonts-dejavu-core";
    const std::filesystem::path config = desktop.work() / "fonts.conf";
    std::ofstream(config) << "<?xml version=\"1.0\"?>\n"
                             "<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
                             "<fontconfig>\n"
                             "  <dir>"
                          << faces.string()
                          << "</dir>\n"
                             "  <cachedir>"
                          << (desktop.work() / "fontconfig-cache").string()
                          << "</cachedir>\n"
                             "</fontconfig>\n";
    return config.string();
  }
};

// ---------------------------------------------------------------------------

// xautolock starts its locker with stdout and stderr closed; other daemons
// close stdin too. Whatever the program opens first then takes their place,
// and a message meant for stderr lands in it: Qt's note on a missing
// XDG_RUNTIME_DIR, or ours on a missing font.
struct ClosedFds {
  const char* name;
  std::vector<int> fds;
};

struct Condition {
  const char* name;
  bool runtimeDir;
  bool japaneseFont;
};

class ClosedStandardFds : public StartingConditions,
                          public testing::WithParamInterface<std::tuple<ClosedFds, Condition>> {};

TEST_P(ClosedStandardFds, SaverComesUpEndsOnAKeyAndPutsTheSettingBack) {
  const auto& [closed, condition] = GetParam();
  desktop.xset({"s", "off"});
  const ScreenSaver before = desktop.x().screenSaver();
  Desktop::RunOptions options;
  options.closedFds = closed.fds;
  if (!condition.runtimeDir) options.env["XDG_RUNTIME_DIR"] = "";
  if (!condition.japaneseFont) options.env["FONTCONFIG_FILE"] = fontconfigWithoutJapanese();

  std::unique_ptr<Process> program;
  runToTheEnd(SAVER_RUN, options, program);
  printFigure(std::string("saver run with ") + closed.name + " closed, " + condition.name,
              millisSince(program->startedAt()), "ms");
  EXPECT_EQ(desktop.x().screenSaver(), before);
  EXPECT_FALSE(desktop.x().pointerHidden());
}

INSTANTIATE_TEST_SUITE_P(Daemons, ClosedStandardFds,
                         testing::Combine(testing::Values(ClosedFds{"Stdin", {0}}, ClosedFds{"Stdout", {1}},
                                                          ClosedFds{"Stderr", {2}},
                                                          ClosedFds{"StdoutAndStderr", {1, 2}},
                                                          ClosedFds{"AllThree", {0, 1, 2}}),
                                          testing::Values(Condition{"WithRuntimeDir", true, true},
                                                          Condition{"WithoutRuntimeDir", false, true},
                                                          Condition{"WithoutJapaneseFont", true, false})),
                         [](const auto& test) {
                           return std::string(std::get<0>(test.param).name) + "_" +
                                  std::get<1>(test.param).name;
                         });

// ---------------------------------------------------------------------------

// With no XDG_RUNTIME_DIR, Qt would make runtime-<user> in the temp
// directory as soon as something asks it for the runtime directory; the
// program writes nothing, and says nothing when nothing is wrong.
class WithoutRuntimeDir : public StartingConditions, public testing::WithParamInterface<ModeRun> {};

TEST_P(WithoutRuntimeDir, NothingIsMadeInTheTempDirectoryAndNothingIsSaid) {
  TempDir tmp("tarvolin-e2e-tmp");
  Desktop::RunOptions options;
  options.env["XDG_RUNTIME_DIR"] = "";
  options.env["TMPDIR"] = tmp.path().string();

  std::unique_ptr<Process> program;
  runToTheEnd(GetParam(), options, program);
  EXPECT_TRUE(std::filesystem::is_empty(tmp.path())) << "made in TMPDIR:" << listing(tmp.path());
  EXPECT_EQ(program->stderrText(), "");
}

INSTANTIATE_TEST_SUITE_P(Modes, WithoutRuntimeDir,
                         testing::Values(SAVER_RUN, SETTINGS_RUN, MESSAGE_RUN, PREVIEW_RUN), CaseName{});

// ---------------------------------------------------------------------------

// A display number no server listens on: no socket and no lock for it. Each
// test process takes its own, as copies started with one DISPLAY are one
// copy to the one-copy lock, and a test's copy would stop another's.
std::string unusedDisplay() {
  for (int number = 20000 + getpid() % 30000;; ++number) {
    const std::string n = std::to_string(number);
    if (!std::filesystem::exists("/tmp/.X11-unix/X" + n) && !std::filesystem::exists("/tmp/.X" + n + "-lock"))
      return ":" + n;
  }
}

struct MissingDisplay {
  const char* name;
  // The DISPLAY the program gets; empty removes it.
  std::function<std::string()> display;
  // The one line the program says, for this DISPLAY.
  std::function<std::string(const std::string&)> line;
};

std::string cannotOpen(const std::string& display) {
  return "tarvolin: cannot open display \"" + display + "\"";
}

struct ModeArguments {
  const char* name;
  std::vector<std::string> arguments;
};

class NoDisplay : public DesktopTest, public testing::WithParamInterface<MissingDisplay> {};

// Every mode that needs the display, one after the other: copies started
// side by side would take each other for the one copy that runs.
TEST_P(NoDisplay, EveryModeSaysSoInOneLineAndEndsWithStatusOne) {
  const std::string display = GetParam().display();
  const ModeArguments modes[] = {
      {"saver", {"/s"}}, {"settings", {"/c"}}, {"no arguments", {}}, {"message", {"/a"}}};
  for (const ModeArguments& mode : modes) {
    SCOPED_TRACE(mode.name);
    auto program = desktop.start(mode.arguments, {.env = {{"DISPLAY", display}}});
    const std::optional<ExitStatus> status = program->waitExit(EXIT_TIMEOUT);
    ASSERT_TRUE(status) << report(*program, desktop);
    EXPECT_TRUE(status->exitedNormally()) << "ended with " << *status << report(*program, desktop);
    EXPECT_EQ(status->code(), 1) << report(*program, desktop);
    EXPECT_EQ(linesOf(program->stderrText()), std::vector<std::string>{GetParam().line(display)});
  }
  // The preview needs no display: it ends at once, as always.
  auto preview = desktop.start({"/p"}, {.env = {{"DISPLAY", display}}});
  EXPECT_TRUE(endsWithStatusZero(*preview, desktop, 5s));
  EXPECT_EQ(preview->stderrText(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Displays, NoDisplay,
    testing::Values(MissingDisplay{"Unset", [] { return std::string(); },
                                   [](const std::string&) {
                                     return std::string("tarvolin: cannot open display: DISPLAY is not set");
                                   }},
                    MissingDisplay{"NoServer", unusedDisplay, cannotOpen},
                    MissingDisplay{"Malformed", [] { return "nonsense-" + std::to_string(getpid()); },
                                   cannotOpen}),
    CaseName{});

// ---------------------------------------------------------------------------

class NoJapaneseFont : public StartingConditions, public testing::WithParamInterface<ModeRun> {};

TEST_P(NoJapaneseFont, SaysSoOnStderrAndStillEndsAsUsual) {
  std::unique_ptr<Process> program;
  runToTheEnd(GetParam(), {.env = {{"FONTCONFIG_FILE", fontconfigWithoutJapanese()}}}, program);
  const std::vector<std::string> lines = linesOf(program->stderrText());
  ASSERT_EQ(lines.size(), 1u) << report(*program, desktop);
  EXPECT_TRUE(lines[0].starts_with("tarvolin: no installed font has ")) << lines[0];
  EXPECT_TRUE(lines[0].ends_with(" will show boxes")) << lines[0];
}

INSTANTIATE_TEST_SUITE_P(ModesThatShowText, NoJapaneseFont,
                         testing::Values(SAVER_RUN, SETTINGS_RUN, MESSAGE_RUN), CaseName{});

// ---------------------------------------------------------------------------

// The legacy WM_NAME is what older window managers, pagers and xprop show.
// Read back in a UTF-8 locale it must say the title whatever locale the
// program ran in.
struct Locale {
  const char* name;
  std::map<std::string, std::string> env;
};

class DialogTitleUnderLocale : public DesktopTest, public testing::WithParamInterface<Locale> {};

TEST_P(DialogTitleUnderLocale, LegacyAndNetWmNameBothSayTheTitle) {
  auto program = desktop.start({"/c"}, {.env = GetParam().env});
  const auto dialog = waitForWindow(*program, SETTINGS_TITLE);
  ASSERT_TRUE(dialog) << "no window with _NET_WM_NAME \"設定\"" << report(*program, desktop);
  const std::string names = desktop.tool(
      E2E_XPROP, {"-id", std::to_string(dialog->id), "WM_NAME", "_NET_WM_NAME"}, {{"LC_ALL", "C.UTF-8"}});
  std::vector<std::string> values;
  for (const std::string& line : linesOf(names)) values.push_back(line.substr(line.find(" = ") + 3));
  EXPECT_EQ(values, (std::vector<std::string>{"\"設定\"", "\"設定\""})) << names;
  desktop.x().sendDeleteWindow(dialog->id);
  EXPECT_TRUE(endsWithStatusZero(*program, desktop));
}

INSTANTIATE_TEST_SUITE_P(Locales, DialogTitleUnderLocale,
                         testing::Values(Locale{"Utf8", {{"LANG", "C.UTF-8"}}},
                                         Locale{"LcAllC", {{"LANG", "C"}, {"LC_ALL", "C"}}},
                                         Locale{"Posix", {{"LANG", "POSIX"}}}),
                         CaseName{});

}  // namespace
}  // namespace e2e
