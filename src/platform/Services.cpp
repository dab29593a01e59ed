#include "platform/Services.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QIcon>
#include <QMessageBox>
#include <QScreen>

#include "platform/JapaneseFont.h"
#include "platform/Tunables.h"

namespace platform {

QSize screenSizeTwips() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QSize pixels = screen != nullptr ? screen->geometry().size() : QSize();
  return pixels * tunables::TWIPS_PER_PIXEL;
}

void messageBox(const QString& text) {
  QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Tarvolin"), text, QMessageBox::Ok);
  box.setFont(japaneseFont());
  // Some styles put an icon on the standard OK button; the message has none.
  if (QAbstractButton* ok = box.button(QMessageBox::Ok)) ok->setIcon(QIcon());
  box.exec();
}

}  // namespace platform
