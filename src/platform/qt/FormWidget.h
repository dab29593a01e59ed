#pragma once

#include <QWidget>

#include "platform/qt/BeforeSleep.h"

namespace platform {

class Form;
class ImageCanvas;

// A form's window as a QWidget. Its events run the form's handlers, with
// pointer positions in the screen's device pixels; a waiting pump looks at
// its quit flag after each dispatch of events. Its paint events copy the
// retained canvas it shows, if any, onto the window.
class FormWidget : public QWidget {
 public:
  FormWidget(Form& form, BeforeSleep& beforeSleep);

  // The canvas whose pixels the window repaints from, or null. What it
  // holds back reaches it before each sleep of the thread and as the
  // thread wakes, and its changes then ask for a repaint.
  void showCanvas(ImageCanvas* canvas);
  // The rectangle of the window's own pixels under an area of its logical
  // ones.
  QRect inScreenPixels(const QRect& area) const;
  // Asks for a repaint of an area given in the window's own pixels.
  void repaintScreenPixels(const QRect& area);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

  // Where the pointer is, in the screen's own pixels, as a motion or as
  // the pointer's entry into the window: both are moves here. Qt sends no
  // move when a window appears under the pointer, only the Enter at its
  // position; handing it on as a move lets the handler see where the
  // pointer was first.
  virtual void pointerMoved(QPointF at, int buttons, int shift);
  virtual void pointerEntered(QPointF at, int buttons, int shift);
  // Runs the form's move handler.
  void moveTo(QPointF at, int buttons, int shift);

  Form& form_;

 private:
  BeforeSleep& beforeSleep_;
  ImageCanvas* canvas_ = nullptr;
  bool settles_ = false;
  BeforeSleep::Registration settleOnSleep_;
};

}  // namespace platform
