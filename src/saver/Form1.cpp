#include "saver/Form1.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/ImageCanvas.h"
#include "platform/JapaneseFont.h"
#include "platform/Services.h"
#include "platform/Tunables.h"
#include "saver/RoundLoop.h"

Form1::Form1(bool& quitRequested, Services services) : quitRequested_(quitRequested), services_(services) {
  if (QScreen* primary = QGuiApplication::primaryScreen()) setUpSaverWindow(window(), *primary);
  window().setFont(platform::japaneseFont());
  grabInputWhenExposed();
}

void Form1::Form_Load() {
  const QSize screen = platform::screenSizeTwips() / tunables::TWIPS_PER_PIXEL;
  platform::Canvas& drawing = canvas();
  if (!platform::fontDrawsAll(imageCanvas()->font(), U"♪〒＠"))
    std::fputs("tarvolin: no installed font has ♪, 〒 and ＠; the contest will show boxes\n", stderr);
  RoundLoop(*this, drawing, services_.random, screen.width(), screen.height()).run();
}

void Form1::showWindow() {
  QWidget& widget = window();
  widget.showFullScreen();
  widget.activateWindow();
  widget.raise();
  // The contest plays on the primary monitor; the others only go black, or
  // passers-by could read them.
  for (QScreen* screen : QGuiApplication::screens())
    if (screen != widget.screen()) coverScreen(*screen);
  QObject::connect(qGuiApp, &QGuiApplication::screenAdded, &widget,
                   [this](QScreen* screen) { coverScreen(*screen); });
  QObject::connect(qGuiApp, &QGuiApplication::screenRemoved, &widget,
                   [this](QScreen* screen) { uncoverScreen(*screen); });
}

void Form1::coverScreen(QScreen& screen) {
  if (&screen == window().screen()) return;
  // Pointer positions on a cover are taken in this window's coordinates, so
  // one first position holds across all monitors.
  auto cover = std::make_unique<CoverWindow>(
      screen, CoverWindow::Handlers{[this] { Form_Click(); }, [this] { Form_KeyDown(0, 0); },
                                    [this](float globalX, float globalY) {
                                      const QPointF topLeft =
                                          QPointF(window().geometry().topLeft()) * pixelRatio();
                                      Form_MouseMove(0, 0, globalX - static_cast<float>(topLeft.x()),
                                                     globalY - static_cast<float>(topLeft.y()));
                                    }});
  cover->window().showFullScreen();
  cover->window().raise();
  covers_.push_back(std::move(cover));
}

void Form1::uncoverScreen(QScreen& screen) {
  std::erase_if(covers_, [&screen](const auto& cover) { return &cover->screen() == &screen; });
}

void Form1::openingEffects() {
  quitRequested_ = false;
  // Remembered so the close can put back exactly what the user had.
  screenSaverFound_ = services_.settings.screenSaverValues();
  services_.settings.setScreenSaverActive(true);
  services_.settings.showCursor(false);
}

void Form1::refreshWindow() {
  refresh();
}

void Form1::Form_Click() {
  quitRequested_ = true;
}

void Form1::Form_KeyDown(int, int) {
  quitRequested_ = true;
}

void Form1::Form_MouseMove(int, int, float x, float y) {
  // nearbyint rounds halves to the even neighbour in the default mode.
  const int xi = static_cast<int>(std::nearbyint(x));
  const int yi = static_cast<int>(std::nearbyint(y));
  if (firstMouseX_ == 0 && firstMouseY_ == 0) {
    firstMouseX_ = xi;
    firstMouseY_ = yi;
    return;
  }
  if (xi != firstMouseX_ || yi != firstMouseY_) quitRequested_ = true;
}

void Form1::pauseWatching(int count) {
  services_.pump.pump(count, quitRequested_);
  if (quitRequested_) closeSaver();
}

void Form1::closeSaver() {
  canvas().clear();
  hide();
  unload();
  // Form_Unload has ended the program.
  std::abort();
}

void Form1::Form_Unload(int&) {
  // Switching the screen saver off here would leave the user's own screen
  // saver dead until they log out; what they had goes back instead.
  if (screenSaverFound_) services_.settings.setScreenSaverValues(*screenSaverFound_);
  services_.settings.showCursor(true);
  services_.ending.end();
}
