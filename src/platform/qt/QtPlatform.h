#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Platform.h"

class QApplication;
class QSocketNotifier;

namespace platform {

class BeforeSleep;
class ClockRandom;
class ConnectionWatch;
class DialogWindows;
class ExitEnding;
class InstanceLock;
class QtEventPump;
class SignalPipe;

// What the Linux backends share: Qt, for its event loop, the dialogs, the
// messages and the fonts; POSIX for the one-copy lock, signals and the end.
// Qt starts on the first need of a form, a message, the pump or the
// monitors, so a second copy and a preview end without it. Where a
// QApplication already runs (tests), that one is used. Each backend adds
// its display server: the saver's screens, the system settings, the
// monitors and the pause, and what it does around Qt's start.
class QtPlatform : public Platform {
 public:
  // `beforeExit` runs as the program ends, to send what is still owed to
  // the display.
  QtPlatform(int argc, char** argv, std::function<void()> beforeExit = {});
  ~QtPlatform() override;
  QtPlatform(const QtPlatform&) = delete;
  QtPlatform& operator=(const QtPlatform&) = delete;

  std::string argumentString() override;
  void messageBox(std::string_view utf8) override;
  void serveForms() override;
  void onStopRequest(std::function<void()> stop) override;
  Random& random() override;
  Ending& ending() override;

  // In-process tests end through their own ending.
  void useEnding(Ending& ending);
  // A dialog's window in Qt, for a form that is no saver screen.
  std::unique_ptr<FormPeer> createDialogPeer(Form& form);

  // Qt's own pump, beneath whatever the backend puts around it.
  QtEventPump& qtPump();
  // What is done before each sleep of the thread, the pause's or Qt's
  // own: the peers' canvases settle, their pixels go out, the connections
  // are flushed.
  BeforeSleep& beforeSleep() { return *beforeSleep_; }

  // Where Qt puts its windows, chosen before it starts: through the X
  // server, Xwayland's included, whichever plugins are installed (the
  // default); on the Wayland compositor; or nowhere, for a run that needs
  // only Qt's event loop and fonts.
  enum class Windows { OnX11, OnWayland, Nowhere };
  void placeWindows(Windows where);
  // The scope of one copy, where the backend has one of its own.
  void scopeCopiesTo(std::string scope);
  // Starts Qt where it has not started yet.
  void startQt();
  // Passed on to the pause: a connection of the backend's own whose
  // traffic mostly needs nothing of Qt.
  void serveQuietly(int fd, std::function<bool()> serve);

  // A connection to watch beside Qt's own, such as Qt's X or Wayland one;
  // its `lost` runs once it ends. A loop of Qt's that fails looks at it
  // too.
  void watchConnection(std::unique_ptr<ConnectionWatch> watch);

  // Ends the program over a display connection that is gone, or a loop of
  // Qt's that failed: says so in `line`, puts back what the backend
  // changed where the display is still there to take it, and exits with
  // status 1.
  [[noreturn]] void fail(const std::string& line);
  // The same, before anything has been changed on the desktop.
  [[noreturn]] static void failBeforeAnyChange(const std::string& line);

 protected:
  // Whether a scope of one copy was given.
  bool copiesScoped() const { return scope_.has_value(); }
  // The one-copy test within that scope.
  bool anotherCopyRunsInScope();
  // Where the dialogs' windows meet the display server beyond Qt; none by
  // default.
  void useDialogWindows(DialogWindows& windows) { dialogWindows_ = &windows; }

  // What a backend does around Qt's start: before the application is made
  // (its plugin chosen), right after it is made, and once Qt runs, made
  // here or found running.
  virtual void beforeQt() {}
  virtual void afterQt() {}
  virtual void qtRuns() {}
  // Puts back, over a connection of its own, what the backend changed on
  // the desktop, as the program fails.
  virtual void putBackOnFailure() {}

 private:
  void letCallersGo();
  [[noreturn]] void failedLoop(int status);

  int argc_;
  char** argv_;
  std::unique_ptr<QApplication> application_;
  bool running_ = false;
  std::unique_ptr<InstanceLock> instance_;
  std::unique_ptr<QSocketNotifier> callers_;
  std::vector<std::unique_ptr<ConnectionWatch>> connectionWatches_;
  std::unique_ptr<SignalPipe> signals_;
  std::unique_ptr<QSocketNotifier> signalNotifier_;
  std::function<void()> stop_;
  std::unique_ptr<ClockRandom> random_;
  std::unique_ptr<QtEventPump> qtPump_;
  std::unique_ptr<BeforeSleep> beforeSleep_;
  std::unique_ptr<ExitEnding> exitEnding_;
  Ending* ending_ = nullptr;
  DialogWindows* dialogWindows_ = nullptr;
  Windows windows_ = Windows::OnX11;
  std::optional<std::string> scope_;
  int quietFd_ = -1;
  std::function<bool()> serveQuietly_;
};

}  // namespace platform
