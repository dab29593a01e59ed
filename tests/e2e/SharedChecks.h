#pragma once

// What the e2e suites of the Linux program and of tarvolin.scr under Wine
// both check, written once: a difference between the builds then shows up as
// a failure in one suite, not as two copies that drift apart. What only one
// platform has (focusing a Wine window first, Wine's own frame) stays in its
// suite.

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ContestLayout.h"
#include "Fixture.h"

namespace e2e {

// The settings dialog as the program lays it out: its client area, and in
// it the label that says there is nothing to set and the two buttons.
inline constexpr int CLIENT_WIDTH = 340;
inline constexpr int CLIENT_HEIGHT = 246;
inline constexpr Rect NOTHING_TO_SET_LABEL{104, 88, 169, 25};
inline constexpr Rect OK_BUTTON{120, 192, 73, 25};
inline constexpr Rect CANCEL_BUTTON{216, 192, 81, 25};
// A spot of plain background, away from every control.
inline constexpr int BLANK_X = 20, BLANK_Y = 150;

// Where the pointer stands when the saver starts, on the suites' 1280 x 1024
// screen: the corners and the middle.
struct Spot {
  const char* name;
  int x, y;
};
inline const Spot POINTER_SPOTS[] = {{"Origin", 0, 0}, {"Middle", 640, 512}, {"FarCorner", 1279, 1023}};

// What the desktop's own screen saver is set to before the saver starts.
struct DesktopSaver {
  const char* name;
  std::vector<std::string> xset;
};
inline const DesktopSaver DESKTOP_SAVERS[] = {
    {"DesktopSaverSet", {"s", "321", "123"}},
    {"DesktopSaverOff", {"s", "off"}},
};

// Starts the saver with the pointer at (x, y) and waits for its window, put
// in `saver`, and its contest at `scale`, put in `contest` if given. Each miss is a
// failure of the test; the program is returned either way.
std::unique_ptr<Process> startSaverAndFindContest(Desktop& desktop, int x, int y, WindowInfo& saver,
                                                  std::optional<Contest>* contest = nullptr, double scale = 1);

// The saver's window lies over the whole screen, from its top left corner.
void checkCoversTheScreen(const WindowInfo& window, int screenWidth, int screenHeight);
// That, and a contest comes on the screen.
void checkCoversTheScreenWithAContest(Desktop& desktop, Process& program, const WindowInfo& window,
                                      int screenWidth, int screenHeight);

// The contest in `shot`: one frame whose picture lies on the screen with
// nothing drawn outside it, in a pale tint, pellets drawn as real glyphs and
// every scoreboard row inked. The tint found goes to `tint`. Use through
// ASSERT_NO_FATAL_FAILURE.
void checkContestPicture(const Image& shot, int screenWidth, int screenHeight, TintSearch& tint);

// Left alone for 5 s, the saver keeps running, the contest moves on from
// `contest` and the pointer stays at `pointer`.
void checkKeepsPlaying(Desktop& desktop, Process& program, const Contest& contest, std::pair<int, int> pointer);

// After the input that ends it: the saver exits with status 0, its window
// goes, the screen-saver setting is `before` again and the pointer shows.
void checkEndedAndDesktopBack(Desktop& desktop, Process& program, xcb_window_t saver,
                              const ScreenSaver& before);

// The password message above `button`, the button row found in `box`: the
// text, 21 characters wide, in real glyphs. Use through
// ASSERT_NO_FATAL_FAILURE.
void checkMessageText(const Image& box, std::optional<Rect>& button, GlyphRuns& message);

// The settings dialog's client area, `client` in `dialog`, shot as `area`:
// its size, and the label's nine characters in real glyphs.
void checkSettingsClientArea(const WindowInfo& dialog, const Rect& client, const Image& area);

}  // namespace e2e
