/*
 * Checks the Qt side of a form from both ends: events sent to the widget must come out as handler
 * calls in `form.calls`, and calls on the form must show in the widget's flags, geometry and
 * pixels. The fixture's tests share one plain form, already exposed. The saver screen and dialog
 * tests build their own, because style and monitor are set before the window is shown. Several of
 * them look past the form, through its peer, at the image it draws on, which exists only once
 * `form.canvas()` has been called.
 */
#include <gtest/gtest.h>

#include <QEnterEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include "QtTestPlatform.h"
#include "platform/qt/ImageCanvas.h"

namespace {

using qttest::widgetOf;

// Writes down which handler each event reached, with its arguments.
class RecordingForm final : public platform::Form {
 public:
  explicit RecordingForm(platform::Platform& platform) : Form(platform) {}
  void Form_Load() override { calls.push_back("Load"); }
  void Form_Click() override { calls.push_back("Click"); }
  void Form_KeyDown(int keyCode, int shift) override {
    calls.push_back("KeyDown " + std::to_string(keyCode) + " " + std::to_string(shift));
  }
  // Coordinates are cut to whole numbers toward zero, so entries compare as exact text: 12.5 is
  // logged as 12.
  void Form_MouseMove(int button, int shift, float x, float y) override {
    calls.push_back("MouseMove " + std::to_string(button) + " " + std::to_string(shift) + " " +
                    std::to_string(static_cast<int>(x)) + "," + std::to_string(static_cast<int>(y)));
  }
  // `cancel` is an output: a nonzero value left in it keeps the window open, so a test picks the
  // outcome through `cancelUnload` beforehand.
  void Form_Unload(int& cancel) override {
    calls.push_back("Unload");
    cancel = cancelUnload;
  }
  std::vector<std::string> calls;
  int cancelUnload = 0;
};

// Base classes are built before members, so `platform` is ready when `form` takes it, and is
// destroyed after it. `window` binds to the form's widget and has to be declared after `form`.
struct FormFixture : ::testing::Test, qttest::TestPlatform {
  RecordingForm form{platform};
  QWidget& window = widgetOf(form);
  void SetUp() override {
    window.resize(200, 100);
    form.show();
    // A failed assertion here skips the test body, so no input is sent to a window that never
    // appeared.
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
  // `next` only moves forward, which is what checks the order; entries that Qt adds in between are
  // stepped over.
  auto next = form.calls.begin();
  for (const std::string& call : expected) {
    next = std::find(next, form.calls.end(), call);
    ASSERT_NE(next, form.calls.end()) << call << " missing or out of order";
  }
  // The loop above would accept a second Click after the first, so the count rules out press and
  // release each logging one.
  EXPECT_EQ(std::count(form.calls.begin(), form.calls.end(), "Click"), 1);
}

// X11 sends only an Enter when a window appears under the pointer; the form
// must see it as the first pointer position.
TEST_F(FormFixture, EnterArrivesAsAMoveAtThePointersPosition) {
  // Local and global positions are set 100 apart, so a handler given the global one would log
  // 112,107 and fail.
  QEnterEvent enter(QPointF(12.5, 7), QPointF(12.5, 7), QPointF(112.5, 107));
  QCoreApplication::sendEvent(&window, &enter);
  ASSERT_FALSE(form.calls.empty());
  EXPECT_EQ(form.calls.back(), "MouseMove 0 0 12,7");
}

TEST_F(FormFixture, LoadRunsFormLoadAndClosingRunsFormUnload) {
  // Drops whatever showing the window logged, as the next check compares the entire list.
  form.calls.clear();
  form.load();
  EXPECT_EQ(form.calls, (std::vector<std::string>{"Load"}));
  // Closing is tried twice: first through Qt with the handler refusing, then through the form with
  // it agreeing. Both the widget and the form must then report themselves hidden.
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
  // Red fills 10 to 20 on each axis; 15,15 is inside, while 25,25 must still show the window's own
  // background.
  canvas.fillBox({10, 10}, {20, 20}, {255, 0, 0});
  form.refresh();
  const QImage shown = window.grab().toImage();
  EXPECT_EQ(shown.pixel(15, 15), qRgb(255, 0, 0));
  EXPECT_EQ(shown.pixel(25, 25), window.palette().window().color().rgb());
}

TEST_F(FormFixture, ButtonClicksRunTheirHandlerAndControlsKeepTheirOrder) {
  int clicks = 0;
  // Bounds are left, top, width and height in twips. At 15 to a pixel the button's 150, 600, 1500,
  // 450 become 10, 40, 100, 30.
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
  // Only two controls were added, so 2 names none of them and the lookup gives null.
  EXPECT_EQ(qttest::peerOf(form).control(2), nullptr);
}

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
  // Qt's window types share bits, so a plain `&` with Qt::Tool would also be nonzero for a dialog
  // or a popup; masking and comparing tells them apart.
  EXPECT_EQ(window.windowFlags() & Qt::WindowType_Mask, Qt::Tool);
  EXPECT_EQ(window.palette().window().color(), QColor(Qt::black));
  EXPECT_EQ(window.geometry(), QGuiApplication::primaryScreen()->geometry());
  form.show();
  EXPECT_TRUE(window.isFullScreen());
  const platform::ImageCanvas* canvas = qttest::peerOf(form).imageCanvas();
  EXPECT_EQ(canvas, nullptr) << "no image before anything is drawn";
  // This call makes the image, so the peer is asked for it again below; the pointer read above
  // stays null.
  form.canvas();
  EXPECT_EQ(qttest::peerOf(form).imageCanvas()->size(), QSize(primary.area.width, primary.area.height))
      << "the canvas holds the monitor's own pixels";
  EXPECT_EQ(qttest::peerOf(form).imageCanvas()->scale().factor(), primary.scale);
}

// On a monitor at 200 % the canvas has the monitor's device pixels and
// draws at its scale, so the picture comes out twice as large and as sharp.
TEST(SaverScreenStyle, DrawsAtItsMonitorsScale) {
  qttest::TestPlatform qt;
  RecordingForm form(qt.platform);
  form.setStyle(platform::WindowStyle::SaverScreen);
  // A copy of the real monitor with doubled pixels and scale, so no 200 % display has to be
  // attached: 1920 x 1080 at 1 would become 3840 x 2160 at 2.
  platform::Monitor doubled = qt.platform.monitors().primary();
  doubled.area.width *= 2;
  doubled.area.height *= 2;
  doubled.scale = 2;
  form.coverMonitor(doubled);
  form.canvas();
  const platform::ImageCanvas* canvas = qttest::peerOf(form).imageCanvas();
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
  // The address must not change, since a caller may keep the canvas reference across a move
  // between monitors.
  EXPECT_EQ(&form.canvas(), &drawing);
  // Fetched only after the second `coverMonitor`, because the image behind the form's canvas is
  // replaced there.
  platform::ImageCanvas* canvas = qttest::peerOf(form).imageCanvas();
  ASSERT_NE(canvas, nullptr);
  EXPECT_EQ(canvas->scale().factor(), 2);
  EXPECT_EQ(canvas->size(), QSize(doubled.area.width, doubled.area.height));
  drawing.fillBox({10, 10}, {20, 20}, {255, 0, 0});
  // At scale 2 the box runs from about device pixel 20 to 40, so 21,21 is red and 41,41 black. At
  // scale 1 it would end near 20 and leave 21,21 black.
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
  // Both forms get the same style and monitor, so the order of showing is all that sets them
  // apart.
  for (RecordingForm* form : {&first, &second}) {
    form->setStyle(platform::WindowStyle::SaverScreen);
    form->coverMonitor(primary);
  }
  first.show();
  second.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&widgetOf(first)));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&widgetOf(second)));
  // Lets events still queued after both windows are exposed run before the grabbers are read, so a
  // late grab by the second form would show.
  QCoreApplication::processEvents();
  EXPECT_EQ(QWidget::keyboardGrabber(), &widgetOf(first));
  EXPECT_EQ(QWidget::mouseGrabber(), &widgetOf(first));
}

TEST(FixedDialogStyle, HasACloseBoxNoMaximizeOrMinimizeAndAFixedClientSize) {
  qttest::TestPlatform qt;
  RecordingForm form(qt.platform);
  form.setStyle(platform::WindowStyle::FixedDialog);
  // Twips again: 3000 / 15 = 200 and 1500 / 15 = 100 pixels.
  form.setClientSizeTwips(3000, 1500);
  const QWidget& window = widgetOf(form);
  EXPECT_EQ(window.size(), QSize(200, 100));
  // Qt lets a window be resized between these two limits, so making them equal fixes its size.
  EXPECT_EQ(window.minimumSize(), window.maximumSize());
  EXPECT_FALSE(window.windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_FALSE(window.windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_TRUE(window.windowFlags() & Qt::WindowCloseButtonHint);
}

}  // namespace
