#include <gtest/gtest.h>

#include <memory>

#include "platform/x11/X11SystemSettings.h"

namespace {

using platform::ScreenSaverValues;

// An X server's screen-saver values, or no server at all; the server turns
// a timeout of -1 into its default, as a real one does.
class FakeServer final : public platform::ScreenSaverServer {
 public:
  static constexpr int DEFAULT_TIMEOUT = 600;
  std::optional<ScreenSaverValues> values() override { return current; }
  void setValues(const ScreenSaverValues& v) override {
    if (current) {
      current = v;
      if (current->timeout == -1) current->timeout = DEFAULT_TIMEOUT;
    }
    ++writes;
  }
  void suspendOwnSaver(bool suspended) override {
    if (current) suspensions.push_back(suspended);
  }
  std::optional<ScreenSaverValues> current;
  int writes = 0;
  std::vector<bool> suspensions;
};

struct SettingsFixture : ::testing::Test {
  FakeServer server;
  std::vector<bool> pointerHidden;
  platform::X11SystemSettings settings{server, [this](bool hidden) { pointerHidden.push_back(hidden); }};

  void open(std::optional<ScreenSaverValues> before) {
    server.current = before;
    settings.rememberScreenSaver();
    settings.activateScreenSaver();
  }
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

// Activating asks for the server's default timeout only where the saver is
// off; restoring puts back the user's own values, not "off".
TEST_P(ScreenSaver, ActivatingKeepsWhatIsOnAndRestoringPutsBackWhatWasFound) {
  open(GetParam().before);
  EXPECT_EQ(server.current, GetParam().whileRunning);
  settings.restoreScreenSaver();
  EXPECT_EQ(server.current, GetParam().before);
}

INSTANTIATE_TEST_SUITE_P(Desktops, ScreenSaver,
                         ::testing::Values(ScreenSaverCase{"Distinctive", ScreenSaverValues{321, 123, 0, 1},
                                                           ScreenSaverValues{321, 123, 0, 1}},
                                           ScreenSaverCase{
                                               "Off", ScreenSaverValues{0, 600, 1, 1},
                                               ScreenSaverValues{FakeServer::DEFAULT_TIMEOUT, 600, 1, 1}},
                                           ScreenSaverCase{"NoXServer", std::nullopt, std::nullopt}),
                         [](const auto& row) { return std::string(row.param.name); });

struct UserChange {
  const char* name;
  ScreenSaverValues before;
  ScreenSaverValues chosen;  // what the user sets while the saver runs
};

void PrintTo(const UserChange& c, std::ostream* out) {
  *out << c.name;
}

class ChangedWhileRunning : public SettingsFixture, public ::testing::WithParamInterface<UserChange> {};

// `xset s 321 123` typed while the contest plays is what the user wants
// from then on; the values from the opening must not overwrite it.
TEST_P(ChangedWhileRunning, TheUsersValuesStayAtTheClose) {
  open(GetParam().before);
  server.current = GetParam().chosen;
  const int writesBefore = server.writes;
  settings.restoreScreenSaver();
  EXPECT_EQ(server.current, GetParam().chosen);
  EXPECT_EQ(server.writes, writesBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ChangedWhileRunning,
    ::testing::Values(UserChange{"OffThenSet", {0, 600, 1, 1}, {321, 123, 1, 1}},
                      UserChange{"SetThenOff", {321, 123, 0, 1}, {0, 0, 0, 1}},
                      UserChange{"OffThenTurnedOffAgain", {0, 600, 1, 1}, {0, 600, 1, 1}},
                      UserChange{"OnlyTheBlanking", {321, 123, 1, 1}, {321, 123, 0, 1}},
                      UserChange{"OnlyTheCycle", {0, 600, 1, 1}, {FakeServer::DEFAULT_TIMEOUT, 30, 1, 1}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(SettingsFixture, RestoringWithNothingRememberedWritesNothing) {
  server.current = ScreenSaverValues{300, 600, 1, 1};
  settings.restoreScreenSaver();
  EXPECT_EQ(server.writes, 0);
  EXPECT_TRUE(server.suspensions.empty());
}

TEST_F(SettingsFixture, ActivatingWhatIsAlreadyOnWritesNothing) {
  server.current = ScreenSaverValues{300, 600, 1, 1};
  settings.activateScreenSaver();
  EXPECT_EQ(server.writes, 0);
}

// The server's own saver must not come on over the contest; after the
// close it is the desktop's again.
TEST_F(SettingsFixture, ServersOwnSaverIsSuspendedFromActivatingToRestoring) {
  open(ScreenSaverValues{2, 2, 0, 1});
  EXPECT_EQ(server.suspensions, (std::vector<bool>{true}));
  settings.restoreScreenSaver();
  EXPECT_EQ(server.suspensions, (std::vector<bool>{true, false}));
  settings.restoreScreenSaver();
  EXPECT_EQ(server.suspensions, (std::vector<bool>{true, false})) << "lifted twice";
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
  EXPECT_EQ(pointerHidden, (std::vector<bool>{true, false}));
}

// ---------------------------------------------------------------------------

struct PutBackCase {
  const char* name;
  std::optional<ScreenSaverValues> found, left, now, putBack;
};

void PrintTo(const PutBackCase& c, std::ostream* out) {
  *out << c.name;
}

class PutBack : public ::testing::TestWithParam<PutBackCase> {};

TEST_P(PutBack, FoundValuesGoBackUnlessTheUserChangedThem) {
  const PutBackCase& c = GetParam();
  EXPECT_EQ(platform::valuesToPutBack(c.found, c.left, c.now), c.putBack);
}

constexpr ScreenSaverValues OFF{0, 600, 1, 1}, MARKED{600, 600, 1, 1}, USERS{321, 123, 1, 1};

INSTANTIATE_TEST_SUITE_P(Cases, PutBack,
                         ::testing::Values(PutBackCase{"AsTheSaverLeftThem", OFF, MARKED, MARKED, OFF},
                                           PutBackCase{"ChangedByTheUser", OFF, MARKED, USERS, std::nullopt},
                                           PutBackCase{"NothingFound", std::nullopt, MARKED, MARKED,
                                                       std::nullopt},
                                           // Where the server could not be read back, the found
                                           // values are the best guess.
                                           PutBackCase{"LeftUnknown", OFF, std::nullopt, USERS, OFF},
                                           PutBackCase{"NowUnknown", OFF, MARKED, std::nullopt, OFF}),
                         [](const auto& row) { return std::string(row.param.name); });

// ---------------------------------------------------------------------------

// Another connection to the same fake server.
class SameServer final : public platform::ScreenSaverServer {
 public:
  explicit SameServer(FakeServer& server) : server_(server) {}
  std::optional<ScreenSaverValues> values() override { return server_.values(); }
  void setValues(const ScreenSaverValues& v) override { server_.setValues(v); }
  void suspendOwnSaver(bool suspended) override { server_.suspendOwnSaver(suspended); }

 private:
  FakeServer& server_;
};

// When the toolkit's connection is lost, the restore goes through a new one.
struct LostConnection : ::testing::Test {
  FakeServer server, fresh;
  int reconnects = 0;
  bool serverGone = false;
  platform::X11SystemSettings settings{server, {}, [this]() -> std::unique_ptr<platform::ScreenSaverServer> {
                                         ++reconnects;
                                         if (serverGone) return nullptr;
                                         return std::make_unique<SameServer>(fresh);
                                       }};

  void open(ScreenSaverValues before) {
    server.current = before;
    fresh.current = before;
    settings.rememberScreenSaver();
    settings.activateScreenSaver();
    // What the server holds is the same, whichever connection asks.
    fresh.current = server.current;
  }
};

TEST_F(LostConnection, OwedRestoreGoesThroughANewConnectionOnce) {
  open(OFF);
  settings.restoreOverNewConnection();
  EXPECT_EQ(fresh.current, OFF);
  EXPECT_EQ(reconnects, 1);
  settings.restoreOverNewConnection();
  EXPECT_EQ(reconnects, 1);
}

TEST_F(LostConnection, UsersChangeIsKeptThereToo) {
  open(OFF);
  fresh.current = USERS;
  settings.restoreOverNewConnection();
  EXPECT_EQ(fresh.current, USERS);
}

TEST_F(LostConnection, NothingIsOwedAfterTheCloseRestored) {
  open(OFF);
  settings.restoreScreenSaver();
  settings.restoreOverNewConnection();
  EXPECT_EQ(reconnects, 0);
}

TEST_F(LostConnection, NothingIsOwedBeforeTheSaverActivates) {
  settings.restoreOverNewConnection();
  EXPECT_EQ(reconnects, 0);
}

TEST_F(LostConnection, ServerGoneTooMeansNothingToDo) {
  open(OFF);
  serverGone = true;
  settings.restoreOverNewConnection();
  EXPECT_EQ(reconnects, 1);
  EXPECT_EQ(fresh.writes, 0);
}

TEST(XcbScreenSaverServer, WithoutAConnectionThereIsNothingToReadOrWrite) {
  int asked = 0;
  platform::XcbScreenSaverServer server([&]() -> xcb_connection_t* {
    ++asked;
    return nullptr;
  });
  EXPECT_EQ(server.values(), std::nullopt);
  server.setValues({1, 2, 0, 0});
  server.suspendOwnSaver(true);
  EXPECT_EQ(asked, 3) << "the connection is looked up at each call, as Qt may open it later";
}

TEST(XcbScreenSaverServer, ADisplayThatCannotBeOpenedGivesNoServer) {
  EXPECT_EQ(platform::XcbScreenSaverServer::connectTo("nonsense"), nullptr);
  EXPECT_EQ(platform::XcbScreenSaverServer::connectTo(":65000"), nullptr);
}

}  // namespace
