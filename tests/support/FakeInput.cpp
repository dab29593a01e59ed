/*
 * Makes key, button and pointer input by building XTest requests by hand and sending them on a
 * private xcb connection. The queue methods all go through queue(), which leaves a request in
 * xcb's buffer and keeps its sequence number; send() flushes the buffer, and check() later asks
 * the server about each number. Look up keys with keycode() before queueing, because its round
 * trip also flushes what is waiting.
 */
#include "FakeInput.h"

#include <sys/uio.h>
#include <xcb/xcbext.h>

#include <cstdlib>

#include "Failure.h"

namespace support {

namespace {

// XTest's FakeInput is the one request we need: small enough to send
// through xcb's generic interface, so the build needs libxcb alone.
xcb_extension_t xtestExtension = {"XTEST", 0};
constexpr std::uint8_t XTEST_FAKE_INPUT = 2;

// Laid out as the request goes over the wire. Each field falls on its natural alignment, so the
// compiler adds no padding: time is at byte 8, root at 12, rootX at 24 and deviceId at 35.
struct FakeInputRequest {
  std::uint8_t majorOpcode;
  std::uint8_t minorOpcode;
  std::uint16_t length;
  std::uint8_t type;
  std::uint8_t detail;
  std::uint8_t pad0[2];
  std::uint32_t time;
  xcb_window_t root;
  std::uint8_t pad1[8];
  std::int16_t rootX;
  std::int16_t rootY;
  std::uint8_t pad2[7];
  std::uint8_t deviceId;
};
static_assert(sizeof(FakeInputRequest) == 36, "the XTest FakeInput request is 36 bytes");

}  // namespace

FakeInput::FakeInput(const std::string& display) : connection_(xcb_connect(display.c_str(), nullptr)) {
  // xcb_connect returns a connection object even on failure, and it must still be released. The
  // destructor does not run when a constructor throws, so both failure paths disconnect by hand.
  if (xcb_connection_has_error(connection_)) {
    xcb_disconnect(connection_);
    fail("cannot connect to X display " + display);
  }
  root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
  const xcb_query_extension_reply_t* xtest = xcb_get_extension_data(connection_, &xtestExtension);
  if (xtest == nullptr || !xtest->present) {
    xcb_disconnect(connection_);
    fail("the X server on " + display + " has no XTEST extension");
  }
}

FakeInput::~FakeInput() {
  xcb_disconnect(connection_);
}

void FakeInput::queue(std::uint8_t type, std::uint8_t detail, int x, int y) {
  // xcb fills in the opcodes and the length from the protocol description.
  static const xcb_protocol_request_t request = {2, &xtestExtension, XTEST_FAKE_INPUT, 1};
  // Zeroed first, so the padding and the device id go out as 0.
  FakeInputRequest out{};
  out.type = type;
  out.detail = detail;
  out.time = XCB_CURRENT_TIME;
  out.root = root_;
  out.rootX = static_cast<std::int16_t>(x);
  out.rootY = static_cast<std::int16_t>(y);
  // xcb wants two parts of its own in front of the request's.
  iovec parts[4] = {};
  parts[2].iov_base = &out;
  parts[2].iov_len = sizeof out;
  // A checked request has its error kept for xcb_request_check instead of being put among the
  // events, which is why the sequence number is stored.
  sent_.push_back(xcb_send_request(connection_, XCB_REQUEST_CHECKED, parts + 2, &request));
}

void FakeInput::queueMove(int dx, int dy) {
  // A detail of 1 makes the motion relative.
  queue(XCB_MOTION_NOTIFY, 1, dx, dy);
}

void FakeInput::queueKey(xcb_keycode_t key, bool press) {
  queue(press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, key, 0, 0);
}

void FakeInput::queueButton(std::uint8_t button, bool press) {
  queue(press ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, button, 0, 0);
}

Clock::time_point FakeInput::send() {
  // Read before the flush, so a delay measured from here includes the sending itself.
  const Clock::time_point at = Clock::now();
  xcb_flush(connection_);
  return at;
}

xcb_keycode_t FakeInput::keycode(xcb_keysym_t symbol) {
  const xcb_setup_t* setup = xcb_get_setup(connection_);
  const auto count = static_cast<std::uint8_t>(setup->max_keycode - setup->min_keycode + 1);
  xcb_get_keyboard_mapping_reply_t* map = xcb_get_keyboard_mapping_reply(
      connection_, xcb_get_keyboard_mapping(connection_, setup->min_keycode, count), nullptr);
  if (map == nullptr) fail("GetKeyboardMapping failed");
  const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(map);
  const int length = xcb_get_keyboard_mapping_keysyms_length(map);
  const int perKey = map->keysyms_per_keycode;
  xcb_keycode_t found = 0;
  // The table holds perKey symbols for each keycode in turn, so dividing the index gives the key:
  // with a lowest keycode of 8 and 7 symbols per key, index 30 is key 8 + 4 = 12. The first match
  // wins, whichever of the key's columns it is in. Testing perKey guards the division.
  for (int i = 0; i < length && perKey > 0; ++i)
    if (symbols[i] == symbol) {
      found = static_cast<xcb_keycode_t>(setup->min_keycode + i / perKey);
      break;
    }
  std::free(map);
  if (found == 0) fail("no key types keysym " + std::to_string(symbol));
  return found;
}

void FakeInput::check() {
  std::vector<unsigned> sent;
  // Emptied before checking, so a failure part way leaves no old numbers for the next call.
  sent.swap(sent_);
  for (const unsigned sequence : sent)
    if (xcb_generic_error_t* error = xcb_request_check(connection_, xcb_void_cookie_t{sequence})) {
      const int code = error->error_code;
      std::free(error);
      fail("the X server refused fake input: X error " + std::to_string(code));
    }
}

}  // namespace support
