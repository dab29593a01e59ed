// Monitors: ids from device names, what changed between two listings, and
// the changes reported when WM_DISPLAYCHANGE reaches the hidden watcher.
// Wine shows one monitor only, so the listing is scripted here.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Win32TestSupport.h"
#include "platform/win32/Win32Monitors.h"

namespace platform::win32 {
namespace {

using test::PrintTo;

struct DeviceName {
  const char* name;
  const wchar_t* device;
  int id;
};

class MonitorId : public ::testing::TestWithParam<DeviceName> {};

TEST_P(MonitorId, ComesFromTheDevicesNumber) {
  EXPECT_EQ(monitorIdFromDeviceName(GetParam().device), GetParam().id);
}

// A name without a number, or an empty one, gives 0. The absurdly long number would not fit an
// int, and the expected id is cut to 99999 instead of overflowing.
INSTANTIATE_TEST_SUITE_P(Names, MonitorId,
                         ::testing::Values(DeviceName{"First", L"\\\\.\\DISPLAY1", 1},
                                           DeviceName{"Twelfth", L"\\\\.\\DISPLAY12", 12},
                                           DeviceName{"NoNumber", L"\\\\.\\PROJECTOR", 0},
                                           DeviceName{"Empty", L"", 0},
                                           DeviceName{"AbsurdlyLong", L"\\\\.\\DISPLAY99999999999", 99999}),
                         [](const auto& test) { return std::string(test.param.name); });

// LEFT ends at x = 1280, where RIGHT begins. RIGHT_RESIZED keeps RIGHT's id and origin, so the two
// differ in size alone.
const Monitor LEFT{1, {0, 0, 1280, 1024}};
const Monitor RIGHT{2, {1280, 0, 1024, 768}};
const Monitor RIGHT_RESIZED{2, {1280, 0, 1920, 1080}};

TEST(MonitorChanges, NamesWhatCameAndWhatWent) {
  // The earlier listing comes first and the later one second; swapped, added and removed would
  // change places.
  const MonitorChanges plugged = compareMonitors({LEFT}, {LEFT, RIGHT});
  EXPECT_TRUE(plugged.removed.empty());
  EXPECT_EQ(plugged.added, (std::vector<Monitor>{RIGHT}));

  const MonitorChanges unplugged = compareMonitors({LEFT, RIGHT}, {LEFT});
  EXPECT_EQ(unplugged.removed, (std::vector<Monitor>{RIGHT}));
  EXPECT_TRUE(unplugged.added.empty());

  const MonitorChanges same = compareMonitors({LEFT, RIGHT}, {RIGHT, LEFT});
  EXPECT_TRUE(same.removed.empty() && same.added.empty()) << "the order of the listing is no change";
}

TEST(MonitorChanges, AMonitorThatChangedSizeGoesAndComesBack) {
  // The id stays 2, yet the monitor is reported both as removed and as added: whole monitors are
  // compared, not just their ids, and there is no separate report for a change.
  const MonitorChanges resized = compareMonitors({LEFT, RIGHT}, {LEFT, RIGHT_RESIZED});
  EXPECT_EQ(resized.removed, (std::vector<Monitor>{RIGHT}));
  EXPECT_EQ(resized.added, (std::vector<Monitor>{RIGHT_RESIZED}));
}

class WatchedMonitors : public ::testing::Test {
 protected:
  // The lister reads the member anew at each call, so a test changes the monitors by assigning to
  // listing. That member is declared before monitors and so exists whenever the lister runs.
  WatchedMonitors() : monitors([this] { return listing; }) {}

  // Call this before changing listing, so that the change is measured against the monitors known
  // until then.
  void watch() {
    monitors.watch([this](const Monitor& m) { added.push_back(m); },
                   [this](const Monitor& m) { removed.push_back(m); });
  }
  // As Windows tells every top-level window.
  void broadcastDisplayChange() {
    // Sending to HWND_BROADCAST returns only after the top-level windows have handled the message,
    // so a test can check the reports at once. The colour depth and size it carries are mere
    // filler: the reports expected come from listing.
    SendMessageW(HWND_BROADCAST, WM_DISPLAYCHANGE, 32, MAKELPARAM(1280, 1024));
  }

  std::vector<ListedMonitor> listing{{LEFT, true}};
  Win32Monitors monitors;
  std::vector<Monitor> added, removed;
};

TEST_F(WatchedMonitors, PrimaryIsTheOneMarkedSoNotTheFirstListed) {
  listing = {{RIGHT, false}, {LEFT, true}};
  EXPECT_EQ(monitors.primary(), LEFT);
  // all() keeps the order of the listing and does not move the primary to the front.
  EXPECT_EQ(monitors.all(), (std::vector<Monitor>{RIGHT, LEFT}));
}

TEST_F(WatchedMonitors, ADisplayChangeReportsAMonitorPluggedInAndPulledOut) {
  watch();
  listing = {{LEFT, true}, {RIGHT, false}};
  broadcastDisplayChange();
  EXPECT_EQ(added, (std::vector<Monitor>{RIGHT}));
  EXPECT_TRUE(removed.empty());

  listing = {{LEFT, true}};
  broadcastDisplayChange();
  EXPECT_EQ(removed, (std::vector<Monitor>{RIGHT}));
  // The lists are not cleared between the two broadcasts, so this one entry is still the monitor
  // plugged in earlier.
  EXPECT_EQ(added.size(), 1u);
}

TEST_F(WatchedMonitors, ADisplayChangeWithTheSameMonitorsReportsNothing) {
  watch();
  broadcastDisplayChange();
  EXPECT_TRUE(added.empty());
  EXPECT_TRUE(removed.empty());
}

TEST(SystemMonitors, EachHasItsDpiOver96AsItsScale) {
  Win32Monitors monitors;
  HDC screen = GetDC(nullptr);
  // Divided by 96.0 to keep the fraction: 144 dpi gives 1.5, where whole numbers would give 1.
  const double systemScale = GetDeviceCaps(screen, LOGPIXELSY) / 96.0;
  ReleaseDC(nullptr, screen);
  // Wine has one monitor, at the system's DPI.
  for (const Monitor& monitor : monitors.all()) EXPECT_EQ(monitor.scale, systemScale) << monitor.id;
  EXPECT_EQ(monitors.primary().scale, systemScale);
}

TEST(SystemMonitors, ThePrimaryIsAmongAllAndHasAnArea) {
  // Built without a lister, so it reads the real system's monitors, and the checks may rely only
  // on what holds on any machine.
  Win32Monitors monitors;
  const Monitor primary = monitors.primary();
  EXPECT_GT(primary.area.width, 0);
  EXPECT_GT(primary.area.height, 0);
  const std::vector<Monitor> all = monitors.all();
  EXPECT_NE(std::find(all.begin(), all.end(), primary), all.end());
}

}  // namespace
}  // namespace platform::win32
