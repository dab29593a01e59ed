/*
 * Sends input, close and paint requests through Qt to a real widget and checks the far end:
 * handler calls logged as text in `form.calls`, control geometry, window flags and grabbed pixels.
 * The fixture's tests start with an exposed 200 by 100 window. The dialog test builds its own form
 * instead and never shows it, since the style and size can be read without that.
 */
#include <gtest/gtest.h>

#include <QEnterEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include "RecordingForm.h"
#include "platform/qt/ImageCanvas.h"
#include "platform/x11/X11TestPlatform.h"

namespace {

using qttest::RecordingForm;
using qttest::widgetOf;

// TestPlatform is a base so that `platform` exists before `form` is built on it and outlives it;
// `window` must stay below `form`, whose widget it refers to.
struct FormFixture : ::testing::Test, qttest::TestPlatform {
  RecordingForm form{platform};
  QWidget& window = widgetOf(form);
  void SetUp() override {
    window.resize(200, 100);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
};

TEST_F(FormFixture, InputReachesTheNamedHandlers) {
  QTest::keyClick(&window, Qt::Key_Shift);
  QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
  QTest::mouseMove(&window, QPoint(30, 40));
  QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier, QPoint(30, 40));
  // Qt adds moves of its own (the pointer's entry, the press); the ones we
  // sent must be there, in order.
  const std::vector<std::string> expected = {"KeyDown " + std::to_string(Qt::Key_Shift) + " 1",
                                             "KeyDown " + std::to_string(Qt::Key_Q) + " 2",
                                             "MouseMove 0 0 30,40", "Click"};
  // Each search starts at the previous match, not past it, which is enough because the four
  // expected entries all differ.
  auto next = form.calls.begin();
  for (const std::string& call : expected) {
    next = std::find(next, form.calls.end(), call);
    ASSERT_NE(next, form.calls.end()) << call << " missing or out of order";
  }
  EXPECT_EQ(std::count(form.calls.begin(), form.calls.end(), "Click"), 1);
}

// X11 sends only an Enter when a window appears under the pointer; the form
// must see it as the first pointer position.
TEST_F(FormFixture, EnterArrivesAsAMoveAtThePointersPosition) {
  // The global position is 100 further on each axis, so passing it on by mistake would record
  // 112,107; the recorder cuts 12.5 to 12.
  QEnterEvent enter(QPointF(12.5, 7), QPointF(12.5, 7), QPointF(112.5, 107));
  QCoreApplication::sendEvent(&window, &enter);
  ASSERT_FALSE(form.calls.empty());
  EXPECT_EQ(form.calls.back(), "MouseMove 0 0 12,7");
}

TEST_F(FormFixture, LoadRunsFormLoadAndClosingRunsFormUnload) {
  // Showing the window may already have logged events, and the comparison below is with the whole
  // list.
  form.calls.clear();
  form.load();
  EXPECT_EQ(form.calls, (std::vector<std::string>{"Load"}));
  form.cancelUnload = 1;
  window.close();
  EXPECT_EQ(form.calls.back(), "Unload");
  EXPECT_TRUE(window.isVisible()) << "a cancelled unload keeps the window";
  form.cancelUnload = 0;
  form.unload();
  EXPECT_FALSE(window.isVisible());
  EXPECT_FALSE(form.isVisible());
}

TEST_F(FormFixture, ExposeRepaintsFromTheRetainedImage) {
  platform::Canvas& canvas = form.canvas();
  // The box spans 10 to 20 on both axes, so 15,15 lies inside it and 25,25 outside.
  canvas.fillBox({10, 10}, {20, 20}, {255, 0, 0});
  form.refresh();
  const QImage shown = window.grab().toImage();
  EXPECT_EQ(shown.pixel(15, 15), qRgb(255, 0, 0));
  EXPECT_EQ(shown.pixel(25, 25), window.palette().window().color().rgb());
}

TEST_F(FormFixture, ButtonClicksRunTheirHandlerAndControlsKeepTheirOrder) {
  int clicks = 0;
  // Positions and sizes are in twips: 150 / 15 = 10 and 1500 / 15 = 100 pixels.
  const platform::ControlId label = form.addLabel("見出し", {150, 150, 1500, 300});
  const platform::ControlId button = form.addButton("押す", {150, 600, 1500, 450}, [&] { ++clicks; });
  auto* labelWidget = qobject_cast<QLabel*>(qttest::peerOf(form).control(label));
  auto* buttonWidget = qobject_cast<QPushButton*>(qttest::peerOf(form).control(button));
  ASSERT_NE(labelWidget, nullptr);
  ASSERT_NE(buttonWidget, nullptr);
  EXPECT_EQ(labelWidget->text(), QStringLiteral("見出し"));
  EXPECT_EQ(labelWidget->geometry(), QRect(10, 10, 100, 20)) << "15 twips to a pixel";
  EXPECT_EQ(buttonWidget->geometry(), QRect(10, 40, 100, 30));
  QTest::mouseClick(buttonWidget, Qt::LeftButton);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(qttest::peerOf(form).control(2), nullptr);
}

TEST(FixedDialogStyle, HasACloseBoxNoMaximizeOrMinimizeAndAFixedClientSize) {
  qttest::TestPlatform qt;
  RecordingForm form(qt.platform);
  form.setStyle(platform::WindowStyle::FixedDialog);
  // 3000 / 15 = 200 and 1500 / 15 = 100 pixels; equal minimum and maximum sizes are what stop
  // resizing.
  form.setClientSizeTwips(3000, 1500);
  const QWidget& window = widgetOf(form);
  EXPECT_EQ(window.size(), QSize(200, 100));
  EXPECT_EQ(window.minimumSize(), window.maximumSize());
  EXPECT_FALSE(window.windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_FALSE(window.windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_TRUE(window.windowFlags() & Qt::WindowCloseButtonHint);
}

}  // namespace
