#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QTest>
#include <QWidget>

#include "platform/x11/DestroyedWindows.h"
#include "platform/x11/X11TestPlatform.h"

namespace {

using qttest::widgetOf;

// What the X server sends every client that watches a window's structure
// once another client has destroyed it.
bool reportDestroyed(platform::DestroyedWindows& watcher, WId window) {
  xcb_destroy_notify_event_t event{};
  event.response_type = XCB_DESTROY_NOTIFY;
  event.event = static_cast<xcb_window_t>(window);
  event.window = static_cast<xcb_window_t>(window);
  return watcher.nativeEventFilter("xcb_generic_event_t", &event, nullptr);
}

// A widget whose window can be made anew, as Qt does on some changes.
class Remakeable final : public QWidget {
 public:
  void remakeWindow() {
    destroy();
    create();
  }
};

struct DestroyedWindowWatch : ::testing::Test {
  platform::DestroyedWindows watcher;
  Remakeable widget;
  QWidget other;
  int gone = 0;
  void SetUp() override {
    widget.winId();
    other.winId();
    watcher.watch(widget, [this] { ++gone; });
  }
};

TEST_F(DestroyedWindowWatch, OnlyTheWatchedWindowsEndRunsItsHandlerOnceAndQtStillSeesIt) {
  EXPECT_FALSE(reportDestroyed(watcher, other.winId()));
  EXPECT_EQ(gone, 0);
  EXPECT_FALSE(reportDestroyed(watcher, widget.winId())) << "the event was kept from Qt";
  EXPECT_EQ(gone, 1);
  reportDestroyed(watcher, widget.winId());
  EXPECT_EQ(gone, 1);
}

TEST_F(DestroyedWindowWatch, AForgottenWindowRunsNothing) {
  watcher.forget(widget);
  reportDestroyed(watcher, widget.winId());
  EXPECT_EQ(gone, 0);
}

// Qt remakes a widget's window on some changes; the end of the old one is
// Qt's own doing, not another client's.
TEST_F(DestroyedWindowWatch, TheEndOfAWindowQtReplacedRunsNothing) {
  const WId old = widget.winId();
  widget.remakeWindow();
  ASSERT_NE(widget.winId(), old);
  reportDestroyed(watcher, old);
  EXPECT_EQ(gone, 0);
}

TEST_F(DestroyedWindowWatch, OtherEventsPassUntouched) {
  xcb_generic_event_t event{};
  event.response_type = XCB_UNMAP_NOTIFY;
  EXPECT_FALSE(watcher.nativeEventFilter("xcb_generic_event_t", &event, nullptr));
  EXPECT_FALSE(watcher.nativeEventFilter("windows_generic_MSG", nullptr, nullptr));
  EXPECT_EQ(gone, 0);
}

// A form whose window is destroyed under it unloads as on a close: the
// settings dialog and the saver end the program from their Form_Unload.
class UnloadingForm final : public platform::Form {
 public:
  explicit UnloadingForm(platform::Platform& platform) : Form(platform) {}
  void Form_Unload(int&) override { ++unloads; }
  int unloads = 0;
};

struct DestroyedForm : ::testing::Test, qttest::TestPlatform {};

TEST_F(DestroyedForm, UnloadsLikeAClose) {
  for (const platform::WindowStyle style :
       {platform::WindowStyle::FixedDialog, platform::WindowStyle::SaverScreen}) {
    UnloadingForm form{platform};
    form.setStyle(style);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widgetOf(form)));
    reportDestroyed(platform.destroyedWindows(), widgetOf(form).winId());
    EXPECT_EQ(form.unloads, 1);
  }
}

}  // namespace
