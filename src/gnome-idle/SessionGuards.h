#pragma once

#include <gio/gio.h>

#include <functional>
#include <string>

namespace gnome_idle {

// What holds the saver back on GNOME: an app that inhibits idle through
// gnome-session (a film playing), and the shell's shield (the screen
// blanked or locked). Both are asked at the moment of a start, so a change
// still on its way to us cannot slip past; their signals say when to ask
// again, or when the saver must go.
class SessionGuards {
 public:
  struct Events {
    // An inhibitor went, the shield came down, or either left the bus:
    // the saver may be due now.
    std::function<void()> released;
    // GNOME blanked or locked the screen.
    std::function<void()> shieldUp;
  };

  SessionGuards(GDBusConnection* bus, Events events);
  ~SessionGuards();
  SessionGuards(const SessionGuards&) = delete;
  SessionGuards& operator=(const SessionGuards&) = delete;

  // Follows both, and asks each once: empty if both answer, else a line
  // for the user saying which is not there and what goes unheeded. One
  // that comes later is heeded from then on.
  std::string start();
  // Neither holds the saver back now. One that is not there, or does not
  // answer, holds nothing back; but one that was there and left the bus
  // (GNOME Shell restarting, gnome-session crashing) holds the saver back
  // until it is back: whether the screen is locked, or a film plays, is
  // not known meanwhile.
  bool mayStartSaver();

 private:
  static void onSignal(GDBusConnection*, const gchar*, const gchar*, const gchar* interface, const gchar* signal,
                       GVariant* parameters, gpointer self);
  static void onAppeared(GDBusConnection*, const gchar* name, const gchar*, gpointer self);
  static void onVanished(GDBusConnection*, const gchar* name, gpointer self);
  bool& ownedFlag(const char* name);
  // Null for a name whose going leaves nothing unknown.
  bool* awayFlag(const char* name);
  guint watch(const char* name);

  // The answer, or false with `error` set (if given).
  bool ask(const char* name, const char* path, const char* interface, const char* method, GVariant* parameters,
           GDBusCallFlags flags, GError** error);
  bool askNow(const char* name, const char* path, const char* interface, const char* method, GVariant* parameters);
  guint subscribe(const char* sender, const char* interface, const char* signal, const char* path,
                  const char* arg0);

  GDBusConnection* bus_;
  Events events_;
  guint removedSubscription_ = 0;
  guint propertiesSubscription_ = 0;
  guint activeSubscription_ = 0;
  guint publicActiveSubscription_ = 0;
  guint sessionWatch_ = 0;
  guint shellShieldWatch_ = 0;
  guint publicShieldWatch_ = 0;
  // Each name as last seen on the bus: only one that was there can go.
  bool sessionOwned_ = false;
  bool shellShieldOwned_ = false;
  bool publicShieldOwned_ = false;
  // Names that were there and left, not yet back.
  bool sessionAway_ = false;
  bool shellShieldAway_ = false;
};

}  // namespace gnome_idle
