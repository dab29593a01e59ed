#pragma once

#include <optional>

namespace platform {

// The X server's screen-saver values, as `xset q` shows them.
struct ScreenSaverValues {
  int timeout = 0;  // seconds; 0 means the server's screen saver is off
  int interval = 0;
  int preferBlanking = 0;
  int allowExposures = 0;
  friend bool operator==(const ScreenSaverValues&, const ScreenSaverValues&) = default;
};

// The two desktop settings the saver changes while it runs.
class SystemSettings {
 public:
  virtual ~SystemSettings() = default;

  // Raises (true) or lowers (false) the pointer's display count, which starts
  // at 0; the pointer is hidden while the count is below 0. Returns the count.
  virtual int showCursor(bool show) = 0;

  // Active means a non-zero timeout. Making it active when it is off asks for
  // the server's default timeout; the other three values are kept.
  virtual void setScreenSaverActive(bool active) = 0;

  // Empty where there is no X server to ask.
  virtual std::optional<ScreenSaverValues> screenSaverValues() = 0;
  virtual void setScreenSaverValues(const ScreenSaverValues& values) = 0;
};

}  // namespace platform
