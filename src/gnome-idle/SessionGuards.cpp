#include "gnome-idle/SessionGuards.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "gnome-idle/Tunables.h"

namespace gnome_idle {
namespace {

constexpr const char* PROPERTIES_INTERFACE = "org.freedesktop.DBus.Properties";

bool isAbsence(const GError* error) {
  return g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
         g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER) ||
         g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SPAWN_EXEC_FAILED) ||
         g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND);
}

// Whether a PropertiesChanged of gnome-session's may have freed idle: the
// inhibited actions changed to a set without it, or changed unsaid.
bool mayReleaseIdle(GVariant* parameters) {
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sa{sv}as)"))) return false;
  GVariant* changed = nullptr;
  const gchar** invalidated = nullptr;
  g_variant_get(parameters, "(&s@a{sv}^a&s)", nullptr, &changed, &invalidated);
  bool releases = false;
  guint32 actions = 0;
  if (g_variant_lookup(changed, SESSION_INHIBITED_PROPERTY, "u", &actions)) {
    releases = (actions & IDLE_INHIBIT_FLAG) == 0;
  }
  for (const gchar** name = invalidated; name && *name; ++name) {
    if (std::strcmp(*name, SESSION_INHIBITED_PROPERTY) == 0) releases = true;
  }
  g_free(invalidated);
  g_variant_unref(changed);
  return releases;
}

}  // namespace

SessionGuards::SessionGuards(GDBusConnection* bus, Events events) : bus_(bus), events_(std::move(events)) {}

SessionGuards::~SessionGuards() {
  for (const guint subscription :
       {removedSubscription_, propertiesSubscription_, activeSubscription_, publicActiveSubscription_}) {
    if (subscription != 0) g_dbus_connection_signal_unsubscribe(bus_, subscription);
  }
  for (const guint nameWatch : {sessionWatch_, shellShieldWatch_, publicShieldWatch_}) {
    if (nameWatch != 0) g_bus_unwatch_name(nameWatch);
  }
}

std::string SessionGuards::start() {
  // Followed before they are first asked, so no change falls between.
  removedSubscription_ = subscribe(SESSION_BUS_NAME, SESSION_INTERFACE, "InhibitorRemoved", SESSION_PATH, nullptr);
  propertiesSubscription_ =
      subscribe(SESSION_BUS_NAME, PROPERTIES_INTERFACE, "PropertiesChanged", SESSION_PATH, SESSION_INTERFACE);
  // The proxy passes the shell's signal on: whichever name answers below,
  // its signal is the one heeded.
  activeSubscription_ = subscribe(SHELL_SHIELD_BUS_NAME, SHIELD_INTERFACE, "ActiveChanged", SHIELD_PATH, nullptr);
  publicActiveSubscription_ = subscribe(SHIELD_BUS_NAME, SHIELD_INTERFACE, "ActiveChanged", SHIELD_PATH, nullptr);
  sessionWatch_ = watch(SESSION_BUS_NAME);
  shellShieldWatch_ = watch(SHELL_SHIELD_BUS_NAME);
  publicShieldWatch_ = watch(SHIELD_BUS_NAME);

  GError* error = nullptr;
  ask(SESSION_BUS_NAME, SESSION_PATH, SESSION_INTERFACE, "IsInhibited", g_variant_new("(u)", IDLE_INHIBIT_FLAG),
      G_DBUS_CALL_FLAGS_NO_AUTO_START, &error);
  const bool session = error == nullptr;
  sessionOwned_ = session;
  g_clear_error(&error);
  // The shell itself first: no proxy in between, nothing to start. The
  // public name may be a proxy that this call starts.
  ask(SHELL_SHIELD_BUS_NAME, SHIELD_PATH, SHIELD_INTERFACE, "GetActive", nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START,
      &error);
  shellShieldOwned_ = error == nullptr;
  if (error) {
    g_clear_error(&error);
    ask(SHIELD_BUS_NAME, SHIELD_PATH, SHIELD_INTERFACE, "GetActive", nullptr, G_DBUS_CALL_FLAGS_NONE, &error);
    publicShieldOwned_ = error == nullptr;
  }
  g_clear_error(&error);
  const bool shield = shellShieldOwned_ || publicShieldOwned_;

  if (session && shield) return {};
  const std::string shieldNames = std::string(SHELL_SHIELD_BUS_NAME) + " or " + SHIELD_BUS_NAME;
  if (!session && !shield) {
    return std::string("no ") + SESSION_BUS_NAME + ", " + shieldNames +
           " on the session bus: the saver starts regardless of apps that inhibit idle and of the lock screen";
  }
  if (!session) {
    return std::string("no ") + SESSION_BUS_NAME + " on the session bus: the saver starts regardless of apps that "
                                                   "inhibit idle";
  }
  return "no " + shieldNames + " on the session bus: the saver starts regardless of the lock screen";
}

bool SessionGuards::mayStartSaver() {
  if (sessionAway_ || shellShieldAway_) return false;
  // Both asked every time: a film may play under the lock screen.
  const bool inhibited = askNow(SESSION_BUS_NAME, SESSION_PATH, SESSION_INTERFACE, "IsInhibited",
                                g_variant_new("(u)", IDLE_INHIBIT_FLAG));
  const char* shield = shellShieldOwned_ ? SHELL_SHIELD_BUS_NAME : publicShieldOwned_ ? SHIELD_BUS_NAME : nullptr;
  const bool shielded = shield && askNow(shield, SHIELD_PATH, SHIELD_INTERFACE, "GetActive", nullptr);
  return !inhibited && !shielded;
}

bool SessionGuards::ask(const char* name, const char* path, const char* interface, const char* method,
                        GVariant* parameters, GDBusCallFlags flags, GError** error) {
  GVariant* reply = g_dbus_connection_call_sync(bus_, name, path, interface, method, parameters, G_VARIANT_TYPE("(b)"),
                                                flags, CALL_TIMEOUT_MS, nullptr, error);
  if (!reply) return false;
  gboolean answer = FALSE;
  g_variant_get(reply, "(b)", &answer);
  g_variant_unref(reply);
  return answer;
}

bool SessionGuards::askNow(const char* name, const char* path, const char* interface, const char* method,
                           GVariant* parameters) {
  GError* error = nullptr;
  const bool answer = ask(name, path, interface, method, parameters, G_DBUS_CALL_FLAGS_NO_AUTO_START, &error);
  if (error) {
    // Not there is what start() has told already; anything else is news.
    if (!isAbsence(error)) {
      g_dbus_error_strip_remote_error(error);
      std::string text = error->message;
      for (char& c : text) {
        if (c == '\n') c = ' ';
      }
      std::fprintf(stderr, "%s: %s %s failed, so it holds nothing back: %s\n", PROGRAM_NAME, name, method,
                   text.c_str());
    }
    g_error_free(error);
  }
  return answer;
}

guint SessionGuards::subscribe(const char* sender, const char* interface, const char* signal, const char* path,
                               const char* arg0) {
  return g_dbus_connection_signal_subscribe(bus_, sender, interface, signal, path, arg0, G_DBUS_SIGNAL_FLAGS_NONE,
                                            &SessionGuards::onSignal, this, nullptr);
}

void SessionGuards::onSignal(GDBusConnection*, const gchar*, const gchar*, const gchar* interface,
                             const gchar* signal, GVariant* parameters, gpointer self) {
  auto* guards = static_cast<SessionGuards*>(self);
  if (std::strcmp(signal, "InhibitorRemoved") == 0) {
    guards->events_.released();
  } else if (std::strcmp(interface, PROPERTIES_INTERFACE) == 0) {
    if (mayReleaseIdle(parameters)) guards->events_.released();
  } else if (std::strcmp(signal, "ActiveChanged") == 0 && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) {
    gboolean active = FALSE;
    g_variant_get(parameters, "(b)", &active);
    if (active) {
      guards->events_.shieldUp();
    } else {
      guards->events_.released();
    }
  }
}

guint SessionGuards::watch(const char* name) {
  return g_bus_watch_name_on_connection(bus_, name, G_BUS_NAME_WATCHER_FLAGS_NONE, &SessionGuards::onAppeared,
                                        &SessionGuards::onVanished, this, nullptr);
}

bool* SessionGuards::awayFlag(const char* name) {
  if (std::strcmp(name, SESSION_BUS_NAME) == 0) return &sessionAway_;
  return std::strcmp(name, SHELL_SHIELD_BUS_NAME) == 0 ? &shellShieldAway_ : nullptr;
}

bool& SessionGuards::ownedFlag(const char* name) {
  if (std::strcmp(name, SESSION_BUS_NAME) == 0) return sessionOwned_;
  return std::strcmp(name, SHELL_SHIELD_BUS_NAME) == 0 ? shellShieldOwned_ : publicShieldOwned_;
}

void SessionGuards::onAppeared(GDBusConnection*, const gchar* name, const gchar*, gpointer self) {
  auto* guards = static_cast<SessionGuards*>(self);
  // Asked from now on: a shell that built its shield after we started.
  guards->ownedFlag(name) = true;
  bool* away = guards->awayFlag(name);
  if (away == nullptr || !*away) return;
  // Back after a restart: what it says can be heeded again.
  *away = false;
  guards->events_.released();
}

void SessionGuards::onVanished(GDBusConnection*, const gchar* name, gpointer self) {
  auto* guards = static_cast<SessionGuards*>(self);
  bool& owned = guards->ownedFlag(name);
  if (!owned) return;
  // Its inhibitors or its shield went with it; but the one that comes in
  // its place, as GNOME Shell restarts, may lock the screen at once. The
  // public name is a proxy that D-Bus starts on demand and that may go
  // by itself: the shell's own name tells.
  owned = false;
  if (bool* away = guards->awayFlag(name)) *away = true;
  guards->events_.released();
}

}  // namespace gnome_idle
