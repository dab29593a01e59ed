// The watch on a display's windows that the benchmarks time the program's
// windows with, against a real Xvfb and windows of our own.

#include <gtest/gtest.h>
#include <signal.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>

#include "support/Files.h"
#include "support/Process.h"
#include "support/WindowWatch.h"
#include "support/XvfbServer.h"

namespace {

using namespace support;

constexpr int WIDTH = 320;
constexpr int HEIGHT = 240;
constexpr Millis FOUND_TIMEOUT = 10s;
// Long enough for a window that would match to have been seen.
constexpr Millis NOT_FOUND_TIMEOUT = 300ms;

// A child that stands for the program that owns the windows.
std::unique_ptr<Process> startOwner(const std::string& script) {
  Process::Setup setup;
  setup.argv = {"/bin/sh", "-c", script};
  return std::make_unique<Process>(setup);
}

// Windows made on a connection of our own, as the program would make them.
class Windows {
 public:
  explicit Windows(const std::string& display) : connection_(xcb_connect(display.c_str(), nullptr)) {
    if (xcb_connection_has_error(connection_)) throw std::runtime_error("cannot connect to " + display);
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
  }
  ~Windows() { xcb_disconnect(connection_); }
  Windows(const Windows&) = delete;
  Windows& operator=(const Windows&) = delete;

  xcb_window_t create(int width, int height) {
    const xcb_window_t window = xcb_generate_id(connection_);
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, root_, 0, 0,
                      static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    return window;
  }
  void title(xcb_window_t window, const char* text) {
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        static_cast<std::uint32_t>(std::strlen(text)), text);
    sync();
  }
  void map(xcb_window_t window) {
    xcb_map_window(connection_, window);
    sync();
  }
  void unmap(xcb_window_t window) {
    xcb_unmap_window(connection_, window);
    sync();
  }

 private:
  void sync() {
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
  }

  xcb_connection_t* connection_;
  xcb_window_t root_ = XCB_NONE;
};

struct Case {
  const char* name;
  // The title is set after the map, as a toolkit may do.
  bool titledAfterMap;
  int width;
  bool found;
};

std::ostream& operator<<(std::ostream& out, const Case& c) {
  return out << c.name;
}

class WindowWatchCases : public ::testing::TestWithParam<Case> {};

// Only a viewable window of that title and size is the one waited for,
// whether its title comes before its map or after; another window of the
// same title but another size is not.
TEST_P(WindowWatchCases, FindsOnlyTheWindowOfThatTitleAndSize) {
  const TempDir work("tarvolin-watch-");
  XServer server(work.path() / "xvfb.log", WIDTH, HEIGHT);
  WindowWatch watch(server.display());
  Windows ours(server.display());
  const auto owner = startOwner("exec sleep 30");
  const xcb_window_t window = ours.create(GetParam().width, HEIGHT);
  if (!GetParam().titledAfterMap) ours.title(window, "Form1");
  const Clock::time_point before = Clock::now();
  ours.map(window);
  if (GetParam().titledAfterMap) ours.title(window, "Form1");
  const auto seen = watch.waitForWindow({"Form1", WIDTH, HEIGHT}, *owner,
                                        GetParam().found ? FOUND_TIMEOUT : NOT_FOUND_TIMEOUT);
  ASSERT_EQ(seen.has_value(), GetParam().found);
  if (!seen) return;
  EXPECT_EQ(seen->window, window);
  EXPECT_GE(seen->at, before);
}

INSTANTIATE_TEST_SUITE_P(WindowWatch, WindowWatchCases,
                         ::testing::Values(Case{"TitledFirst", false, WIDTH, true},
                                           Case{"TitledAfterItsMap", true, WIDTH, true},
                                           Case{"OfAnotherSize", false, WIDTH / 2, false}),
                         [](const auto& row) { return std::string(row.param.name); });

// The wait gives up as soon as the program it waits on has gone, long
// before its timeout.
TEST(WindowWatch, GivesUpOnceTheOwnerHasEnded) {
  const TempDir work("tarvolin-watch-");
  XServer server(work.path() / "xvfb.log", WIDTH, HEIGHT);
  WindowWatch watch(server.display());
  const auto owner = startOwner("exit 0");
  const Clock::time_point start = Clock::now();
  EXPECT_FALSE(watch.waitForWindow({"Form1", 0, 0}, *owner, FOUND_TIMEOUT));
  EXPECT_LT(Clock::now() - start, FOUND_TIMEOUT / 2);
}

// The window's going and the program's end are each timed as they happen.
TEST(WindowWatch, SeesTheWindowGoAndTheOwnerEnd) {
  const TempDir work("tarvolin-watch-");
  XServer server(work.path() / "xvfb.log", WIDTH, HEIGHT);
  WindowWatch watch(server.display());
  Windows ours(server.display());
  const auto owner = startOwner("exec sleep 30");
  const xcb_window_t window = ours.create(WIDTH, HEIGHT);
  ours.map(window);
  const Clock::time_point before = Clock::now();
  ours.unmap(window);
  owner->signal(SIGTERM);
  const WindowWatch::Ended ended = watch.watchEnd(*owner, window, FOUND_TIMEOUT);
  ASSERT_TRUE(ended.unmapped);
  ASSERT_TRUE(ended.gone);
  EXPECT_GE(*ended.unmapped, before);
  EXPECT_GE(*ended.gone, before);
}

}  // namespace
