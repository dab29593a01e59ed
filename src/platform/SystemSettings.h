#pragma once

namespace platform {

// The two desktop settings the saver changes while it runs: the pointer's
// visibility and whether the system's screen saver is marked active.
class SystemSettings {
 public:
  virtual ~SystemSettings() = default;

  // Raises (true) or lowers (false) the pointer's display count, which starts
  // at 0; the pointer is hidden while the count is below 0. Returns the count.
  virtual int showCursor(bool show) = 0;

  // Notes how the system's screen saver is set, so that restoring can put
  // back exactly that.
  virtual void rememberScreenSaver() = 0;
  // Marks the system's screen saver active, for the current logon only.
  virtual void activateScreenSaver() = 0;
  // Puts back what rememberScreenSaver() found; does nothing if it found
  // nothing.
  virtual void restoreScreenSaver() = 0;
};

}  // namespace platform
