/*
 * Compares the monitor list the platform reports with Qt's own screens: ids stay the same between
 * calls and lead back to their QScreen, and areas are in device pixels.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>

#include "platform/x11/QtMonitors.h"
#include "platform/x11/X11TestPlatform.h"

namespace {

TEST(QtMonitors, ScreensKeepTheirIdsAndMeasureInTheScreensPixels) {
  qttest::TestPlatform qt;
  platform::QtMonitors& monitors = qt.platform.qtMonitors();
  const platform::Monitor primary = monitors.primary();
  EXPECT_EQ(monitors.primary(), primary) << "asked twice, the same monitor";
  const std::vector<platform::Monitor> all = monitors.all();
  EXPECT_EQ(all.size(), QGuiApplication::screens().size());
  EXPECT_NE(std::find(all.begin(), all.end(), primary), all.end());
  QScreen* screen = QGuiApplication::primaryScreen();
  EXPECT_EQ(monitors.screenOf(primary.id), screen);
  EXPECT_EQ(monitors.screenOf(primary.id + 1000), nullptr);
  // Qt gives a screen's size in logical pixels, so 800 x 600 at ratio 2 is expected as 1600 x
  // 1200. The origin is compared unmultiplied.
  const QSize pixels = screen->geometry().size() * screen->devicePixelRatio();
  EXPECT_EQ(primary.area, (platform::PixelRect{screen->geometry().x(), screen->geometry().y(), pixels.width(),
                                               pixels.height()}));
  EXPECT_EQ(primary.scale, screen->devicePixelRatio()) << "the scale the canvas draws at";
}

}  // namespace
