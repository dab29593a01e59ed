#include "platform/qt/QtFormPeer.h"

#include <xcb/xcb.h>

#include <QAbstractEventDispatcher>
#include <QCloseEvent>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include "platform/Tunables.h"
#include "platform/qt/DestroyedWindows.h"
#include "platform/qt/HiddenWindows.h"
#include "platform/qt/ImageCanvas.h"
#include "platform/qt/JapaneseFont.h"
#include "platform/qt/QtMonitors.h"
#include "platform/qt/QtPlatform.h"
#include "platform/qt/WindowMemory.h"
#include "platform/x11/WindowHints.h"
#include "platform/x11/X11WindowPixels.h"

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

// Qt's connection to the X server, or null on another platform.
xcb_connection_t* xcbConnection() {
  auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 != nullptr ? x11->connection() : nullptr;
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

  // The rectangle of the window's own pixels under an area of its logical
  // ones.
  QRect inScreenPixels(const QRect& area) const {
    const qreal ratio = devicePixelRatioF();
    if (ratio == 1) return area;
    return QRectF(QPointF(area.topLeft()) * ratio, QSizeF(area.size()) * ratio).toAlignedRect();
  }

 protected:
  // A window that sends its pixels itself has no paint engine: Qt then
  // keeps no backing store for it, and a paint event only tells of an
  // expose, where the server has painted the background already.
  QPaintEngine* paintEngine() const override { return peer_.pixels_ ? nullptr : QWidget::paintEngine(); }

  void paintEvent(QPaintEvent* event) override {
    if (peer_.pixels_) {
      QRegion exposed;
      for (const QRect& area : event->region()) exposed += inScreenPixels(area);
      peer_.sendPixels(exposed, false);
      peer_.exposed();
      return;
    }
    QPainter painter(this);
    painter.fillRect(event->rect(), palette().window());
    if (ImageCanvas* canvas = peer_.canvas_.get()) {
      canvas->settle();
      // The image holds the screen's pixels: undo any scale, so each of
      // them lands on one pixel of the window.
      const qreal ratio = devicePixelRatioF();
      if (ratio != 1) painter.scale(1 / ratio, 1 / ratio);
      const QRect retained = canvas->retainedArea();
      for (const QRect& area : event->region()) {
        const QRect pixels = inScreenPixels(area) & retained;
        if (!pixels.isEmpty())
          painter.drawImage(pixels.topLeft(), canvas->image(), pixels.translated(-retained.topLeft()));
      }
    }
    painter.end();
    peer_.exposed();
  }

  void mouseReleaseEvent(QMouseEvent*) override { peer_.form_.Form_Click(); }

  void keyPressEvent(QKeyEvent* event) override {
    peer_.form_.Form_KeyDown(event->key(), shiftOf(event->modifiers()));
  }

  void mouseMoveEvent(QMouseEvent* event) override {
    moved(event->position(), event->buttons(), event->modifiers());
  }

  // Qt on X11 sends no move when a window appears under the pointer, only
  // this Enter at its position; handing it on as a move lets the handler see
  // where the pointer was first. Xwayland learns where the pointer is only
  // once the compositor hands it the pointer, so there the Enter can be at a
  // place the pointer left long ago, and the move to the real one that
  // follows would end the saver by itself; the first move tells instead.
  void enterEvent(QEnterEvent* event) override {
    if (!peer_.platform_.onXwayland()) moved(event->position(), event->buttons(), event->modifiers());
  }

  void closeEvent(QCloseEvent* event) override {
    event->ignore();
    peer_.form_.unload();
  }

 private:
  // Under a scale factor Qt's positions are fractions of the screen's
  // pixels, and a move by one pixel can round to where it was. Handlers get
  // the pointer in the screen's own pixels.
  void moved(QPointF position, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
    const QPointF at = position * devicePixelRatioF();
    peer_.form_.Form_MouseMove(buttonsOf(buttons), shiftOf(modifiers), static_cast<float>(at.x()),
                               static_cast<float>(at.y()));
  }

  QtFormPeer& peer_;
};

QtFormPeer::QtFormPeer(QtPlatform& platform, Form& form)
    : platform_(platform), form_(form), widget_(std::make_unique<FormWidget>(*this)) {}

QtFormPeer::~QtFormPeer() {
  if (watched_) platform_.destroyedWindows().forget(*widget_);
  if (style_ == WindowStyle::SaverScreen && xcbConnection() != nullptr)
    HiddenWindows::instance().forget(*widget_);
  platform_.releaseInput(*this);
  canvas_.reset();
}

QWidget& QtFormPeer::widget() {
  return *widget_;
}

QWidget* QtFormPeer::control(ControlId id) const {
  return id >= 0 && static_cast<std::size_t>(id) < controls_.size() ? controls_[id] : nullptr;
}

void QtFormPeer::show() {
  if (style_ != WindowStyle::SaverScreen) {
    if (style_ == WindowStyle::FixedDialog) prepareDialog();
    widget_->show();
  } else {
    sendOwnPixels();
    unmapPending_ = false;
    if (placedByItself_)
      widget_->show();
    else
      widget_->showFullScreen();
    takesInput_ = platform_.claimInput(*this);
    if (takesInput_) widget_->activateWindow();
    widget_->raise();
    // Taken off the screen by someone else, the saver ends as on input and
    // puts everything back: the user has the screen again.
    if (xcbConnection() != nullptr) HiddenWindows::instance().watch(*widget_, [this] { form_.Form_Click(); });
  }
  // A window destroyed by another client ends the form as its close would.
  platform_.destroyedWindows().watch(*widget_, [this] { form_.unload(); });
  watched_ = true;
}

void QtFormPeer::prepareDialog() {
  if (dialogPrepared_) return;
  dialogPrepared_ = true;
  QString text;
  for (const QWidget* control : controls_) {
    if (const auto* label = qobject_cast<const QLabel*>(control)) text += label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(control)) text += button->text();
  }
  warnOfMissingGlyphs(widget_->font(), text, "the dialog's");
  // The window is made now, before it is mapped, for the window manager to
  // find these hints in place when it first sees it.
  const auto window = static_cast<std::uint32_t>(widget_->winId());
  xcb_connection_t* connection = xcbConnection();
  setLegacyName(connection, window, caption_);
  offerOnlyClose(connection, window);
}

void QtFormPeer::hide() {
  if (style_ == WindowStyle::SaverScreen && xcbConnection() != nullptr)
    HiddenWindows::instance().forget(*widget_);
  if (!pixels_ || !widget_->isVisible()) {
    widget_->hide();
    return;
  }
  // The saver's window goes as the program ends, and what comes right after
  // is the round trip that makes sure the server has the restored settings.
  // Behind an unmap that round trip would wait for the server to repaint
  // everything under the window, which takes longer the larger the screen.
  // So the unmap waits for the next turn of the event loop, and when the
  // program ends first, the server takes the window away as it closes the
  // connection.
  unmapPending_ = true;
  QTimer::singleShot(0, widget_.get(), [this] {
    if (!unmapPending_) return;
    unmapPending_ = false;
    widget_->hide();
  });
}

void QtFormPeer::refresh() {
  if (pixels_)
    sendPending();
  else
    widget_->repaint();
}

bool QtFormPeer::isVisible() const {
  return widget_->isVisible() && !unmapPending_;
}

void QtFormPeer::setStyle(WindowStyle style) {
  style_ = style;
  switch (style) {
    case WindowStyle::SaverScreen: {
      placedByItself_ = platform_.placesCoversItself();
      if (placedByItself_) {
        // Put where its monitor is, past the window manager. Of such
        // windows, the compositor gives the keyboard to those of a plain
        // window's type only.
        widget_->setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint |
                                Qt::WindowStaysOnTopHint);
      } else {
        // A tool window stays out of the taskbar.
        widget_->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
      }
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
  caption_ = utf8;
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
  monitor_ = monitor;
  widget_->setScreen(screen);
  widget_->setGeometry(screen->geometry());
  // Moved to another monitor while it plays: its picture is that one's size,
  // and at another scale a canvas of its own (font, masks and pixels), on
  // which the form goes on drawing through the same slot.
  if (canvas_ && canvas_->scale().factor() != monitor.scale) {
    canvas_.reset();
    pending_.clear();
    canvas();
  } else if (canvas_) {
    canvas_->resize(QSize(monitor.area.width, monitor.area.height));
  }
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
  QObject::connect(button, &QPushButton::clicked, [onClick = std::move(onClick)] { onClick(); });
  // Tab follows the order in which the controls were added.
  if (lastFocusable_ != nullptr) QWidget::setTabOrder(lastFocusable_, button);
  lastFocusable_ = button;
  controls_.push_back(button);
  return static_cast<ControlId>(controls_.size() - 1);
}

void QtFormPeer::setFocus(ControlId id) {
  if (QWidget* target = control(id)) target->setFocus(Qt::OtherFocusReason);
}

namespace {

PixelRect toPixelRect(const QRect& area) {
  return {area.x(), area.y(), area.width(), area.height()};
}

}  // namespace

Canvas& QtFormPeer::canvas() {
  if (!canvas_) {
    QWidget* widget = widget_.get();
    if (style_ == WindowStyle::SaverScreen) sendOwnPixels();
    const qreal ratio = monitor_ ? monitor_->scale : widget->devicePixelRatioF();
    const QSize pixels = monitor_ ? QSize(monitor_->area.width, monitor_->area.height)
                                  : (QSizeF(widget->size()) * ratio).toSize();
    const QColor background = widget->palette().window().color();
    if (pixels_) {
      canvas_ = std::make_unique<ImageCanvas>(
          pixels, ratio, background, [this](const QRect& area) { pending_.add(area); },
          [this](QSize size) {
            return std::make_unique<WindowMemory>(pixels_->allocate(size.width(), size.height()));
          });
    } else {
      // The image covers every pixel, so Qt need not fill behind it first.
      widget->setAttribute(Qt::WA_OpaquePaintEvent);
      // What the canvas holds back reaches it as the pause begins, and its
      // changes then ask for a repaint.
      auto* dispatcher = QAbstractEventDispatcher::instance();
      const auto settle = [this] {
        if (canvas_) canvas_->settle();
      };
      if (!settles_) {
        settles_ = true;
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, widget, settle);
        QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, widget, settle);
      }
      canvas_ = std::make_unique<ImageCanvas>(pixels, ratio, background, [widget](const QRect& area) {
        const qreal r = widget->devicePixelRatioF();
        if (r == 1)
          widget->update(area);
        else
          widget->update(QRectF(QPointF(area.topLeft()) / r, QSizeF(area.size()) / r).toAlignedRect());
      });
    }
    drawing_.seat(*canvas_);
  }
  return drawing_;
}

void QtFormPeer::sendOwnPixels() {
  if (ownPixelsTried_) return;
  ownPixelsTried_ = true;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (x11 == nullptr) return;
  QWidget& widget = *widget_;
  const std::uint32_t background = widget.palette().window().color().rgb() | 0xFF000000u;
  pixels_ =
      X11WindowPixels::forWindow(x11->connection(), static_cast<xcb_window_t>(widget.winId()), background);
  if (!pixels_) return;
  widget.setAttribute(Qt::WA_PaintOnScreen);
  widget.setAttribute(Qt::WA_OpaquePaintEvent);
  widget.setAttribute(Qt::WA_NoSystemBackground);
  // What a step drew goes out as its pause begins, in one write; a pump
  // that only looks for events without waiting sends it as it wakes.
  auto* dispatcher = QAbstractEventDispatcher::instance();
  QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, &widget, [this] { sendPending(); });
  QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, &widget, [this] { sendPending(); });
}

void QtFormPeer::sendPending() {
  if (canvas_) canvas_->settle();
  if (pending_.empty()) return;
  // The areas go as they were noted: one that overlaps another sends a few
  // pixels twice, which costs the server less than making them disjoint
  // costs us each step.
  for (const QRect& area : pending_.areas()) sendArea(area, true);
  pending_.clear();
  pixels_->flush();
}

void QtFormPeer::sendPixels(const QRegion& region, bool clearOutside) {
  if (canvas_) canvas_->settle();
  for (const QRect& part : region) sendArea(part, clearOutside);
  pixels_->flush();
}

void QtFormPeer::sendArea(const QRect& part, bool clearOutside) {
  const QRect retained = canvas_ ? canvas_->retainedArea() : QRect();
  const auto* memory = canvas_ ? static_cast<const WindowMemory*>(canvas_->memory()) : nullptr;
  const QRect inside = part & retained;
  if (memory != nullptr && !inside.isEmpty())
    pixels_->put(memory->buffer(), toPixelRect(inside.translated(-retained.topLeft())), inside.x(),
                 inside.y());
  // Outside the retained part the window shows its background; after an
  // expose the server has painted that already.
  if (clearOutside && !retained.contains(part))
    for (const QRect& outside : QRegion(part).subtracted(retained))
      pixels_->clearToBackground(toPixelRect(outside));
}

void QtFormPeer::exposed() {
  if (!takesInput_ || grabbed_) return;
  grabbed_ = true;
  widget_->grabKeyboard();
  widget_->grabMouse();
}

}  // namespace platform
