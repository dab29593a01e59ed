// The password message under Wine: MessageBoxW with its text, one OK button
// and no icon.

#include <algorithm>
#include <map>

#include "../SharedChecks.h"
#include "WineSession.h"

namespace e2e::wine {
namespace {

using e2e::PrintTo;

// Wine's frame of a dialog, drawn by itself as no window manager runs.
constexpr int FRAME = 3;

// Exact equality of the three channels: (212, 212, 212) is grey, (212, 212, 213) already is not.
bool grey(Pixel p) {
  return red(p) == green(p) && green(p) == blue(p);
}

// ClickOnMessage is the odd one out: a click beside the button, which must leave the box open.
enum class Dismissal { Enter, Space, ClickOk, CloseBox, ClickOnMessage };

struct Case {
  const char* name;
  const char* argument;
  Dismissal how;
  // Whether the dismissal must end the program; if false, the test checks that it runs on and then
  // closes the box itself.
  bool ends;
};

class PasswordMessage : public WineDesktopTest, public testing::WithParamInterface<Case> {};

TEST_P(PasswordMessage, ShowsTheTextWithOkAndNoIconUntilOkIsPressed) {
  auto program = desktop.start({GetParam().argument});
  const auto box = waitForWindow(*program, MESSAGE_TITLE);
  ASSERT_TRUE(box) << "no message box mapped" << report(*program, desktop);
  const Image shot = waitUntilPainted(*box);
  // Saved before the checks, so that a failing one still leaves the picture to look at.
  shot.savePng(artifactPath("message"));
  // The body starts below the caption bar: at the first row past the frame
  // whose middle is the face colour, the commonest in the box.
  std::map<Pixel, long> counts;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x) ++counts[shot.at(x, y)];
  // The comparison looks at the counts, so the result is the colour with the most pixels, not the
  // highest pixel value.
  const Pixel face = std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) {
                       return a.second < b.second;
                     })->first;
  int captionBottom = FRAME;
  while (captionBottom < shot.height() && shot.at(shot.width() / 2, captionBottom) != face) ++captionBottom;
  ASSERT_GT(captionBottom, FRAME + 10) << "no caption bar on the box";
  // Cuts the frame off at the left, right and bottom, and the caption at the top. A 200 x 120 box
  // whose caption ends at row 22 gives {3, 22, 194, 95}.
  const Rect body{FRAME, captionBottom, shot.width() - 2 * FRAME, shot.height() - captionBottom - FRAME};
  // A fresh grab in screen coordinates. Whatever is found in it counts from the body's corner, so
  // the clicks below add box, body and button offsets.
  const Image inside = desktop.x().grab(box->x + body.x, box->y + body.y, body.width, body.height);
  EXPECT_EQ(countPixels(inside, inside.rect(), [](Pixel p) { return !grey(p); }), 0)
      << "colour in the box: an icon";

  std::optional<Rect> button;
  GlyphRuns message;
  // A fatal failure inside the helper returns only from the helper; this wrapper stops the test
  // too, before button and message are used unfilled.
  ASSERT_NO_FATAL_FAILURE(checkMessageText(inside, button, message));
  // One button, OK: two short words' worth of ink, in its middle.
  const GlyphRuns label =
      darkGlyphRuns(inside, {button->x + 3, button->y + 3, button->width - 6, button->height - 6});
  // The letters may touch and form one run or stand apart as two.
  EXPECT_GE(label.runs.size(), 1u);
  EXPECT_LE(label.runs.size(), 2u) << "more than \"OK\" on the button";
  EXPECT_TRUE(keepsRunning(*program, desktop, 500ms));

  switch (GetParam().how) {
    case Dismissal::Enter:
      focus(*box);
      desktop.xdotool({"key", "Return"});
      break;
    case Dismissal::Space:
      focus(*box);
      desktop.xdotool({"key", "space"});
      break;
    case Dismissal::ClickOk:
      // Aims at the button's middle: with the box at x 540, the body at 3 and a button 75 wide at
      // 60, that is 540 + 3 + 60 + 37 = 640.
      desktop.movePointer(box->x + body.x + button->x + button->width / 2,
                          box->y + body.y + button->y + button->height / 2);
      desktop.xdotool({"click", "1"});
      break;
    case Dismissal::CloseBox: desktop.x().sendDeleteWindow(box->id); break;
    case Dismissal::ClickOnMessage:
      // Two pixels inside the first run of the message, so well away from the button.
      desktop.movePointer(box->x + body.x + message.runs.front().x + 2,
                          box->y + body.y + message.runs.front().y + 2);
      desktop.xdotool({"click", "1"});
      break;
  }
  if (GetParam().ends) {
    EXPECT_TRUE(endsWithStatusZero(*program, desktop));
  } else {
    // The click must have had no effect for a whole second; only then is the box closed, so that
    // the program still ends within the test.
    EXPECT_TRUE(keepsRunning(*program, desktop, 1s));
    desktop.x().sendDeleteWindow(box->id);
    EXPECT_TRUE(endsWithStatusZero(*program, desktop));
  }
  releaseKeys();
}

INSTANTIATE_TEST_SUITE_P(Dismissals, PasswordMessage,
                         testing::Values(Case{"Enter", "/A", Dismissal::Enter, true},
                                         Case{"Space", "/a", Dismissal::Space, true},
                                         Case{"ClickOk", "/a", Dismissal::ClickOk, true},
                                         Case{"CloseBox", "/a", Dismissal::CloseBox, true},
                                         Case{"ClickOnMessage", "/a", Dismissal::ClickOnMessage, false}),
                         CaseName{});

}  // namespace
}  // namespace e2e::wine
