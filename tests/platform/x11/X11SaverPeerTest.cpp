#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include "platform/qt/ImageCanvas.h"
#include "platform/qt/RecordingForm.h"
#include "platform/x11/X11TestPlatform.h"

namespace {

using qttest::RecordingForm;
using qttest::widgetOf;

// A saver screen is black, borderless, above everything and out of the
// taskbar, over the whole of the monitor it was given.
TEST(SaverScreenStyle, IsABorderlessBlackToolWindowOverItsMonitor) {
  qttest::TestPlatform qt;
  RecordingForm form(qt.platform);
  form.setStyle(platform::WindowStyle::SaverScreen);
  form.setCaption("Form1");
  const platform::Monitor primary = qt.platform.monitors().primary();
  form.coverMonitor(primary);
  const QWidget& window = widgetOf(form);
  EXPECT_EQ(window.windowTitle(), "Form1");
  EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(window.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(window.windowFlags() & Qt::WindowType_Mask, Qt::Tool);
  EXPECT_EQ(window.palette().window().color(), QColor(Qt::black));
  EXPECT_EQ(window.geometry(), QGuiApplication::primaryScreen()->geometry());
  form.show();
  EXPECT_TRUE(window.isFullScreen());
  const platform::ImageCanvas* canvas = qttest::saverPeerOf(form).imageCanvas();
  EXPECT_EQ(canvas, nullptr) << "no image before anything is drawn";
  form.canvas();
  EXPECT_EQ(qttest::saverPeerOf(form).imageCanvas()->size(), QSize(primary.area.width, primary.area.height))
      << "the canvas holds the monitor's own pixels";
  EXPECT_EQ(qttest::saverPeerOf(form).imageCanvas()->scale().factor(), primary.scale);
}

// On a monitor at 200 % the canvas has the monitor's device pixels and
// draws at its scale, so the picture comes out twice as large and as sharp.
TEST(SaverScreenStyle, DrawsAtItsMonitorsScale) {
  qttest::TestPlatform qt;
  RecordingForm form(qt.platform);
  form.setStyle(platform::WindowStyle::SaverScreen);
  platform::Monitor doubled = qt.platform.monitors().primary();
  doubled.area.width *= 2;
  doubled.area.height *= 2;
  doubled.scale = 2;
  form.coverMonitor(doubled);
  form.canvas();
  const platform::ImageCanvas* canvas = qttest::saverPeerOf(form).imageCanvas();
  ASSERT_NE(canvas, nullptr);
  EXPECT_EQ(canvas->size(), QSize(doubled.area.width, doubled.area.height));
  EXPECT_EQ(canvas->scale().factor(), 2);
}

// Moved to a monitor of another scale, the window draws on a canvas made at
// that scale, through the canvas the form was given.
TEST(SaverScreenStyle, MakesItsCanvasAnewAtAnotherMonitorsScale) {
  qttest::TestPlatform qt;
  RecordingForm form(qt.platform);
  form.setStyle(platform::WindowStyle::SaverScreen);
  const platform::Monitor primary = qt.platform.monitors().primary();
  form.coverMonitor(primary);
  platform::Canvas& drawing = form.canvas();
  drawing.setFontSize(13);
  platform::Monitor doubled = primary;
  doubled.area.width *= 2;
  doubled.area.height *= 2;
  doubled.scale = 2;
  form.coverMonitor(doubled);
  EXPECT_EQ(&form.canvas(), &drawing);
  platform::ImageCanvas* canvas = qttest::saverPeerOf(form).imageCanvas();
  ASSERT_NE(canvas, nullptr);
  EXPECT_EQ(canvas->scale().factor(), 2);
  EXPECT_EQ(canvas->size(), QSize(doubled.area.width, doubled.area.height));
  drawing.fillBox({10, 10}, {20, 20}, {255, 0, 0});
  EXPECT_EQ(canvas->pixel(QPoint(21, 21)), qRgb(255, 0, 0)) << "drawn at the new scale";
  EXPECT_EQ(canvas->pixel(QPoint(41, 41)), qRgb(0, 0, 0));
}

// Only the first saver screen takes the keyboard and the pointer; a second
// one (a cover on another monitor) must not steal them.
TEST(SaverScreenStyle, FirstOneShownGrabsTheInputOnceExposed) {
  qttest::TestPlatform qt;
  const platform::Monitor primary = qt.platform.monitors().primary();
  RecordingForm first(qt.platform);
  RecordingForm second(qt.platform);
  for (RecordingForm* form : {&first, &second}) {
    form->setStyle(platform::WindowStyle::SaverScreen);
    form->coverMonitor(primary);
  }
  first.show();
  second.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&widgetOf(first)));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&widgetOf(second)));
  QCoreApplication::processEvents();
  EXPECT_EQ(QWidget::keyboardGrabber(), &widgetOf(first));
  EXPECT_EQ(QWidget::mouseGrabber(), &widgetOf(first));
}

}  // namespace
