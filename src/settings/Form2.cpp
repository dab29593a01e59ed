#include "settings/Form2.h"

#include <QLabel>
#include <QPushButton>

#include "platform/JapaneseFont.h"
#include "platform/Tunables.h"

namespace {

// The dialog was laid out in twips.
QRect twips(int left, int top, int width, int height) {
  constexpr int perPixel = tunables::TWIPS_PER_PIXEL;
  return {left / perPixel, top / perPixel, width / perPixel, height / perPixel};
}

QLabel* label(QWidget& parent, const QString& caption, const QRect& where) {
  auto* control = new QLabel(caption, &parent);
  control->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  control->setGeometry(where);
  return control;
}

QPushButton* button(QWidget& parent, const QString& caption, const QRect& where) {
  auto* control = new QPushButton(caption, &parent);
  control->setGeometry(where);
  // Outside a QDialog this only makes Enter press the focused button; no
  // button becomes the dialog's default.
  control->setAutoDefault(true);
  control->setDefault(false);
  return control;
}

}  // namespace

Form2::Form2(platform::Ending& ending) : ending_(ending) {
  QWidget& widget = window();
  // A plain window, not a QDialog: Escape must not close it.
  widget.setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                        Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  widget.setWindowTitle(QStringLiteral("設定"));
  widget.setFont(platform::japaneseFont());
  widget.setFixedSize(twips(0, 0, 5100, 3690).size());

  Label2 = label(widget, QStringLiteral("Tarvolin"), twips(840, 120, 2775, 735));
  Label1 = label(widget, QStringLiteral("設定はありません。"), twips(1560, 1320, 2535, 375));
  Label3 = label(widget, QStringLiteral("Morvane"), twips(2160, 2040, 1815, 495));
  Command1 = button(widget, QStringLiteral("OK"), twips(1800, 2880, 1095, 375));
  Command2 = button(widget, QStringLiteral("Cancel"), twips(3240, 2880, 1215, 375));
  QWidget::setTabOrder(Command1, Command2);

  QObject::connect(Command1, &QPushButton::clicked, [this] { Command1_Click(); });
  QObject::connect(Command2, &QPushButton::clicked, [this] { Command2_Click(); });
}

void Form2::Form_Load() {
  show();
  Command1->setFocus(Qt::OtherFocusReason);
}

void Form2::Command1_Click() {
  unload();
}

void Form2::Command2_Click() {
  unload();
}

void Form2::Form_Unload(int&) {
  ending_.end();
}
