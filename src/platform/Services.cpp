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

std::string argumentString(int argc, const char* const* argv) {
  std::string joined;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) joined += ' ';
    joined += argv[i];
  }
  return joined;
}

}  // namespace platform
