#include "platform/qt/QtFormPeer.h"

#include <QCloseEvent>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>

#include "platform/Tunables.h"
#include "platform/qt/ImageCanvas.h"
#include "platform/qt/JapaneseFont.h"
#include "platform/qt/QtMonitors.h"
#include "platform/qt/QtPlatform.h"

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

QString fromUtf8(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// The form was laid out in twips.
QRect inPixels(TwipsRect where) {
  constexpr int perPixel = tunables::TWIPS_PER_PIXEL;
  return {where.left / perPixel, where.top / perPixel, where.width / perPixel, where.height / perPixel};
}

}  // namespace

class FormWidget final : public QWidget {
 public:
  explicit FormWidget(QtFormPeer& peer) : peer_(peer) { setMouseTracking(true); }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QPainter painter(this);
    if (const ImageCanvas* canvas = peer_.imageCanvas()) {
      const qreal ratio = devicePixelRatioF();
      if (ratio == 1) {
        for (const QRect& area : event->region()) painter.drawImage(area, canvas->image(), area);
      } else {
        // The image holds the screen's pixels: undo the scale, so each of
        // them lands on one pixel of the window.
        painter.scale(1 / ratio, 1 / ratio);
        for (const QRect& area : event->region()) {
          const QRect pixels =
              QRectF(QPointF(area.topLeft()) * ratio, QSizeF(area.size()) * ratio).toAlignedRect();
          painter.drawImage(pixels.topLeft(), canvas->image(), pixels);
        }
      }
    } else {
      painter.fillRect(event->rect(), palette().window());
    }
    painter.end();
    peer_.exposed();
  }

  void mouseReleaseEvent(QMouseEvent*) override {
    peer_.dispatch([this] { peer_.form_.Form_Click(); });
  }

  void keyPressEvent(QKeyEvent* event) override {
    peer_.dispatch([&] { peer_.form_.Form_KeyDown(event->key(), shiftOf(event->modifiers())); });
  }

  void mouseMoveEvent(QMouseEvent* event) override {
    moved(event->position(), event->buttons(), event->modifiers());
  }

  // Qt on X11 sends no move when a window appears under the pointer, only
  // this Enter at its position; handing it on as a move lets the handler see
  // where the pointer was first.
  void enterEvent(QEnterEvent* event) override {
    moved(event->position(), event->buttons(), event->modifiers());
  }

  void closeEvent(QCloseEvent* event) override {
    event->ignore();
    peer_.dispatch([this] { peer_.form_.unload(); });
  }

 private:
  // Under a scale factor Qt's positions are fractions of the screen's
  // pixels, and a move by one pixel can round to where it was. Handlers get
  // the pointer in the screen's own pixels.
  void moved(QPointF position, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
    const QPointF at = position * devicePixelRatioF();
    peer_.dispatch([&] {
      peer_.form_.Form_MouseMove(buttonsOf(buttons), shiftOf(modifiers), static_cast<float>(at.x()),
                                 static_cast<float>(at.y()));
    });
  }

  QtFormPeer& peer_;
};

QtFormPeer::QtFormPeer(QtPlatform& platform, Form& form)
    : platform_(platform), form_(form), widget_(std::make_unique<FormWidget>(*this)) {}

QtFormPeer::~QtFormPeer() {
  platform_.releaseInput(*this);
  canvas_.reset();
}

template <typename Handler>
void QtFormPeer::dispatch(Handler&& handler) {
  handler();
  platform_.handlerRan();
}

QWidget& QtFormPeer::widget() {
  return *widget_;
}

QWidget* QtFormPeer::control(ControlId id) const {
  return id >= 0 && static_cast<std::size_t>(id) < controls_.size() ? controls_[id] : nullptr;
}

void QtFormPeer::show() {
  if (style_ != WindowStyle::SaverScreen) {
    widget_->show();
    return;
  }
  widget_->showFullScreen();
  takesInput_ = platform_.claimInput(*this);
  if (takesInput_) widget_->activateWindow();
  widget_->raise();
}

void QtFormPeer::hide() {
  widget_->hide();
}

void QtFormPeer::refresh() {
  widget_->repaint();
}

bool QtFormPeer::isVisible() const {
  return widget_->isVisible();
}

void QtFormPeer::setStyle(WindowStyle style) {
  style_ = style;
  switch (style) {
    case WindowStyle::SaverScreen: {
      // A tool window stays out of the taskbar.
      widget_->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
      QPalette palette = widget_->palette();
      palette.setColor(QPalette::Window, Qt::black);
      widget_->setPalette(palette);
      break;
    }
    case WindowStyle::FixedDialog:
      // A plain window, not a QDialog: Escape must not close it.
      widget_->setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                              Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
      break;
  }
  widget_->setFont(japaneseFont());
}

void QtFormPeer::setCaption(std::string_view utf8) {
  widget_->setWindowTitle(fromUtf8(utf8));
}

void QtFormPeer::setClientSizeTwips(int width, int height) {
  const QSize size = inPixels({0, 0, width, height}).size();
  if (style_ == WindowStyle::FixedDialog)
    widget_->setFixedSize(size);
  else
    widget_->resize(size);
}

void QtFormPeer::coverMonitor(const Monitor& monitor) {
  QScreen* screen = platform_.qtMonitors().screenOf(monitor.id);
  if (screen == nullptr) return;
  monitorArea_ = monitor.area;
  widget_->setScreen(screen);
  widget_->setGeometry(screen->geometry());
}

ControlId QtFormPeer::addLabel(std::string_view caption, TwipsRect where) {
  auto* label = new QLabel(fromUtf8(caption), widget_.get());
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setGeometry(inPixels(where));
  controls_.push_back(label);
  return static_cast<ControlId>(controls_.size() - 1);
}

ControlId QtFormPeer::addButton(std::string_view caption, TwipsRect where, std::function<void()> onClick) {
  auto* button = new QPushButton(fromUtf8(caption), widget_.get());
  button->setGeometry(inPixels(where));
  // Outside a QDialog this only makes Enter press the focused button; no
  // button becomes the dialog's default.
  button->setAutoDefault(true);
  button->setDefault(false);
  QObject::connect(button, &QPushButton::clicked,
                   [this, onClick = std::move(onClick)] { dispatch(onClick); });
  // Tab follows the order in which the controls were added.
  if (lastFocusable_ != nullptr) QWidget::setTabOrder(lastFocusable_, button);
  lastFocusable_ = button;
  controls_.push_back(button);
  return static_cast<ControlId>(controls_.size() - 1);
}

void QtFormPeer::setFocus(ControlId id) {
  if (QWidget* target = control(id)) target->setFocus(Qt::OtherFocusReason);
}

Canvas& QtFormPeer::canvas() {
  if (!canvas_) {
    QWidget* widget = widget_.get();
    // The image covers every pixel, so Qt need not fill behind it first.
    widget->setAttribute(Qt::WA_OpaquePaintEvent);
    const qreal ratio = widget->devicePixelRatioF();
    const QSize pixels = monitorArea_ ? QSize(monitorArea_->width, monitorArea_->height)
                                      : (QSizeF(widget->size()) * ratio).toSize();
    canvas_ = std::make_unique<ImageCanvas>(
        pixels, widget->logicalDpiY(), widget->palette().window().color(), [widget](const QRect& area) {
          const qreal r = widget->devicePixelRatioF();
          if (r == 1)
            widget->update(area);
          else
            widget->update(QRectF(QPointF(area.topLeft()) / r, QSizeF(area.size()) / r).toAlignedRect());
        });
  }
  return *canvas_;
}

void QtFormPeer::exposed() {
  if (!takesInput_ || grabbed_) return;
  grabbed_ = true;
  widget_->grabKeyboard();
  widget_->grabMouse();
}

}  // namespace platform
