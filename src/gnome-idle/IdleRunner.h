#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <optional>
#include <string>

#include "gnome-idle/IdleDelay.h"
#include "gnome-idle/Saver.h"
#include "gnome-idle/SessionGuards.h"

namespace gnome_idle {

// One idle period, one saver at most: Mutter's idle watch starts the saver,
// its user-active watch arms the idle watch again. Between the two it
// sleeps in GLib's main loop. GNOME's manners come first: no start while an
// app inhibits idle or the shield is up (a start follows once they let go,
// if the user is still away), and the shield coming up ends the saver.
class IdleRunner {
 public:
  // Without `timeoutSeconds`, the idle time follows GNOME's idle-delay.
  IdleRunner(GDBusConnection* bus, std::optional<std::uint64_t> timeoutSeconds, Saver& saver);
  ~IdleRunner();
  IdleRunner(const IdleRunner&) = delete;
  IdleRunner& operator=(const IdleRunner&) = delete;

  // Until SIGTERM or SIGINT (EXIT_CLEAN), or until the bus or the idle
  // monitor fails us (one line on stderr, EXIT_FAILURE_AT_RUN). The idle
  // monitor leaving the bus is not a failure: GNOME Shell restarts (Alt+F2
  // r, or after a crash) take it away for a moment, and the runner waits
  // for it to come back, starting no saver meanwhile.
  int run();

 private:
  static void onSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                       gpointer self);
  static void onMonitorAppeared(GDBusConnection*, const gchar*, const gchar*, gpointer self);
  static void onMonitorVanished(GDBusConnection*, const gchar*, gpointer self);
  static void onBusClosed(GDBusConnection*, gboolean, GError*, gpointer self);
  static gboolean onTermination(gpointer self);

  void watchFired(std::uint32_t id);
  // An inhibitor or the shield let go: the saver may be due now.
  void reconsider();
  void startSaver();
  std::uint64_t chosenTimeoutMs() const;
  void idleDelayChanged();
  // One line when GNOME would blank the screen before the saver starts.
  void checkBlankedFirst();
  bool monitorPresent();
  // Each false return has ended the run with a message.
  bool armIdleWatch();
  bool armUserActiveWatch();
  bool removeWatch(std::uint32_t id);
  bool call(const char* method, GVariant* parameters, const char* replyType, GVariant** reply);
  // The monitor went, its watches with it; and came back, where the watches
  // are set again from its idle time.
  void monitorLeft();
  void monitorCameBack();
  void fail(const std::string& message);

  GDBusConnection* bus_;
  std::optional<std::uint64_t> givenTimeoutSeconds_;
  Saver& saver_;
  SessionGuards guards_;
  IdleDelay idleDelay_;
  std::uint64_t timeoutMs_;
  GMainLoop* loop_;
  int status_ = 0;
  bool ended_ = false;
  // Mutter numbers its watches from 1, so 0 stands for none.
  std::uint32_t idleWatch_ = 0;
  std::uint32_t activeWatch_ = 0;
  // This idle period has had its start, whether or not the saver still
  // runs: one that ended at once is not started again and again.
  bool startedThisPeriod_ = false;
  bool toldBlankedFirst_ = false;
  // The idle monitor has left the bus and not come back: nobody can tell
  // whether the user is idle.
  bool monitorAway_ = false;
  guint firedSubscription_ = 0;
  guint nameWatch_ = 0;
  gulong closedHandler_ = 0;
  guint termSource_ = 0;
  guint intSource_ = 0;
};

}  // namespace gnome_idle
