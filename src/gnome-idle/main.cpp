// tarvolin-gnome-idle: starts "tarvolin /s" after GNOME has seen no input
// for a while. GNOME gives Wayland clients no idle protocol, so we ask
// Mutter's idle monitor on the session bus instead.

#include <gio/gio.h>

#include <cstdio>
#include <string>
#include <vector>

#include "gnome-idle/IdleRunner.h"
#include "gnome-idle/Options.h"
#include "gnome-idle/Saver.h"
#include "gnome-idle/Tunables.h"

namespace {

int complain(const std::string& message, int status) {
  std::fprintf(stderr, "%s: %s\n", gnome_idle::PROGRAM_NAME, message.c_str());
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace gnome_idle;
  const auto parsed = parseOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (const auto* usage = std::get_if<UsageError>(&parsed)) {
    return complain(usage->message + " (" + usageText() + ")", EXIT_USAGE);
  }
  const auto& options = std::get<Options>(parsed);
  if (options.help) {
    std::printf("%s\n", usageText().c_str());
    return EXIT_CLEAN;
  }

  const auto found = findSaver(options.saver);
  if (const auto* missing = std::get_if<SaverNotFound>(&found)) {
    // A --saver that points nowhere is a wrong command line; a missing
    // installed saver is a broken installation.
    return complain(missing->message, options.saver.empty() ? EXIT_FAILURE_AT_RUN : EXIT_USAGE);
  }
  Saver saver(std::get<std::string>(found));

  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    std::string message = std::string("cannot reach the session bus: ") + error->message;
    g_error_free(error);
    for (char& c : message) {
      if (c == '\n') c = ' ';
    }
    return complain(message, EXIT_FAILURE_AT_RUN);
  }
  int status = EXIT_FAILURE_AT_RUN;
  {
    IdleRunner runner(bus, options.timeoutSeconds, saver);
    status = runner.run();
  }
  g_object_unref(bus);
  return status;
}
