#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <optional>

namespace gnome_idle {

// The runner's idle time where the user gives none: a little before GNOME
// blanks the screen (idle-delay, 0 for never), or the plain default where
// GNOME never blanks or its settings are not there at all.
std::uint64_t defaultTimeoutSeconds(std::optional<std::uint32_t> idleDelaySeconds);

// GNOME's idle-delay, followed as the user changes it in Settings.
class IdleDelay {
 public:
  // `changed` runs after each change of the key's value.
  explicit IdleDelay(std::function<void()> changed);
  ~IdleDelay();
  IdleDelay(const IdleDelay&) = delete;
  IdleDelay& operator=(const IdleDelay&) = delete;

  // Nothing where GNOME's session schema is not installed (another
  // desktop, a bare system).
  std::optional<std::uint32_t> seconds() const { return seconds_; }

 private:
  static void onChanged(GSettings*, const gchar*, gpointer self);

  std::function<void()> changed_;
  GSettings* settings_ = nullptr;
  gulong changedHandler_ = 0;
  std::optional<std::uint32_t> seconds_;
};

}  // namespace gnome_idle
