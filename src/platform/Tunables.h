#pragma once

#include <chrono>
#include <cstddef>

// Every number the program can be tuned by lives here, so a change of pace or
// look is made in one place.
namespace tunables {

// Pumps of the event loop after every step and after every round.
inline constexpr int STEP_PAUSE_PUMPS = 1500;
inline constexpr int ROUND_PAUSE_PUMPS = 150000;

// How long one pump lasts. The pace is counted in pumps; 20 us a pump gives
// 30 ms after each step and 3 s after each round, so a first round of 520
// steps plays for about 16 s.
inline constexpr std::chrono::microseconds PUMP_DURATION{20};

// Pumps a look lasts while the desktop has no monitor at all (1 s): the
// saver sleeps, the contest stands still, and a monitor that comes is
// played on within a look, at a wake-up a look.
inline constexpr int NO_MONITOR_LOOK_PUMPS = 50000;

// X11: how often the saver looks at the display's power while it runs, to
// follow DPMS settings that the user changes, and, once the display is
// dark, to see whether another client has lit it again. Each look is one
// round trip, and the only wake-up of a saver whose display is off.
inline constexpr std::chrono::seconds DISPLAY_POWER_CHECK_INTERVAL{3};

// Wayland: how long the compositor has, from the connect on, to take the
// connection and answer the first two round trips; one that does not is
// taken for none, and the program goes on through X11. A compositor that
// works answers within milliseconds.
inline constexpr std::chrono::milliseconds WAYLAND_ANSWER_LIMIT{2000};

// X11: how long a local X server has to answer a new client's first
// request before the program takes the display for one it cannot open.
inline constexpr std::chrono::milliseconds X11_ANSWER_LIMIT{2000};
// X11: how long a fatal message or a crash of Qt's waits for the server's
// hang-up before taking the server for alive. A dying server closes its
// clients one after another, and Qt can fail on the first before ours.
inline constexpr std::chrono::milliseconds X11_HANG_UP_GRACE{250};

// Wayland: buffers a saver surface may have at once. The compositor reads
// one until it hands it back; with a second, a step never waits for that.
inline constexpr std::size_t WAYLAND_BUFFERS_MAX = 2;

// Wayland: how long after a layer surface of ours appears the pointer may
// take to enter it before the compositor is nudged (see PointerNudge), and
// how long the nudge stays at most where the pointer never comes.
inline constexpr std::chrono::milliseconds WAYLAND_POINTER_ENTER_GRACE{100};
inline constexpr std::chrono::milliseconds WAYLAND_POINTER_NUDGE_LIMIT{1000};

// Wayland: the playing surface asks the compositor for a frame callback
// with a commit at most this often, as a heartbeat: each answer is a
// wake-up of its own, so one a step would add a wake-up a step. A callback
// unanswered for WAYLAND_UNSEEN_AFTER means the compositor shows nothing of
// the saver (outputs powered off, the session locked, the surface hidden):
// the contest stands still, and the pause sleeps until the answer comes,
// input comes, or for WAYLAND_UNSEEN_LOOK_INTERVAL, and then looks again.
inline constexpr std::chrono::milliseconds WAYLAND_FRAME_HEARTBEAT{1000};
inline constexpr std::chrono::milliseconds WAYLAND_UNSEEN_AFTER{500};
inline constexpr std::chrono::milliseconds WAYLAND_UNSEEN_LOOK_INTERVAL{1000};

// The contest's picture, in layout pixels: frame, board and scoreboard. A
// window that a saver manager hands us smaller than this at the screen's
// scale (a settings dialog's preview pane) gets the whole picture scaled
// down to fit, rather than cut.
inline constexpr float PICTURE_LAYOUT_WIDTH = 700;
inline constexpr float PICTURE_LAYOUT_HEIGHT = 530;

// X11, in a saver manager's window: while the manager has its window
// unmapped, the pause sleeps until the window is mapped again, waking only
// this often. The map itself wakes it; this bounds a single sleep.
inline constexpr std::chrono::seconds HOST_UNMAPPED_LOOK_INTERVAL{60};

// Twips per pixel on the screens the layout was drawn for.
inline constexpr int TWIPS_PER_PIXEL = 15;

// Text size of the contest and its scoreboard.
inline constexpr int CONTEST_FONT_POINTS = 13;

// Distinct characters whose shaping is kept; the contest uses about twenty,
// and the cache starts afresh if something prints more.
inline constexpr std::size_t SHAPED_TEXT_CACHE_SIZE = 512;
// Coverage masks kept, one a character and fraction of a pixel it starts at;
// the contest needs a few hundred, of about 250 bytes each.
inline constexpr std::size_t GLYPH_MASK_CACHE_SIZE = 4096;

// The side of the tiles a canvas notes ink in, so a fill with the
// background skips what holds nothing else: the scoreboard's box is erased
// every step, and mostly it is black already.
inline constexpr int INK_TILE_PIXELS = 8;
// Erases with the background from this size on are held back and compared,
// tile by tile, with the last erase of the same box (the scoreboard's,
// 170 x 140, comes every step); a runner's 15 x 15 cell is not worth it.
inline constexpr int HELD_ERASE_MIN_PIXELS = 1024;

// Font faces tried in order for every Japanese text and glyph; each has
// "♪", "〒", "＠" and the kana the dialogs show.
inline constexpr const char* JAPANESE_FONT_FAMILIES[] = {"Noto Sans CJK JP", "IPAGothic", "IPAPGothic"};

// What the program needs of the process's limits before Qt starts. The
// saver holds 7 descriptors of its own beside the standard three while it
// plays, and fontconfig, a session bus and the accessibility bus take a few
// more on the way; twice its peak of about 300 MB of address space (most of
// it reserved, not used: each thread's stack and malloc arena) leaves room
// for a larger screen and another Qt.
inline constexpr int STARTING_SPARE_DESCRIPTORS = 16;
inline constexpr long STARTING_ADDRESS_SPACE_MB = 600;

// How long the session bus has to answer the first line of a handshake
// before the dialogs' Qt is kept off it; a working bus answers within a
// millisecond.
inline constexpr std::chrono::milliseconds SESSION_BUS_ANSWER_LIMIT{500};

// Names tried for the one-copy socket before giving up; a squatter of another
// user can hold a name, so a few spares keep it from blocking us.
inline constexpr int INSTANCE_NAME_TRIES = 8;
// Connects, 1 ms apart, to a name that refuses: a copy that has bound it but
// not yet listened answers within them.
inline constexpr int INSTANCE_CONNECT_TRIES = 50;

// Windows: the faces tried in order for the contest and for Japanese text in
// dialogs; after them, the first installed face that draws "♪〒＠".
inline constexpr const char* WINDOWS_FONT_FACES[] = {"Meiryo", "Yu Gothic UI", "MS UI Gothic"};

// Windows' timer ticks every 15.6 ms unless someone asks for finer, so a
// wait for 30 ms ends up to a tick late. A pause that starts within this
// much of the previous pause's deadline is counted from that deadline, so
// the lateness evens out over a round instead of adding up; a later start
// (a slow machine) begins afresh rather than hurrying to catch up.
inline constexpr std::chrono::milliseconds PUMP_SCHEDULE_SLACK{20};

// Windows: at the end, the thread looks at its queue until it has been quiet
// this long, so the system has carried out the restore before the process
// goes (Wine's desktop process answers within a millisecond or two), but
// never for longer than the limit.
inline constexpr std::chrono::milliseconds WINDOWS_END_QUIET{2};
inline constexpr std::chrono::milliseconds WINDOWS_END_SETTLE_LIMIT{50};

}  // namespace tunables
