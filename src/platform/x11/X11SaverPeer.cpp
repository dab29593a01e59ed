#include "platform/x11/X11SaverPeer.h"

#include <xcb/xcb.h>

#include <QAbstractEventDispatcher>
#include <QPaintEvent>
#include <QScreen>
#include <QTimer>

#include "platform/Tunables.h"
#include "platform/qt/FormWidget.h"
#include "platform/qt/ImageCanvas.h"
#include "platform/qt/JapaneseFont.h"
#include "platform/x11/DestroyedWindows.h"
#include "platform/x11/HiddenWindows.h"
#include "platform/x11/QtConnection.h"
#include "platform/x11/QtMonitors.h"
#include "platform/x11/WindowMemory.h"
#include "platform/x11/X11Platform.h"
#include "platform/x11/X11WindowPixels.h"

namespace platform {
namespace {

PixelRect toPixelRect(const QRect& area) {
  return {area.x(), area.y(), area.width(), area.height()};
}

}  // namespace

class X11SaverWidget final : public FormWidget {
 public:
  X11SaverWidget(X11SaverPeer& peer, Form& form, BeforeSleep& beforeSleep)
      : FormWidget(form, beforeSleep), peer_(peer) {}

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
    } else {
      FormWidget::paintEvent(event);
    }
    peer_.exposed();
  }

  void pointerMoved(QPointF at, int buttons, int shift) override {
    hear(X11PointerMoves::Kind::Motion, at, buttons, shift);
  }
  void pointerEntered(QPointF at, int buttons, int shift) override {
    hear(X11PointerMoves::Kind::Enter, at, buttons, shift);
  }

 private:
  void hear(X11PointerMoves::Kind kind, QPointF at, int buttons, int shift) {
    if (const std::optional<X11PointerMoves::Move> move = peer_.pointerMoves_.take({kind, at.x(), at.y()}))
      moveTo(QPointF(move->x, move->y), buttons, shift);
  }

  X11SaverPeer& peer_;
};

X11SaverPeer::X11SaverPeer(X11Platform& platform, Form& form)
    : platform_(platform),
      form_(form),
      widget_(std::make_unique<X11SaverWidget>(*this, form, platform.beforeSleep())),
      pointerMoves_(platform.onXwayland()) {}

X11SaverPeer::~X11SaverPeer() {
  if (watched_) platform_.destroyedWindows().forget(*widget_);
  if (qtXcbConnection() != nullptr) HiddenWindows::instance().forget(*widget_);
  platform_.releaseInput(*this);
  widget_->showCanvas(nullptr);
  canvas_.reset();
}

QWidget& X11SaverPeer::widget() {
  return *widget_;
}

void X11SaverPeer::show() {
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
  if (qtXcbConnection() != nullptr) HiddenWindows::instance().watch(*widget_, [this] { form_.Form_Click(); });
  // A window destroyed by another client ends the form as its close would.
  platform_.destroyedWindows().watch(*widget_, [this] { form_.unload(); });
  watched_ = true;
}

void X11SaverPeer::hide() {
  if (qtXcbConnection() != nullptr) HiddenWindows::instance().forget(*widget_);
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

void X11SaverPeer::refresh() {
  if (pixels_)
    sendPending();
  else
    widget_->repaint();
}

bool X11SaverPeer::isVisible() const {
  return widget_->isVisible() && !unmapPending_;
}

void X11SaverPeer::setStyle(WindowStyle) {
  placedByItself_ = platform_.placesCoversItself();
  if (placedByItself_) {
    // Put where its monitor is, past the window manager. Of such windows,
    // the compositor gives the keyboard to those of a plain window's type
    // only.
    widget_->setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint |
                            Qt::WindowStaysOnTopHint);
  } else {
    // A tool window stays out of the taskbar.
    widget_->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  }
  QPalette palette = widget_->palette();
  palette.setColor(QPalette::Window, Qt::black);
  widget_->setPalette(palette);
  widget_->setFont(japaneseFont());
}

void X11SaverPeer::setCaption(std::string_view utf8) {
  widget_->setWindowTitle(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
}

void X11SaverPeer::setClientSizeTwips(int width, int height) {
  // Its monitor gives its size; only a window not yet put on one takes
  // this.
  widget_->resize(width / tunables::TWIPS_PER_PIXEL, height / tunables::TWIPS_PER_PIXEL);
}

void X11SaverPeer::coverMonitor(const Monitor& monitor) {
  QScreen* screen = platform_.qtMonitors().screenOf(monitor.id);
  if (screen == nullptr) return;
  monitor_ = monitor;
  widget_->setScreen(screen);
  widget_->setGeometry(screen->geometry());
  // Moved to another monitor while it plays: its picture is that one's size,
  // and at another scale a canvas of its own (font, masks and pixels), on
  // which the form goes on drawing through the same slot.
  if (canvas_ && canvas_->scale().factor() != monitor.scale) {
    widget_->showCanvas(nullptr);
    canvas_.reset();
    pending_.clear();
    canvas();
  } else if (canvas_) {
    canvas_->resize(QSize(monitor.area.width, monitor.area.height));
  }
}

Canvas& X11SaverPeer::canvas() {
  if (!canvas_) {
    X11SaverWidget* widget = widget_.get();
    sendOwnPixels();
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
      canvas_ = std::make_unique<ImageCanvas>(
          pixels, ratio, background, [widget](const QRect& area) { widget->repaintScreenPixels(area); });
      widget->showCanvas(canvas_.get());
    }
    drawing_.seat(*canvas_);
  }
  return drawing_;
}

void X11SaverPeer::sendOwnPixels() {
  if (ownPixelsTried_) return;
  ownPixelsTried_ = true;
  xcb_connection_t* connection = qtXcbConnection();
  if (connection == nullptr) return;
  QWidget& widget = *widget_;
  const std::uint32_t background = widget.palette().window().color().rgb() | 0xFF000000u;
  pixels_ = X11WindowPixels::forWindow(connection, static_cast<xcb_window_t>(widget.winId()), background);
  if (!pixels_) return;
  widget.setAttribute(Qt::WA_PaintOnScreen);
  widget.setAttribute(Qt::WA_OpaquePaintEvent);
  widget.setAttribute(Qt::WA_NoSystemBackground);
  // What a step drew goes out as its pause begins, in one write; a pump
  // that only looks for events without waiting sends it as it wakes.
  BeforeSleep& beforeSleep = platform_.beforeSleep();
  settleOnSleep_ = beforeSleep.add(BeforeSleep::Stage::Settle, [this] {
    if (canvas_) canvas_->settle();
  });
  sendOnSleep_ = beforeSleep.add(BeforeSleep::Stage::Send, [this] { sendPending(); });
  QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, &widget,
                   [this] { sendPending(); });
}

void X11SaverPeer::sendPending() {
  if (canvas_) canvas_->settle();
  if (pending_.empty()) return;
  // The areas go as they were noted: one that overlaps another sends a few
  // pixels twice, which costs the server less than making them disjoint
  // costs us each step.
  for (const QRect& area : pending_.areas()) sendArea(area, true);
  pending_.clear();
  pixels_->flush();
}

void X11SaverPeer::sendPixels(const QRegion& region, bool clearOutside) {
  if (canvas_) canvas_->settle();
  for (const QRect& part : region) sendArea(part, clearOutside);
  pixels_->flush();
}

void X11SaverPeer::sendArea(const QRect& part, bool clearOutside) {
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

void X11SaverPeer::exposed() {
  if (!takesInput_ || grabbed_) return;
  grabbed_ = true;
  widget_->grabKeyboard();
  widget_->grabMouse();
}

}  // namespace platform
