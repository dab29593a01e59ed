#include <cstdlib>

#include "platform/win32/Dpi.h"
#include "platform/win32/FontChoice.h"
#include "platform/win32/Utf.h"
#include "platform/win32/Win32FormPeer.h"

// A dialog's controls: the STATIC and BUTTON children, their font, their
// focus and their clicks.

namespace platform::win32 {
namespace {

// Above IDOK and IDCANCEL, which the dialog manager sends for Enter and
// Escape and which must never be taken for a button of ours.
constexpr int FIRST_CONTROL_ID = 100;

bool fontDraws(HFONT font, const std::wstring& text) {
  HDC dc = CreateCompatibleDC(nullptr);
  const HGDIOBJ old = SelectObject(dc, font);
  const bool all = selectedFontDrawsAll(dc, text);
  SelectObject(dc, old);
  DeleteDC(dc);
  return all;
}

}  // namespace

ControlId Win32FormPeer::addLabel(std::string_view caption, TwipsRect where) {
  return addControl(L"STATIC", SS_LEFT, caption, where, {});
}

ControlId Win32FormPeer::addButton(std::string_view caption, TwipsRect where, std::function<void()> onClick) {
  // BS_PUSHBUTTON, never BS_DEFPUSHBUTTON: no button is the default.
  return addControl(L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, caption, where, std::move(onClick));
}

ControlId Win32FormPeer::addControl(const wchar_t* windowClass, DWORD style, std::string_view caption,
                                    TwipsRect where, std::function<void()> onClick) {
  const ControlId id = static_cast<ControlId>(controls_.size());
  const std::wstring text = toUtf16(caption);
  // Children are made in the order they are added, and the dialog manager
  // tabs through them in that order.
  const HWND parent = window();
  const HWND control = CreateWindowExW(
      0, windowClass, text.c_str(), WS_CHILD | WS_VISIBLE | style, twipsToPixels(where.left, dpi_),
      twipsToPixels(where.top, dpi_), twipsToPixels(where.width, dpi_), twipsToPixels(where.height, dpi_),
      parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(FIRST_CONTROL_ID + id)), GetModuleHandleW(nullptr),
      nullptr);
  controls_.push_back({control, where, std::move(onClick)});
  if (control != nullptr) useDialogFont(control, text);
  return id;
}

void Win32FormPeer::placeControl(HWND control, const TwipsRect& where) const {
  SetWindowPos(control, nullptr, twipsToPixels(where.left, dpi_), twipsToPixels(where.top, dpi_),
               twipsToPixels(where.width, dpi_), twipsToPixels(where.height, dpi_),
               SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32FormPeer::makeDialogFont() {
  // The system's message font at the dialog's DPI, or the Japanese face at
  // the same size once a caption has needed it; every control made so far
  // switches to it before the old one goes.
  HFONT font = nullptr;
  NONCLIENTMETRICSW metrics{};
  if (nonClientMetrics(metrics, dpi_)) font = CreateFontIndirectW(&metrics.lfMessageFont);
  if (font == nullptr) font = createFont(japaneseFace(), MulDiv(9, dpi_, 72));
  if (font != nullptr && dialogFontIsJapanese_) {
    LOGFONTW chosen{};
    GetObjectW(font, sizeof chosen, &chosen);
    if (HFONT japanese = createFont(japaneseFace(), std::abs(chosen.lfHeight), chosen.lfWeight)) {
      DeleteObject(font);
      font = japanese;
    }
  }
  if (font == nullptr) return;
  for (const Control& control : controls_)
    if (control.window != nullptr)
      SendMessageW(control.window, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  if (dialogFont_ != nullptr) DeleteObject(dialogFont_);
  dialogFont_ = font;
}

void Win32FormPeer::useDialogFont(HWND control, const std::wstring& caption) {
  // The system's message font, unless it lacks the characters of a caption;
  // then every control switches to the face that has Japanese, so the
  // dialog keeps one look.
  if (dialogFont_ == nullptr) makeDialogFont();
  if (!dialogFontIsJapanese_ && !fontDraws(dialogFont_, caption) && !japaneseFace().empty()) {
    dialogFontIsJapanese_ = true;
    makeDialogFont();
  }
  SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(dialogFont_), FALSE);
}

void Win32FormPeer::setFocus(ControlId id) {
  const HWND target = control(id);
  if (target == nullptr) return;
  lastFocus_ = target;
  SetFocus(target);
}

HWND Win32FormPeer::control(ControlId id) const {
  return id >= 0 && static_cast<std::size_t>(id) < controls_.size()
             ? controls_[static_cast<std::size_t>(id)].window
             : nullptr;
}

void Win32FormPeer::command(WPARAM wParam) {
  const int id = LOWORD(wParam);
  if (id == IDOK) {
    // Enter, as the dialog manager reports it when no button is the
    // default: it presses the button that has the focus.
    const HWND focus = GetFocus();
    for (const Control& control : controls_)
      if (control.window == focus && control.onClick) return control.onClick();
    return;
  }
  // IDCANCEL (Escape) finds no control and does nothing.
  if (HIWORD(wParam) != BN_CLICKED || id < FIRST_CONTROL_ID) return;
  const auto index = static_cast<std::size_t>(id - FIRST_CONTROL_ID);
  if (index < controls_.size() && controls_[index].onClick) controls_[index].onClick();
}

}  // namespace platform::win32
