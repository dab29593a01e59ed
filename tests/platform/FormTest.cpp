#include <gtest/gtest.h>

#include <QEnterEvent>
#include <QTest>

#include "platform/Form.h"

namespace {

// Writes down which handler each event reached, with its arguments.
class RecordingForm final : public platform::Form {
 public:
  void Form_Load() override { calls.push_back("Load"); }
  void Form_Click() override { calls.push_back("Click"); }
  void Form_KeyDown(int keyCode, int shift) override {
    calls.push_back("KeyDown " + std::to_string(keyCode) + " " + std::to_string(shift));
  }
  void Form_MouseMove(int button, int shift, float x, float y) override {
    calls.push_back("MouseMove " + std::to_string(button) + " " + std::to_string(shift) + " " +
                    std::to_string(static_cast<int>(x)) + "," + std::to_string(static_cast<int>(y)));
  }
  void Form_Unload(int& cancel) override {
    calls.push_back("Unload");
    cancel = cancelUnload;
  }
  std::vector<std::string> calls;
  int cancelUnload = 0;
};

struct FormFixture : ::testing::Test {
  RecordingForm form;
  void SetUp() override {
    form.window().resize(200, 100);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form.window()));
  }
};

TEST_F(FormFixture, InputReachesTheNamedHandlers) {
  QTest::keyClick(&form.window(), Qt::Key_Shift);
  QTest::keyClick(&form.window(), Qt::Key_Q, Qt::ControlModifier);
  QTest::mouseMove(&form.window(), QPoint(30, 40));
  QTest::mouseClick(&form.window(), Qt::LeftButton, Qt::NoModifier, QPoint(30, 40));
  // Qt adds moves of its own (the pointer's entry, the press); the ones we
  // sent must be there, in order.
  const std::vector<std::string> expected = {"KeyDown " + std::to_string(Qt::Key_Shift) + " 1",
                                             "KeyDown " + std::to_string(Qt::Key_Q) + " 2",
                                             "MouseMove 0 0 30,40", "Click"};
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
  QEnterEvent enter(QPointF(12.5, 7), QPointF(12.5, 7), QPointF(112.5, 107));
  QCoreApplication::sendEvent(&form.window(), &enter);
  ASSERT_FALSE(form.calls.empty());
  EXPECT_EQ(form.calls.back(), "MouseMove 0 0 12,7");
}

TEST_F(FormFixture, LoadRunsFormLoadAndClosingRunsFormUnload) {
  form.calls.clear();
  form.load();
  EXPECT_EQ(form.calls, (std::vector<std::string>{"Load"}));
  form.cancelUnload = 1;
  form.window().close();
  EXPECT_EQ(form.calls.back(), "Unload");
  EXPECT_TRUE(form.window().isVisible()) << "a cancelled unload keeps the window";
  form.cancelUnload = 0;
  form.unload();
  EXPECT_FALSE(form.window().isVisible());
}

TEST_F(FormFixture, ExposeRepaintsFromTheRetainedImage) {
  platform::Canvas& canvas = form.canvas();
  canvas.fillBox({10, 10}, {20, 20}, {255, 0, 0});
  form.refresh();
  const QImage shown = form.window().grab().toImage();
  EXPECT_EQ(shown.pixel(15, 15), qRgb(255, 0, 0));
  EXPECT_EQ(shown.pixel(25, 25), form.window().palette().window().color().rgb());
}

}  // namespace
