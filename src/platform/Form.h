#pragma once

#include <QWidget>
#include <memory>

#include "platform/Canvas.h"

namespace platform {

class FormWindow;
class ImageCanvas;

// Modifier bits of `Shift` and button bits of `Button`, as form handlers get them.
enum ShiftMask { SHIFT_MASK = 1, CTRL_MASK = 2, ALT_MASK = 4 };
enum ButtonMask { LEFT_BUTTON = 1, RIGHT_BUTTON = 2, MIDDLE_BUTTON = 4 };

// A window with event handlers. Input reaches the handlers only while events
// are pumped; after each one the platform lets a waiting pump look at its
// quit flag.
class Form {
 public:
  Form();
  virtual ~Form();
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;

  // Runs Form_Load.
  void load();
  void show();
  void hide();
  // Runs Form_Unload, then destroys the window unless the handler cancelled.
  void unload();
  // Paints what has changed now, not at the next pump.
  void refresh();

  QWidget& window();
  // The client area as a retained image: drawing lands there, and the window
  // repaints the changed parts from it.
  Canvas& canvas();
  const ImageCanvas* imageCanvas() const { return canvas_.get(); }

  // Takes the keyboard and the pointer once the window is first exposed, as
  // an X11 screen saver does, so every input reaches it.
  void grabInputWhenExposed() { grabOnExpose_ = true; }

  // Pointer positions reach Form_MouseMove in the screen's pixels, relative
  // to the client area: the window's logical position times this ratio.
  qreal pixelRatio() const;

  virtual void Form_Load() {}
  virtual void Form_Click() {}
  virtual void Form_KeyDown(int keyCode, int shift);
  virtual void Form_MouseMove(int button, int shift, float x, float y);
  virtual void Form_Unload(int& cancel);

 private:
  friend class FormWindow;
  void exposed();

  std::unique_ptr<FormWindow> window_;
  std::unique_ptr<ImageCanvas> canvas_;
  bool grabOnExpose_ = false;
  bool grabbed_ = false;
};

}  // namespace platform
