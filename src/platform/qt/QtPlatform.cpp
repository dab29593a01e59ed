#include "platform/qt/QtPlatform.h"

#include <QApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QSocketNotifier>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/ClockRandom.h"
#include "platform/CommandLine.h"
#include "platform/Tunables.h"
#include "platform/posix/ExitEnding.h"
#include "platform/posix/InstanceLock.h"
#include "platform/posix/SessionBus.h"
#include "platform/posix/SignalPipe.h"
#include "platform/posix/StartingResources.h"
#include "platform/qt/BeforeSleep.h"
#include "platform/qt/ConnectionWatch.h"
#include "platform/qt/MessageBox.h"
#include "platform/qt/QtDialogPeer.h"
#include "platform/qt/QtEventPump.h"

namespace platform {
namespace {

// With no session bus to be found, Qt's accessibility bridge has libdbus
// autolaunch one, which writes ~/.dbus and leaves a bus daemon running after
// us. An address that names no transport makes the bridge give up quietly.
// A bus that takes connections and stays silent (hung, or a stale socket
// that something else holds) would hold Qt for 25 s at each of its first
// calls, the first window's show among them; it is given up on the same way.
void keepDbusFromAutolaunching() {
  std::string address;
  if (const char* named = std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
    address = named;
  } else {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code ignored;
    if (runtime != nullptr && std::filesystem::exists(std::filesystem::path(runtime) / "bus", ignored))
      address = "unix:path=" + (std::filesystem::path(runtime) / "bus").string();
  }
  if (address.empty() || !sessionBusAnswers(address, tunables::SESSION_BUS_ANSWER_LIMIT))
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
}

// The saver's screen has nothing for the accessibility bridge to tell, and
// nothing else of Qt's that it uses needs the session bus: Qt is kept off
// it, and so from every wait on it, a bus thread that cannot start among
// them (Qt waits on that one for ever).
void keepQtOffTheSessionBus() {
  setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
  unsetenv("AT_SPI_BUS_ADDRESS");
}

// Qt's start looks for a flatpak-info file in the runtime directory. With
// XDG_RUNTIME_DIR unset or unusable, QStandardPaths then makes
// $TMPDIR/runtime-<user> to have one, and says so on stderr. The program
// has no use for a runtime directory and writes nothing: while Qt starts,
// the temp directory is one in which nothing can be made, and Qt's notes
// about the runtime directory are dropped.
class NoRuntimeDirFallback {
 public:
  NoRuntimeDirFallback() {
    if (const char* tmp = std::getenv("TMPDIR")) saved_ = tmp;
    setenv("TMPDIR", "/dev/null", 1);
    previous_ = qInstallMessageHandler(dropRuntimeDirNotes);
  }
  ~NoRuntimeDirFallback() {
    qInstallMessageHandler(previous_);
    previous_ = nullptr;
    if (saved_)
      setenv("TMPDIR", saved_->c_str(), 1);
    else
      unsetenv("TMPDIR");
  }
  NoRuntimeDirFallback(const NoRuntimeDirFallback&) = delete;
  NoRuntimeDirFallback& operator=(const NoRuntimeDirFallback&) = delete;

 private:
  static void dropRuntimeDirNotes(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.startsWith(QLatin1String("QStandardPaths: "))) return;
    if (previous_ != nullptr)
      previous_(type, context, message);
    else
      std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
  }

  static inline QtMessageHandler previous_ = nullptr;
  std::optional<std::string> saved_;
};

// Where XDG_RUNTIME_DIR names a folder that is not there, Qt makes it (with
// mode 0700) as it looks for its flatpak-info file. The program writes
// nothing, and a runtime directory that is missing is no better than none:
// Qt is left to take it as unset, which NoRuntimeDirFallback keeps quiet
// and keeps from making anything.
void forgetMissingRuntimeDir() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || *runtime == '\0') return;
  std::error_code ignored;
  if (!std::filesystem::is_directory(runtime, ignored)) unsetenv("XDG_RUNTIME_DIR");
}

// The desktop is reached through X11, Xwayland's included, whichever Qt
// plugins are installed: on a Wayland session Qt takes its Wayland plugin by
// itself where there is one, and there the saver could not hide the pointer,
// and its one-copy key would not match that of a copy on X11. A platform
// named for another reason (offscreen, xcb with its options) stays.
void reachTheDesktopThroughX11() {
  const char* chosen = std::getenv("QT_QPA_PLATFORM");
  if (chosen == nullptr || *chosen == '\0' ||
      std::string_view(chosen).find("wayland") != std::string_view::npos)
    setenv("QT_QPA_PLATFORM", "xcb", 1);
}

// Qt's Wayland plugin is a package of its own (qt6-wayland). Without it Qt
// would abort; through Xwayland the dialogs still show where there is one.
// Debian 12 and 13 ship it as libqwayland-generic.so, Debian 14's Qt 6.11
// as libqwayland.so.
void reachTheDesktopThroughWayland() {
  const QString platforms = QLibraryInfo::path(QLibraryInfo::PluginsPath) + QLatin1String("/platforms/");
  if (QFileInfo::exists(platforms + QLatin1String("libqwayland-generic.so")) ||
      QFileInfo::exists(platforms + QLatin1String("libqwayland.so"))) {
    setenv("QT_QPA_PLATFORM", "wayland", 1);
    return;
  }
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') {
    std::fputs(
        "tarvolin: Qt's Wayland plugin is not installed (Debian: qt6-wayland), and there is no X display\n",
        stderr);
    std::fflush(stderr);
    std::_Exit(1);
  }
  setenv("QT_QPA_PLATFORM", "xcb", 1);
}

}  // namespace

QtPlatform::QtPlatform(int argc, char** argv, std::function<void()> beforeExit)
    : argc_(argc),
      argv_(argv),
      random_(std::make_unique<ClockRandom>()),
      beforeSleep_(std::make_unique<BeforeSleep>()),
      exitEnding_(std::make_unique<ExitEnding>(std::move(beforeExit))),
      ending_(exitEnding_.get()) {}

QtPlatform::~QtPlatform() = default;

void QtPlatform::startQt() {
  if (qApp == nullptr) {
    // Qt is given no arguments of ours: it would take "-display", "-reverse"
    // and the like for its own.
    static int qtArgc = 1;
    static char programName[] = "tarvolin";
    static char* qtArgv[] = {programName, nullptr};
    if (argc_ > 0 && argv_ != nullptr && argv_[0] != nullptr) qtArgv[0] = argv_[0];
    if (const std::optional<std::string> shortage = startingShortage()) failBeforeAnyChange(*shortage);
    switch (windows_) {
      case Windows::OnX11: reachTheDesktopThroughX11(); break;
      case Windows::OnWayland: reachTheDesktopThroughWayland(); break;
      case Windows::Nowhere: setenv("QT_QPA_PLATFORM", "offscreen", 1); break;
    }
    beforeQt();
    keepDbusFromAutolaunching();
    forgetMissingRuntimeDir();
    {
      NoRuntimeDirFallback quietly;
      application_ = std::make_unique<QApplication>(qtArgc, qtArgv);
    }
    afterQt();
    QApplication::setQuitOnLastWindowClosed(false);
  }
  if (!running_) {
    running_ = true;
    qtRuns();
  }
  letCallersGo();
}

void QtPlatform::watchConnection(std::unique_ptr<ConnectionWatch> watch) {
  if (watch) connectionWatches_.push_back(std::move(watch));
}

void QtPlatform::failBeforeAnyChange(const std::string& line) {
  // Nothing has been changed on the desktop yet: the line is all there is
  // to do.
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
  std::_Exit(1);
}

void QtPlatform::fail(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
  putBackOnFailure();
  std::fflush(nullptr);
  std::_Exit(1);
}

void QtPlatform::failedLoop(int status) {
  // A loop of Qt's that ends with a failure most likely found a display
  // connection gone before our watch did: that one says so.
  for (const std::unique_ptr<ConnectionWatch>& watch : connectionWatches_)
    if (watch->ended()) watch->fire();
  fail("tarvolin: Qt's event loop failed (status " + std::to_string(status) + ")");
}

void QtPlatform::letCallersGo() {
  // Copies that come to ask whether we run wait in the backlog; let them go.
  if (callers_ || !instance_ || instance_->listeningSocket() < 0 || qApp == nullptr) return;
  callers_ = std::make_unique<QSocketNotifier>(instance_->listeningSocket(), QSocketNotifier::Read);
  QObject::connect(callers_.get(), &QSocketNotifier::activated, [this] { instance_->dropCallers(); });
}

std::string QtPlatform::argumentString() {
  return platform::argumentString(argc_, argv_);
}

bool QtPlatform::anotherCopyRunsInScope() {
  if (!instance_) {
    instance_ = std::make_unique<InstanceLock>(scope_.value_or(std::string()));
    letCallersGo();
  }
  return instance_->anotherCopyRuns();
}

void QtPlatform::messageBox(std::string_view utf8) {
  startQt();
  const int status =
      showMessageBox(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())), dialogWindows_);
  if (status != 0) failedLoop(status);
}

std::unique_ptr<FormPeer> QtPlatform::createDialogPeer(Form& form) {
  startQt();
  return std::make_unique<QtDialogPeer>(form, *beforeSleep_, dialogWindows_);
}

void QtPlatform::serveForms() {
  startQt();
  if (const int status = QApplication::exec(); status != 0) failedLoop(status);
}

void QtPlatform::onStopRequest(std::function<void()> stop) {
  // Only the saver asks for stop requests.
  if (qApp == nullptr) keepQtOffTheSessionBus();
  startQt();
  stop_ = std::move(stop);
  if (signals_) return;
  signals_ = std::make_unique<SignalPipe>();
  // The saver marks nothing on the desktop until a signal has a way to put
  // it back.
  if (signals_->readEnd() < 0)
    failBeforeAnyChange("tarvolin: cannot watch for signals: " +
                        std::string(std::strerror(signals_->error())));
  signalNotifier_ = std::make_unique<QSocketNotifier>(signals_->readEnd(), QSocketNotifier::Read);
  QObject::connect(signalNotifier_.get(), &QSocketNotifier::activated, [this] {
    while (signals_->takeSignal() != 0)
      if (stop_) stop_();
  });
}

QtEventPump& QtPlatform::qtPump() {
  startQt();
  if (!qtPump_) {
    qtPump_ = std::make_unique<QtEventPump>();
    if (serveQuietly_) qtPump_->serveQuietly(quietFd_, serveQuietly_);
  }
  return *qtPump_;
}

void QtPlatform::useEnding(Ending& ending) {
  ending_ = &ending;
}

Random& QtPlatform::random() {
  return *random_;
}

Ending& QtPlatform::ending() {
  return *ending_;
}

void QtPlatform::placeWindows(Windows where) {
  // Once Qt runs, its plugin is the one it started with.
  if (qApp == nullptr) windows_ = where;
}

void QtPlatform::scopeCopiesTo(std::string scope) {
  scope_ = std::move(scope);
}

void QtPlatform::serveQuietly(int fd, std::function<bool()> serve) {
  quietFd_ = fd;
  serveQuietly_ = std::move(serve);
  if (qtPump_) qtPump_->serveQuietly(quietFd_, serveQuietly_);
}

}  // namespace platform
