/*
 * Runs Module1::Main to its end against a fake platform and judges each mode by what was shown and
 * logged. ModeRun does the whole run in its constructor: it sets the arguments, plants hooks that
 * act as the user and catches the exception with which the fake ends the program. The tests then
 * only read what was recorded. The last two call Main directly, one to leave the dialog unclosed
 * and one to send a stop request in mid-run.
 */
#include <gtest/gtest.h>

#include "fakes/FakePlatform.h"
#include "launcher/Module1.h"

namespace {

using platform::WindowStyle;

// What a run showed, in one word: "nothing", "message", "settings" or
// "saver", read off the fake platform after Main has ended the program.
struct ModeRun {
  fakes::FakePlatform platform;
  // Filled during the run, because the forms and their peers are gone once Main has been unwound.
  std::vector<std::string> windowsSeen;  // "<caption> <style>" of every form shown
  bool ended = false;

  explicit ModeRun(std::string arguments, bool otherCopy = false) {
    platform.arguments = std::move(arguments);
    platform.otherCopy = otherCopy;
    // A dialog is closed with OK, a saver with a click, as a user would.
    platform.whileServing = [this] {
      // Noted before the click, since a closed dialog would no longer count as visible.
      note();
      fakes::FakeFormPeer& dialog = *platform.peers.front();
      dialog.click(0);
    };
    // One click at count 1 of the pump ends a saver run early and notes its window once. A second
    // note would add a second entry, and shown() would answer "unexpected windows".
    platform.pumpFake.at(1, [this] {
      note();
      platform.peers.front()->form.Form_Click();
    });
    // The fake ends the program by throwing. If Main simply returned, ended would stay false and
    // the tests that check it would fail.
    try {
      Module1::Main(platform);
    } catch (const fakes::ProgramEnded&) {
      ended = true;
    }
  }

  void note() {
    for (const fakes::FakeFormPeer* peer : platform.peers)
      if (peer->visible)
        windowsSeen.push_back(peer->caption +
                              (peer->style == WindowStyle::SaverScreen ? " saver" : " dialog"));
  }

  // Asks peersMade, which counts every peer created, because the list of live peers is empty after
  // a run. The window lists must match as a whole, so a saver seen together with a dialog is
  // neither "saver" nor "settings".
  std::string shown() const {
    if (platform.peersMade == 0)
      return std::any_of(platform.log.begin(), platform.log.end(),
                         [](const std::string& entry) { return entry.starts_with("message "); })
                 ? "message"
                 : "nothing";
    if (windowsSeen == std::vector<std::string>{"設定 dialog"}) return "settings";
    if (windowsSeen == std::vector<std::string>{"Form1 saver"}) return "saver";
    return "unexpected windows";
  }
};

struct ModeCase {
  const char* name;
  const char* arguments;
  // Left empty in the SecondCopy rows, where it is not read.
  const char* shown;
};

void PrintTo(const ModeCase& c, std::ostream* out) {
  *out << c.name;
}

class Modes : public ::testing::TestWithParam<ModeCase> {};

// The caught exception shows that the program ended; the counter shows that it was not asked to
// end twice.
TEST_P(Modes, EachSwitchShowsItsOneThingAndEndsTheProgramOnce) {
  ModeRun run(GetParam().arguments);
  EXPECT_TRUE(run.ended);
  EXPECT_EQ(run.platform.endingFake.ends, 1);
  EXPECT_EQ(run.shown(), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Switches, Modes,
    ::testing::Values(ModeCase{"Password", "/A", "message"}, ModeCase{"PasswordLowerCase", "/a", "message"},
                      ModeCase{"PasswordWithItsWindow", "/a 1234", "message"},
                      ModeCase{"Settings", "/C", "settings"}, ModeCase{"SettingsLowerCase", "/c", "settings"},
                      ModeCase{"SettingsWithItsWindow", "/c:1234", "settings"},
                      ModeCase{"NoSwitchOpensSettingsNotTheSaver", "", "settings"},
                      ModeCase{"Preview", "/P", "nothing"},
                      ModeCase{"PreviewLowerCase", "/p 4242", "nothing"}, ModeCase{"Saver", "/S", "saver"},
                      ModeCase{"UnknownSwitch", "-c", "saver"},
                      ModeCase{"LoneSlashOpensTheSaver", "/", "saver"}),
    [](const auto& row) { return std::string(row.param.name); });

class SecondCopy : public ::testing::TestWithParam<ModeCase> {};

// A log of exactly "end" rules out the password message and a served dialog even for /a and /c, so
// the check for another copy comes before the mode has any effect.
TEST_P(SecondCopy, EndsAtOnceShowingNothing) {
  ModeRun run(GetParam().arguments, true);
  EXPECT_TRUE(run.ended);
  EXPECT_EQ(run.platform.log, (std::vector<std::string>{"end"}));
  EXPECT_EQ(run.platform.peersMade, 0);
  EXPECT_FALSE(run.platform.stop) << "no stop request is even listened for";
  EXPECT_TRUE(run.platform.settings.calls.empty());
}

INSTANTIATE_TEST_SUITE_P(AnyMode, SecondCopy,
                         ::testing::Values(ModeCase{"Password", "/a", ""}, ModeCase{"Settings", "/c", ""},
                                           ModeCase{"NoSwitch", "", ""}, ModeCase{"Preview", "/p", ""},
                                           ModeCase{"Saver", "/s", ""}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(Password, EndsOnlyAfterTheMessageIsDismissed) {
  ModeRun run("/A");
  EXPECT_EQ(run.platform.log,
            (std::vector<std::string>{"message パスワードには対応していませんm(_ _)m", "end"}));
}

// Settings: Main leaves the dialog to the platform's own loop, which ends the
// program when the dialog is closed.
TEST(Settings, DialogIsServedUntilItEndsTheProgram) {
  ModeRun run("/c");
  EXPECT_EQ(run.platform.log, (std::vector<std::string>{"serve", "end"}));
  EXPECT_TRUE(run.platform.peers.empty()) << "the dialog is gone with the run";
}

// No whileServing hook is set here, so nothing clicks OK and the loop returns with the dialog
// still open. The program must end all the same.
TEST(Settings, DialogThatIsNotClosedStillEndsWhenTheLoopReturns) {
  fakes::FakePlatform platform;
  platform.arguments = "/c";
  EXPECT_THROW(Module1::Main(platform), fakes::ProgramEnded);
  EXPECT_EQ(platform.log, (std::vector<std::string>{"serve", "end"}));
}

// A stop request from the system (a signal) closes the saver as input would,
// so the desktop is put back.
TEST(Saver, StopRequestClosesItAndPutsTheDesktopBack) {
  fakes::FakePlatform platform;
  platform.arguments = "/s";
  platform.settings.screenSaver = "timeout 600";
  // Captured by reference because stop is still empty here. It is looked up when the hook fires,
  // after the run has set it.
  platform.pumpFake.at(3000, [&] { platform.stop(); });
  EXPECT_THROW(Module1::Main(platform), fakes::ProgramEnded);
  // The count stands at the pump that brought the request, so the saver closed without pumping
  // again.
  EXPECT_EQ(platform.pumpFake.pumped, 3000);
  EXPECT_EQ(platform.settings.screenSaver, "timeout 600");
  EXPECT_EQ(platform.settings.count, 0);
  EXPECT_EQ(platform.endingFake.ends, 1);
}

}  // namespace
