#include "platform/x11/LostDisplay.h"

#include <dlfcn.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/Tunables.h"
#include "platform/x11/DisplaySockets.h"

namespace platform {
namespace {

// Made before any crash, so the crash handler only has to connect.
DisplaySockets sockets;
// A connection of our own to the server, made as the watch starts: it
// hangs up when that very server goes. Whether something listens at the
// display's address says less, since another server may take the number
// the moment it is free.
int keptConnectionFd = -1;

// The line said when a crash comes with the server gone, ready for write().
char crashLine[256] = {};
std::size_t crashLineLength = 0;

std::function<void()> lostHandler;
QtMessageHandler previousHandler = nullptr;
bool holding = false;
std::vector<QString> held;

void say(const QString& formatted) {
  std::fprintf(stderr, "%s\n", qPrintable(formatted));
}

void sayHeld() {
  for (const QString& message : held) say(message);
  held.clear();
  std::fflush(stderr);
}

void passOn(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (previousHandler != nullptr)
    previousHandler(type, context, message);
  else
    say(qFormatLogMessage(type, context, message));
}

void handleMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  // Qt's xcb plugin says this and exits; a fatal message aborts.
  const bool broke = message.startsWith(QLatin1String("The X11 connection broke"));
  if (lostHandler && (broke || (type == QtFatalMsg && localDisplayGone()))) {
    held.clear();
    lostHandler();
  }
  if (holding && type != QtFatalMsg) {
    held.push_back(qFormatLogMessage(type, context, message));
    return;
  }
  sayHeld();
  passOn(type, context, message);
}

extern "C" void crashed(int signal) {
  if (localDisplayGone()) {
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, crashLine, crashLineLength);
    _exit(1);
  }
  // SA_RESETHAND has put the default action back: the fault comes again
  // as it returns, and abort() raises its signal again.
  (void)signal;
}

// Xlib's own handler for a broken connection prints its line and exits.
// Qt puts in one of its own that says "The X11 connection broke" as soon as
// its Xlib display is open, but one that breaks while Xlib opens it reaches
// Xlib's. Qt's plugin loads Xlib later; loaded now, the handler is ours
// until Qt puts in its own.
int xlibConnectionBroke(void*) {
  if (lostHandler) {
    held.clear();
    lostHandler();
  }
  std::_Exit(1);
}

void catchXlibBreaks() {
  using IoErrorHandler = int (*)(void*);
  using SetIoErrorHandler = IoErrorHandler (*)(IoErrorHandler);
  void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_GLOBAL);
  if (xlib == nullptr) return;
  if (auto set = reinterpret_cast<SetIoErrorHandler>(dlsym(xlib, "XSetIOErrorHandler")))
    set(xlibConnectionBroke);
}

}  // namespace

bool localDisplayGone() {
  if (keptConnectionFd >= 0) {
    pollfd kept{keptConnectionFd, POLLRDHUP, 0};
    return poll(&kept, 1, static_cast<int>(tunables::X11_HANG_UP_GRACE.count())) > 0 &&
           (kept.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
  }
  return nothingListens(sockets);
}

void watchForLostDisplay(const char* display, std::function<void()> lost) {
  sockets = localDisplaySockets(display);
  if (sockets.count > 0 && keptConnectionFd < 0) {
    // Lives as long as the program, as the watch does.
    xcb_connection_t* kept = xcb_connect(display, nullptr);
    if (xcb_connection_has_error(kept) == 0)
      keptConnectionFd = xcb_get_file_descriptor(kept);
    else
      xcb_disconnect(kept);
  }
  const std::string line = "tarvolin: the connection to the X display \"" +
                           std::string(display != nullptr ? display : "") + "\" broke\n";
  crashLineLength = std::min(line.size(), sizeof crashLine);
  std::memcpy(crashLine, line.data(), crashLineLength);
  lostHandler = std::move(lost);
  previousHandler = qInstallMessageHandler(handleMessage);
  catchXlibBreaks();
  struct sigaction action {};
  action.sa_handler = crashed;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND;
  for (const int fault : {SIGSEGV, SIGBUS, SIGABRT}) sigaction(fault, &action, nullptr);
}

HeldQtMessages::HeldQtMessages() {
  holding = true;
}

HeldQtMessages::~HeldQtMessages() {
  holding = false;
  sayHeld();
}

}  // namespace platform
