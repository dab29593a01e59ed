/*
 * Reads the X server's DPMS settings and idle time over xcb, forces power levels, and works out
 * which level an idle time calls for. XcbDpmsServer asks for its connection anew at each call and
 * does without when there is none or the extension is missing. levelDueAt() and nextPowerStep()
 * talk to no server: both walk the timeouts through forEachStep(), and their callbacks end the
 * walk by returning false.
 */
#include "platform/x11/DisplayPower.h"

#include <xcb/dpms.h>
#include <xcb/screensaver.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>

namespace platform {
namespace {

template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

// xcb allocates replies with malloc and leaves them to the caller, so they need free, not delete.
// A null reply, from a failed request, stays a null pointer to test for.
template <typename Reply>
ReplyPtr<Reply> owned(Reply* reply) {
  return ReplyPtr<Reply>(reply, &std::free);
}

bool extensionPresent(xcb_connection_t* connection, xcb_extension_t* extension) {
  // A request of an extension the server lacks would close the connection.
  const xcb_query_extension_reply_t* data = xcb_get_extension_data(connection, extension);
  // This data belongs to xcb's own cache for the connection, so it must not be freed as a reply
  // is.
  return data != nullptr && data->present;
}

// A number above 3 has no level of its own and counts as Off, so the cast never makes a value
// outside the enum.
PowerLevel levelOf(uint16_t dpmsMode) {
  return dpmsMode <= static_cast<uint16_t>(PowerLevel::Off) ? static_cast<PowerLevel>(dpmsMode)
                                                            : PowerLevel::Off;
}

}  // namespace

std::optional<DpmsState> XcbDpmsServer::state() {
  xcb_connection_t* connection = connection_ ? connection_() : nullptr;
  if (connection == nullptr || !extensionPresent(connection, &xcb_dpms_id)) return std::nullopt;
  // Asked together: one round trip.
  const xcb_dpms_capable_cookie_t capableCookie = xcb_dpms_capable(connection);
  const xcb_dpms_get_timeouts_cookie_t timeoutsCookie = xcb_dpms_get_timeouts(connection);
  const xcb_dpms_info_cookie_t infoCookie = xcb_dpms_info(connection);
  // All three replies are collected before any is tested, as one left unread would stay queued in
  // the connection.
  const auto capable = owned(xcb_dpms_capable_reply(connection, capableCookie, nullptr));
  const auto timeouts = owned(xcb_dpms_get_timeouts_reply(connection, timeoutsCookie, nullptr));
  const auto info = owned(xcb_dpms_info_reply(connection, infoCookie, nullptr));
  if (!capable || !capable->capable || !timeouts || !info) return std::nullopt;
  return DpmsState{info->state != 0, std::chrono::seconds(timeouts->standby_timeout),
                   std::chrono::seconds(timeouts->suspend_timeout),
                   std::chrono::seconds(timeouts->off_timeout), levelOf(info->power_level)};
}

std::optional<std::chrono::milliseconds> XcbDpmsServer::idleTime() {
  xcb_connection_t* connection = connection_ ? connection_() : nullptr;
  if (connection == nullptr || !extensionPresent(connection, &xcb_screensaver_id)) return std::nullopt;
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
  const auto info = owned(
      xcb_screensaver_query_info_reply(connection, xcb_screensaver_query_info(connection, root), nullptr));
  if (!info) return std::nullopt;
  return std::chrono::milliseconds(info->ms_since_user_input);
}

void XcbDpmsServer::forceLevel(PowerLevel level) {
  xcb_connection_t* connection = connection_ ? connection_() : nullptr;
  if (connection == nullptr || !extensionPresent(connection, &xcb_dpms_id)) return;
  xcb_dpms_force_level(connection, static_cast<uint16_t>(level));
  // xcb only queues the request, and nothing here waits for a reply, so without the flush the
  // level might not be sent for a long time.
  xcb_flush(connection);
}

namespace {

// The levels with their timeouts, shallowest first.
std::array<std::pair<PowerLevel, std::chrono::seconds>, 3> steps(const DpmsState& state) {
  return {{{PowerLevel::Standby, state.standby},
           {PowerLevel::Suspend, state.suspend},
           {PowerLevel::Off, state.off}}};
}

// Calls `each` with every level that has a timeout and the idle time it is
// due at, shallowest first. The server takes timeouts only in this order; a
// deeper level with a shorter one would still not come before the level
// above it.
template <typename Each>
void forEachStep(const DpmsState& state, Each each) {
  if (!state.enabled) return;
  std::chrono::milliseconds latest{0};
  for (const auto& [level, timeout] : steps(state)) {
    if (timeout.count() == 0) continue;
    // Carries the latest due time forward, so due times never fall: standby 600 s, suspend 300 s
    // and off 900 s come due at 600, 600 and 900 s.
    latest = std::max<std::chrono::milliseconds>(latest, timeout);
    if (!each(PowerStep{level, latest})) return;
  }
}

}  // namespace

PowerLevel levelDueAt(const DpmsState& state, std::chrono::milliseconds idle) {
  PowerLevel due = PowerLevel::On;
  forEachStep(state, [&](const PowerStep& step) {
    // With standby at 600 s and off at 1200 s, an idle time of 700 s passes the first step and
    // ends the walk at the second, giving Standby. At exactly 600 s standby is already due.
    if (idle < step.dueAtIdle) return false;
    due = step.level;
    return true;
  });
  return due;
}

std::optional<PowerStep> nextPowerStep(const DpmsState& state, PowerLevel reached) {
  std::optional<PowerStep> next;
  forEachStep(state, [&](const PowerStep& step) {
    // Steps come shallowest first, so the first one deeper than `reached` is the nearest. With
    // Standby reached and no suspend timeout, that is Off.
    if (step.level > reached) next = step;
    return !next;
  });
  return next;
}

}  // namespace platform
