#pragma once

// Input as the X server's XTest extension makes it: the server takes it for
// the user's own, and no tool's start-up stands between the moment we
// choose and the input.

#include <xcb/xcb.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Time.h"

namespace support {

class FakeInput {
 public:
  // A connection of its own to `display`; fails if the server has no XTEST.
  explicit FakeInput(const std::string& display);
  ~FakeInput();
  FakeInput(const FakeInput&) = delete;
  FakeInput& operator=(const FakeInput&) = delete;

  // Queued, not sent, so a caller can time from the moment they go.
  // A move is relative to where the pointer is.
  void queueMove(int dx, int dy);
  void queueKey(xcb_keycode_t key, bool press);
  void queueButton(std::uint8_t button, bool press);
  // Sends what is queued; returns the time just before it went.
  Clock::time_point send();

  // The key that types `symbol` (a Latin-1 keysym is its character) on the
  // server's keymap; fails if none does.
  xcb_keycode_t keycode(xcb_keysym_t symbol);

  // Fails with the X error if the server refused any input sent so far.
  // A round trip, so for after the timing.
  void check();

 private:
  void queue(std::uint8_t type, std::uint8_t detail, int x, int y);

  xcb_connection_t* connection_ = nullptr;
  xcb_window_t root_ = XCB_NONE;
  std::vector<unsigned> sent_;
};

}  // namespace support
