// The settings dialog under Wine: its caption and size, its Japanese text,
// the focus on OK and the tab order, and what closes it.
//
// No window manager runs, so Wine draws the frame itself: the X window is
// the whole Windows window, caption and border included.

#include <functional>

#include "../SharedChecks.h"
#include "WineSession.h"

namespace e2e::wine {
namespace {

using e2e::PrintTo;

int luminance(Pixel p) {
  return (red(p) + green(p) + blue(p)) / 3;
}

// The caption bar: the longest run of one saturated colour in the top rows.
// It spans exactly the client area's width, between the two sides of the
// frame.
struct Caption {
  Rect bar;
  Pixel color = 0;
};
std::optional<Caption> findCaption(const Image& window) {
  std::optional<Caption> best;
  for (int y = 0; y < std::min(window.height(), 40); ++y)
    for (int x = 0; x < window.width();) {
      const Pixel p = window.at(x, y);
      int end = x;
      while (end < window.width() && window.at(end, y) == p) ++end;
      const bool colored = std::abs(red(p) - blue(p)) > 60;
      if (colored && end - x > 100 && (!best || end - x > best->bar.width))
        best = Caption{{x, y, end - x, 1}, p};
      x = end;
    }
  if (!best) return std::nullopt;
  while (best->bar.bottom() < window.height() &&
         window.at(best->bar.x + 1, best->bar.bottom()) == best->color)
    ++best->bar.height;
  return best;
}

// Where the client area lies in the window: the frame is as thick below as
// at the sides, and one line parts the caption from the client area.
Rect clientArea(const WindowInfo& window, const Caption& caption) {
  const int frame = caption.bar.x;
  const int top = caption.bar.bottom() + 1;
  return {frame, top, window.width - 2 * frame, window.height - top - frame};
}

// A focused button shows a dotted rectangle inside its edges: a row near its
// top, above the caption's text, with many dark dots. The frame is drawn
// thicker at a higher DPI, so the rows looked at reach further in.
bool showsFocus(const Image& window, const Rect& client, const Rect& button,
                int logPixels = DEFAULT_LOG_PIXELS) {
  for (int dy = 2; dy <= 5 * logPixels / DEFAULT_LOG_PIXELS; ++dy) {
    const int y = client.y + button.y + dy;
    int dark = 0;
    for (int x = client.x + button.x + 5; x < client.x + button.right() - 5; ++x)
      dark += luminance(window.at(x, y)) < 128;
    if (dark >= (button.width - 10) / 3) return true;
  }
  return false;
}

class SettingsDialog : public WineDesktopTest {
 public:
  explicit SettingsDialog(int logPixels = DEFAULT_LOG_PIXELS) : WineDesktopTest({}, logPixels) {}

  // Opens the dialog and waits until it is drawn.
  void open(const std::vector<std::string>& arguments = {"/c"}) {
    program = desktop.start(arguments);
    dialog = waitForWindow(*program, SETTINGS_TITLE);
    ASSERT_TRUE(dialog) << "no settings dialog mapped" << report(*program, desktop);
    shot = waitUntilPainted(*dialog);
    const auto found = findCaption(shot);
    ASSERT_TRUE(found) << "no caption bar on the dialog";
    caption = *found;
    client = clientArea(*dialog, caption);
  }
  Image look() {
    sleepFor(200ms);
    return desktop.x().grabWindow(*dialog);
  }
  void clickAt(const Rect& control) {
    desktop.movePointer(dialog->x + client.x + control.x + control.width / 2,
                        dialog->y + client.y + control.y + control.height / 2);
    desktop.xdotool({"click", "1"});
  }
  void keys(const std::vector<std::string>& names) {
    focus(*dialog);
    for (const std::string& name : names) desktop.xdotool({"key", name});
  }
  // The close box: the rightmost button in the caption bar.
  void clickCloseBox() {
    desktop.movePointer(dialog->x + caption.bar.right() - caption.bar.height / 2 - 2,
                        dialog->y + caption.bar.y + caption.bar.height / 2);
    desktop.xdotool({"click", "1"});
  }
  void closeAsWindowManager() { desktop.x().sendDeleteWindow(dialog->id); }

  std::unique_ptr<Process> program;
  std::optional<WindowInfo> dialog;
  Image shot;
  Caption caption;
  Rect client;
};

TEST_F(SettingsDialog, HasItsCaptionItsClientSizeAndRealJapaneseGlyphs) {
  open();
  shot.savePng(artifactPath("dialog"));
  // The caption's two characters, drawn in the caption bar, not as boxes.
  const GlyphRuns title = glyphRuns(shot, caption.bar, [&](Pixel p) { return p != caption.color; });
  EXPECT_EQ(title.hollowBoxes, 0) << "the caption shows missing-glyph boxes";
  EXPECT_GE(title.runs.size(), 2u);
  const Image area =
      desktop.x().grab(dialog->x + client.x, dialog->y + client.y, client.width, client.height);
  checkSettingsClientArea(*dialog, client, area);
  EXPECT_TRUE(keepsRunning(*program, desktop, 300ms));
}

TEST_F(SettingsDialog, OkHasTheFocusAndTabMovesItToCancelAndBack) {
  open();
  EXPECT_TRUE(showsFocus(shot, client, OK_BUTTON)) << "OK does not show the focus";
  EXPECT_FALSE(showsFocus(shot, client, CANCEL_BUTTON));
  keys({"Tab"});
  Image afterTab = look();
  afterTab.savePng(artifactPath("after-tab"));
  EXPECT_FALSE(showsFocus(afterTab, client, OK_BUTTON));
  EXPECT_TRUE(showsFocus(afterTab, client, CANCEL_BUTTON)) << "Tab did not move the focus to Cancel";
  // The labels take no focus: the next Tab comes back to OK.
  keys({"Tab"});
  Image afterTwo = look();
  EXPECT_TRUE(showsFocus(afterTwo, client, OK_BUTTON));
  EXPECT_FALSE(showsFocus(afterTwo, client, CANCEL_BUTTON));
  releaseKeys();
}

struct Gesture {
  const char* name;
  std::function<void(SettingsDialog&)> act;
  bool ends;
};

class DialogGesture : public SettingsDialog, public testing::WithParamInterface<Gesture> {};

TEST_P(DialogGesture, EndsTheProgramOnlyThroughAButtonOrTheCloseBox) {
  open();
  GetParam().act(*this);
  if (GetParam().ends) {
    EXPECT_TRUE(endsWithStatusZero(*program, desktop));
    EXPECT_FALSE(desktop.x().findMapped(SETTINGS_TITLE));
  } else {
    EXPECT_TRUE(keepsRunning(*program, desktop, 1s));
    EXPECT_TRUE(desktop.x().findMapped(SETTINGS_TITLE));
    clickAt(OK_BUTTON);
    EXPECT_TRUE(endsWithStatusZero(*program, desktop)) << "and OK no longer ends it";
  }
  releaseKeys();
}

INSTANTIATE_TEST_SUITE_P(
    Gestures, DialogGesture,
    testing::Values(Gesture{"ClickOk", [](SettingsDialog& d) { d.clickAt(OK_BUTTON); }, true},
                    Gesture{"ClickCancel", [](SettingsDialog& d) { d.clickAt(CANCEL_BUTTON); }, true},
                    Gesture{"CloseBox", [](SettingsDialog& d) { d.clickCloseBox(); }, true},
                    Gesture{"WindowManagerClose", [](SettingsDialog& d) { d.closeAsWindowManager(); }, true},
                    // OK has the focus when the dialog opens.
                    Gesture{"Enter", [](SettingsDialog& d) { d.keys({"Return"}); }, true},
                    Gesture{"KeypadEnter", [](SettingsDialog& d) { d.keys({"KP_Enter"}); }, true},
                    Gesture{"Space", [](SettingsDialog& d) { d.keys({"space"}); }, true},
                    Gesture{"TabToCancelThenEnter",
                            [](SettingsDialog& d) {
                              d.keys({"Tab", "Return"});
                            },
                            true},
                    Gesture{"TabToCancelThenSpace",
                            [](SettingsDialog& d) {
                              d.keys({"Tab", "space"});
                            },
                            true},
                    Gesture{"Escape", [](SettingsDialog& d) { d.keys({"Escape"}); }, false},
                    Gesture{"EscapeOnCancel",
                            [](SettingsDialog& d) {
                              d.keys({"Tab", "Escape"});
                            },
                            false},
                    Gesture{"ClickOnBackground",
                            [](SettingsDialog& d) {
                              d.clickAt({BLANK_X, BLANK_Y, 1, 1});
                            },
                            false},
                    Gesture{"ClickOnLabel", [](SettingsDialog& d) { d.clickAt(NOTHING_TO_SET_LABEL); },
                            false}),
    CaseName{});

// ---------------------------------------------------------------------------

// The dialog at Windows' display scales: laid out in twips, it has the
// pixels that those twips are at the DPI of its monitor (15 twips a pixel at
// 96 dpi, as the tests above check), and its font is the system's at that
// DPI, as it was before the program knew of each monitor's DPI.
class DialogAtDpi : public SettingsDialog, public testing::WithParamInterface<int> {
 public:
  DialogAtDpi() : SettingsDialog(GetParam()) {}
  // A layout of 96-dpi pixels, 15 twips each, at this DPI, each length
  // rounded as Windows' MulDiv rounds it.
  int scaled(int pixels) const { return (pixels * 15 * GetParam() + 720) / 1440; }
  Rect scaled(const Rect& rect) const {
    return {scaled(rect.x), scaled(rect.y), scaled(rect.width), scaled(rect.height)};
  }
};

TEST_P(DialogAtDpi, HasItsTwipsAtTheDpiAndItsLabelAndFocusInPlace) {
  open();
  shot.savePng(artifactPath("dialog"));
  EXPECT_EQ(client.width, scaled(CLIENT_WIDTH)) << *dialog;
  EXPECT_EQ(client.height, scaled(CLIENT_HEIGHT)) << *dialog;
  const Image area =
      desktop.x().grab(dialog->x + client.x, dialog->y + client.y, client.width, client.height);
  const GlyphRuns text = darkGlyphRuns(area, scaled(NOTHING_TO_SET_LABEL));
  EXPECT_GE(text.runs.size(), 8u) << "the label's nine characters are not where its twips put them";
  EXPECT_EQ(text.hollowBoxes, 0);
  EXPECT_TRUE(showsFocus(shot, client, scaled(OK_BUTTON), GetParam())) << "OK is not where its twips put it";
  EXPECT_FALSE(showsFocus(shot, client, scaled(CANCEL_BUTTON), GetParam()));
  clickAt(scaled(CANCEL_BUTTON));
  EXPECT_TRUE(endsWithStatusZero(*program, desktop)) << "Cancel is not where its twips put it";
}

INSTANTIATE_TEST_SUITE_P(LogPixels, DialogAtDpi, testing::Values(96, 120, 144, 192),
                         [](const auto& test) { return "At" + std::to_string(test.param); });

}  // namespace
}  // namespace e2e::wine
