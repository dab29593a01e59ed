#include "gnome-idle/IdleDelay.h"

#include <algorithm>
#include <string>
#include <utility>

#include "gnome-idle/Tunables.h"

namespace gnome_idle {

std::uint64_t defaultTimeoutSeconds(std::optional<std::uint32_t> idleDelaySeconds) {
  if (!idleDelaySeconds || *idleDelaySeconds == 0) return DEFAULT_TIMEOUT_SECONDS;
  const std::uint64_t delay = *idleDelaySeconds;
  const std::uint64_t before = delay > BLANK_LEAD_SECONDS ? delay - BLANK_LEAD_SECONDS : 0;
  return std::min(std::max(before, MIN_DEFAULT_TIMEOUT_SECONDS), MAX_TIMEOUT_SECONDS);
}

IdleDelay::IdleDelay(std::function<void()> changed) : changed_(std::move(changed)) {
  // g_settings_new() would abort the program on a missing schema.
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  if (!source) return;
  GSettingsSchema* schema = g_settings_schema_source_lookup(source, SESSION_SCHEMA, TRUE);
  if (!schema) return;
  bool usable = false;
  if (g_settings_schema_has_key(schema, IDLE_DELAY_KEY)) {
    GSettingsSchemaKey* key = g_settings_schema_get_key(schema, IDLE_DELAY_KEY);
    usable = g_variant_type_equal(g_settings_schema_key_get_value_type(key), G_VARIANT_TYPE_UINT32);
    g_settings_schema_key_unref(key);
  }
  if (usable) {
    settings_ = g_settings_new_full(schema, nullptr, nullptr);
    // GSettings tells of a key's changes only once it has been read with a
    // handler connected: connect first.
    const std::string signal = std::string("changed::") + IDLE_DELAY_KEY;
    changedHandler_ = g_signal_connect(settings_, signal.c_str(), G_CALLBACK(&IdleDelay::onChanged), this);
    seconds_ = g_settings_get_uint(settings_, IDLE_DELAY_KEY);
  }
  g_settings_schema_unref(schema);
}

IdleDelay::~IdleDelay() {
  if (changedHandler_ != 0) g_signal_handler_disconnect(settings_, changedHandler_);
  if (settings_) g_object_unref(settings_);
}

void IdleDelay::onChanged(GSettings* settings, const gchar*, gpointer self) {
  auto* delay = static_cast<IdleDelay*>(self);
  const std::uint32_t seconds = g_settings_get_uint(settings, IDLE_DELAY_KEY);
  // A backend may tell of a write that left the value as it was.
  if (delay->seconds_ == seconds) return;
  delay->seconds_ = seconds;
  delay->changed_();
}

}  // namespace gnome_idle
