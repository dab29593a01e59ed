#include "platform/Services.h"

#include <QGuiApplication>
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
  box.exec();
}

}  // namespace platform
