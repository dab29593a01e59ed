#pragma once

#include <glib.h>

#include <string>
#include <variant>

namespace gnome_idle {

struct SaverNotFound {
  std::string message;
};

// The saver's path: `given` if set (a path, or a name looked up on PATH),
// else the one installed beside this program, else the one on PATH.
std::variant<std::string, SaverNotFound> findSaver(const std::string& given);

// The saver we started, reaped as soon as it ends. It ends on input by
// itself, and outlives us if we end first; only GNOME's shield coming over
// it ends it from here.
class Saver {
 public:
  explicit Saver(std::string path);
  ~Saver();
  Saver(const Saver&) = delete;
  Saver& operator=(const Saver&) = delete;

  bool running() const { return pid_ != 0; }
  // Starts it unless the copy started before still runs (it would refuse
  // a second copy anyway). Empty, or why it could not start.
  std::string start();
  // SIGTERM, which the saver takes as a clean end; it is reaped as usual.
  void stop();

 private:
  static void onEnded(GPid pid, gint status, gpointer self);

  std::string path_;
  GPid pid_ = 0;
  guint endWatch_ = 0;
};

}  // namespace gnome_idle
