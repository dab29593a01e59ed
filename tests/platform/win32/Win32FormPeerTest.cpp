// Forms as Win32 windows: the saver's borderless window and its input, the
// settings dialog's frame, controls, focus and keys, and the ways a window
// is closed.

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "Win32TestSupport.h"
#include "platform/win32/FontChoice.h"

// RECT is the system's, in the global namespace, where lookup finds these.
inline bool operator==(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The test framework prints a RECT with this when a comparison fails. The round bracket at the end
// marks right and bottom as exclusive: [-640, 100, 0, 580) is 640 wide and 480 high.
inline std::ostream& operator<<(std::ostream& out, const RECT& r) {
  return out << "[" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

namespace platform::win32 {
namespace {

using test::PrintTo;

using test::Event;
using test::RecordingForm;

// In screen coordinates and with the frame, unlike clientRect(), whose left and top are 0. A
// failed call leaves the rectangle all zero.
RECT windowRect(HWND window) {
  RECT rect{};
  GetWindowRect(window, &rect);
  return rect;
}

RECT clientRect(HWND window) {
  RECT rect{};
  GetClientRect(window, &rect);
  return rect;
}

std::wstring textOf(HWND window) {
  wchar_t text[256] = {};
  GetWindowTextW(window, text, 256);
  return text;
}

std::wstring classOf(HWND window) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  return name;
}

// A WM_MOUSEMOVE's point. Client coordinates are signed: left of a cover's own origin they are
// negative, and must not wrap round to 65535.
constexpr LPARAM at(int x, int y) {
  // Each coordinate is cut to its low 16 bits, so at(-5, -1) packs 0xFFFB below 0xFFFF, and a
  // reader that takes the halves as signed gets -5 and -1 back. The high half is widened to
  // unsigned before the shift, since an unsigned short would be promoted to a signed int.
  return static_cast<LPARAM>(static_cast<unsigned>(static_cast<unsigned short>(x)) |
                             (static_cast<unsigned>(static_cast<unsigned short>(y)) << 16));
}

// ---------------------------------------------------------------------------

class SaverScreenTest : public ::testing::Test {
 protected:
  // Left of and below the screen's origin, so that screen and client coordinates differ and a
  // mix-up between them shows.
  static constexpr Monitor MONITOR{2, {-640, 100, 640, 480}};

  // Leaves the form hidden. Messages posted to a hidden window still arrive, so only the tests
  // about visibility need show().
  SaverScreenTest() : platform(test::uniqueName(L"saver")), form(platform) {
    form.setStyle(WindowStyle::SaverScreen);
    form.setCaption("Form1");
    form.coverMonitor(MONITOR);
    window = form.window();
  }

  // Must be declared before the form, which is built on it and has to be destroyed first.
  Win32Platform platform;
  RecordingForm form;
  HWND window = nullptr;
};

TEST_F(SaverScreenTest, IsABorderlessTopmostToolWindowOverItsMonitor) {
  ASSERT_NE(window, nullptr);
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
  const auto exStyle = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE));
  EXPECT_TRUE(style & WS_POPUP);
  // Fails if even one of these bits is set, not only if all of them are.
  EXPECT_FALSE(style & (WS_CAPTION | WS_THICKFRAME | WS_BORDER | WS_SYSMENU));
  EXPECT_TRUE(exStyle & WS_EX_TOPMOST);
  EXPECT_TRUE(exStyle & WS_EX_TOOLWINDOW) << "the saver would show in the taskbar";
  // The right edge is -640 + 640 = 0 and the bottom 100 + 480 = 580. The client area checked next
  // has the same size, so no frame takes any of it.
  EXPECT_EQ(windowRect(window), (RECT{-640, 100, 0, 580}));
  EXPECT_EQ(clientRect(window), (RECT{0, 0, 640, 480}));
  EXPECT_EQ(textOf(window), L"Form1");
}

TEST_F(SaverScreenTest, ItsCanvasIsTheWholeClientAreaOnBlack) {
  DibCanvas& canvas = form.win32Peer().dibCanvas();
  EXPECT_EQ(canvas.width(), 640);
  EXPECT_EQ(canvas.height(), 480);
  EXPECT_EQ(canvas.pixelAt(320, 240), (Rgb{0, 0, 0}));
}

TEST_F(SaverScreenTest, ShowingAndHidingIsSeenAsVisibility) {
  EXPECT_FALSE(form.isVisible());
  form.show();
  EXPECT_TRUE(form.isVisible());
  form.hide();
  EXPECT_FALSE(form.isVisible());
}

// A monitor at 150 %: the window covers its device pixels, and its canvas
// draws at its scale.
TEST(ScaledSaverScreen, CoversItsMonitorInDevicePixelsAndDrawsAtItsScale) {
  Win32Platform platform(test::uniqueName(L"scaled"));
  RecordingForm form(platform);
  form.setStyle(WindowStyle::SaverScreen);
  // The last value is the scale: 960 x 720 device pixels at 1.5 make 640 x 480 units to draw in.
  // The canvas reports its width and height in device pixels.
  form.coverMonitor({1, {0, 0, 960, 720}, 1.5});
  const HWND window = form.window();
  EXPECT_EQ(windowRect(window), (RECT{0, 0, 960, 720}));
  DibCanvas& canvas = form.win32Peer().dibCanvas();
  EXPECT_EQ(canvas.width(), 960);
  EXPECT_EQ(canvas.height(), 720);
  EXPECT_EQ(canvas.scale(), 1.5);
}

// When its monitor's DPI changes, the saver covers that monitor again and
// draws on a clear canvas at the new scale, the same canvas that the
// contest holds.
TEST(ScaledSaverScreen, FollowsItsMonitorsNewDpi) {
  Win32Platform platform(test::uniqueName(L"dpichange"));
  RecordingForm form(platform);
  form.setStyle(WindowStyle::SaverScreen);
  form.coverMonitor({1, {0, 0, 960, 720}, 1.5});
  // Held across the DPI change on purpose: the checks below read through this reference and
  // compare its address with the peer's canvas.
  DibCanvas& canvas = form.win32Peer().dibCanvas();
  // Leaves colour on the canvas, so that the black pixels expected after the change prove it was
  // cleared.
  canvas.fillBox({0, 0}, {640, 480}, {200, 0, 0});
  form.show();
  // The pointer where it rests, as the saver first sees it.
  POINT pointer{};
  GetCursorPos(&pointer);
  // WM_MOUSEMOVE carries client coordinates, while GetCursorPos gives screen ones. The move has to
  // name the real resting place, or a move the system sends later would look like a real one.
  ScreenToClient(form.window(), &pointer);
  PostMessageW(form.window(), WM_MOUSEMOVE, 0, at(pointer.x, pointer.y));
  test::dispatchQueued(platform);
  const std::vector<Event> first{
      {Event::MouseMove, 0, static_cast<float>(pointer.x), static_cast<float>(pointer.y)}};
  ASSERT_EQ(form.events, first);
  // WM_DPICHANGED brings a proposed window rectangle in its lParam. The window is expected to end
  // up on its monitor's rectangle, whatever is proposed here.
  RECT suggested{0, 0, 1280, 960};
  // Sent, not posted, so the change has been handled when this returns. 192 dpi over the standard
  // 96 gives the scale of 2 expected below.
  SendMessageW(form.window(), WM_DPICHANGED, MAKEWPARAM(192, 192), reinterpret_cast<LPARAM>(&suggested));
  EXPECT_EQ(&form.win32Peer().dibCanvas(), &canvas);
  EXPECT_EQ(canvas.scale(), 2);
  // The monitor the window is on, as the system has it now.
  MONITORINFO info{};
  // GetMonitorInfoW fails unless the size is filled in first.
  info.cbSize = sizeof info;
  ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(form.window(), MONITOR_DEFAULTTONEAREST), &info));
  EXPECT_EQ(windowRect(form.window()), info.rcMonitor);
  const RECT client = clientRect(form.window());
  EXPECT_EQ(canvas.width(), client.right);
  EXPECT_EQ(canvas.height(), client.bottom);
  // Both extreme corners and a point between them. The right and bottom edges are exclusive, hence
  // the - 1.
  for (const POINT p : {POINT{0, 0}, POINT{300, 200}, POINT{client.right - 1, client.bottom - 1}})
    EXPECT_EQ(canvas.pixelAt(p.x, p.y), (Rgb{0, 0, 0})) << "a stale pixel at " << p.x << ", " << p.y;
  // Whatever the system sends as the window is re-placed, the pointer has
  // not moved.
  test::dispatchQueued(platform);
  EXPECT_EQ(form.events, first);
}

// One message and the events it must lead to. Members left out of an expected Event are zero, so
// {Event::Click} also states that a click carries no button code or position.
struct Input {
  const char* name;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  std::vector<Event> expected;
};

class SaverInput : public SaverScreenTest, public ::testing::WithParamInterface<Input> {};

TEST_P(SaverInput, ReachesTheFormsHandlers) {
  // Posted, so that it takes the way of real input, through the queue and the message pump,
  // instead of going straight to the window procedure.
  PostMessageW(window, GetParam().message, GetParam().wParam, GetParam().lParam);
  test::dispatchQueued(platform);
  EXPECT_EQ(form.events, GetParam().expected);
}

// The mouse rows check that the MK_ flags in wParam become the form's own button bits, combined
// where two buttons are held. Bit 29 in the Alt row is the flag Windows sets while Alt is down;
// F10 arrives as a system key without it. The side button's number sits in the high word of
// wParam. The names become test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Messages, SaverInput,
    ::testing::Values(
        Input{"Move", WM_MOUSEMOVE, 0, at(701, 500), {{Event::MouseMove, 0, 701, 500}}},
        Input{"MoveWithLeftButton",
              WM_MOUSEMOVE,
              MK_LBUTTON,
              at(3, 4),
              {{Event::MouseMove, LEFT_BUTTON, 3, 4}}},
        Input{"MoveWithRightAndMiddle",
              WM_MOUSEMOVE,
              MK_RBUTTON | MK_MBUTTON,
              at(3, 4),
              {{Event::MouseMove, RIGHT_BUTTON | MIDDLE_BUTTON, 3, 4}}},
        Input{"MoveLeftOfTheOrigin", WM_MOUSEMOVE, 0, at(-5, -1), {{Event::MouseMove, 0, -5, -1}}},
        Input{"LeftClick", WM_LBUTTONUP, 0, at(1, 1), {{Event::Click}}},
        Input{"RightClick", WM_RBUTTONUP, 0, at(1, 1), {{Event::Click}}},
        Input{"MiddleClick", WM_MBUTTONUP, 0, at(1, 1), {{Event::Click}}},
        Input{"SideButtonClick", WM_XBUTTONUP, MAKEWPARAM(0, XBUTTON1), at(1, 1), {{Event::Click}}},
        // A click is a release; pressing alone does nothing yet.
        Input{"PressWithoutRelease", WM_LBUTTONDOWN, MK_LBUTTON, at(1, 1), {}},
        Input{"Key", WM_KEYDOWN, 'X', 0, {{Event::KeyDown, 'X'}}},
        Input{"Escape", WM_KEYDOWN, VK_ESCAPE, 0, {{Event::KeyDown, VK_ESCAPE}}},
        Input{"AltAsSystemKey", WM_SYSKEYDOWN, VK_MENU, 1 << 29, {{Event::KeyDown, VK_MENU}}},
        Input{"F10AsSystemKey", WM_SYSKEYDOWN, VK_F10, 0, {{Event::KeyDown, VK_F10}}},
        Input{"CloseRequest", WM_CLOSE, 0, 0, {{Event::Unload}}}),
    [](const auto& test) { return std::string(test.param.name); });

// A window moved under a still pointer gets a move at other client
// coordinates, which would end the saver; the next move on the screen
// reaches the form.
TEST_F(SaverScreenTest, AStillPointerUnderAMovedWindowIsNoMove) {
  // With the window's left edge at -640 and its top at 100, this is the screen point (-340, 300).
  PostMessageW(window, WM_MOUSEMOVE, 0, at(300, 200));
  test::dispatchQueued(platform);
  // Ten pixels to the right. The zero size is ignored because of SWP_NOSIZE.
  SetWindowPos(window, nullptr, -630, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  // -630 + 290 = -340, the same screen point as before, so neither this move nor its repeat may
  // reach the form. The repeat shows that more than the first such move is held back.
  PostMessageW(window, WM_MOUSEMOVE, 0, at(290, 200));
  PostMessageW(window, WM_MOUSEMOVE, 0, at(290, 200));
  test::dispatchQueued(platform);
  EXPECT_EQ(form.events, (std::vector<Event>{{Event::MouseMove, 0, 300, 200}}));
  // One pixel on, at -339 on the screen, which is a real move.
  PostMessageW(window, WM_MOUSEMOVE, 0, at(291, 200));
  test::dispatchQueued(platform);
  EXPECT_EQ(form.events,
            (std::vector<Event>{{Event::MouseMove, 0, 300, 200}, {Event::MouseMove, 0, 291, 200}}));
}

TEST_F(SaverScreenTest, TheEndOfTheSessionStopsTheRunAndUnloadsTheFormAtOnce) {
  // Counted rather than flagged, so that a second stop request would fail the test as well.
  int stops = 0;
  platform.onStopRequest([&stops] { ++stops; });
  // Sent, as Windows sends it: the form must be closed before this returns.
  SendMessageW(window, WM_ENDSESSION, TRUE, 0);
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(form.events, (std::vector<Event>{{Event::Unload}}));
}

TEST_F(SaverScreenTest, ASessionEndThatWasCalledOffChangesNothing) {
  int stops = 0;
  platform.onStopRequest([&stops] { ++stops; });
  // TRUE agrees to the end of the session. The WM_ENDSESSION that follows has FALSE in its wParam,
  // which says the session goes on after all.
  EXPECT_EQ(SendMessageW(window, WM_QUERYENDSESSION, 0, 0), TRUE);
  SendMessageW(window, WM_ENDSESSION, FALSE, 0);
  EXPECT_EQ(stops, 0);
  EXPECT_TRUE(form.events.empty());
}

// ---------------------------------------------------------------------------

// The settings dialog as the program lays it out, in twips.
class DialogTest : public ::testing::Test {
 protected:
  // The order of these calls matters: the tests expect the children in the order they are added,
  // buttons before labels, and reach all five by the ids 0 to 4. A control added here needs its
  // place in those tests too.
  DialogTest() : platform(test::uniqueName(L"dialog")), form(platform) {
    form.setStyle(WindowStyle::FixedDialog);
    form.setCaption("設定");
    form.setClientSizeTwips(5100, 3690);
    ok = form.addButton("OK", {1800, 2880, 1095, 375}, [this] { clicked.push_back("OK"); });
    cancel = form.addButton("Cancel", {3240, 2880, 1215, 375}, [this] { clicked.push_back("Cancel"); });
    form.addLabel("設定はありません。", {1560, 1320, 2535, 375});
    form.addLabel("Tarvolin", {840, 120, 2775, 735});
    form.addLabel("Morvane", {2160, 2040, 1815, 495});
    window = form.window();
  }

  // Call this before press(), which sends its keys to whichever window has the focus.
  void open() {
    form.show();
    form.setFocus(ok);
  }
  HWND control(ControlId id) { return form.win32Peer().control(id); }
  // Keys as the keyboard sends them: to the window with the focus.
  void press(WPARAM key) {
    // Read once, before anything is dispatched, so that the press and the release go to the same
    // control even when the key moves the focus.
    const HWND focus = GetFocus();
    PostMessageW(focus, WM_KEYDOWN, key, 1);
    if (key == VK_SPACE) PostMessageW(focus, WM_CHAR, L' ', 1);
    // Bits 30 and 31 mark a key that was down and is now released, with a repeat count of 1. A
    // button is clicked by the release of the space bar, so the key-up cannot be left out.
    PostMessageW(focus, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001));
    test::dispatchQueued(platform);
  }

  Win32Platform platform;
  RecordingForm form;
  HWND window = nullptr;
  ControlId ok = -1, cancel = -1;
  std::vector<std::string> clicked;
};

TEST_F(DialogTest, HasAFixedFrameWithACloseBoxAndNoSizeBoxes) {
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
  // WS_CAPTION is made of two bits, WS_BORDER and WS_DLGFRAME. A plain test for non-zero would
  // pass with only one of them.
  EXPECT_EQ(style & WS_CAPTION, static_cast<DWORD>(WS_CAPTION));
  EXPECT_TRUE(style & WS_SYSMENU);
  EXPECT_FALSE(style & (WS_THICKFRAME | WS_MAXIMIZEBOX | WS_MINIMIZEBOX | WS_POPUP));
  EXPECT_FALSE(GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOPMOST);
  EXPECT_EQ(textOf(window), L"設定");
  // 5100 x 3690 twips at 15 twips a pixel.
  EXPECT_EQ(clientRect(window), (RECT{0, 0, 340, 246}));
}

struct ControlLayout {
  const wchar_t* windowClass;
  const wchar_t* text;
  RECT place;  // in the client area
  bool tabStop;
};

TEST_F(DialogTest, ItsControlsStandAtTheirTwipsInTabOrder) {
  // Twips over 15, with right and bottom as sums: OK at {1800, 2880, 1095, 375} starts at 120, 192
  // and is 73 x 25, so it ends at 193, 217.
  const std::array<ControlLayout, 5> expected{{
      {L"Button", L"OK", {120, 192, 193, 217}, true},
      {L"Button", L"Cancel", {216, 192, 297, 217}, true},
      {L"Static", L"設定はありません。", {104, 88, 273, 113}, false},
      {L"Static", L"Tarvolin", {56, 8, 241, 57}, false},
      {L"Static", L"Morvane", {144, 136, 265, 169}, false},
  }};
  // GW_CHILD gives the topmost child and GW_HWNDNEXT the one below it. The dialog manager tabs
  // through the children in this same order.
  HWND child = GetWindow(window, GW_CHILD);
  for (const ControlLayout& layout : expected) {
    SCOPED_TRACE(std::string(layout.text, layout.text + wcslen(layout.text)).c_str());
    ASSERT_NE(child, nullptr);
    // Window class names do not depend on case, so neither does the comparison.
    EXPECT_EQ(_wcsicmp(classOf(child).c_str(), layout.windowClass), 0);
    EXPECT_EQ(textOf(child), layout.text);
    RECT place = windowRect(child);
    // Turns the rectangle from screen to client coordinates. A null source window means the
    // screen, and the RECT is passed as its two corner points.
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&place), 2);
    EXPECT_EQ(place, layout.place);
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(child, GWL_STYLE));
    EXPECT_EQ((style & WS_TABSTOP) != 0, layout.tabStop);
    if (layout.tabStop) {
      // The button's type is a number in the low bits, and BS_PUSHBUTTON is 0, so it must be
      // masked out and compared; it cannot be tested as a flag.
      EXPECT_EQ(style & BS_TYPEMASK, static_cast<DWORD>(BS_PUSHBUTTON)) << "a default button";
    }
    child = GetWindow(child, GW_HWNDNEXT);
  }
}

TEST_F(DialogTest, ItsFontDrawsEveryCaption) {
  for (ControlId id = 0; id < 5; ++id) {
    const HWND child = control(id);
    const auto font = reinterpret_cast<HFONT>(SendMessageW(child, WM_GETFONT, 0, 0));
    ASSERT_NE(font, nullptr) << "control " << id << " has the system's bitmap font";
    // A memory DC is enough to select the font into and ask about its characters; nothing is
    // drawn. The font is only borrowed from the control, so the DC alone is deleted.
    HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, font);
    EXPECT_TRUE(selectedFontDrawsAll(dc, textOf(child))) << "control " << id;
    DeleteDC(dc);
  }
}

// Moved to a monitor at 150 %, the dialog keeps its look: its twips and its
// font at the new DPI.
TEST_F(DialogTest, FollowsANewDpiWithItsTwipsAndFontAtIt) {
  // lfHeight is negative when it gives the character height and positive when it gives the cell
  // height, so only its size is compared.
  const auto fontHeight = [this](ControlId id) {
    LOGFONTW font{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(control(id), WM_GETFONT, 0, 0)), sizeof font, &font);
    return std::abs(font.lfHeight);
  };
  const LONG before = fontHeight(ok);
  const RECT frame = windowRect(window);
  // Its size does not fit the twips, so the client size expected below can only come from the
  // twips and the new DPI.
  RECT suggested{frame.left, frame.top, frame.left + 600, frame.top + 500};
  SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
  // 5100 x 3690 twips at 144 dpi.
  EXPECT_EQ(clientRect(window), (RECT{0, 0, 510, 369}));
  RECT place = windowRect(control(ok));
  MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&place), 2);
  // At 144 dpi a pixel is 1440 / 144 = 10 twips. OK's 1095 x 375 twips are 109.5 x 37.5 pixels,
  // and the halves must round up: 180 + 110 = 290 and 288 + 38 = 326.
  EXPECT_EQ(place, (RECT{180, 288, 290, 326}));
  // Font heights are whole pixels, so rounding may put the new one up to a pixel off.
  EXPECT_NEAR(fontHeight(ok), before * 1.5, 1);
  EXPECT_EQ(fontHeight(cancel), fontHeight(ok)) << "the controls differ in their fonts";
  EXPECT_TRUE(form.events.empty());
}

TEST_F(DialogTest, OkHasTheFocusWhenItOpens) {
  open();
  EXPECT_EQ(GetFocus(), control(ok));
}

struct Keys {
  const char* name;
  std::vector<WPARAM> keys;
  std::vector<std::string> clicked;
  int focusAfter;  // 0 OK, 1 Cancel
};

class DialogKeys : public DialogTest, public ::testing::WithParamInterface<Keys> {};

TEST_P(DialogKeys, GoThroughTheDialogManager) {
  open();
  // Each press() empties the queue before the next begins, so after a Tab the next key goes to the
  // newly focused button.
  for (const WPARAM key : GetParam().keys) press(key);
  EXPECT_EQ(clicked, GetParam().clicked);
  EXPECT_EQ(GetFocus(), control(GetParam().focusAfter == 0 ? ok : cancel));
  EXPECT_TRUE(form.events.empty()) << "a key closed the dialog";
}

// Enter must press the button that has the focus, not a fixed default one, and Escape must not
// count as a press of Cancel.
INSTANTIATE_TEST_SUITE_P(
    Sequences, DialogKeys,
    ::testing::Values(Keys{"EnterPressesOk", {VK_RETURN}, {"OK"}, 0},
                      Keys{"SpacePressesOk", {VK_SPACE}, {"OK"}, 0},
                      Keys{"TabMovesToCancel", {VK_TAB}, {}, 1},
                      Keys{"TabThenEnterPressesCancel", {VK_TAB, VK_RETURN}, {"Cancel"}, 1},
                      Keys{"TabThenSpacePressesCancel", {VK_TAB, VK_SPACE}, {"Cancel"}, 1},
                      // The labels take no focus, so two tabs come back to OK.
                      Keys{"TwoTabsComeBackToOk", {VK_TAB, VK_TAB}, {}, 0},
                      Keys{"EscapeDoesNothing", {VK_ESCAPE}, {}, 0},
                      Keys{"EscapeOnCancelDoesNothing", {VK_TAB, VK_ESCAPE}, {}, 1}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(DialogTest, ClickingAButtonRunsItsHandler) {
  open();
  // The button handles this as a press and release and notifies its parent before the call
  // returns, so there is nothing to pump.
  SendMessageW(control(cancel), BM_CLICK, 0, 0);
  EXPECT_EQ(clicked, (std::vector<std::string>{"Cancel"}));
}

TEST_F(DialogTest, TheCloseBoxUnloadsTheForm) {
  open();
  // The command a click on the close box gives. The default window procedure turns it into
  // WM_CLOSE.
  PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
  test::dispatchQueued(platform);
  EXPECT_EQ(form.events, (std::vector<Event>{{Event::Unload}}));
  EXPECT_FALSE(form.isVisible());
}

TEST_F(DialogTest, FocusComesBackToItsButtonWhenTheDialogIsActivatedAgain) {
  open();
  press(VK_TAB);
  ASSERT_EQ(GetFocus(), control(cancel));
  // The order matters: Cancel still has the focus when the deactivation arrives. The focus then
  // goes to the dialog itself, so the last check cannot pass just because it never left the
  // button.
  SendMessageW(window, WM_ACTIVATE, WA_INACTIVE, 0);
  SetFocus(window);
  SendMessageW(window, WM_ACTIVATE, WA_ACTIVE, 0);
  EXPECT_EQ(GetFocus(), control(cancel));
}

}  // namespace
}  // namespace platform::win32
