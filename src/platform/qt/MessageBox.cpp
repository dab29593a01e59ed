#include "platform/qt/MessageBox.h"

#include <QAbstractButton>
#include <QIcon>
#include <QMessageBox>

#include "platform/qt/JapaneseFont.h"

namespace platform {

void showMessageBox(const QString& text) {
  QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Tarvolin"), text, QMessageBox::Ok);
  box.setFont(japaneseFont());
  // Some styles put an icon on the standard OK button; the message has none.
  if (QAbstractButton* ok = box.button(QMessageBox::Ok)) ok->setIcon(QIcon());
  box.exec();
}

}  // namespace platform
