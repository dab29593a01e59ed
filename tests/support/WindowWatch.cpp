#include "WindowWatch.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Failure.h"

namespace support {

namespace {

// How long a wait sleeps between looks at a window whose title or size may
// be set after its map: the same ms is the finest its time is taken to.
constexpr int WINDOW_POLL_MS = 1;
// How long the end's watch sleeps when neither the process nor the server
// has anything to say.
constexpr int END_POLL_MS = 5;
// X errors shown on stderr; the rest would only repeat them.
constexpr int ERRORS_SHOWN = 3;

}  // namespace

WindowWatch::WindowWatch(const std::string& display) : connection_(xcb_connect(display.c_str(), nullptr)) {
  if (xcb_connection_has_error(connection_)) {
    xcb_disconnect(connection_);
    fail("cannot connect to X display " + display);
  }
  // Every top-level window's map and resize then reaches us as an event.
  root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
  const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
  netWmName_ = atom("_NET_WM_NAME");
  utf8String_ = atom("UTF8_STRING");
}

WindowWatch::~WindowWatch() {
  xcb_disconnect(connection_);
}

void WindowWatch::setXftDpi(int dpi) {
  const std::string resources = "Xft.dpi:\t" + std::to_string(dpi) + "\n";
  xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, root_, XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING,
                      8, static_cast<std::uint32_t>(resources.size()), resources.data());
  std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

void WindowWatch::drainEvents() {
  while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
    noteError(event);
    std::free(event);
  }
}

void WindowWatch::noteError(const xcb_generic_event_t* event) {
  if (event->response_type != 0 || errorsShown_ >= ERRORS_SHOWN) return;
  ++errorsShown_;
  const auto* error = reinterpret_cast<const xcb_generic_error_t*>(event);
  std::fprintf(stderr, "  (X error %d on request %d.%d)\n", error->error_code, error->major_code,
               error->minor_code);
}

std::optional<WindowWatch::Seen> WindowWatch::waitForWindow(const Wanted& wanted, Process& child,
                                                            Clock::duration timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  std::vector<xcb_window_t> candidates;
  const int fd = xcb_get_file_descriptor(connection_);
  for (;;) {
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
      const Clock::time_point seen = Clock::now();
      noteError(event);
      const int type = event->response_type & 0x7f;
      xcb_window_t window = XCB_NONE;
      if (type == XCB_MAP_NOTIFY) window = reinterpret_cast<xcb_map_notify_event_t*>(event)->window;
      if (type == XCB_CONFIGURE_NOTIFY)
        window = reinterpret_cast<xcb_configure_notify_event_t*>(event)->window;
      std::free(event);
      if (window == XCB_NONE) continue;
      if (matches(window, wanted)) return Seen{seen, window};
      if (std::find(candidates.begin(), candidates.end(), window) == candidates.end())
        candidates.push_back(window);
    }
    if (xcb_connection_has_error(connection_)) fail("lost the connection to the X server");
    // A title or size set after the map shows up within the poll.
    for (xcb_window_t window : candidates)
      if (matches(window, wanted)) return Seen{Clock::now(), window};
    if (Clock::now() > deadline || !child.running()) return std::nullopt;
    pollfd watch{fd, POLLIN, 0};
    poll(&watch, 1, WINDOW_POLL_MS);
  }
}

WindowWatch::Ended WindowWatch::watchEnd(Process& child, xcb_window_t window, Clock::duration timeout) {
  Ended ended;
  const Clock::time_point deadline = Clock::now() + timeout;
  const int fd = xcb_get_file_descriptor(connection_);
  while (!ended.gone && Clock::now() < deadline) {
    pollfd watch[2] = {{child.pidfd(), POLLIN, 0}, {fd, POLLIN, 0}};
    if (poll(watch, 2, END_POLL_MS) < 0 && errno != EINTR) fail(std::string("poll: ") + std::strerror(errno));
    const Clock::time_point now = Clock::now();
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
      noteError(event);
      if ((event->response_type & 0x7f) == XCB_UNMAP_NOTIFY && !ended.unmapped &&
          reinterpret_cast<xcb_unmap_notify_event_t*>(event)->window == window)
        ended.unmapped = now;
      std::free(event);
    }
    if (watch[0].revents & POLLIN) ended.gone = now;
  }
  return ended;
}

xcb_atom_t WindowWatch::atom(const char* name) {
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
      nullptr);
  if (reply == nullptr) fail(std::string("cannot intern ") + name);
  const xcb_atom_t value = reply->atom;
  std::free(reply);
  return value;
}

bool WindowWatch::matches(xcb_window_t window, const Wanted& wanted) {
  const auto attributesCookie = xcb_get_window_attributes(connection_, window);
  const auto geometryCookie = xcb_get_geometry(connection_, window);
  const auto netNameCookie = xcb_get_property(connection_, 0, window, netWmName_, utf8String_, 0, 256);
  const auto nameCookie =
      xcb_get_property(connection_, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256);
  auto* attributes = xcb_get_window_attributes_reply(connection_, attributesCookie, nullptr);
  auto* geometry = xcb_get_geometry_reply(connection_, geometryCookie, nullptr);
  auto* netName = xcb_get_property_reply(connection_, netNameCookie, nullptr);
  auto* name = xcb_get_property_reply(connection_, nameCookie, nullptr);
  auto text = [](xcb_get_property_reply_t* reply) {
    if (reply == nullptr || reply->format != 8) return std::string();
    return std::string(static_cast<const char*>(xcb_get_property_value(reply)),
                       static_cast<std::size_t>(xcb_get_property_value_length(reply)));
  };
  std::string title = text(netName);
  if (title.empty()) title = text(name);
  const bool ok =
      attributes != nullptr && geometry != nullptr && attributes->map_state == XCB_MAP_STATE_VIEWABLE &&
      title == wanted.title &&
      (wanted.width == 0 || (geometry->width == wanted.width && geometry->height == wanted.height));
  std::free(attributes);
  std::free(geometry);
  std::free(netName);
  std::free(name);
  return ok;
}

}  // namespace support
