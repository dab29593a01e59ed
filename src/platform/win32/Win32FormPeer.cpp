#include "platform/win32/Win32FormPeer.h"

#include <windowsx.h>

#include <cmath>
#include <cstdio>

#include "platform/Tunables.h"
#include "platform/win32/Dpi.h"
#include "platform/win32/Utf.h"
#include "platform/win32/Win32Platform.h"

namespace platform::win32 {
namespace {

constexpr wchar_t FORM_CLASS[] = L"TarvolinForm";

constexpr Rgb SAVER_BACKGROUND{0, 0, 0};

// The static's initializer runs once, so arguments of later calls are ignored. The class has no
// background brush; eraseBackground() does that work. A failed registration shows up in create(),
// where no window can be made.
void registerFormClass(HINSTANCE instance, WNDPROC procedure) {
  static const bool registered = [instance, procedure] {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    windowClass.lpszClassName = FORM_CLASS;
    return RegisterClassExW(&windowClass) != 0;
  }();
  (void)registered;
}

// The top bit of GetKeyState means the key is down, which makes the SHORT negative. The state is
// that of the message being handled, not of the keyboard at this instant.
int shiftState() {
  int shift = 0;
  if (GetKeyState(VK_SHIFT) < 0) shift |= SHIFT_MASK;
  if (GetKeyState(VK_CONTROL) < 0) shift |= CTRL_MASK;
  if (GetKeyState(VK_MENU) < 0) shift |= ALT_MASK;
  return shift;
}

int buttonsOf(WPARAM keys) {
  int buttons = 0;
  if (keys & MK_LBUTTON) buttons |= LEFT_BUTTON;
  if (keys & MK_RBUTTON) buttons |= RIGHT_BUTTON;
  if (keys & MK_MBUTTON) buttons |= MIDDLE_BUTTON;
  return buttons;
}

// WS_CLIPCHILDREN keeps paint() from copying the canvas over the controls. Neither style has a
// sizing border.
DWORD styleOf(WindowStyle style) {
  return style == WindowStyle::SaverScreen ? WS_POPUP | WS_CLIPCHILDREN
                                           : WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
}

// The tool window style keeps the saver off the taskbar.
DWORD exStyleOf(WindowStyle style) {
  return style == WindowStyle::SaverScreen ? WS_EX_TOPMOST | WS_EX_TOOLWINDOW : WS_EX_CONTROLPARENT;
}

}  // namespace

// At 96 dpi this is twips / TWIPS_PER_PIXEL, at 192 dpi twice that. MulDiv rounds to the nearest
// pixel and multiplies in 64 bits, so the product cannot overflow.
int twipsToPixels(int twips, int dpi) {
  return MulDiv(twips, dpi, tunables::TWIPS_PER_PIXEL * USER_DEFAULT_SCREEN_DPI);
}

Win32FormPeer::Win32FormPeer(Form& form, Win32Platform& platform)
    : form_(form), platform_(platform), dpi_(systemDpi()) {}

Win32FormPeer::~Win32FormPeer() {
  if (window_ != nullptr) {
    platform_.messagePump().removeDialog(window_);
    // The form is going away: nothing that destroying the window sends may
    // reach its handlers.
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    canvas_.reset();
    DestroyWindow(window_);
  }
  // The controls use this font without owning it, so it is deleted only after the window has taken
  // them down.
  if (dialogFont_ != nullptr) DeleteObject(dialogFont_);
}

HWND Win32FormPeer::window() {
  if (window_ == nullptr) create();
  return window_;
}

void Win32FormPeer::create() {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  registerFormClass(instance, windowProc);
  const RECT area = windowRect();
  const bool dialog = style_ == WindowStyle::FixedDialog;
  // A dialog goes where the system places new windows.
  const int x = dialog ? CW_USEDEFAULT : area.left;
  const int y = dialog ? CW_USEDEFAULT : area.top;
  window_ = CreateWindowExW(exStyleOf(style_), FORM_CLASS, caption_.c_str(), styleOf(style_), x, y,
                            area.right - area.left, area.bottom - area.top, nullptr, nullptr, instance, this);
  if (window_ == nullptr) {
    // Without its window a form can never be closed: the program would run
    // on unseen. Nothing has been changed on the desktop yet.
    std::fprintf(stderr, "tarvolin: cannot create a window (error %lu); is there a display?\n",
                 static_cast<unsigned long>(GetLastError()));
    std::fflush(stderr);
    ExitProcess(1);
  }
  if (dialog) {
    // Only now is it known on which monitor, and so at which DPI, the
    // system put it; its size in twips is turned into pixels at that DPI.
    dpi_ = windowDpi(window_);
    place();
    platform_.messagePump().addDialog(window_);
  }
}

RECT Win32FormPeer::windowRect() const {
  if (style_ == WindowStyle::SaverScreen) {
    const PixelRect area =
        monitor_ ? monitor_->area
                 : PixelRect{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    return {area.x, area.y, area.x + area.width, area.y + area.height};
  }
  const SIZE twips = clientTwips_.value_or(SIZE{4800, 3600});
  RECT rect{0, 0, twipsToPixels(twips.cx, dpi_), twipsToPixels(twips.cy, dpi_)};
  adjustWindowRect(rect, styleOf(style_), exStyleOf(style_), dpi_);
  return rect;
}

double Win32FormPeer::canvasScale() const {
  return scaleOfDpi(dpi_);
}

void Win32FormPeer::place() {
  if (window_ == nullptr) return;
  const RECT area = windowRect();
  if (style_ == WindowStyle::SaverScreen)
    SetWindowPos(window_, HWND_TOPMOST, area.left, area.top, area.right - area.left, area.bottom - area.top,
                 SWP_NOACTIVATE | SWP_FRAMECHANGED);
  else {
    SetWindowPos(window_, HWND_NOTOPMOST, 0, 0, area.right - area.left, area.bottom - area.top,
                 SWP_NOACTIVATE | SWP_NOMOVE | SWP_FRAMECHANGED);
    fitClientArea();
  }
}

void Win32FormPeer::fitClientArea() {
  // The frame is what the system draws at the window's DPI, which is not
  // always the DPI it says (a frame that has yet to follow a new one):
  // the client area gets its twips' pixels whatever the frame takes.
  const SIZE twips = clientTwips_.value_or(SIZE{4800, 3600});
  RECT client{};
  GetClientRect(window_, &client);
  const int dx = twipsToPixels(twips.cx, dpi_) - client.right;
  const int dy = twipsToPixels(twips.cy, dpi_) - client.bottom;
  if (dx == 0 && dy == 0) return;
  RECT frame{};
  GetWindowRect(window_, &frame);
  SetWindowPos(window_, nullptr, 0, 0, frame.right - frame.left + dx, frame.bottom - frame.top + dy,
               SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOZORDER);
}

void Win32FormPeer::applyStyle() {
  if (window_ == nullptr) return;
  // WS_VISIBLE is carried over, or a window on screen would be marked hidden by the new style.
  SetWindowLongPtrW(
      window_, GWL_STYLE,
      static_cast<LONG_PTR>(styleOf(style_) | (GetWindowLongPtrW(window_, GWL_STYLE) & WS_VISIBLE)));
  SetWindowLongPtrW(window_, GWL_EXSTYLE, static_cast<LONG_PTR>(exStyleOf(style_)));
  if (style_ == WindowStyle::FixedDialog)
    platform_.messagePump().addDialog(window_);
  else
    platform_.messagePump().removeDialog(window_);
  // Last, because both the frame's size and the z-order follow from the new style.
  place();
}

// Creates the window if need be. The saver also asks for the foreground, so that keys reach it
// rather than the window used before.
void Win32FormPeer::show() {
  const HWND shown = window();
  if (shown == nullptr) return;
  ShowWindow(shown, SW_SHOW);
  if (style_ == WindowStyle::SaverScreen) SetForegroundWindow(shown);
}

void Win32FormPeer::hide() {
  if (window_ != nullptr) ShowWindow(window_, SW_HIDE);
}

// UpdateWindow sends WM_PAINT straight to windowProc if anything is invalid, so pending drawing is
// copied out without waiting for the message pump.
void Win32FormPeer::refresh() {
  if (window_ != nullptr) UpdateWindow(window_);
}

bool Win32FormPeer::isVisible() const {
  return window_ != nullptr && IsWindowVisible(window_);
}

void Win32FormPeer::setStyle(WindowStyle style) {
  // Besides saving work, this keeps a dialog from being added to the pump's list a second time, as
  // addDialog does not look for duplicates.
  if (style == style_) return;
  style_ = style;
  applyStyle();
}

void Win32FormPeer::setCaption(std::string_view utf8) {
  caption_ = toUtf16(utf8);
  if (window_ != nullptr) SetWindowTextW(window_, caption_.c_str());
}

void Win32FormPeer::setClientSizeTwips(int width, int height) {
  clientTwips_ = SIZE{width, height};
  place();
}

void Win32FormPeer::coverMonitor(const Monitor& monitor) {
  monitor_ = monitor;
  // The window and its canvas at the monitor's own DPI.
  dpi_ = static_cast<int>(std::lround(USER_DEFAULT_SCREEN_DPI * (monitor.scale > 0 ? monitor.scale : 1)));
  place();
  if (canvas_) {
    RECT client{};
    GetClientRect(window_, &client);
    canvas_->remake(client.right, client.bottom, canvasScale());
  }
}

Canvas& Win32FormPeer::canvas() {
  return dibCanvas();
}

DibCanvas& Win32FormPeer::dibCanvas() {
  if (!canvas_) {
    const HWND target = window();
    RECT client{};
    if (target != nullptr) GetClientRect(target, &client);
    const Rgb background = style_ == WindowStyle::SaverScreen ? SAVER_BACKGROUND : [] {
      const COLORREF face = GetSysColor(COLOR_BTNFACE);
      return Rgb{GetRValue(face), GetGValue(face), GetBValue(face)};
    }();
    canvas_ = std::make_unique<DibCanvas>(client.right, client.bottom, canvasScale(), background,
                                          [target](const RECT& area) {
                                            if (target != nullptr) InvalidateRect(target, &area, FALSE);
                                          });
    if (target != nullptr) InvalidateRect(target, nullptr, FALSE);
  }
  return *canvas_;
}

LRESULT CALLBACK Win32FormPeer::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    // From here on the peer sees its window's messages, those of its
    // creation included.
    auto* peer = static_cast<Win32FormPeer*>(reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpCreateParams);
    peer->window_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(peer));
  }
  // The user data is zero for messages that come before WM_NCCREATE and again once the destructor
  // has cleared it; those get the default handling.
  if (auto* peer = reinterpret_cast<Win32FormPeer*>(GetWindowLongPtrW(window, GWLP_USERDATA)))
    return peer->handle(message, wParam, lParam);
  return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT Win32FormPeer::handle(UINT message, WPARAM wParam, LPARAM lParam) {
  const bool saver = style_ == WindowStyle::SaverScreen;
  switch (message) {
    case WM_PAINT: paint(); return 0;
    case WM_ERASEBKGND: eraseBackground(reinterpret_cast<HDC>(wParam)); return 1;
    case WM_MOUSEMOVE: pointerMoved(wParam, lParam); return 0;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP: form_.Form_Click(); return 0;
    case WM_XBUTTONUP: form_.Form_Click(); return TRUE;
    case WM_KEYDOWN: form_.Form_KeyDown(static_cast<int>(wParam), shiftState()); return 0;
    case WM_SYSKEYDOWN:
      form_.Form_KeyDown(static_cast<int>(wParam), shiftState());
      // On the saver Alt and F10 are keys like any other, not the way into
      // a window menu.
      if (saver) return 0;
      break;
    case WM_SYSCOMMAND:
      // The system starting its screen saver while ours runs.
      if (saver && (wParam & 0xFFF0) == SC_SCREENSAVE) return 0;
      break;
    case WM_COMMAND: command(wParam); return 0;
    case WM_DPICHANGED: dpiChanged(HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam)); return 0;
    case WM_ACTIVATE:
      if (LOWORD(wParam) == WA_INACTIVE) {
        const HWND focus = GetFocus();
        if (focus != nullptr && IsChild(window_, focus)) lastFocus_ = focus;
      } else if (lastFocus_ != nullptr && IsWindow(lastFocus_)) {
        SetFocus(lastFocus_);
        return 0;
      }
      break;
    case WM_CLOSE: form_.unload(); return 0;
    case WM_QUERYENDSESSION: return TRUE;
    case WM_ENDSESSION:
      // The session may end as soon as this returns, so the form is closed
      // here and now rather than at the next pump.
      if (wParam != FALSE) {
        platform_.requestStop();
        form_.unload();
      }
      return 0;
    default: break;
  }
  return DefWindowProcW(window_, message, wParam, lParam);
}

void Win32FormPeer::pointerMoved(WPARAM wParam, LPARAM lParam) {
  // The system makes a move up whenever a window changes under a still
  // pointer (shown, moved, re-placed at a new DPI). Over a window that has
  // moved, the same pointer has other client coordinates, which the saver
  // would take for the user's move: only a move on the screen is one.
  POINT screen{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  ClientToScreen(window_, &screen);
  if (lastPointer_ && lastPointer_->x == screen.x && lastPointer_->y == screen.y) return;
  lastPointer_ = screen;
  form_.Form_MouseMove(buttonsOf(wParam), shiftState(), static_cast<float>(GET_X_LPARAM(lParam)),
                       static_cast<float>(GET_Y_LPARAM(lParam)));
}

void Win32FormPeer::dpiChanged(int dpi, const RECT& suggested) {
  if (dpi <= 0 || window_ == nullptr) return;
  dpi_ = dpi;
  if (style_ == WindowStyle::SaverScreen) {
    // Covers the monitor it is on, as it is now, and draws afresh at its
    // scale; the contest goes on on the new canvas.
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST), &info)) {
      const RECT& area = info.rcMonitor;
      const int id = monitor_ ? monitor_->id : 0;
      monitor_ =
          Monitor{id, {area.left, area.top, area.right - area.left, area.bottom - area.top}, scaleOfDpi(dpi)};
    }
    place();
    if (canvas_) {
      RECT client{};
      GetClientRect(window_, &client);
      canvas_->remake(client.right, client.bottom, canvasScale());
    }
    InvalidateRect(window_, nullptr, FALSE);
    // The form lays its picture out on its monitor's size at its scale,
    // and hears of either only as the monitors change.
    platform_.win32Monitors().displayChanged();
    return;
  }
  // A dialog keeps its look: its twips and font at the new DPI, where the
  // system suggests it stands.
  makeDialogFont();
  for (const Control& control : controls_)
    if (control.window != nullptr) placeControl(control.window, control.where);
  const RECT size = windowRect();
  SetWindowPos(window_, nullptr, suggested.left, suggested.top, size.right - size.left,
               size.bottom - size.top, SWP_NOZORDER | SWP_NOACTIVATE);
  fitClientArea();
  InvalidateRect(window_, nullptr, TRUE);
}

void Win32FormPeer::paint() {
  PAINTSTRUCT paint{};
  // BeginPaint also validates the area; without it Windows would keep sending WM_PAINT. If erasing
  // is due, it sends WM_ERASEBKGND first, which fills the window while there is no canvas.
  HDC dc = BeginPaint(window_, &paint);
  // Canvas and client area share one coordinate system, so the same rectangle serves as source and
  // target.
  const RECT& area = paint.rcPaint;
  if (canvas_)
    BitBlt(dc, area.left, area.top, area.right - area.left, area.bottom - area.top, canvas_->dc(), area.left,
           area.top, SRCCOPY);
  EndPaint(window_, &paint);
}

void Win32FormPeer::eraseBackground(HDC dc) {
  // The canvas covers every pixel; erasing under it first would flicker.
  if (canvas_) return;
  // Until a canvas exists the window is filled with the colour dibCanvas() would choose for the
  // style, so its first appearance does not change the background. Both brushes belong to the
  // system and are not deleted.
  RECT client{};
  GetClientRect(window_, &client);
  if (style_ == WindowStyle::SaverScreen)
    FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  else
    FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
}

}  // namespace platform::win32
