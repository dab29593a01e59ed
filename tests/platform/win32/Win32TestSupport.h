#pragma once

// What the Win32 backend's tests share: a form that notes what its handlers
// saw, names no other test uses, and a quick way to pump what is queued.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Form.h"
#include "platform/win32/Win32FormPeer.h"
#include "platform/win32/Win32Platform.h"

namespace platform::win32::test {

// Unique within the machine for this run: ctest runs test programs side by
// side in one Wine session.
inline std::wstring uniqueName(const wchar_t* what) {
  static int counter = 0;
  return std::wstring(L"Local\\TarvolinTest.") + what + L"." + std::to_wstring(GetCurrentProcessId()) + L"." +
         std::to_wstring(++counter);
}

struct Event {
  enum Kind { Click, KeyDown, MouseMove, Unload } kind;
  int code = 0;  // key code, or the buttons of a move
  float x = 0, y = 0;
  friend bool operator==(const Event&, const Event&) = default;
};

inline std::ostream& operator<<(std::ostream& out, const Event& event) {
  const char* names[] = {"Click", "KeyDown", "MouseMove", "Unload"};
  return out << names[event.kind] << "(" << event.code << ", " << event.x << ", " << event.y << ")";
}

// A form whose handlers note every call, and raise `quit` as the saver's do.
class RecordingForm : public Form {
 public:
  explicit RecordingForm(Platform& platform) : Form(platform) {}

  void Form_Click() override { note({Event::Click}); }
  void Form_KeyDown(int keyCode, int) override { note({Event::KeyDown, keyCode}); }
  void Form_MouseMove(int button, int, float x, float y) override { note({Event::MouseMove, button, x, y}); }
  void Form_Unload(int&) override { note({Event::Unload}); }

  HWND window() { return static_cast<Win32FormPeer&>(peer()).window(); }
  Win32FormPeer& win32Peer() { return static_cast<Win32FormPeer&>(peer()); }

  std::vector<Event> events;
  bool quit = false;

 private:
  void note(const Event& event) {
    events.push_back(event);
    quit = true;
  }
};

// Dispatches everything queued now, whatever the handlers do.
inline void dispatchQueued(Win32Platform& platform) {
  const bool never = false;
  platform.messagePump().drain(never);
}

// Parameterised cases print as their names, not as bytes.
template <typename Case>
requires requires(const Case& c) {
  std::string(c.name);
}
void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

}  // namespace platform::win32::test
