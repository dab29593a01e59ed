#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Form.h"
#include "platform/win32/DibCanvas.h"
#include "platform/win32/Win32.h"

namespace platform::win32 {

class Win32Platform;

// A form's Win32 window. It is made when first needed, with every setting
// known by then, so the saver's window never shows with a dialog's frame.
//
// SaverScreen: a WS_POPUP window, topmost and kept out of the taskbar, black,
// over its monitor; every move, click and key goes to the form's handlers.
// FixedDialog: a caption with a close box and a border that does not size,
// STATIC and BUTTON children in the order they were added (their tab order),
// and no default button, so Escape does nothing and Enter presses whichever
// button has the focus.
// Either way WM_CLOSE and the end of the session unload the form, so its
// Form_Unload puts the desktop back however the window goes.
//
// The process is aware of each monitor's DPI. A saver window covers its
// monitor in device pixels, and its canvas draws at that monitor's scale; a
// dialog turns its twips into pixels, and takes its font, at the DPI of the
// monitor it is on. When that DPI changes (WM_DPICHANGED), either follows.
class Win32FormPeer final : public FormPeer {
 public:
  Win32FormPeer(Form& form, Win32Platform& platform);
  ~Win32FormPeer() override;
  Win32FormPeer(const Win32FormPeer&) = delete;
  Win32FormPeer& operator=(const Win32FormPeer&) = delete;

  void show() override;
  void hide() override;
  void refresh() override;
  bool isVisible() const override;

  void setStyle(WindowStyle style) override;
  void setCaption(std::string_view utf8) override;
  void setClientSizeTwips(int width, int height) override;
  void coverMonitor(const Monitor& monitor) override;
  ControlId addLabel(std::string_view caption, TwipsRect where) override;
  ControlId addButton(std::string_view caption, TwipsRect where, std::function<void()> onClick) override;
  void setFocus(ControlId control) override;

  Canvas& canvas() override;
  DibCanvas& dibCanvas();

  // The window, made now if it was not yet.
  HWND window();
  // A control's window; null for an id that was not handed out.
  HWND control(ControlId id) const;

 private:
  struct Control {
    HWND window = nullptr;
    TwipsRect where;
    std::function<void()> onClick;
  };

  static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
  void command(WPARAM wParam);
  void pointerMoved(WPARAM wParam, LPARAM lParam);
  void dpiChanged(int dpi, const RECT& suggested);
  void paint();
  void eraseBackground(HDC dc);

  void create();
  void applyStyle();
  void place();
  void fitClientArea();
  RECT windowRect() const;
  double canvasScale() const;
  ControlId addControl(const wchar_t* windowClass, DWORD style, std::string_view caption, TwipsRect where,
                       std::function<void()> onClick);
  void placeControl(HWND control, const TwipsRect& where) const;
  void useDialogFont(HWND control, const std::wstring& caption);
  void makeDialogFont();

  Form& form_;
  Win32Platform& platform_;
  HWND window_ = nullptr;
  WindowStyle style_ = WindowStyle::FixedDialog;
  std::wstring caption_;
  // In twips, turned into pixels at the window's DPI whenever it is placed.
  std::optional<SIZE> clientTwips_;
  std::optional<Monitor> monitor_;
  std::vector<Control> controls_;
  // The control to give the focus back to when the dialog is activated.
  HWND lastFocus_ = nullptr;
  // Where on the screen the last move that reached the form put the pointer.
  std::optional<POINT> lastPointer_;
  std::unique_ptr<DibCanvas> canvas_;
  HFONT dialogFont_ = nullptr;
  bool dialogFontIsJapanese_ = false;
  // The DPI the window is drawn at: its monitor's, once it is made.
  int dpi_;
};

// A length in twips as pixels on a screen of `dpi` dots per inch: 15 twips
// a pixel at Windows' 100 %.
int twipsToPixels(int twips, int dpi);

}  // namespace platform::win32
