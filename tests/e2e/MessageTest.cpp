// The password message: "/a" can only say that passwords are not supported.

#include "SharedChecks.h"

namespace e2e {
namespace {

using e2e::PrintTo;

enum class Dismissal { Enter, ClickOk, ClickOnMessage };

struct Case {
  const char* name;
  const char* argument;
  Dismissal how;
  // False when the action must leave the box open; the test then closes it through the window
  // itself.
  bool ends;
};

class PasswordMessage : public DesktopTest, public testing::WithParamInterface<Case> {};

TEST_P(PasswordMessage, ShowsTheMessageUntilOkIsPressed) {
  auto program = desktop.start({GetParam().argument});
  const auto box = waitForWindow(*program, MESSAGE_TITLE);
  ASSERT_TRUE(box) << "no message box mapped" << report(*program, desktop);
  // The button and the text are located in this picture, so it must not be taken before the box is
  // drawn.
  const Image shot = waitUntilPainted(*box);
  shot.savePng(artifactPath("message"));

  std::optional<Rect> button;
  GlyphRuns message;
  // Fills `button` and `message`, in coordinates of the box. A fatal failure inside has to stop
  // the test here, since the clicks below use both without checking them.
  ASSERT_NO_FATAL_FAILURE(checkMessageText(shot, button, message));
  EXPECT_TRUE(keepsRunning(*program, desktop, 500ms));

  switch (GetParam().how) {
    case Dismissal::Enter:
      desktop.movePointer(box->x + 5, box->y + 5);
      desktop.xdotool({"key", "Return"});
      break;
    case Dismissal::ClickOk:
      // The middle of the button in screen coordinates: a box at (200, 100) with a 75 x 23 button
      // at (80, 60) is clicked at (317, 171).
      desktop.movePointer(box->x + button->x + button->width / 2, box->y + button->y + button->height / 2);
      desktop.xdotool({"click", "1"});
      break;
    case Dismissal::ClickOnMessage:
      desktop.movePointer(box->x + message.runs.front().x + 2, box->y + message.runs.front().y + 2);
      desktop.xdotool({"click", "1"});
      break;
  }
  if (GetParam().ends) {
    EXPECT_TRUE(endsWithStatusZero(*program, desktop));
  } else {
    // The click on the text must change nothing for a second; after that, a close request still
    // has to end the program with status zero.
    EXPECT_TRUE(keepsRunning(*program, desktop, 1s));
    desktop.x().sendDeleteWindow(box->id);
    EXPECT_TRUE(endsWithStatusZero(*program, desktop));
  }
}

INSTANTIATE_TEST_SUITE_P(Dismissals, PasswordMessage,
                         testing::Values(Case{"Enter", "/A", Dismissal::Enter, true},
                                         Case{"ClickOk", "/a", Dismissal::ClickOk, true},
                                         Case{"ClickOnMessage", "/a", Dismissal::ClickOnMessage, false}),
                         CaseName{});

}  // namespace
}  // namespace e2e
