#include "platform/qt/FormWidget.h"

#include <QAbstractEventDispatcher>
#include <QCloseEvent>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include "platform/Form.h"
#include "platform/qt/ImageCanvas.h"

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

FormWidget::FormWidget(Form& form, BeforeSleep& beforeSleep) : form_(form), beforeSleep_(beforeSleep) {
  setMouseTracking(true);
}

void FormWidget::showCanvas(ImageCanvas* canvas) {
  canvas_ = canvas;
  if (canvas_ == nullptr || settles_) return;
  settles_ = true;
  // The image covers every pixel, so Qt need not fill behind it first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // What the canvas holds back reaches it as the pause begins, and its
  // changes then ask for a repaint.
  const auto settle = [this] {
    if (canvas_ != nullptr) canvas_->settle();
  };
  settleOnSleep_ = beforeSleep_.add(BeforeSleep::Stage::Settle, settle);
  QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, this, settle);
}

QRect FormWidget::inScreenPixels(const QRect& area) const {
  const qreal ratio = devicePixelRatioF();
  if (ratio == 1) return area;
  return QRectF(QPointF(area.topLeft()) * ratio, QSizeF(area.size()) * ratio).toAlignedRect();
}

void FormWidget::repaintScreenPixels(const QRect& area) {
  const qreal ratio = devicePixelRatioF();
  if (ratio == 1)
    update(area);
  else
    update(QRectF(QPointF(area.topLeft()) / ratio, QSizeF(area.size()) / ratio).toAlignedRect());
}

void FormWidget::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.fillRect(event->rect(), palette().window());
  if (canvas_ != nullptr) {
    canvas_->settle();
    // The image holds the screen's pixels: undo any scale, so each of
    // them lands on one pixel of the window.
    const qreal ratio = devicePixelRatioF();
    if (ratio != 1) painter.scale(1 / ratio, 1 / ratio);
    const QRect retained = canvas_->retainedArea();
    for (const QRect& area : event->region()) {
      const QRect pixels = inScreenPixels(area) & retained;
      if (!pixels.isEmpty())
        painter.drawImage(pixels.topLeft(), canvas_->image(), pixels.translated(-retained.topLeft()));
    }
  }
}

void FormWidget::mouseReleaseEvent(QMouseEvent*) {
  form_.Form_Click();
}

void FormWidget::keyPressEvent(QKeyEvent* event) {
  form_.Form_KeyDown(event->key(), shiftOf(event->modifiers()));
}

// Under a scale factor Qt's positions are fractions of the screen's pixels,
// and a move by one pixel can round to where it was. Handlers get the
// pointer in the screen's own pixels.
void FormWidget::mouseMoveEvent(QMouseEvent* event) {
  pointerMoved(event->position() * devicePixelRatioF(), buttonsOf(event->buttons()),
               shiftOf(event->modifiers()));
}

void FormWidget::enterEvent(QEnterEvent* event) {
  pointerEntered(event->position() * devicePixelRatioF(), buttonsOf(event->buttons()),
                 shiftOf(event->modifiers()));
}

void FormWidget::pointerMoved(QPointF at, int buttons, int shift) {
  moveTo(at, buttons, shift);
}

void FormWidget::pointerEntered(QPointF at, int buttons, int shift) {
  moveTo(at, buttons, shift);
}

void FormWidget::moveTo(QPointF at, int buttons, int shift) {
  form_.Form_MouseMove(buttons, shift, static_cast<float>(at.x()), static_cast<float>(at.y()));
}

void FormWidget::closeEvent(QCloseEvent* event) {
  event->ignore();
  form_.unload();
}

}  // namespace platform
