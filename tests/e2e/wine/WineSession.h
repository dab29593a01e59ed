#pragma once

// tarvolin.scr under Wine: a Wine prefix set up once for the suite with what
// the tests need of a Japanese desktop, and a copy of it for every test, so
// tests run side by side, each with its own wineserver, session and one-copy
// mutex.

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "../Fixture.h"
#include "../Harness.h"

namespace e2e::wine {

// The variables every Wine run gets.
std::map<std::string, std::string> wineEnvironment(const std::filesystem::path& prefix);

// Makes the suite's prefix afresh: wineboot with a display, Wine's own fonts
// where Debian's Wine looks for them, and the registry settings the tests
// rely on.
void makeTemplate();
// The suite's prefix, made first if no run has made it yet. Tests started
// side by side wait for the one that makes it.
const std::filesystem::path& templatePrefix();

// Windows' display scale as the registry gives it: 96 dots per inch at
// 100 %, 120 at 125 %, 144 at 150 %, 192 at 200 %.
inline constexpr int DEFAULT_LOG_PIXELS = 96;

// One test's Wine: a prefix copied from the template (its large files hard
// linked), through which `desktop` runs the program, its screen at
// `logPixels` dots per inch. Ends with a `wineserver -k` for this prefix
// alone.
class WineSession {
 public:
  explicit WineSession(Desktop& desktop, int logPixels = DEFAULT_LOG_PIXELS);
  ~WineSession();
  WineSession(const WineSession&) = delete;
  WineSession& operator=(const WineSession&) = delete;

  const std::filesystem::path& prefix() const { return prefix_; }
  // The wineserver of this prefix while one runs.
  std::optional<pid_t> wineserver() const;
  // Ends every Wine process of this prefix and waits for the server to go.
  void killAll();

 private:
  Desktop& desktop_;
  std::filesystem::path prefix_;
};

// A desktop with a Wine session of its own, for each test.
class WineDesktopTest : public DesktopTest {
 public:
  explicit WineDesktopTest(Desktop::Size screen = {}, int logPixels = DEFAULT_LOG_PIXELS)
      : DesktopTest(screen), wine(desktop, logPixels) {}

  // Focuses the window, as a user does by clicking it, so keys go there:
  // no window manager runs to do it.
  void focus(const WindowInfo& window);
  // Lets go of every key, so none stays down into the next case.
  void releaseKeys();

  WineSession wine;
};

}  // namespace e2e::wine
