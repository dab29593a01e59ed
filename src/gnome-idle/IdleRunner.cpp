#include "gnome-idle/IdleRunner.h"

#include <glib-unix.h>

#include <csignal>
#include <cstdio>

#include "gnome-idle/Tunables.h"

namespace gnome_idle {
namespace {

const std::string MONITOR_BACK =
    std::string(MONITOR_BUS_NAME) +
    " left the session bus and came back (GNOME Shell restarted): watching the idle time again";
const std::string BUS_CLOSED = "the session bus closed the connection";

// GDBus prefixes remote errors with their D-Bus name and may span lines;
// the user gets one line.
std::string oneLine(GError* error) {
  g_dbus_error_strip_remote_error(error);
  std::string text = error->message;
  for (char& c : text) {
    if (c == '\n') c = ' ';
  }
  return text;
}

}  // namespace

IdleRunner::IdleRunner(GDBusConnection* bus, std::optional<std::uint64_t> timeoutSeconds, Saver& saver)
    : bus_(bus),
      givenTimeoutSeconds_(timeoutSeconds),
      saver_(saver),
      guards_(bus, {.released = [this] { reconsider(); },
                    .shieldUp = [this] { saver_.stop(); }}),
      idleDelay_([this] { idleDelayChanged(); }),
      timeoutMs_(chosenTimeoutMs()),
      loop_(g_main_loop_new(nullptr, FALSE)) {}

IdleRunner::~IdleRunner() {
  if (termSource_ != 0) g_source_remove(termSource_);
  if (intSource_ != 0) g_source_remove(intSource_);
  if (closedHandler_ != 0) g_signal_handler_disconnect(bus_, closedHandler_);
  if (nameWatch_ != 0) g_bus_unwatch_name(nameWatch_);
  if (firedSubscription_ != 0) g_dbus_connection_signal_unsubscribe(bus_, firedSubscription_);
  g_main_loop_unref(loop_);
  // Our watches go with our connection: Mutter drops a client's watches
  // when it leaves the bus.
}

int IdleRunner::run() {
  // GDBus would raise SIGTERM on itself when the bus goes, which would read
  // as a clean end here.
  g_dbus_connection_set_exit_on_close(bus_, FALSE);
  closedHandler_ = g_signal_connect(bus_, "closed", G_CALLBACK(&IdleRunner::onBusClosed), this);
  termSource_ = g_unix_signal_add(SIGTERM, &IdleRunner::onTermination, this);
  intSource_ = g_unix_signal_add(SIGINT, &IdleRunner::onTermination, this);

  if (!monitorPresent()) return status_;
  // Subscribed before the first watch exists, so no firing can slip by.
  firedSubscription_ = g_dbus_connection_signal_subscribe(bus_, MONITOR_BUS_NAME, MONITOR_INTERFACE, "WatchFired",
                                                          MONITOR_PATH, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                                          &IdleRunner::onSignal, this, nullptr);
  nameWatch_ = g_bus_watch_name_on_connection(bus_, MONITOR_BUS_NAME, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                              &IdleRunner::onMonitorAppeared, &IdleRunner::onMonitorVanished,
                                              this, nullptr);
  // Another desktop's session bus may lack these: the runner goes on
  // without them, as it did before it knew of them.
  if (const auto missing = guards_.start(); !missing.empty()) {
    std::fprintf(stderr, "%s: %s\n", PROGRAM_NAME, missing.c_str());
  }
  checkBlankedFirst();
  // A monitor gone already is waited for in the loop.
  if (!armIdleWatch() && ended_) return status_;
  if (!ended_) g_main_loop_run(loop_);
  return status_;
}

bool IdleRunner::monitorPresent() {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "NameHasOwner",
                                                g_variant_new("(s)", MONITOR_BUS_NAME), G_VARIANT_TYPE("(b)"),
                                                G_DBUS_CALL_FLAGS_NONE, CALL_TIMEOUT_MS, nullptr, &error);
  if (!reply) {
    fail(std::string("cannot ask the session bus for ") + MONITOR_BUS_NAME + ": " + oneLine(error));
    g_error_free(error);
    return false;
  }
  gboolean present = FALSE;
  g_variant_get(reply, "(b)", &present);
  g_variant_unref(reply);
  if (!present) fail(std::string("no ") + MONITOR_BUS_NAME + " on the session bus (is this a GNOME session?)");
  return present;
}

void IdleRunner::watchFired(std::uint32_t id) {
  // Stray ids are other clients' watches, or ours that we have removed.
  if (id == 0) return;
  if (id == idleWatch_) {
    idleWatch_ = 0;
    // Held back, the period waits on its user-active watch all the same:
    // the guards' letting go may start the saver within it.
    if (guards_.mayStartSaver()) startSaver();
    // Mutter keeps an idle watch and would fire it again in the next idle
    // period by itself; we take it out so that only input arms it.
    if (removeWatch(id)) armUserActiveWatch();
  } else if (id == activeWatch_) {
    // A user-active watch fires once and is gone.
    activeWatch_ = 0;
    armIdleWatch();
  }
}

void IdleRunner::reconsider() {
  if (ended_ || startedThisPeriod_ || saver_.running()) return;
  // Between a watch's firing and the next one's arming: cannot be, as
  // those calls block the loop.
  if (idleWatch_ == 0 && activeWatch_ == 0) return;
  GVariant* reply = nullptr;
  if (!call("GetIdletime", nullptr, "(t)", &reply)) return;
  guint64 idleMs = 0;
  g_variant_get(reply, "(t)", &idleMs);
  g_variant_unref(reply);
  // The user came back meanwhile (the user-active watch's firing may be
  // on its way), or the idle time is not over yet.
  if (idleMs < timeoutMs_ || !guards_.mayStartSaver()) return;
  startSaver();
  if (const auto id = idleWatch_; id != 0) {
    // Mutter holds its idle watches while gnome-session says idle is
    // inhibited, so this one has not fired: it is this period's all the
    // same.
    idleWatch_ = 0;
    if (removeWatch(id)) armUserActiveWatch();
  }
}

void IdleRunner::startSaver() {
  startedThisPeriod_ = true;
  if (const auto error = saver_.start(); !error.empty()) {
    // The next idle period may well succeed (the file may be back).
    std::fprintf(stderr, "%s: %s\n", PROGRAM_NAME, error.c_str());
  }
}

std::uint64_t IdleRunner::chosenTimeoutMs() const {
  return (givenTimeoutSeconds_ ? *givenTimeoutSeconds_ : defaultTimeoutSeconds(idleDelay_.seconds())) * 1000;
}

void IdleRunner::idleDelayChanged() {
  if (ended_) return;
  const auto before = timeoutMs_;
  timeoutMs_ = chosenTimeoutMs();
  checkBlankedFirst();
  // An armed idle watch waits the old time; one spent in this period
  // leaves the new time to the next.
  if (timeoutMs_ == before || idleWatch_ == 0) return;
  const auto id = idleWatch_;
  idleWatch_ = 0;
  if (removeWatch(id)) armIdleWatch();
}

void IdleRunner::checkBlankedFirst() {
  const auto delay = idleDelay_.seconds();
  const bool blankedFirst = delay && *delay != 0 && timeoutMs_ >= std::uint64_t{*delay} * 1000;
  if (blankedFirst && !toldBlankedFirst_) {
    const std::string which = givenTimeoutSeconds_ ? "--timeout " + std::to_string(*givenTimeoutSeconds_) + " s"
                                                   : "the idle time of " + std::to_string(timeoutMs_ / 1000) + " s";
    std::fprintf(stderr, "%s: %s is not shorter than GNOME's idle-delay of %u s: GNOME blanks the screen first\n",
                 PROGRAM_NAME, which.c_str(), static_cast<unsigned>(*delay));
  }
  // Told again only after it has been right in between.
  toldBlankedFirst_ = blankedFirst;
}

bool IdleRunner::armIdleWatch() {
  startedThisPeriod_ = false;
  GVariant* reply = nullptr;
  if (!call("AddIdleWatch", g_variant_new("(t)", static_cast<guint64>(timeoutMs_)), "(u)", &reply)) return false;
  guint32 id = 0;
  g_variant_get(reply, "(u)", &id);
  g_variant_unref(reply);
  idleWatch_ = id;
  return true;
}

bool IdleRunner::armUserActiveWatch() {
  GVariant* reply = nullptr;
  if (!call("AddUserActiveWatch", nullptr, "(u)", &reply)) return false;
  guint32 id = 0;
  g_variant_get(reply, "(u)", &id);
  g_variant_unref(reply);
  activeWatch_ = id;
  // Input between the idle firing and this watch would fire nothing: the
  // watch only sees input after it exists. The idle time tells: it has
  // dropped below the timeout only if the user came back meanwhile.
  if (!call("GetIdletime", nullptr, "(t)", &reply)) return false;
  guint64 idleMs = 0;
  g_variant_get(reply, "(t)", &idleMs);
  g_variant_unref(reply);
  if (idleMs >= timeoutMs_) return true;
  activeWatch_ = 0;
  return removeWatch(id) && armIdleWatch();
}

bool IdleRunner::removeWatch(std::uint32_t id) {
  return call("RemoveWatch", g_variant_new("(u)", id), nullptr, nullptr);
}

bool IdleRunner::call(const char* method, GVariant* parameters, const char* replyType, GVariant** reply) {
  GError* error = nullptr;
  // A call blocks the loop for one round trip; a firing that arrives
  // meanwhile waits in the main context and comes after the reply, so we
  // know the id it names.
  GVariant* result = g_dbus_connection_call_sync(
      bus_, MONITOR_BUS_NAME, MONITOR_PATH, MONITOR_INTERFACE, method, parameters,
      replyType ? G_VARIANT_TYPE(replyType) : nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, CALL_TIMEOUT_MS, nullptr,
      &error);
  if (!result) {
    // A call cut off by the end of the bus is that end, in the same words
    // as the watch on the bus would say; one cut off as the monitor goes
    // is its going, which the watch on its name will see too.
    if (g_dbus_connection_is_closed(bus_)) {
      fail(BUS_CLOSED);
    } else if (g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY) ||
               g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
               g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER)) {
      monitorLeft();
    } else {
      fail(std::string(MONITOR_BUS_NAME) + " " + method + " failed: " + oneLine(error));
    }
    g_error_free(error);
    return false;
  }
  if (reply) {
    *reply = result;
  } else {
    g_variant_unref(result);
  }
  return true;
}

void IdleRunner::fail(const std::string& message) {
  // Only the first failure is news: the ones after it follow from it.
  if (ended_) return;
  std::fprintf(stderr, "%s: %s\n", PROGRAM_NAME, message.c_str());
  ended_ = true;
  status_ = EXIT_FAILURE_AT_RUN;
  g_main_loop_quit(loop_);
}

void IdleRunner::onSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                          GVariant* parameters, gpointer self) {
  auto* runner = static_cast<IdleRunner*>(self);
  if (runner->ended_ || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(u)"))) return;
  guint32 id = 0;
  g_variant_get(parameters, "(u)", &id);
  runner->watchFired(id);
}

void IdleRunner::monitorLeft() {
  // Its watches went with it, and no firing can come while it is away.
  monitorAway_ = true;
  idleWatch_ = 0;
  activeWatch_ = 0;
}

void IdleRunner::monitorCameBack() {
  if (ended_ || !monitorAway_) return;
  monitorAway_ = false;
  std::fprintf(stderr, "%s: %s\n", PROGRAM_NAME, MONITOR_BACK.c_str());
  // The idle period in which the saver started goes on while the user is
  // still away (the user-active watch arms the idle watch instead if not);
  // otherwise a period begins, and the saver may be due at once.
  if (startedThisPeriod_ || saver_.running()) {
    armUserActiveWatch();
  } else if (armIdleWatch()) {
    reconsider();
  }
}

void IdleRunner::onMonitorAppeared(GDBusConnection*, const gchar*, const gchar*, gpointer self) {
  // Also called for the monitor that is there as the watch begins.
  static_cast<IdleRunner*>(self)->monitorCameBack();
}

void IdleRunner::onMonitorVanished(GDBusConnection*, const gchar*, gpointer self) {
  auto* runner = static_cast<IdleRunner*>(self);
  // The watcher also calls this, with no connection, when the bus itself
  // goes, before "closed".
  if (g_dbus_connection_is_closed(runner->bus_))
    runner->fail(BUS_CLOSED);
  else
    runner->monitorLeft();
}

void IdleRunner::onBusClosed(GDBusConnection*, gboolean, GError*, gpointer self) {
  static_cast<IdleRunner*>(self)->fail(BUS_CLOSED);
}

gboolean IdleRunner::onTermination(gpointer self) {
  auto* runner = static_cast<IdleRunner*>(self);
  if (!runner->ended_) {
    runner->ended_ = true;
    runner->status_ = EXIT_CLEAN;
    g_main_loop_quit(runner->loop_);
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace gnome_idle
