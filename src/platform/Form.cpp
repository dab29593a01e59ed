#include "platform/Form.h"

#include <QCloseEvent>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include "platform/EventPump.h"
#include "platform/ImageCanvas.h"

namespace platform {
namespace {

int shiftOf(Qt::KeyboardModifiers modifiers) {
  int shift = 0;
  if (modifiers & Qt::ShiftModifier) shift |= SHIFT_MASK;
  if (modifiers & Qt::ControlModifier) shift |= CTRL_MASK;
  if (modifiers & Qt::AltModifier) shift |= ALT_MASK;
  return shift;
}

int buttonsOf(Qt::MouseButtons buttons) {
  int mask = 0;
  if (buttons & Qt::LeftButton) mask |= LEFT_BUTTON;
  if (buttons & Qt::RightButton) mask |= RIGHT_BUTTON;
  if (buttons & Qt::MiddleButton) mask |= MIDDLE_BUTTON;
  return mask;
}

}  // namespace

class FormWindow final : public QWidget {
 public:
  explicit FormWindow(Form& form) : form_(form) { setMouseTracking(true); }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QPainter painter(this);
    if (const ImageCanvas* canvas = form_.imageCanvas())
      for (const QRect& area : event->region()) painter.drawImage(area, canvas->image(), area);
    else
      painter.fillRect(event->rect(), palette().window());
    painter.end();
    form_.exposed();
  }

  void mouseReleaseEvent(QMouseEvent*) override {
    dispatch([this] { form_.Form_Click(); });
  }

  void keyPressEvent(QKeyEvent* event) override {
    dispatch([&] { form_.Form_KeyDown(event->key(), shiftOf(event->modifiers())); });
  }

  void mouseMoveEvent(QMouseEvent* event) override {
    dispatch([&] {
      const QPointF at = inScreenPixels(event->position());
      form_.Form_MouseMove(buttonsOf(event->buttons()), shiftOf(event->modifiers()),
                           static_cast<float>(at.x()), static_cast<float>(at.y()));
    });
  }

  // Qt on X11 sends no move when a window appears under the pointer, only
  // this Enter at its position; handing it on as a move lets the handler see
  // where the pointer was first.
  void enterEvent(QEnterEvent* event) override {
    dispatch([&] {
      const QPointF at = inScreenPixels(event->position());
      form_.Form_MouseMove(buttonsOf(event->buttons()), shiftOf(event->modifiers()),
                           static_cast<float>(at.x()), static_cast<float>(at.y()));
    });
  }

  void closeEvent(QCloseEvent* event) override {
    event->ignore();
    dispatch([this] { form_.unload(); });
  }

 private:
  // Under a scale factor Qt's positions are fractions of the screen's
  // pixels, and a move by one pixel can round to where it was. Handlers get
  // the pointer in the screen's own pixels.
  QPointF inScreenPixels(QPointF position) const { return position * devicePixelRatioF(); }

  template <typename Handler>
  void dispatch(Handler&& handler) {
    handler();
    handlerRan();
  }

  Form& form_;
};

Form::Form() : window_(std::make_unique<FormWindow>(*this)) {}

Form::~Form() = default;

void Form::load() {
  Form_Load();
}

void Form::show() {
  window_->show();
}

void Form::hide() {
  window_->hide();
}

void Form::unload() {
  int cancel = 0;
  Form_Unload(cancel);
  if (cancel == 0) window_->hide();
}

void Form::refresh() {
  window_->repaint();
}

QWidget& Form::window() {
  return *window_;
}

qreal Form::pixelRatio() const {
  return window_->devicePixelRatioF();
}

Canvas& Form::canvas() {
  if (!canvas_) {
    QWidget* widget = window_.get();
    // The image covers every pixel, so Qt need not fill behind it first.
    widget->setAttribute(Qt::WA_OpaquePaintEvent);
    canvas_ = std::make_unique<ImageCanvas>(widget->size(), widget->logicalDpiY(),
                                            widget->palette().window().color(),
                                            [widget](const QRect& area) { widget->update(area); });
  }
  return *canvas_;
}

void Form::exposed() {
  if (!grabOnExpose_ || grabbed_) return;
  grabbed_ = true;
  window_->grabKeyboard();
  window_->grabMouse();
}

void Form::Form_KeyDown(int, int) {}
void Form::Form_MouseMove(int, int, float, float) {}
void Form::Form_Unload(int&) {}

}  // namespace platform
