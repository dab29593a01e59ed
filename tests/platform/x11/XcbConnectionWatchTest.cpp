#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <thread>

#include "platform/qt/ConnectionEnds.h"
#include "platform/x11/XcbConnectionWatch.h"

namespace {

using namespace connectiontest;

// The X server's answer to the connection setup, as libxcb reads it: a
// success with no screens.
std::array<std::uint8_t, 40> emptyServerSetup() {
  std::array<std::uint8_t, 40> setup{};
  setup[0] = 1;             // success
  setup[2] = 11;            // protocol 11.0
  setup[6] = (40 - 8) / 4;  // the rest, in 4-byte units
  setup[26] = 0xff;         // maximum request length: 0xffff
  setup[27] = 0xff;
  return setup;
}

class XcbConnection final : public SocketPairConnection {
 public:
  XcbConnection() {
    if (serverEnd() < 0) return;
    // The answer goes once the client has asked: libxcb reads what comes
    // before as replies.
    std::thread server([this] {
      std::array<std::uint8_t, 12> request{};
      if (read(serverEnd(), request.data(), request.size()) != static_cast<ssize_t>(request.size())) return;
      const auto setup = emptyServerSetup();
      (void)!write(serverEnd(), setup.data(), setup.size());
    });
    connection = xcb_connect_to_fd(clientEnd(), nullptr);
    server.join();
  }
  ~XcbConnection() override {
    // Closes the client's end.
    if (connection != nullptr) xcb_disconnect(connection);
  }
  xcb_connection_t* connection = nullptr;
};

// How the connection ends, from another thread, once the loop sleeps.
struct End {
  const char* name;
  std::function<void(XcbConnection&)> bringAbout;
};

void PrintTo(const End& end, std::ostream* out) {
  *out << end.name;
}

const End ENDS[] = {
    // The server dies, or cuts the connection (xkill): the socket hangs up.
    {"ServerCloses",
     [](XcbConnection& x) {
       std::this_thread::sleep_for(ONCE_ASLEEP);
       x.closeServerEnd();
     }},
    // The server only stops sending (a TCP peer's FIN): the socket does not
    // hang up, but libxcb's reader, Qt's thread in the program, reads the
    // end of the stream, marks the connection broken and wakes the loop.
    {"LibraryFindsTheEnd",
     [](XcbConnection& x) {
       std::this_thread::sleep_for(ONCE_ASLEEP);
       shutdown(x.serverEnd(), SHUT_WR);
       while (xcb_generic_event_t* event = xcb_wait_for_event(x.connection)) std::free(event);
       if (QAbstractEventDispatcher* dispatcher =
               QAbstractEventDispatcher::instance(QCoreApplication::instance()->thread()))
         dispatcher->wakeUp();
     }},
};

class ConnectionWatchOnXcb : public testing::TestWithParam<std::tuple<End, Loop>> {
 protected:
  void lose() {
    lost = true;
    ++losses;
    if (stop) stop();
  }

  qttest::TestPlatform qt;
  XcbConnection x;
  bool lost = false;
  int losses = 0;
  std::function<void()> stop;
};

TEST_P(ConnectionWatchOnXcb, SeesTheEndAtOnceAndOnlyOnce) {
  const auto& [end, loop] = GetParam();
  ASSERT_NE(x.connection, nullptr);
  ASSERT_EQ(xcb_connection_has_error(x.connection), 0);
  const auto watch = platform::watchXcbConnection(x.connection, [this] { lose(); });
  std::thread ender([this, end = end] { end.bringAbout(x); });
  const Clock::duration took = loop.run(qt, lost, stop);
  ender.join();
  EXPECT_TRUE(lost) << "the end of the connection went unnoticed";
  EXPECT_LT(took, tunables::PUMP_DURATION * tunables::ROUND_PAUSE_PUMPS / 10) << "not noticed at once";
  EXPECT_TRUE(watch->ended());
  // The socket stays hung up: nothing more is reported, and the loop sleeps.
  bool never = false;
  const auto after = Clock::now();
  qt.platform.pump().pump(tunables::STEP_PAUSE_PUMPS, never);
  EXPECT_GE(Clock::now() - after, tunables::PUMP_DURATION * tunables::STEP_PAUSE_PUMPS);
  EXPECT_EQ(losses, 1);
}

INSTANTIATE_TEST_SUITE_P(Ends, ConnectionWatchOnXcb,
                         testing::Combine(testing::ValuesIn(ENDS), testing::ValuesIn(LOOPS)),
                         [](const auto& test) {
                           return std::string(std::get<0>(test.param).name) + "_In" +
                                  std::get<1>(test.param).name;
                         });

// What the server sends is Qt's to read; it is no end, and the pause lasts
// its time.
TEST(ConnectionWatchOnXcbTraffic, InputFromTheServerIsNoEnd) {
  qttest::TestPlatform qt;
  XcbConnection x;
  ASSERT_NE(x.connection, nullptr);
  bool lost = false;
  const auto watch = platform::watchXcbConnection(x.connection, [&] { lost = true; });
  const std::array<std::uint8_t, 32> event{XCB_MAP_NOTIFY};
  ASSERT_EQ(write(x.serverEnd(), event.data(), event.size()), static_cast<ssize_t>(event.size()));
  const auto start = Clock::now();
  qt.platform.pump().pump(tunables::STEP_PAUSE_PUMPS, lost);
  EXPECT_FALSE(lost);
  EXPECT_GE(Clock::now() - start, tunables::PUMP_DURATION * tunables::STEP_PAUSE_PUMPS);
  EXPECT_FALSE(watch->ended());
  // Still Qt's to read: nothing of it was taken.
  xcb_generic_event_t* read = xcb_poll_for_event(x.connection);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->response_type, XCB_MAP_NOTIFY);
  std::free(read);
}

}  // namespace
