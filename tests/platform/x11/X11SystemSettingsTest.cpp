/*
 * Tests how the X11 settings turn the desktop's screen saver on and put it back, and when they
 * tell the toolkit to hide the pointer. An in-memory server takes the place of X and counts
 * writes, so a test can tell a value left alone from one written again. The cycle is remember,
 * activate, restore, and a restore needs the values remembered first. The last test takes the xcb
 * server itself, without a connection.
 */
#include <gtest/gtest.h>

#include "platform/x11/X11SystemSettings.h"

namespace {

using platform::ScreenSaverValues;

// An X server's screen-saver values, or no server at all.
class FakeServer final : public platform::ScreenSaverServer {
 public:
  std::optional<ScreenSaverValues> values() override { return current; }
  void setValues(const ScreenSaverValues& v) override {
    // With no server a write changes nothing but is still counted, so writes counts calls, not
    // changes.
    if (current) current = v;
    ++writes;
  }
  std::optional<ScreenSaverValues> current;
  int writes = 0;
};

struct SettingsFixture : ::testing::Test {
  // Declared before settings, which refers to this server and whose callback fills pointerHidden.
  FakeServer server;
  std::vector<bool> pointerHidden;
  platform::X11SystemSettings settings{server, [this](bool hidden) { pointerHidden.push_back(hidden); }};
};

struct ScreenSaverCase {
  const char* name;
  std::optional<ScreenSaverValues> before;
  std::optional<ScreenSaverValues> whileRunning;
};

void PrintTo(const ScreenSaverCase& c, std::ostream* out) {
  *out << c.name;
}

class ScreenSaver : public SettingsFixture, public ::testing::WithParamInterface<ScreenSaverCase> {};

// Activating asks for the server's default timeout (-1) only where the
// saver is off; restoring puts back the user's own values, not "off".
TEST_P(ScreenSaver, ActivatingKeepsWhatIsOnAndRestoringPutsBackWhatWasFound) {
  server.current = GetParam().before;
  settings.rememberScreenSaver();
  settings.activateScreenSaver();
  EXPECT_EQ(server.current, GetParam().whileRunning);
  // Other values are put in the server before the restore, so a restore that wrote nothing would
  // fail the first two rows; a missing server stays missing.
  server.current = server.current ? std::optional(ScreenSaverValues{42, 42, 0, 0}) : std::nullopt;
  settings.restoreScreenSaver();
  EXPECT_EQ(server.current, GetParam().before);
}

// In the Off row only the timeout changes, from 0 to -1; the other three values, 600, 1 and 1, are
// kept.
INSTANTIATE_TEST_SUITE_P(Desktops, ScreenSaver,
                         ::testing::Values(ScreenSaverCase{"Distinctive", ScreenSaverValues{321, 123, 0, 1},
                                                           ScreenSaverValues{321, 123, 0, 1}},
                                           ScreenSaverCase{"Off", ScreenSaverValues{0, 600, 1, 1},
                                                           ScreenSaverValues{-1, 600, 1, 1}},
                                           ScreenSaverCase{"NoXServer", std::nullopt, std::nullopt}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(SettingsFixture, RestoringWithNothingRememberedWritesNothing) {
  server.current = ScreenSaverValues{300, 600, 1, 1};
  settings.restoreScreenSaver();
  EXPECT_EQ(server.writes, 0);
}

TEST_F(SettingsFixture, ActivatingWhatIsAlreadyOnWritesNothing) {
  server.current = ScreenSaverValues{300, 600, 1, 1};
  settings.activateScreenSaver();
  EXPECT_EQ(server.writes, 0);
}

// The pointer follows a display count, as ShowCursor's does: hidden below
// zero, and the toolkit is told only when that changes.
TEST_F(SettingsFixture, PointerIsHiddenOnlyWhileTheCountIsBelowZero) {
  EXPECT_EQ(settings.showCursor(false), -1);
  EXPECT_EQ(settings.showCursor(false), -2);
  EXPECT_EQ(settings.showCursor(true), -1);
  EXPECT_EQ(settings.showCursor(true), 0);
  EXPECT_EQ(settings.showCursor(true), 1);
  EXPECT_EQ(settings.showCursor(false), 0);
  // Six calls give two notices: hidden as the count falls from 0 to -1, shown as it rises from -1
  // to 0. Going on to -2 or 1 gives none.
  EXPECT_EQ(pointerHidden, (std::vector<bool>{true, false}));
}

TEST(XcbScreenSaverServer, WithoutAConnectionThereIsNothingToReadOrWrite) {
  int asked = 0;
  platform::XcbScreenSaverServer server([&]() -> xcb_connection_t* {
    ++asked;
    return nullptr;
  });
  EXPECT_EQ(server.values(), std::nullopt);
  server.setValues({1, 2, 0, 0});
  EXPECT_EQ(asked, 2) << "the connection is looked up at each call, as Qt may open it later";
}

}  // namespace
