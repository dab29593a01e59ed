#include "launcher/Module1.h"

#include <QApplication>
#include <QSocketNotifier>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "launcher/ModeChoice.h"
#include "platform/ClockRandom.h"
#include "platform/CommandLine.h"
#include "platform/Ending.h"
#include "platform/InstanceLock.h"
#include "platform/QtEventPump.h"
#include "platform/Services.h"
#include "platform/SignalWatcher.h"
#include "platform/X11SystemSettings.h"
#include "saver/Form1.h"
#include "settings/Form2.h"

bool Module1::quitRequested = false;

namespace {

// With no session bus to be found, Qt's accessibility bridge has libdbus
// autolaunch one, which writes ~/.dbus and leaves a bus daemon running after
// us. An address that names no transport makes the bridge give up quietly.
void keepDbusFromAutolaunching() {
  if (std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr) return;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::error_code ignored;
  if (runtime != nullptr && std::filesystem::exists(std::filesystem::path(runtime) / "bus", ignored)) return;
  setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
}

[[noreturn]] void end() {
  platform::ProcessEnding ending;
  ending.end();
}

[[noreturn]] void showPasswordMessage() {
  platform::messageBox(QStringLiteral("パスワードには対応していませんm(_ _)m"));
  end();
}

[[noreturn]] void showSettings() {
  platform::ProcessEnding ending;
  Form2 settings(ending);
  settings.load();
  QApplication::exec();
  end();
}

[[noreturn]] void runSaver() {
  platform::QtEventPump pump;
  platform::ClockRandom random;
  platform::X11SystemSettings systemSettings;
  platform::ProcessEnding ending;
  // A signal asks for the same close as a key would, so the desktop is put
  // back however the saver is stopped.
  platform::SignalWatcher signals([](int) { Module1::quitRequested = true; });
  Form1 saver(Module1::quitRequested, {pump, random, systemSettings, ending});
  saver.load();
  end();
}

}  // namespace

void Module1::Main(int argc, char** argv) {
  const std::string arguments = platform::argumentString(argc, argv);
  platform::InstanceLock instance(platform::instanceScopeForDisplay(std::getenv("DISPLAY")));
  if (instance.anotherCopyRuns()) end();

  const Mode mode = chooseMode(arguments);
  if (mode == Mode::Preview) end();

  // Qt is given no arguments of ours: it would take "-display", "-reverse" and
  // the like for its own.
  static int qtArgc = 1;
  static char programName[] = "tarvolin";
  static char* qtArgv[] = {argc > 0 && argv[0] != nullptr ? argv[0] : programName, nullptr};
  keepDbusFromAutolaunching();
  QApplication application(qtArgc, qtArgv);
  QApplication::setQuitOnLastWindowClosed(false);

  // Copies that come to ask whether we run wait in the backlog; let them go.
  std::unique_ptr<QSocketNotifier> callers;
  if (instance.listeningSocket() >= 0) {
    callers = std::make_unique<QSocketNotifier>(instance.listeningSocket(), QSocketNotifier::Read);
    QObject::connect(callers.get(), &QSocketNotifier::activated, [&instance] { instance.dropCallers(); });
  }

  switch (mode) {
    case Mode::Password: showPasswordMessage();
    case Mode::Settings: showSettings();
    case Mode::Saver: runSaver();
    case Mode::Preview: end();
  }
  end();
}
