/*
 * Shows the settings dialog in a real Qt window and checks its look and its answer to keys, clicks
 * and closing. The fixture builds the form on a test platform, loads it and waits until the window
 * is active; the tests then read widgets or send events through QTest. The parameterized test at
 * the end reuses that fixture, once per way to close, and judges the result by ending.ends and the
 * window's visibility.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "platform/x11/X11TestPlatform.h"
#include "settings/Form2.h"

// Form2 as the Qt backend shows it: its size in pixels, its fonts, and how
// Tab, Enter, Space, Escape and the close box act on it.
namespace {

using qttest::widgetOf;

// The platform comes with a base class, so it exists before form is built on it, and window stands
// after form because it is bound to the form's widget. Swapping the two members would bind window
// to a form not yet built.
struct QtDialogFixture : ::testing::Test, qttest::TestPlatform {
  Form2 form{platform};
  QWidget& window = widgetOf(form);

  QWidget* control(platform::ControlId id) { return qttest::peerOf(form).control(id); }
  QPushButton* button(platform::ControlId id) { return qobject_cast<QPushButton*>(control(id)); }

  void SetUp() override {
    form.load();
    // Keyboard focus needs an active window, and a window can be activated only once it is shown,
    // hence the order. A failed ASSERT here makes GoogleTest skip the test body.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  }
};

TEST_F(QtDialogFixture, HasItsCaptionFixedSizeAndNoMaximizeOrMinimize) {
  EXPECT_EQ(window.windowTitle(), QStringLiteral("設定"));
  EXPECT_EQ(window.size(), QSize(340, 246));
  // Equal minimum and maximum sizes are what keep the user from resizing the window.
  EXPECT_EQ(window.minimumSize(), window.maximumSize());
  EXPECT_FALSE(window.windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_FALSE(window.windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_TRUE(window.windowFlags() & Qt::WindowCloseButtonHint);
}

TEST_F(QtDialogFixture, ControlsStandWhereTheLayoutPutsThemWithTheirCaptions) {
  const std::tuple<platform::ControlId, QString, QRect> controls[] = {
      {form.Label2, QStringLiteral("Tarvolin"), QRect(56, 8, 185, 49)},
      {form.Label1, QStringLiteral("設定はありません。"), QRect(104, 88, 169, 25)},
      {form.Label3, QStringLiteral("Morvane"), QRect(144, 136, 121, 33)},
      {form.Command1, QStringLiteral("OK"), QRect(120, 192, 73, 25)},
      {form.Command2, QStringLiteral("Cancel"), QRect(216, 192, 81, 25)}};
  for (const auto& [id, caption, geometry] : controls) {
    QWidget* widget = control(id);
    ASSERT_NE(widget, nullptr) << caption.toStdString();
    const auto* label = qobject_cast<QLabel*>(widget);
    const auto* push = qobject_cast<QPushButton*>(widget);
    EXPECT_EQ(label ? label->text() : push->text(), caption);
    EXPECT_EQ(widget->geometry(), geometry) << caption.toStdString();
    EXPECT_EQ(widget->font().families(), window.font().families()) << "one face for the whole dialog";
  }
}

// No button is the dialog's default: Enter goes to whichever has the focus.
TEST_F(QtDialogFixture, OkHasTheFocusAndTabMovesItAndEnterWithItToCancel) {
  EXPECT_TRUE(button(form.Command1)->hasFocus());
  QTest::keyClick(&window, Qt::Key_Tab);
  EXPECT_TRUE(button(form.Command2)->hasFocus());
  EXPECT_FALSE(button(form.Command1)->isDefault());
  // Counting presses of Cancel shows that the one ending came through it and not through OK.
  int cancelClicks = 0;
  QObject::connect(button(form.Command2), &QPushButton::pressed, [&] { ++cancelClicks; });
  QTest::keyClick(button(form.Command2), Qt::Key_Return);
  EXPECT_EQ(cancelClicks, 1);
  EXPECT_EQ(ending.ends, 1);
}

TEST_F(QtDialogFixture, EscapeDoesNotCloseIt) {
  // A key the button ignores goes on to its parent, so the window gets Escape too; a plain QDialog
  // would reject and hide on it.
  QTest::keyClick(button(form.Command1), Qt::Key_Escape);
  EXPECT_EQ(ending.ends, 0);
  EXPECT_TRUE(window.isVisible());
}

struct CloseCase {
  const char* name;
  std::function<void(QtDialogFixture&)> close;
};

void PrintTo(const CloseCase& c, std::ostream* out) {
  *out << c.name;
}

class QtDialogClosing : public QtDialogFixture, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(QtDialogClosing, EndsTheProgram) {
  GetParam().close(*this);
  // Exactly one: hiding the window must not count as a second ending.
  EXPECT_EQ(ending.ends, 1);
  EXPECT_FALSE(window.isVisible());
}

INSTANTIATE_TEST_SUITE_P(
    Ways, QtDialogClosing,
    ::testing::Values(
        CloseCase{"ClickOnOk",
                  [](QtDialogFixture& f) { QTest::mouseClick(f.button(f.form.Command1), Qt::LeftButton); }},
        CloseCase{"ClickOnCancel",
                  [](QtDialogFixture& f) { QTest::mouseClick(f.button(f.form.Command2), Qt::LeftButton); }},
        CloseCase{"EnterOnFocusedOk",
                  [](QtDialogFixture& f) { QTest::keyClick(f.button(f.form.Command1), Qt::Key_Return); }},
        CloseCase{"SpaceOnFocusedOk",
                  [](QtDialogFixture& f) { QTest::keyClick(f.button(f.form.Command1), Qt::Key_Space); }},
        CloseCase{"EnterOnFocusedCancel",
                  [](QtDialogFixture& f) {
                    // The focus starts on OK, so it is moved first. Key_Enter is the keypad's key,
                    // where the OK case sends Key_Return, so both are covered.
                    f.button(f.form.Command2)->setFocus();
                    QTest::keyClick(f.button(f.form.Command2), Qt::Key_Enter);
                  }},
        CloseCase{"CloseBox", [](QtDialogFixture& f) { f.window.close(); }}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
