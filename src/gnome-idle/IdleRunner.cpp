#include "gnome-idle/IdleRunner.h"

#include <glib-unix.h>

#include <csignal>
#include <cstdio>

#include "gnome-idle/Tunables.h"

namespace gnome_idle {
namespace {

const std::string MONITOR_LEFT = std::string(MONITOR_BUS_NAME) + " left the session bus";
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

IdleRunner::IdleRunner(GDBusConnection* bus, std::uint64_t timeoutMs, Saver& saver)
    : bus_(bus), timeoutMs_(timeoutMs), saver_(saver), loop_(g_main_loop_new(nullptr, FALSE)) {}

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
  nameWatch_ = g_bus_watch_name_on_connection(bus_, MONITOR_BUS_NAME, G_BUS_NAME_WATCHER_FLAGS_NONE, nullptr,
                                              &IdleRunner::onMonitorVanished, this, nullptr);
  if (!armIdleWatch()) return status_;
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
    if (const auto error = saver_.start(); !error.empty()) {
      // The next idle period may well succeed (the file may be back).
      std::fprintf(stderr, "%s: %s\n", PROGRAM_NAME, error.c_str());
    }
    // Mutter keeps an idle watch and would fire it again in the next idle
    // period by itself; we take it out so that only input arms it.
    if (removeWatch(id)) armUserActiveWatch();
  } else if (id == activeWatch_) {
    // A user-active watch fires once and is gone.
    activeWatch_ = 0;
    armIdleWatch();
  }
}

bool IdleRunner::armIdleWatch() {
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
    // A call cut off by the end of the monitor or of the bus is that end,
    // and says so in the same words as the watch on the name would.
    if (g_dbus_connection_is_closed(bus_)) {
      fail(BUS_CLOSED);
    } else if (g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY) ||
               g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
               g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER)) {
      fail(MONITOR_LEFT);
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

void IdleRunner::onMonitorVanished(GDBusConnection*, const gchar*, gpointer self) {
  auto* runner = static_cast<IdleRunner*>(self);
  // The watcher also calls this, with no connection, when the bus itself
  // goes, before "closed".
  runner->fail(g_dbus_connection_is_closed(runner->bus_) ? BUS_CLOSED : MONITOR_LEFT);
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
