#include "platform/qt/QtDialogPeer.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>

#include "platform/Tunables.h"
#include "platform/qt/DialogWindows.h"
#include "platform/qt/FormWidget.h"
#include "platform/qt/ImageCanvas.h"
#include "platform/qt/JapaneseFont.h"

namespace platform {
namespace {

QString fromUtf8(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// The form was laid out in twips.
QRect inPixels(TwipsRect where) {
  constexpr int perPixel = tunables::TWIPS_PER_PIXEL;
  return {where.left / perPixel, where.top / perPixel, where.width / perPixel, where.height / perPixel};
}

}  // namespace

QtDialogPeer::QtDialogPeer(Form& form, BeforeSleep& beforeSleep, DialogWindows* windows)
    : form_(form), windows_(windows), widget_(std::make_unique<FormWidget>(form, beforeSleep)) {}

QtDialogPeer::~QtDialogPeer() {
  if (watched_) windows_->forget(*widget_);
  widget_->showCanvas(nullptr);
  canvas_.reset();
}

QWidget& QtDialogPeer::widget() {
  return *widget_;
}

QWidget* QtDialogPeer::control(ControlId id) const {
  return id >= 0 && static_cast<std::size_t>(id) < controls_.size() ? controls_[id] : nullptr;
}

void QtDialogPeer::show() {
  if (style_ == WindowStyle::FixedDialog) prepareDialog();
  widget_->show();
  // A window destroyed by another client ends the form as its close would.
  if (windows_ != nullptr) {
    windows_->watchEnd(*widget_, [this] { form_.unload(); });
    watched_ = true;
  }
}

void QtDialogPeer::prepareDialog() {
  if (dialogPrepared_) return;
  dialogPrepared_ = true;
  QString text;
  for (const QWidget* control : controls_) {
    if (const auto* label = qobject_cast<const QLabel*>(control)) text += label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(control)) text += button->text();
  }
  warnOfMissingGlyphs(widget_->font(), text, "the dialog's");
  // The window is made now, before it is mapped, for the window manager to
  // find its hints in place when it first sees it.
  widget_->winId();
  if (windows_ != nullptr) windows_->prepare(*widget_, caption_);
}

void QtDialogPeer::hide() {
  widget_->hide();
}

void QtDialogPeer::refresh() {
  widget_->repaint();
}

bool QtDialogPeer::isVisible() const {
  return widget_->isVisible();
}

void QtDialogPeer::setStyle(WindowStyle style) {
  style_ = style;
  if (style == WindowStyle::FixedDialog) {
    // A plain window, not a QDialog: Escape must not close it.
    widget_->setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                            Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  }
  widget_->setFont(japaneseFont());
}

void QtDialogPeer::setCaption(std::string_view utf8) {
  caption_ = utf8;
  widget_->setWindowTitle(fromUtf8(utf8));
}

void QtDialogPeer::setClientSizeTwips(int width, int height) {
  const QSize size = inPixels({0, 0, width, height}).size();
  if (style_ == WindowStyle::FixedDialog)
    widget_->setFixedSize(size);
  else
    widget_->resize(size);
}

ControlId QtDialogPeer::addLabel(std::string_view caption, TwipsRect where) {
  auto* label = new QLabel(fromUtf8(caption), widget_.get());
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setGeometry(inPixels(where));
  controls_.push_back(label);
  return static_cast<ControlId>(controls_.size() - 1);
}

ControlId QtDialogPeer::addButton(std::string_view caption, TwipsRect where, std::function<void()> onClick) {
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

void QtDialogPeer::setFocus(ControlId id) {
  if (QWidget* target = control(id)) target->setFocus(Qt::OtherFocusReason);
}

Canvas& QtDialogPeer::canvas() {
  if (!canvas_) {
    FormWidget* widget = widget_.get();
    const qreal ratio = widget->devicePixelRatioF();
    const QSize pixels = (QSizeF(widget->size()) * ratio).toSize();
    canvas_ =
        std::make_unique<ImageCanvas>(pixels, ratio, widget->palette().window().color(),
                                      [widget](const QRect& area) { widget->repaintScreenPixels(area); });
    widget->showCanvas(canvas_.get());
    drawing_.seat(*canvas_);
  }
  return drawing_;
}

}  // namespace platform
