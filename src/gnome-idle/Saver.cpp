#include "gnome-idle/Saver.h"

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>
#include <utility>

#include "gnome-idle/Tunables.h"

namespace gnome_idle {
namespace {

bool isProgram(const std::filesystem::path& path) {
  std::error_code error;
  // Directories usually pass X_OK too, hence the test for a regular file. With the error_code, a
  // path that cannot be examined gives false instead of throwing.
  return std::filesystem::is_regular_file(path, error) && access(path.c_str(), X_OK) == 0;
}

std::string onPath(const std::string& name) {
  gchar* found = g_find_program_in_path(name.c_str());
  std::string path = found ? found : "";
  g_free(found);
  return path;
}

}  // namespace

std::variant<std::string, SaverNotFound> findSaver(const std::string& given) {
  if (!given.empty()) {
    if (given.find('/') == std::string::npos) {
      if (auto path = onPath(given); !path.empty()) return path;
      return SaverNotFound{"--saver: no program \"" + given + "\" on PATH"};
    }
    if (isProgram(given)) return given;
    return SaverNotFound{"--saver: \"" + given + "\" is not an executable file"};
  }
  // /proc/self/exe resolves links, so a runner linked into PATH still finds
  // the saver of its own installation.
  std::error_code error;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) {
    const auto beside = self.parent_path() / SAVER_NAME;
    if (isProgram(beside)) return beside.string();
  }
  if (auto path = onPath(SAVER_NAME); !path.empty()) return path;
  return SaverNotFound{std::string("cannot find ") + SAVER_NAME + " beside this program or on PATH"};
}

Saver::Saver(std::string path) : path_(std::move(path)) {}

Saver::~Saver() {
  // The watch holds a bare pointer to this object, so it must not outlive it.
  if (endWatch_ != 0) g_source_remove(endWatch_);
  if (pid_ != 0) g_spawn_close_pid(pid_);
}

std::string Saver::start() {
  if (running()) return {};
  gchar* argv[] = {const_cast<gchar*>(path_.c_str()), const_cast<gchar*>(SAVER_SWITCH), nullptr};
  GError* error = nullptr;
  GPid pid = 0;
  // GLib closes every descriptor above 2 in the child, our bus connection's
  // among them.
  if (!g_spawn_async(nullptr, argv, nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &pid, &error)) {
    std::string message = "cannot start " + path_ + ": " + error->message;
    g_error_free(error);
    return message;
  }
  pid_ = pid;
  // DO_NOT_REAP_CHILD leaves reaping to this watch; without it an ended child would stay a zombie
  // and running() would stay true.
  endWatch_ = g_child_watch_add(pid_, &Saver::onEnded, this);
  return {};
}

void Saver::stop() {
  // Not reaped yet, so the pid is still the saver's, never another's.
  if (running()) kill(pid_, SIGTERM);
}

void Saver::onEnded(GPid pid, gint, gpointer self) {
  auto* saver = static_cast<Saver*>(self);
  g_spawn_close_pid(pid);
  saver->pid_ = 0;
  // The source ends with this call.
  saver->endWatch_ = 0;
}

}  // namespace gnome_idle
