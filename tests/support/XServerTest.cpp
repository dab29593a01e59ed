// The private X servers and the XTest input on them, against a real Xvfb.

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "support/FakeInput.h"
#include "support/Files.h"
#include "support/XvfbServer.h"

namespace {

using namespace support;

constexpr Millis EVENT_TIMEOUT = 5s;

// Our own plain client of a server.
class Client {
 public:
  explicit Client(const std::string& display) : connection_(xcb_connect(display.c_str(), nullptr)) {
    if (xcb_connection_has_error(connection_)) throw std::runtime_error("cannot connect to " + display);
    screen_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
  }
  ~Client() { xcb_disconnect(connection_); }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  xcb_connection_t* connection() const { return connection_; }
  const xcb_screen_t& screen() const { return *screen_; }

  std::pair<int, int> pointer() {
    xcb_query_pointer_reply_t* reply =
        xcb_query_pointer_reply(connection_, xcb_query_pointer(connection_, screen_->root), nullptr);
    if (reply == nullptr) throw std::runtime_error("QueryPointer failed");
    const std::pair<int, int> at{reply->root_x, reply->root_y};
    std::free(reply);
    return at;
  }

  void warpPointer(int x, int y) {
    xcb_warp_pointer(connection_, XCB_NONE, screen_->root, 0, 0, 0, 0, static_cast<int16_t>(x),
                     static_cast<int16_t>(y));
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
  }

  // A mapped window over the whole screen that has the focus and hears keys
  // and buttons.
  xcb_window_t listeningWindow() {
    const xcb_window_t window = xcb_generate_id(connection_);
    const uint32_t values[] = {XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_BUTTON_PRESS |
                               XCB_EVENT_MASK_EXPOSURE};
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, screen_->root, 0, 0,
                      screen_->width_in_pixels, screen_->height_in_pixels, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen_->root_visual, XCB_CW_EVENT_MASK, values);
    xcb_map_window(connection_, window);
    if (waitFor(XCB_EXPOSE) < 0) throw std::runtime_error("the window was never shown");
    xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    return window;
  }

  // The detail of the first event of that type, or -1 if none came in time.
  int waitFor(int type) {
    xcb_flush(connection_);
    const auto deadline = Clock::now() + EVENT_TIMEOUT;
    for (;;) {
      while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        const int seen = event->response_type & 0x7f;
        const int detail = event->pad0;
        std::free(event);
        if (seen == type) return detail;
      }
      pollfd ready{xcb_get_file_descriptor(connection_), POLLIN, 0};
      if (millisLeft(deadline) == 0 || poll(&ready, 1, millisLeft(deadline)) <= 0) return -1;
    }
  }

 private:
  xcb_connection_t* connection_;
  const xcb_screen_t* screen_;
};

class XvfbTest : public testing::Test {
 protected:
  TempDir dir{"tarvolin-support-x"};
  XServer server{dir.path() / "xvfb.log", 640, 480};
};

std::filesystem::path socketOf(const XServer& server) {
  return "/tmp/.X11-unix/X" + server.number();
}

// Which file a path names now: another server may take a freed number at
// once, with a socket of its own at the same path.
std::optional<std::pair<dev_t, ino_t>> fileAt(const std::filesystem::path& path) {
  struct stat found {};
  if (stat(path.c_str(), &found) != 0) return std::nullopt;
  return std::pair{found.st_dev, found.st_ino};
}

TEST_F(XvfbTest, ServerTakesConnectionsAtTheSizeAskedAndTakesItsSocketAlongWhenDropped) {
  auto second = std::make_unique<XServer>(dir.path() / "second.log", 320, 200);
  EXPECT_NE(second->display(), server.display()) << "two servers on one display";
  const std::filesystem::path socket = socketOf(*second);
  const auto ours = fileAt(socket);
  {
    Client client(second->display());
    EXPECT_EQ(client.screen().width_in_pixels, 320);
    EXPECT_EQ(client.screen().height_in_pixels, 200);
    EXPECT_TRUE(std::filesystem::is_socket(socket));
  }
  second.reset();
  EXPECT_NE(fileAt(socket), ours) << "the server left its socket behind";
  Client first(server.display());
  EXPECT_EQ(first.screen().width_in_pixels, 640);
}

// A server killed outright cannot take its socket along: the file it leaves
// would keep the number from every later server.
TEST_F(XvfbTest, ServerKilledOutrightHasItsSocketCleared) {
  ASSERT_TRUE(std::filesystem::is_socket(socketOf(server)));
  const auto ours = fileAt(socketOf(server));
  server.killOutright();
  EXPECT_FALSE(server.process().running());
  EXPECT_NE(fileAt(socketOf(server)), ours) << "the killed server's socket is still there";
}

TEST(XServer, OneThatCannotStartFailsWithWhatItSaid) {
  TempDir dir("tarvolin-support-x");
  try {
    XServer server({{"-no-such-switch"}, dir.path() / "xvfb.log"});
    FAIL() << "Xvfb started with a switch it does not know, on " << server.display();
  } catch (const std::runtime_error& problem) {
    const std::string what = problem.what();
    EXPECT_NE(what.find("ended with exit status"), std::string::npos) << what;
    EXPECT_NE(what.find("-no-such-switch"), std::string::npos) << "the log is not in: " << what;
  }
}

struct Move {
  const char* name;
  int dx, dy;
};
void PrintTo(const Move& c, std::ostream* out) {
  *out << c.name;
}

class Moves : public XvfbTest, public testing::WithParamInterface<Move> {};

TEST_P(Moves, MoveIsRelativeToWhereThePointerIs) {
  Client client(server.display());
  client.warpPointer(200, 150);
  FakeInput input(server.display());
  input.queueMove(GetParam().dx, GetParam().dy);
  input.send();
  // The round trip has the server act on the input before we look.
  input.check();
  EXPECT_EQ(client.pointer(), std::make_pair(200 + GetParam().dx, 150 + GetParam().dy));
}

INSTANTIATE_TEST_SUITE_P(FakeInput, Moves,
                         testing::Values(Move{"OnePixelRight", 1, 0}, Move{"UpAndLeft", -7, -3},
                                         Move{"Down", 0, 40}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(XvfbTest, KeyAndButtonReachTheFocusedWindowAsTheUsersOwn) {
  Client client(server.display());
  client.listeningWindow();
  client.warpPointer(100, 100);
  FakeInput input(server.display());
  const xcb_keycode_t a = input.keycode('a');
  // Where Xvfb's stock keymap has it.
  EXPECT_EQ(a, 38);
  input.queueKey(a, true);
  input.queueKey(a, false);
  input.queueButton(3, true);
  input.queueButton(3, false);
  input.send();
  input.check();
  EXPECT_EQ(client.waitFor(XCB_KEY_PRESS), a);
  EXPECT_EQ(client.waitFor(XCB_BUTTON_PRESS), 3);
}

TEST_F(XvfbTest, InputTheServerRefusesIsReported) {
  FakeInput input(server.display());
  // Below every server's lowest keycode, 8.
  input.queueKey(0, true);
  input.send();
  EXPECT_THROW(input.check(), std::runtime_error);
  // Reported once: what comes after is judged on its own.
  input.queueMove(1, 0);
  EXPECT_NO_THROW(input.check());
}

TEST_F(XvfbTest, KeyNoKeyTypesIsAFailureNotAGuess) {
  FakeInput input(server.display());
  // A keysym from the private range that no stock keymap holds.
  EXPECT_THROW(input.keycode(0x11000001), std::runtime_error);
}

}  // namespace
