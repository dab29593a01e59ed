#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "fakes/Fakes.h"
#include "settings/Form2.h"

namespace {

struct DialogFixture : ::testing::Test {
  fakes::CountingEnding ending;
  Form2 form{ending};

  void SetUp() override {
    form.load();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form.window()));
    QApplication::setActiveWindow(&form.window());
  }
};

TEST_F(DialogFixture, HasItsCaptionFixedSizeAndNoMaximizeOrMinimize) {
  const QWidget& window = form.window();
  EXPECT_EQ(window.windowTitle(), QStringLiteral("設定"));
  EXPECT_EQ(window.size(), QSize(340, 246));
  EXPECT_EQ(window.minimumSize(), window.maximumSize());
  EXPECT_FALSE(window.windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_FALSE(window.windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_TRUE(window.windowFlags() & Qt::WindowCloseButtonHint);
}

TEST_F(DialogFixture, ControlsStandWhereTheLayoutPutsThemWithTheirCaptions) {
  const std::tuple<QWidget*, QString, QRect> controls[] = {
      {form.Label2, QStringLiteral("Tarvolin"), QRect(56, 8, 185, 49)},
      {form.Label1, QStringLiteral("設定はありません。"), QRect(104, 88, 169, 25)},
      {form.Label3, QStringLiteral("Morvane"), QRect(144, 136, 121, 33)},
      {form.Command1, QStringLiteral("OK"), QRect(120, 192, 73, 25)},
      {form.Command2, QStringLiteral("Cancel"), QRect(216, 192, 81, 25)}};
  for (const auto& [control, caption, geometry] : controls) {
    const auto* label = qobject_cast<QLabel*>(control);
    const auto* button = qobject_cast<QPushButton*>(control);
    EXPECT_EQ(label ? label->text() : button->text(), caption);
    EXPECT_EQ(control->geometry(), geometry) << caption.toStdString();
    EXPECT_EQ(control->font().families(), form.window().font().families()) << "one face for the whole dialog";
  }
}

// No button is the dialog's default: Enter goes to whichever has the focus.
TEST_F(DialogFixture, OkHasTheFocusAndTabMovesItAndEnterWithItToCancel) {
  EXPECT_TRUE(form.Command1->hasFocus());
  QTest::keyClick(&form.window(), Qt::Key_Tab);
  EXPECT_TRUE(form.Command2->hasFocus());
  EXPECT_FALSE(form.Command1->isDefault());
  int cancelClicks = 0;
  QObject::connect(form.Command2, &QPushButton::pressed, [&] { ++cancelClicks; });
  QTest::keyClick(form.Command2, Qt::Key_Return);
  EXPECT_EQ(cancelClicks, 1);
  EXPECT_EQ(ending.ends, 1);
}

TEST_F(DialogFixture, EscapeDoesNotCloseIt) {
  QTest::keyClick(form.Command1, Qt::Key_Escape);
  EXPECT_EQ(ending.ends, 0);
  EXPECT_TRUE(form.window().isVisible());
}

struct CloseCase {
  const char* name;
  std::function<void(Form2&)> close;
};

void PrintTo(const CloseCase& c, std::ostream* out) { *out << c.name; }

class DialogCloses : public DialogFixture, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(DialogCloses, AndEndsTheProgram) {
  GetParam().close(form);
  EXPECT_EQ(ending.ends, 1);
  EXPECT_FALSE(form.window().isVisible());
}

INSTANTIATE_TEST_SUITE_P(
    Ways, DialogCloses,
    ::testing::Values(
        CloseCase{"ClickOnOk", [](Form2& f) { QTest::mouseClick(f.Command1, Qt::LeftButton); }},
        CloseCase{"ClickOnCancel", [](Form2& f) { QTest::mouseClick(f.Command2, Qt::LeftButton); }},
        CloseCase{"EnterOnFocusedOk", [](Form2& f) { QTest::keyClick(f.Command1, Qt::Key_Return); }},
        CloseCase{"SpaceOnFocusedOk", [](Form2& f) { QTest::keyClick(f.Command1, Qt::Key_Space); }},
        CloseCase{"EnterOnFocusedCancel",
                  [](Form2& f) {
                    f.Command2->setFocus();
                    QTest::keyClick(f.Command2, Qt::Key_Enter);
                  }},
        CloseCase{"CloseBox", [](Form2& f) { f.window().close(); }}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
