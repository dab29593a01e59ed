/*
 * Checks, in each of the LOOPS, that a watch on a Wayland display reports promptly when the other
 * end of the socket closes. A second thread closes that end while the loop runs, and the watch's
 * callback records the loss and calls stop if one is set.
 */
#include <gtest/gtest.h>
#include <wayland-client.h>

#include <thread>

#include "platform/qt/ConnectionEnds.h"
#include "platform/qt/ConnectionWatch.h"
#include "platform/wayland/WaylandPlatform.h"

namespace {

using namespace connectiontest;

class WaylandConnection final : public SocketPairConnection {
 public:
  WaylandConnection() {
    if (clientEnd() >= 0) display = wl_display_connect_to_fd(clientEnd());
  }
  ~WaylandConnection() override {
    // Disconnecting also closes the file descriptor that the display took over.
    if (display != nullptr) wl_display_disconnect(display);
  }
  wl_display* display = nullptr;
};

// Qt's connection to a Wayland compositor, which its dialogs are on.
class ConnectionWatchOnWayland : public testing::TestWithParam<Loop> {};

TEST_P(ConnectionWatchOnWayland, SeesTheCompositorGo) {
  qttest::TestPlatform qt;
  WaylandConnection wayland;
  ASSERT_NE(wayland.display, nullptr);
  bool lost = false;
  std::function<void()> stop;
  // Held until the test ends and destroyed before wayland, whose display it watches.
  const auto watch = platform::watchWaylandDisplay(wayland.display, [&] {
    lost = true;
    if (stop) stop();
  });
  std::thread ender([&wayland] {
    std::this_thread::sleep_for(ONCE_ASLEEP);
    wayland.closeServerEnd();
  });
  const Clock::duration took = GetParam().run(qt, lost, stop);
  // Joined before wayland goes, since the thread uses it by reference.
  ender.join();
  EXPECT_TRUE(lost) << "the compositor's end went unnoticed";
  EXPECT_LT(took, tunables::PUMP_DURATION * tunables::ROUND_PAUSE_PUMPS / 10) << "not noticed at once";
}

INSTANTIATE_TEST_SUITE_P(Loops, ConnectionWatchOnWayland, testing::ValuesIn(LOOPS),
                         [](const auto& test) { return std::string("In") + test.param.name; });

}  // namespace
