#include "launcher/Module1.h"
#include "platform/linux/DesktopChoice.h"
#include "platform/posix/SignalPipe.h"
#include "platform/posix/StandardFds.h"
#include "platform/wayland/WaylandClient.h"
#include "platform/wayland/WaylandPlatform.h"
#include "platform/x11/HostedSaver.h"
#include "platform/x11/QtConnection.h"
#include "platform/x11/X11Platform.h"

namespace {

// Before any library's initializer, as soon as the loader has the program
// in place: Qt's libraries take milliseconds to initialise, and a stop
// signal in them would otherwise kill the program with its default action.
void catchStopSignalsFirst(int, char**, char**) {
  platform::endAtOnceOnStopSignals();
  platform::ignoreBrokenPipes();
}
[[gnu::section(".preinit_array"), gnu::used]] void (*const catchFirst)(int, char**,
                                                                       char**) = catchStopSignalsFirst;

}  // namespace

int main(int argc, char** argv) {
  platform::openClosedStandardFds();
  if (std::unique_ptr<platform::WaylandClient> session = platform::reachWaylandSession()) {
    // Qt's dialogs are on Xwayland where its Wayland plugin is missing.
    platform::WaylandPlatform platform(argc, argv, std::move(session), platform::finishQtX11Connection);
    Module1::Main(platform);
  } else {
    platform::X11Platform platform(argc, argv);
    // A saver manager's window, where one is named, is where the saver draws.
    if (std::unique_ptr<platform::Platform> hosted = platform::platformInHostWindow(platform))
      Module1::Main(*hosted);
    else
      Module1::Main(platform);
  }
}
