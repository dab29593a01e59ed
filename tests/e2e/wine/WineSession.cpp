#include "WineSession.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "support/Failure.h"
#include "support/ProcStats.h"

namespace e2e::wine {
namespace fs = std::filesystem;

namespace {

// The Japanese font that Debian's fonts-ipafont-gothic installs, which the
// Windows font names the program and Wine's dialogs ask for are mapped to.
constexpr char JAPANESE_FONT[] = "IPAGothic";
// Files below this size are copied into a test's prefix, larger ones hard
// linked: the small ones are the registry and .ini files that Wine writes
// to, the large ones the DLLs and fonts it only reads.
constexpr std::uintmax_t LINK_FROM_BYTES = 64 * 1024;
constexpr Millis WINEBOOT_TIMEOUT = 180s;
constexpr Millis TOOL_TIMEOUT = 60s;
constexpr Millis TEMPLATE_WAIT = 300s;

const fs::path READY_MARK = ".tarvolin-ready";

using support::fail;

// Runs a Wine tool to its end, or fails saying what it wrote; a tool whose
// status does not matter must still end in time.
void runTool(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
             const fs::path& logDir, Millis timeout, bool mustSucceed = true) {
  static int runs = 0;
  Process::Setup setup;
  setup.argv = argv;
  setup.env = env;
  setup.env["PATH"] = "/usr/bin:/bin";
  const std::string name = "tool-" + std::to_string(++runs);
  setup.stdoutPath = logDir / (name + ".out");
  setup.stderrPath = logDir / (name + ".err");
  Process tool(setup);
  const std::optional<ExitStatus> status = tool.waitExit(timeout);
  if (!status || (mustSucceed && (!status->exitedNormally() || status->code() != 0))) {
    std::ostringstream problem;
    problem << tool.commandLine() << " ";
    if (status)
      problem << "ended with " << *status;
    else
      problem << "still ran after " << timeout.count() << " ms";
    problem << ": " << tool.stdoutText() << tool.stderrText();
    fail(problem.str());
  }
}

// A REG_BINARY or REG_MULTI_SZ value as regedit's text format spells it.
std::string hexBytes(const std::vector<unsigned char>& bytes) {
  std::string text;
  char byte[4];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(byte, sizeof byte, "%02x", bytes[i]);
    if (i > 0) text += ',';
    text += byte;
  }
  return text;
}

// A LOGFONTW as the registry keeps the system's fonts: five 32-bit fields,
// eight bytes, and 32 UTF-16 units of face name.
std::vector<unsigned char> logFont(int height, int weight, const std::string& asciiFace) {
  std::vector<unsigned char> bytes;
  const auto put32 = [&bytes](int value) {
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<unsigned char>(value >> shift));
  };
  put32(height);
  put32(0);
  put32(0);
  put32(0);
  put32(weight);
  const unsigned char flags[8] = {0, 0, 0, 1 /* DEFAULT_CHARSET */, 0, 0, 0, 0};
  bytes.insert(bytes.end(), flags, flags + 8);
  for (std::size_t i = 0; i < 32; ++i) {
    bytes.push_back(i < asciiFace.size() ? static_cast<unsigned char>(asciiFace[i]) : 0);
    bytes.push_back(0);
  }
  return bytes;
}

// What the tests need of the prefix's registry:
// - no window manager runs, so Wine must not wait for one: unmanaged
//   windows hide at once instead of after 2 s;
// - the Windows font names that Japanese Windows has map to the Japanese
//   font installed here, and the caption font is one of them, as on
//   Japanese Windows; otherwise the message box and the dialog's caption
//   show boxes for kana.
std::string registrySettings() {
  std::ostringstream reg;
  reg << "REGEDIT4\n\n"
      << "[HKEY_CURRENT_USER\\Software\\Wine\\X11 Driver]\n\"Managed\"=\"N\"\n\n"
      << "[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]\n";
  for (const char* name : {"MS UI Gothic", "MS Shell Dlg", "MS Shell Dlg 2"})
    reg << "\"" << name << "\"=\"" << JAPANESE_FONT << "\"\n";
  reg << "\n[HKEY_CURRENT_USER\\Control Panel\\Desktop\\WindowMetrics]\n"
      << "\"CaptionFont\"=hex:" << hexBytes(logFont(-12, 700, "MS UI Gothic")) << "\n\n";
  return reg.str();
}

// Z: is the root of the Unix file system in every Wine prefix.
std::string windowsPath(const fs::path& path) {
  std::string text = "Z:" + fs::absolute(path).string();
  for (char& c : text)
    if (c == '/') c = '\\';
  return text;
}

fs::path templatePath() {
  return E2E_WINE_TEMPLATE;
}

void copyPrefix(const fs::path& from, const fs::path& to) {
  fs::create_directories(to);
  for (auto entry = fs::recursive_directory_iterator(from); entry != fs::recursive_directory_iterator();
       ++entry) {
    // Lexically: the prefix's drive links (z: is /) must not be followed.
    const fs::path target = to / entry->path().lexically_relative(from);
    if (entry->is_symlink()) {
      fs::copy_symlink(entry->path(), target);
      if (entry->is_directory()) entry.disable_recursion_pending();
    } else if (entry->is_directory()) {
      fs::create_directory(target);
    } else if (entry->file_size() >= LINK_FROM_BYTES && entry->path().extension() != ".reg") {
      fs::create_hard_link(entry->path(), target);
    } else {
      fs::copy_file(entry->path(), target);
    }
  }
}

}  // namespace

std::map<std::string, std::string> wineEnvironment(const fs::path& prefix) {
  return {{"WINEPREFIX", prefix.string()},
          {"WINEARCH", "win64"},
          {"WINEDEBUG", "-all"},
          // No .NET or HTML engine to install, no menu entries, and above all
          // no debugger: a crash must end the program with a failure, not
          // wait for a click in a crash dialog.
          {"WINEDLLOVERRIDES", "mscoree,mshtml,winemenubuilder.exe,winedbg.exe=d"}};
}

void makeTemplate() {
  const fs::path prefix = templatePath();
  fs::remove_all(prefix);
  TempDir scratch("tarvolin-wine-template");
  std::map<std::string, std::string> env = wineEnvironment(prefix);
  env["HOME"] = scratch.path().string();
  {
    // wineboot sets up the desktop's display settings, so it gets one.
    XServer display(scratch.path() / "xvfb.log", 1024, 768);
    env["DISPLAY"] = display.display();
    runTool({E2E_WINE64, "wineboot", "-i"}, env, scratch.path(), WINEBOOT_TIMEOUT);
    runTool({E2E_WINESERVER, "-w"}, env, scratch.path(), TOOL_TIMEOUT);

    // Debian's Wine does not find its own fonts unless they are here.
    const fs::path fonts = prefix / "drive_c" / "windows" / "Fonts";
    fs::create_directories(fonts);
    for (const auto& font : fs::directory_iterator(E2E_WINE_FONTS))
      if (font.path().extension() == ".ttf")
        fs::copy_file(font.path(), fonts / font.path().filename(), fs::copy_options::overwrite_existing);

    const fs::path settings = scratch.path() / "settings.reg";
    std::ofstream(settings) << registrySettings();
    runTool({E2E_WINE64, "regedit", "/S", windowsPath(settings)}, env, scratch.path(), TOOL_TIMEOUT);
    runTool({E2E_WINESERVER, "-w"}, env, scratch.path(), TOOL_TIMEOUT);
  }
  std::ofstream(prefix / READY_MARK) << "ready\n";
}

const fs::path& templatePrefix() {
  static const fs::path ready = [] {
    const fs::path prefix = templatePath();
    fs::create_directories(prefix.parent_path());
    const int lock = open((prefix.string() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lock < 0) fail("cannot open the lock of " + prefix.string());
    const auto deadline = Clock::now() + TEMPLATE_WAIT;
    while (flock(lock, LOCK_EX | LOCK_NB) != 0) {
      if (Clock::now() >= deadline) fail("waited too long for another test to make " + prefix.string());
      sleepFor(50ms);
    }
    if (!fs::exists(prefix / READY_MARK)) makeTemplate();
    close(lock);
    return prefix;
  }();
  return ready;
}

namespace {

// The screen's DPI where Wine 8 looks for it: the user's setting first, then
// the machine's, which older Wine and winecfg write.
std::string logPixelsSettings(int logPixels) {
  char dword[16];
  std::snprintf(dword, sizeof dword, "dword:%08x", static_cast<unsigned>(logPixels));
  std::ostringstream reg;
  reg << "REGEDIT4\n\n"
      << "[HKEY_CURRENT_USER\\Control Panel\\Desktop]\n\"LogPixels\"=" << dword << "\n\n"
      << "[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Hardware Profiles\\Current\\Software\\Fonts]\n"
      << "\"LogPixels\"=" << dword << "\n\n";
  return reg.str();
}

}  // namespace

WineSession::WineSession(Desktop& desktop, int logPixels) : desktop_(desktop) {
  const fs::path sessions = templatePrefix().string() + "-sessions";
  fs::create_directories(sessions);
  // Beside the template, on its file system, so its files can be linked.
  std::string pattern = (sessions / "prefix-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) fail("mkdtemp in " + sessions.string());
  prefix_ = fs::path(pattern) / "wine";
  try {
    copyPrefix(templatePrefix(), prefix_);
  } catch (...) {
    // No destructor runs for a constructor that throws.
    std::error_code ignored;
    fs::remove_all(pattern, ignored);
    throw;
  }
  if (logPixels != DEFAULT_LOG_PIXELS) {
    std::map<std::string, std::string> env = wineEnvironment(prefix_);
    env["DISPLAY"] = desktop_.display();
    const fs::path settings = desktop_.work() / "log-pixels.reg";
    std::ofstream(settings) << logPixelsSettings(logPixels);
    runTool({E2E_WINE64, "regedit", "/S", windowsPath(settings)}, env, desktop_.work(), TOOL_TIMEOUT);
  }
  desktop_.runProgramThrough({E2E_WINE64}, wineEnvironment(prefix_));
}

WineSession::~WineSession() {
  try {
    killAll();
  } catch (const std::exception& problem) {
    ADD_FAILURE() << problem.what();
  }
  std::error_code ignored;
  fs::remove_all(prefix_.parent_path(), ignored);
}

std::optional<pid_t> WineSession::wineserver() const {
  // The server has our prefix in its environment, as every Wine process.
  for (const pid_t pid : support::processesWithEnvironment("WINEPREFIX=" + prefix_.string()))
    if (support::processName(pid).starts_with("wineserver")) return pid;
  return std::nullopt;
}

void WineSession::killAll() {
  std::map<std::string, std::string> env = wineEnvironment(prefix_);
  env["DISPLAY"] = desktop_.display();
  // With no server left to ask, -k fails, and that is fine.
  runTool({E2E_WINESERVER, "-k"}, env, desktop_.work(), TOOL_TIMEOUT, false);
  // -k returns once it has asked; the server leaves a moment later.
  const auto deadline = Clock::now() + 10s;
  while (wineserver() && Clock::now() < deadline) sleepFor(20ms);
  if (const auto left = wineserver()) {
    ::kill(*left, SIGKILL);
    ADD_FAILURE() << "wineserver of " << prefix_ << " did not end";
  }
}

void WineDesktopTest::focus(const WindowInfo& window) {
  desktop.xdotool({"windowfocus", "--sync", std::to_string(window.id)});
}

void WineDesktopTest::releaseKeys() {
  desktop.xdotool({"keyup", "Return", "space", "Tab", "Escape", "x", "KP_Enter"});
}

}  // namespace e2e::wine
