/*
 * Runs end-to-end tests against a private X server: it starts the program and helper tools as
 * child processes, then reads the result back from the screen. A Desktop builds a scratch
 * directory, then the server, then an XClient connected to it, and tears the client and server
 * down in reverse. Input and monitor changes go out through command-line helpers, while windows,
 * pixels, grabs and saver state are read over the client's own xcb connection. That connection is
 * driven by blocking round trips, and waiting for a window or its destruction means polling until
 * a deadline. Setup problems and failed requests that a test cannot do without end in fail(),
 * whereas a window that vanishes between two requests is passed over.
 */
#include "Harness.h"

#include <gtest/gtest.h>
#include <xcb/screensaver.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "support/Failure.h"

namespace e2e {

using support::fail;

// Prints in the X geometry style, for example: window 0x1a "Demo" 640x480+10+20. std::hex stays
// set on a stream, so std::dec has to come back before the sizes or they would print in
// hexadecimal too. A negative position shows as "+-5".
std::ostream& operator<<(std::ostream& out, const WindowInfo& window) {
  return out << "window 0x" << std::hex << window.id << std::dec << " \"" << window.title << "\" "
             << window.width << "x" << window.height << "+" << window.x << "+" << window.y;
}

// The leading "*" for a primary monitor is the same mark that xrandr uses. setMonitors prints
// these in its failure message.
std::ostream& operator<<(std::ostream& out, const Monitor& monitor) {
  return out << (monitor.primary ? "*" : "") << monitor.name << " " << monitor.width << "x" << monitor.height
             << "+" << monitor.x << "+" << monitor.y;
}

std::ostream& operator<<(std::ostream& out, const ScreenSaver& values) {
  return out << "{timeout " << values.timeout << ", cycle " << values.interval << ", prefer blanking "
             << values.preferBlanking << ", allow exposures " << values.allowExposures << "}";
}

// ---------------------------------------------------------------------------

XClient::XClient(const std::string& display) {
  int screenNumber = 0;
  // xcb_connect returns a connection object even when it fails, so the error has to be asked for
  // separately. It also fills in the screen number that the display string names, which the loop
  // below uses to step to that screen's entry.
  connection_ = xcb_connect(display.c_str(), &screenNumber);
  if (xcb_connection_has_error(connection_)) fail("cannot connect to X display " + display);
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
  for (int i = 0; i < screenNumber; ++i) xcb_screen_next(&screens);
  screen_ = screens.data;

  // Interned once here because the window searches and sendDeleteWindow use them repeatedly; an
  // atom keeps its value for as long as the server runs.
  netWmName_ = atom("_NET_WM_NAME");
  utf8String_ = atom("UTF8_STRING");
  wmProtocols_ = atom("WM_PROTOCOLS");
  wmDeleteWindow_ = atom("WM_DELETE_WINDOW");

  // XFixes answers nothing before the client has said which version it speaks.
  free(xcb_xfixes_query_version_reply(connection_, xcb_xfixes_query_version(connection_, 4, 0), nullptr));

  // MapNotify events for children of the root reach us only with this mask selected, and
  // takeMapNotifies depends on them. The sync makes sure the server has taken the mask before the
  // constructor returns, so a program started afterwards cannot map a window unseen.
  const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(connection_, screen_->root, XCB_CW_EVENT_MASK, &mask);
  sync();
}

XClient::~XClient() {
  xcb_disconnect(connection_);
}

// The server carries out one client's requests in order, so once this reply is back, everything
// sent earlier has been processed. Waiting for it also flushes xcb's output buffer and brings in
// events the server had sent before the reply. The focus itself is of no interest.
void XClient::sync() {
  free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

// The 0 is only_if_exists: an atom nobody has interned yet is created rather than reported as
// missing. Makes a round trip per call.
xcb_atom_t XClient::atom(const char* name) {
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      connection_, xcb_intern_atom(connection_, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
  if (reply == nullptr) fail(std::string("cannot intern ") + name);
  const xcb_atom_t value = reply->atom;
  free(reply);
  return value;
}

// Returns the raw bytes whatever the property's type. The length limit counts 4-byte units, so
// 1024 means at most 4096 bytes and a longer value is cut there. An unset property and a window
// that has gone both come back as an empty string, which callers take as "try the next name".
std::string XClient::property(xcb_window_t window, xcb_atom_t property) {
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      connection_, xcb_get_property(connection_, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
      nullptr);
  if (reply == nullptr) return {};
  std::string value(static_cast<const char*>(xcb_get_property_value(reply)),
                    static_cast<std::size_t>(xcb_get_property_value_length(reply)));
  free(reply);
  return value;
}

// Asks for the attributes and geometry of all children before reading any reply, so that batch
// costs about one round trip instead of two per window. The order of QueryTree, lowest in the
// stack first, is kept in the result.
std::vector<WindowInfo> XClient::mappedWindows() {
  std::vector<WindowInfo> windows;
  xcb_query_tree_reply_t* tree =
      xcb_query_tree_reply(connection_, xcb_query_tree(connection_, screen_->root), nullptr);
  if (tree == nullptr) return windows;
  const xcb_window_t* children = xcb_query_tree_children(tree);
  const int count = xcb_query_tree_children_length(tree);
  std::vector<xcb_get_window_attributes_cookie_t> attributes;
  std::vector<xcb_get_geometry_cookie_t> geometries;
  for (int i = 0; i < count; ++i) {
    attributes.push_back(xcb_get_window_attributes(connection_, children[i]));
    geometries.push_back(xcb_get_geometry(connection_, children[i]));
  }
  for (int i = 0; i < count; ++i) {
    // Either reply is null if the window was destroyed after the tree was read; such a window is
    // left out. Both replies still have to be fetched and freed, which is why the frees stand
    // outside the condition.
    xcb_get_window_attributes_reply_t* attr =
        xcb_get_window_attributes_reply(connection_, attributes[i], nullptr);
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(connection_, geometries[i], nullptr);
    if (attr != nullptr && geometry != nullptr && attr->map_state == XCB_MAP_STATE_VIEWABLE) {
      WindowInfo window{children[i],     property(children[i], netWmName_),
                        geometry->x,     geometry->y,
                        geometry->width, geometry->height};
      // _NET_WM_NAME comes first and the older WM_NAME is used when it is missing or empty.
      // findClient follows the same order, so both searches see the same title.
      if (window.title.empty()) window.title = property(children[i], XCB_ATOM_WM_NAME);
      windows.push_back(window);
    }
    free(attr);
    free(geometry);
  }
  free(tree);
  return windows;
}

// The title has to match exactly. With several matches the one lowest in the stack is returned,
// and only direct children of the root are considered; a client inside a window manager's frame
// needs findClient.
std::optional<WindowInfo> XClient::findMapped(const std::string& title) {
  for (const WindowInfo& window : mappedWindows())
    if (window.title == title) return window;
  return std::nullopt;
}

namespace {

// Looks every `interval` until `find` has the window, the time is up, or
// `owner` has ended.
template <typename Find>
std::optional<WindowInfo> pollFor(Find find, Millis timeout, Process* owner, Millis interval) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    // The look comes before the checks, so even a zero timeout gives one try. An owner that has
    // ended stops the polling after the current look, which spares a test the full timeout when
    // the program exits early.
    if (auto window = find()) return window;
    if (Clock::now() >= deadline || (owner != nullptr && !owner->running())) return std::nullopt;
    sleepFor(interval);
  }
}

}  // namespace

std::optional<WindowInfo> XClient::waitForWindow(const std::string& title, Millis timeout, Process* owner) {
  return pollFor([&] { return findMapped(title); }, timeout, owner, 3ms);
}

// Polls the window's attributes until the request fails, which it does once the id no longer names
// a window. An unmapped window still answers, so hiding alone does not count. As in pollFor, there
// is at least one look whatever the timeout.
bool XClient::waitUntilDestroyed(xcb_window_t window, Millis timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    // Passing an error pointer hands ownership of the X error to us, so it is freed along with the
    // reply; at most one of the two is set, and free accepts null.
    xcb_generic_error_t* error = nullptr;
    xcb_get_window_attributes_reply_t* reply =
        xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window), &error);
    const bool gone = reply == nullptr;
    free(reply);
    free(error);
    if (gone) return true;
    if (Clock::now() >= deadline) return false;
    sleepFor(2ms);
  }
}

std::vector<xcb_window_t> XClient::takeMapNotifies() {
  // Without this round trip, a MapNotify the server has already produced might still be on its way
  // and would turn up in the next call instead.
  sync();
  while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
    // The top bit of response_type marks events sent with SendEvent; masking it off leaves the
    // plain type. Events of other kinds that the root mask brings in are dropped here, so this
    // loop also keeps the queue from growing.
    if ((event->response_type & 0x7F) == XCB_MAP_NOTIFY)
      mapped_.push_back(reinterpret_cast<xcb_map_notify_event_t*>(event)->window);
    free(event);
  }
  // Swapping with an empty vector hands over the list and clears mapped_ in one step, so a window
  // is reported once per mapping and not again by the next call.
  std::vector<xcb_window_t> taken;
  taken.swap(mapped_);
  return taken;
}

// Reads from the root window, whose image includes the windows shown on it, so the result is what
// is on the screen, overlaps included. The pointer's cursor is not part of it; pointerHidden looks
// at that. The rectangle has to lie within the screen, or the server refuses the request and this
// fails. All planes are asked for with ~0u.
Image XClient::grab(int x, int y, int width, int height) {
  xcb_get_image_reply_t* reply =
      xcb_get_image_reply(connection_,
                          xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, screen_->root,
                                        static_cast<int16_t>(x), static_cast<int16_t>(y),
                                        static_cast<uint16_t>(width), static_cast<uint16_t>(height), ~0u),
                          nullptr);
  if (reply == nullptr) fail("GetImage failed");
  // A 24-bit Xvfb screen stores 32-bit little-endian pixels, 0x00RRGGBB.
  const auto* data = reinterpret_cast<const uint8_t*>(xcb_get_image_data(reply));
  const int length = xcb_get_image_data_length(reply);
  // The length check settles two assumptions of the loop below at once: four bytes per pixel and
  // no padding between rows. A 10x2 area must give exactly 80 bytes. The reply is freed before
  // fail because control does not come back from there.
  if (reply->depth != 24 || length != width * height * 4) {
    free(reply);
    fail("unexpected image layout");
  }
  Image image(width, height);
  for (int row = 0; row < height; ++row)
    for (int column = 0; column < width; ++column) {
      // Bytes run blue, green, red, unused in memory, so red is p[2]. With a width of 10, the
      // pixel at column 3 of row 1 starts at byte (1 * 10 + 3) * 4 = 52.
      const uint8_t* p = data + (std::size_t(row) * width + column) * 4;
      image.at(column, row) = rgb(p[2], p[1], p[0]);
    }
  free(reply);
  return image;
}

ScreenSaver XClient::screenSaver() {
  xcb_get_screen_saver_reply_t* reply =
      xcb_get_screen_saver_reply(connection_, xcb_get_screen_saver(connection_), nullptr);
  if (reply == nullptr) fail("GetScreenSaver failed");
  const ScreenSaver values{reply->timeout, reply->interval, reply->prefer_blanking, reply->allow_exposures};
  free(reply);
  return values;
}

// Asks for the cursor image now in effect rather than tracking what a program requested, so it
// holds whichever client set the cursor.
bool XClient::pointerHidden() {
  xcb_generic_error_t* error = nullptr;
  xcb_xfixes_get_cursor_image_reply_t* reply =
      xcb_xfixes_get_cursor_image_reply(connection_, xcb_xfixes_get_cursor_image(connection_), &error);
  if (reply == nullptr) {
    // The server refuses to show a cursor that a client gone wrong left
    // behind (Wine's pointer clip once gave BadAccess here). That is a fault
    // to see beside the test's other checks, not a reason to stop them.
    ADD_FAILURE() << "cannot read the pointer's image: XFixes GetCursorImage gave X error "
                  << (error != nullptr ? static_cast<int>(error->error_code) : -1);
    std::free(error);
    return true;
  }
  // Pixels are ARGB with alpha in the top byte: 0x00FFFFFF counts as transparent, 0x01000000 does
  // not. One pixel with any alpha is enough to call the pointer visible, and an image without
  // pixels counts as hidden.
  const uint32_t* pixels = xcb_xfixes_get_cursor_image_cursor_image(reply);
  const int count = xcb_xfixes_get_cursor_image_cursor_image_length(reply);
  bool transparent = true;
  for (int i = 0; i < count; ++i)
    if ((pixels[i] >> 24) != 0) transparent = false;
  free(reply);
  return transparent;
}

// The position is relative to the root, so it can be compared directly with monitor and window
// positions from findClient.
std::pair<int, int> XClient::pointer() {
  xcb_query_pointer_reply_t* reply =
      xcb_query_pointer_reply(connection_, xcb_query_pointer(connection_, screen_->root), nullptr);
  if (reply == nullptr) fail("QueryPointer failed");
  const std::pair<int, int> at{reply->root_x, reply->root_y};
  free(reply);
  return at;
}

// The X protocol has no query for grabs, so this tries to take one on the root. Only
// AlreadyGrabbed means yes; a missing reply or another status gives false. When the try succeeds
// we hold the keyboard for a moment, and other clients may see focus events from it.
bool XClient::keyboardGrabbedElsewhere() {
  xcb_grab_keyboard_reply_t* reply =
      xcb_grab_keyboard_reply(connection_,
                              xcb_grab_keyboard(connection_, 0, screen_->root, XCB_CURRENT_TIME,
                                                XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                              nullptr);
  const bool elsewhere = reply != nullptr && reply->status == XCB_GRAB_STATUS_ALREADY_GRABBED;
  // A grab is released only if we got it. The sync below then makes sure the server has let go
  // before the caller sends input, which would otherwise still be directed to us.
  if (reply != nullptr && reply->status == XCB_GRAB_STATUS_SUCCESS)
    xcb_ungrab_keyboard(connection_, XCB_CURRENT_TIME);
  free(reply);
  sync();
  return elsewhere;
}

// Works as keyboardGrabbedElsewhere does. The empty event mask and the two XCB_NONE values mean
// that the brief grab asks for no pointer events, does not confine the pointer and leaves the
// cursor's shape alone.
bool XClient::pointerGrabbedElsewhere() {
  xcb_grab_pointer_reply_t* reply =
      xcb_grab_pointer_reply(connection_,
                             xcb_grab_pointer(connection_, 0, screen_->root, 0, XCB_GRAB_MODE_ASYNC,
                                              XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
                             nullptr);
  const bool elsewhere = reply != nullptr && reply->status == XCB_GRAB_STATUS_ALREADY_GRABBED;
  if (reply != nullptr && reply->status == XCB_GRAB_STATUS_SUCCESS)
    xcb_ungrab_pointer(connection_, XCB_CURRENT_TIME);
  free(reply);
  sync();
  return elsewhere;
}

void XClient::paintDesktop(Pixel color) {
  // A 24-bit TrueColor visual takes 0xRRGGBB as the pixel value.
  const uint32_t pixel = color;
  // A new background pixel does not repaint what is already there, so the clear must follow. Width
  // and height of 0 in ClearArea mean "to the far edge", which covers the whole root; windows on
  // top keep their contents.
  xcb_change_window_attributes(connection_, screen_->root, XCB_CW_BACK_PIXEL, &pixel);
  xcb_clear_area(connection_, 0, screen_->root, 0, 0, 0, 0);
  sync();
}

// Asks the window's own client to close, without a window manager in between. The sync shows only
// that the server has passed the message on; the program reacts in its own time, so follow up with
// waitUntilDestroyed or a wait for its exit.
void XClient::sendDeleteWindow(xcb_window_t window) {
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = window;
  event.type = wmProtocols_;
  event.data.data32[0] = wmDeleteWindow_;
  event.data.data32[1] = XCB_CURRENT_TIME;
  // No event mask: the event goes to the client that created the window,
  // which is how ICCCM has a window manager deliver it.
  xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
  sync();
}

// Unlike findMapped, this descends into the tree, one level per pass. A match nearer the root wins
// over a deeper one.
std::optional<WindowInfo> XClient::findClient(const std::string& title) {
  // Breadth first from the root: frames hold clients a level or two down.
  std::vector<xcb_window_t> level{screen_->root};
  // Depth 0 examines the root's children, so the search ends at four levels below the root. A
  // window that disappears before its children are read is simply skipped.
  for (int depth = 0; depth < 4 && !level.empty(); ++depth) {
    std::vector<xcb_window_t> next;
    for (const xcb_window_t parent : level) {
      xcb_query_tree_reply_t* tree =
          xcb_query_tree_reply(connection_, xcb_query_tree(connection_, parent), nullptr);
      if (tree == nullptr) continue;
      const xcb_window_t* children = xcb_query_tree_children(tree);
      next.insert(next.end(), children, children + xcb_query_tree_children_length(tree));
      free(tree);
    }
    for (const xcb_window_t window : next) {
      std::string name = property(window, netWmName_);
      if (name.empty()) name = property(window, XCB_ATOM_WM_NAME);
      // The title is compared before anything else is asked, so windows with another title cost no
      // further round trips. An unviewable match does not end the search, since another window may
      // carry the same title.
      if (name != title) continue;
      xcb_get_window_attributes_reply_t* attr = xcb_get_window_attributes_reply(
          connection_, xcb_get_window_attributes(connection_, window), nullptr);
      const bool viewable = attr != nullptr && attr->map_state == XCB_MAP_STATE_VIEWABLE;
      free(attr);
      if (!viewable) continue;
      xcb_get_geometry_reply_t* geometry =
          xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr);
      // GetGeometry gives a position relative to the parent, which inside a frame is not where the
      // window is on screen. Translating the window's own origin to the root fixes that: a client
      // at 1,20 in a borderless frame at 100,50 comes out as 101,70. Only the size is taken from
      // the geometry.
      xcb_translate_coordinates_reply_t* at = xcb_translate_coordinates_reply(
          connection_, xcb_translate_coordinates(connection_, window, screen_->root, 0, 0), nullptr);
      std::optional<WindowInfo> found;
      if (geometry != nullptr && at != nullptr)
        found = WindowInfo{window, name, at->dst_x, at->dst_y, geometry->width, geometry->height};
      free(geometry);
      free(at);
      if (found) return found;
    }
    level.swap(next);
  }
  return std::nullopt;
}

std::optional<WindowInfo> XClient::waitForClient(const std::string& title, Millis timeout, Process* owner) {
  return pollFor([&] { return findClient(title); }, timeout, owner, 5ms);
}

// Asking for type ATOM means that a property of another type yields no value and so an empty list.
// Up to 256 atoms are read; each name then takes its own round trip.
std::vector<std::string> XClient::atomNames(xcb_window_t window, const char* name) {
  std::vector<std::string> names;
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      connection_, xcb_get_property(connection_, 0, window, atom(name), XCB_ATOM_ATOM, 0, 256), nullptr);
  if (reply == nullptr) return names;
  const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
  // The value length is in bytes and an atom takes four, so 12 bytes are 3 atoms. The array lies
  // inside the reply, which therefore has to stay allocated until the loop is done.
  const int count = xcb_get_property_value_length(reply) / 4;
  for (int i = 0; i < count; ++i) {
    xcb_get_atom_name_reply_t* atomName =
        xcb_get_atom_name_reply(connection_, xcb_get_atom_name(connection_, atoms[i]), nullptr);
    if (atomName == nullptr) continue;
    // The name in the reply has no terminating zero, so its length must be given.
    names.emplace_back(xcb_get_atom_name_name(atomName),
                       static_cast<std::size_t>(xcb_get_atom_name_name_length(atomName)));
    free(atomName);
  }
  free(reply);
  return names;
}

// Reads one 32-bit window id from the root, so a property that is set gives exactly 4 bytes and an
// unset one gives 0. Useful to wait on before requestClose, which needs a manager to act on it.
bool XClient::windowManagerRunning() {
  xcb_get_property_reply_t* reply =
      xcb_get_property_reply(connection_,
                             xcb_get_property(connection_, 0, screen_->root, atom("_NET_SUPPORTING_WM_CHECK"),
                                              XCB_ATOM_WINDOW, 0, 1),
                             nullptr);
  const bool announced = reply != nullptr && xcb_get_property_value_length(reply) == 4;
  free(reply);
  return announced;
}

// The message names the window to close in its window field but is sent to the root, where the
// substructure masks deliver it to the window manager. Our own client selects SubstructureNotify
// there as well, so it receives a copy, which takeMapNotifies discards.
void XClient::requestClose(xcb_window_t window) {
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = window;
  event.type = atom("_NET_CLOSE_WINDOW");
  event.data.data32[0] = XCB_CURRENT_TIME;
  // 2: the request comes from a pager, that is, from the user.
  event.data.data32[1] = 2;
  xcb_send_event(connection_, 0, screen_->root,
                 XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                 reinterpret_cast<const char*>(&event));
  sync();
}

// Only the state "on" counts; off and disabled both give false. This is the server's built-in
// saver, separate from any window a program shows as its own.
bool XClient::serverSaverOn() {
  xcb_screensaver_query_info_reply_t* reply = xcb_screensaver_query_info_reply(
      connection_, xcb_screensaver_query_info(connection_, screen_->root), nullptr);
  if (reply == nullptr) fail("MIT-SCREEN-SAVER QueryInfo failed");
  const bool on = reply->state == XCB_SCREENSAVER_STATE_ON;
  free(reply);
  return on;
}

// ---------------------------------------------------------------------------

Desktop::Desktop(Size screen)
    : work_(std::make_unique<TempDir>("tarvolin-e2e")),
      server_(std::make_unique<XServer>(work_->path() / "xvfb.log", screen.width, screen.height)),
      client_(std::make_unique<XClient>(server_->display())) {
  // Read before any program has run on this server, so later changes can be compared with the
  // untouched values.
  defaults_ = client_->screenSaver();
  std::filesystem::create_directory(work() / "runtime");
  // XDG_RUNTIME_DIR is expected to be accessible to its owner alone; the default mode of a new
  // directory would usually be wider.
  std::filesystem::permissions(work() / "runtime", std::filesystem::perms::owner_all);
  std::filesystem::create_directory(work() / "home");
}

Desktop::~Desktop() {
  // Our client goes before the server so nothing waits on a dead socket.
  client_.reset();
  // work_ is left to the destruction of the members, after this body, so the directory holding the
  // server's log outlasts the server.
  server_.reset();
}

// Affects only later calls of start, and replaces an earlier runner and its environment rather
// than adding to them. Helpers started with startTool are not run through it.
void Desktop::runProgramThrough(std::vector<std::string> runner, std::map<std::string, std::string> env) {
  runner_ = std::move(runner);
  runnerEnv_ = std::move(env);
}

std::unique_ptr<Process> Desktop::start(const std::vector<std::string>& arguments,
                                        const RunOptions& options) {
  Process::Setup setup;
  // The runner's words come first, then the program, then the arguments: a runner {"a", "b"} with
  // the argument "-x" gives a, b, program, -x. Without a runner the program is argv[0].
  setup.argv = runner_;
  setup.argv.push_back(E2E_TARVOLIN);
  setup.argv.insert(setup.argv.end(), arguments.begin(), arguments.end());
  setup.env = {{"PATH", "/usr/bin:/bin"},
               {"LANG", "C.UTF-8"},
               {"DISPLAY", display()},
               {"XDG_RUNTIME_DIR", (work() / "runtime").string()},
               {"HOME", (work() / "home").string()},
               {"QT_QPA_PLATFORM", "xcb"}};
  // Later entries win: the defaults, then the runner's, then this run's options. Only the options
  // can remove an entry, by an empty value; an empty value from the runner is set as an empty
  // variable.
  for (const auto& [name, value] : runnerEnv_) setup.env[name] = value;
  for (const auto& [name, value] : options.env) {
    if (value.empty())
      setup.env.erase(name);
    else
      setup.env[name] = value;
  }
  setup.gate = options.gate;
  setup.closedFds = options.closedFds;
  // Counting first numbers the runs from 1 and gives each its own output files, so several
  // programs can run at once and an earlier run's output stays readable.
  const int run = ++runs_;
  setup.stdoutPath = work() / ("run-" + std::to_string(run) + ".out");
  setup.stderrPath = work() / ("run-" + std::to_string(run) + ".err");
  return std::make_unique<Process>(setup);
}

std::unique_ptr<Process> Desktop::startTool(const std::string& program,
                                            const std::vector<std::string>& arguments) {
  return startTool(program, arguments, {});
}

// Helpers have their own counter and their own HOME, so their logs and settings stay apart from
// the program's. An empty value in env is passed on as an empty variable here, where start would
// remove the entry.
std::unique_ptr<Process> Desktop::startTool(const std::string& program,
                                            const std::vector<std::string>& arguments,
                                            const std::map<std::string, std::string>& env) {
  Process::Setup setup;
  setup.argv = {program};
  setup.argv.insert(setup.argv.end(), arguments.begin(), arguments.end());
  setup.env = {{"PATH", "/usr/bin:/bin"}, {"DISPLAY", display()}, {"HOME", (work() / "tool-home").string()}};
  for (const auto& [name, value] : env) setup.env[name] = value;
  const int run = ++tools_;
  setup.stdoutPath = work() / ("tool-" + std::to_string(run) + ".out");
  setup.stderrPath = work() / ("tool-" + std::to_string(run) + ".err");
  return std::make_unique<Process>(setup);
}

std::string Desktop::tool(const std::string& program, const std::vector<std::string>& arguments) {
  return tool(program, arguments, {});
}

std::string Desktop::tool(const std::string& program, const std::vector<std::string>& arguments,
                          const std::map<std::string, std::string>& env) {
  const std::unique_ptr<Process> helper = startTool(program, arguments, env);
  const std::optional<ExitStatus> status = helper->waitExit(20s);
  // Three outcomes count as failure: still running after 20 seconds, ended by something other than
  // a normal exit, and a non-zero exit code. In the first there is no status, so the message
  // leaves out the "with" part. The helper's stderr is included either way.
  if (!status || !status->exitedNormally() || status->code() != 0) {
    std::ostringstream problem;
    problem << helper->commandLine() << " failed";
    if (status) problem << " with " << *status;
    problem << ": " << helper->stderrText();
    fail(problem.str());
  }
  return helper->stdoutText();
}

void Desktop::movePointer(int x, int y) {
  xdotool({"mousemove", std::to_string(x), std::to_string(y)});
}

void Desktop::setXftDpi(int dpi) {
  const std::filesystem::path resources = work() / "Xresources";
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // xrdb reads it. Merging keeps whatever other resources the server already has, and calling this
  // again replaces the earlier Xft.dpi.
  std::ofstream(resources) << "Xft.dpi: " << dpi << "\n";
  tool(E2E_XRDB, {"-nocpp", "-merge", resources.string()});
}

std::vector<Monitor> Desktop::monitors() {
  // Lines such as " 1: RIGHT 1280/339x1024/271+1280+0 " after a count line.
  std::istringstream listing(tool(E2E_XRANDR, {"--listmonitors"}));
  std::vector<Monitor> found;
  std::string line;
  // Drops the count line, which is not a monitor.
  std::getline(listing, line);
  while (std::getline(listing, line)) {
    std::istringstream fields(line);
    std::string index, name, geometry;
    if (!(fields >> index >> name >> geometry)) continue;
    Monitor monitor;
    // "+" marks a monitor RandR made for an output, "*" the primary.
    monitor.primary = name.find('*') < name.find_first_not_of("+*");
    monitor.name = name.substr(name.find_first_not_of("+*"));
    int widthMm = 0, heightMm = 0;
    // All six numbers must be read for the monitor to count. The example line gives width 1280,
    // height 1024, x 1280 and y 0; the millimetres are read only to get past them.
    if (std::sscanf(geometry.c_str(), "%d/%dx%d/%d+%d+%d", &monitor.width, &widthMm, &monitor.height,
                    &heightMm, &monitor.x, &monitor.y) == 6)
      found.push_back(monitor);
  }
  // Sorted by name so that setMonitors can compare the list with its own, whatever order RandR
  // reports.
  std::sort(found.begin(), found.end(), [](const Monitor& a, const Monitor& b) { return a.name < b.name; });
  return found;
}

void Desktop::setMonitor(const Monitor& monitor, const std::string& output) {
  // Sizes in millimetres as a 96 dpi monitor would report them.
  const auto mm = [](int pixels) { return std::to_string((pixels * 254 + 480) / 960); };
  const std::string geometry = std::to_string(monitor.width) + "/" + mm(monitor.width) + "x" +
                               std::to_string(monitor.height) + "/" + mm(monitor.height) + "+" +
                               std::to_string(monitor.x) + "+" + std::to_string(monitor.y);
  tool(E2E_XRANDR, {"--setmonitor", (monitor.primary ? "*" : "") + monitor.name, geometry, output});
}

void Desktop::setMonitors(const std::vector<Monitor>& wanted) {
  // Xvfb's one output is "screen"; the first monitor takes it over, and with
  // it the place of the monitor RandR made for it.
  for (std::size_t i = 0; i < wanted.size(); ++i) setMonitor(wanted[i], i == 0 ? "screen" : "none");
  // Reads the monitors back because success of the helper does not show that the old monitor has
  // gone. The comparison covers name, position, size and the primary mark, with order taken out by
  // sorting a copy.
  std::vector<Monitor> sorted = wanted;
  std::sort(sorted.begin(), sorted.end(), [](const Monitor& a, const Monitor& b) { return a.name < b.name; });
  const std::vector<Monitor> now = monitors();
  if (now != sorted) {
    std::ostringstream problem;
    problem << "RandR lists";
    for (const Monitor& monitor : now) problem << " [" << monitor << "]";
    problem << " after the monitors were set";
    fail(problem.str());
  }
}

// Tied to no output, so the monitors already there keep theirs. Nothing is read back, unlike in
// setMonitors.
void Desktop::addMonitor(const Monitor& monitor) {
  setMonitor(monitor, "none");
}

void Desktop::removeMonitor(const std::string& name) {
  tool(E2E_XRANDR, {"--delmonitor", name});
}

// ---------------------------------------------------------------------------

std::filesystem::path artifactPath(const std::string& label) {
  std::string name = "unnamed";
  if (const auto* test = testing::UnitTest::GetInstance()->current_test_info())
    name = std::string(test->test_suite_name()) + "." + test->name();
  name += "-" + label + ".png";
  // Parameterised tests have slashes in their names, which would otherwise be taken for
  // directories: "Sizes/Saver.Draws/0" with the label "full" becomes Sizes_Saver.Draws_0-full.png.
  for (char& c : name)
    if (c == '/' || c == ' ') c = '_';
  // Whoever writes there first makes it: a fresh build has none, and a
  // screenshot by another program (grim) will not make it for us.
  std::error_code ignored;
  std::filesystem::create_directories(E2E_ARTIFACTS, ignored);
  return std::filesystem::path(E2E_ARTIFACTS) / name;
}

void printFigure(const std::string& what, long long value, const std::string& unit) {
  std::string test = "?";
  if (const auto* info = testing::UnitTest::GetInstance()->current_test_info())
    test = std::string(info->test_suite_name()) + "." + info->name();
  // "figure: " lines are what `make test` gathers after the run.
  std::printf("figure: %s: %lld %s (%s)\n", what.c_str(), value, unit.c_str(), test.c_str());
  // Flushed at once so that the line is out even if the test process ends abruptly later on.
  std::fflush(stdout);
  std::error_code ignored;
  std::filesystem::create_directories(E2E_ARTIFACTS, ignored);
  // Opened for appending, so figures from separate tests and test processes collect in one log. A
  // line has three tab-separated fields: the test, what was measured, and the value with its unit.
  // A log that cannot be opened does not fail the test; the printed line remains.
  std::ofstream log(std::filesystem::path(E2E_ARTIFACTS) / "figures.log", std::ios::app);
  log << test << "\t" << what << "\t" << value << " " << unit << "\n";
}

}  // namespace e2e
