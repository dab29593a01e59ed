#include "launcher/Module1.h"

#include "launcher/ModeChoice.h"
#include "saver/Form1.h"
#include "settings/Form2.h"

bool Module1::quitRequested = false;

namespace {

void showPasswordMessage(platform::Platform& platform) {
  platform.messageBox("パスワードには対応していませんm(_ _)m");
}

void showSettings(platform::Platform& platform) {
  Form2 settings(platform);
  settings.load();
  platform.serveForms();
}

void runSaver(platform::Platform& platform) {
  // A stop request asks for the same close as a key would, so the desktop
  // is put back however the saver is stopped.
  platform.onStopRequest([] { Module1::quitRequested = true; });
  Form1 saver(Module1::quitRequested, platform);
  saver.load();
}

}  // namespace

void Module1::Main(platform::Platform& platform) {
  if (platform.anotherCopyRuns()) return platform.ending().end();

  switch (chooseMode(platform.argumentString())) {
    case Mode::Password: showPasswordMessage(platform); break;
    case Mode::Settings: showSettings(platform); break;
    case Mode::Saver: runSaver(platform); break;
    case Mode::Preview: break;
  }
  platform.ending().end();
}
