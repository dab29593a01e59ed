#include "saver/CoverWindow.h"

#include <QScreen>

void setUpSaverWindow(QWidget& widget, QScreen& screen) {
  widget.setWindowTitle(QStringLiteral("Form1"));
  // A tool window stays out of the taskbar.
  widget.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  QPalette palette = widget.palette();
  palette.setColor(QPalette::Window, Qt::black);
  widget.setPalette(palette);
  widget.setScreen(&screen);
  widget.setGeometry(screen.geometry());
}

CoverWindow::CoverWindow(QScreen& screen, Handlers handlers)
    : screen_(screen), handlers_(std::move(handlers)) {
  setUpSaverWindow(window(), screen);
}

void CoverWindow::Form_Click() {
  handlers_.click();
}

void CoverWindow::Form_KeyDown(int, int) {
  handlers_.keyDown();
}

void CoverWindow::Form_MouseMove(int, int, float x, float y) {
  const QPointF topLeft = QPointF(window().geometry().topLeft()) * pixelRatio();
  handlers_.mouseMove(static_cast<float>(topLeft.x()) + x, static_cast<float>(topLeft.y()) + y);
}
