#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "platform/Canvas.h"
#include "platform/Monitors.h"

namespace platform {

class Platform;
class FormPeer;

// Modifier bits of `Shift` and button bits of `Button`, as form handlers get them.
enum ShiftMask { SHIFT_MASK = 1, CTRL_MASK = 2, ALT_MASK = 4 };
enum ButtonMask { LEFT_BUTTON = 1, RIGHT_BUTTON = 2, MIDDLE_BUTTON = 4 };

// A form is laid out in twips, 15 to a pixel on the screens it was drawn for.
struct TwipsRect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const TwipsRect&, const TwipsRect&) = default;
};

enum class WindowStyle {
  // Borderless and black, above every other window, not in the taskbar,
  // covering one whole monitor and taking every key and pointer event.
  SaverScreen,
  // A fixed single border with a caption and a close box; no minimize or
  // maximize box.
  FixedDialog,
};

// A control on a form, numbered in the order the controls were added, which
// is also their tab order.
using ControlId = int;

// A window with event handlers, in the words of a forms runtime. The
// platform's peer does the work; input reaches the handlers only while
// events are pumped.
class Form {
 public:
  explicit Form(Platform& platform);
  virtual ~Form();
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;

  // Runs Form_Load.
  void load();
  void show();
  void hide();
  // Runs Form_Unload, then takes the window away unless the handler
  // cancelled.
  void unload();
  // Paints what has changed now, not at the next pump.
  void refresh();
  bool isVisible() const;

  // The design-time settings, made before the form is first shown.
  void setStyle(WindowStyle style);
  void setCaption(std::string_view utf8);
  void setClientSizeTwips(int width, int height);
  // Puts the window over the whole of one monitor.
  void coverMonitor(const Monitor& monitor);
  ControlId addLabel(std::string_view caption, TwipsRect where);
  // `onClick` runs as the button's click handler.
  ControlId addButton(std::string_view caption, TwipsRect where, std::function<void()> onClick);
  void setFocus(ControlId control);

  // Drawing on the client area, in pixels.
  Canvas& canvas();

  FormPeer& peer() { return *peer_; }
  const FormPeer& peer() const { return *peer_; }

  virtual void Form_Load() {}
  virtual void Form_Click() {}
  virtual void Form_KeyDown(int keyCode, int shift);
  // x and y in the screen's device pixels, from the top-left of the client
  // area: the finest the pointer is reported in, so that a move of a single
  // device pixel changes them.
  virtual void Form_MouseMove(int button, int shift, float x, float y);
  virtual void Form_Unload(int& cancel);

 private:
  std::unique_ptr<FormPeer> peer_;
};

// A form's window on one platform. The peer runs the form's handlers as its
// events come (a close request runs Form::unload()) and, after each, lets
// the platform's pump look at its quit flag.
class FormPeer {
 public:
  virtual ~FormPeer() = default;

  virtual void show() = 0;
  virtual void hide() = 0;
  virtual void refresh() = 0;
  virtual bool isVisible() const = 0;

  virtual void setStyle(WindowStyle style) = 0;
  virtual void setCaption(std::string_view utf8) = 0;
  virtual void setClientSizeTwips(int width, int height) = 0;
  virtual void coverMonitor(const Monitor& monitor) = 0;
  virtual ControlId addLabel(std::string_view caption, TwipsRect where) = 0;
  virtual ControlId addButton(std::string_view caption, TwipsRect where, std::function<void()> onClick) = 0;
  virtual void setFocus(ControlId control) = 0;

  virtual Canvas& canvas() = 0;
};

}  // namespace platform
