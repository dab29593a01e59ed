#include "platform/qt/MessageBox.h"

#include <QAbstractButton>
#include <QEventLoop>
#include <QIcon>
#include <QMessageBox>

#include "platform/qt/DialogWindows.h"
#include "platform/qt/JapaneseFont.h"

namespace platform {

int showMessageBox(const QString& text, DialogWindows* windows) {
  QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Tarvolin"), text, QMessageBox::Ok);
  box.setFont(japaneseFont());
  // Some styles put an icon on the standard OK button; the message has none.
  if (QAbstractButton* ok = box.button(QMessageBox::Ok)) ok->setIcon(QIcon());
  warnOfMissingGlyphs(box.font(), text, "the message's");
  // exec() would hide the box when done, which a destroyed window can no
  // longer be; a loop of our own just stops.
  QEventLoop loop;
  QObject::connect(&box, &QDialog::finished, &loop, &QEventLoop::quit);
  box.setModal(true);
  box.show();
  if (windows != nullptr) windows->watchEnd(box, [&loop] { loop.quit(); });
  const int status = loop.exec();
  if (windows != nullptr) windows->forget(box);
  return status;
}

}  // namespace platform
