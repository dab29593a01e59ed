/*
 * Bounds the end-to-end tests' waits on a program's exit and on grabbed screen pixels. The exit
 * checks return gtest results whose failure text ends in report(), so a failed run carries its
 * state, stderr and mapped windows. The picture waits pause once they have a match and return a
 * later grab, not the one that matched.
 */
#include "Fixture.h"

#include <algorithm>
#include <map>
#include <sstream>

namespace e2e {

std::string report(Process& program, Desktop& desktop) {
  std::ostringstream out;
  out << "\n  program: " << program.commandLine() << " on " << desktop.display();
  if (program.running())
    out << " (still running)";
  else if (auto status = program.waitExit(0ms))
    out << " (ended with " << *status << ")";
  const std::string errors = program.stderrText();
  out << "\n  its stderr: " << (errors.empty() ? "(empty)" : errors);
  out << "\n  mapped windows:";
  for (const WindowInfo& window : desktop.x().mappedWindows()) out << "\n    " << window;
  return out.str();
}

testing::AssertionResult endsWithStatusZero(Process& program, Desktop& desktop, Millis timeout) {
  const std::optional<ExitStatus> status = program.waitExit(timeout);
  if (!status)
    return testing::AssertionFailure()
           << "still running " << timeout.count() << " ms later" << report(program, desktop);
  if (!status->exitedNormally() || status->code() != 0)
    return testing::AssertionFailure() << "ended with " << *status << report(program, desktop);
  return testing::AssertionSuccess();
}

testing::AssertionResult keepsRunning(Process& program, Desktop& desktop, Millis span) {
  // The wait doubles as the watch: a status means the program ended inside the span, so even a
  // clean exit with 0 fails here.
  if (program.waitExit(span))
    return testing::AssertionFailure()
           << "ended within " << span.count() << " ms" << report(program, desktop);
  return testing::AssertionSuccess();
}

std::optional<Contest> waitForContest(Desktop& desktop, Process& program, std::string& problem,
                                      double scale) {
  const auto deadline = Clock::now() + MAP_TIMEOUT;
  // The loop also stops when the program ends; `problem` then holds the last look's reason, or the
  // caller's own text if no look was made.
  while (Clock::now() < deadline && program.running()) {
    const FrameSearch search = findSoleFrame(desktop.x().grabScreen(), scale);
    if (search.frame) {
      // A repaint reaches the server in pieces, and the frame may come
      // before the rest.
      sleepFor(100ms);
      Image shot = desktop.x().grabScreen();
      const FrameSearch again = findSoleFrame(shot, scale);
      // A frame gone from the second shot compares unequal too, so a loss gives up here just as a
      // shift does, without using the time left.
      if (again.frame == search.frame) return Contest{std::move(shot), *search.frame};
      problem = "the frame moved at once: " + again.problem;
      return std::nullopt;
    }
    problem = search.problem;
    sleepFor(30ms);
  }
  return std::nullopt;
}

std::optional<Rect> findButton(const Image& box) {
  std::map<Pixel, long> counts;
  for (int y = 0; y < box.height(); ++y)
    for (int x = 0; x < box.width(); ++x) ++counts[box.at(x, y)];
  // The commonest colour counts as background, so the box needs at least one pixel, and text and
  // button must cover less of it than the plain ground.
  const Pixel background = std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) {
                             return a.second < b.second;
                           })->first;
  const auto drawn = [background](Pixel p) { return p != background; };
  int bandBottom = -1, bandTop = -1;
  // Scans upwards: with rows 80 to 99 drawn and 79 blank, bandBottom is 99, bandTop 80 and the
  // band 20 rows high.
  for (int y = box.height() - 1; y >= 0; --y) {
    const bool inked = countPixels(box, {0, y, box.width(), 1}, drawn) > 0;
    if (inked && bandBottom < 0) bandBottom = y;
    if (!inked && bandBottom >= 0) {
      bandTop = y + 1;
      break;
    }
  }
  // A band reaching row 0 meets no blank row above it, so bandTop stays -1 and no button is
  // reported.
  if (bandBottom < 0 || bandTop < 0) return std::nullopt;
  const Rect button = inkBounds(box, {0, bandTop, box.width(), bandBottom - bandTop + 1}, drawn);
  if (button.width < 30 || button.height < 15) return std::nullopt;
  return button;
}

Image DesktopTest::waitUntilPainted(const WindowInfo& window) {
  const auto deadline = Clock::now() + MAP_TIMEOUT;
  for (;;) {
    Image shot = desktop.x().grabWindow(window);
    const long drawn = countPixels(shot, shot.rect(), [](Pixel p) { return p != 0; });
    // Nine tenths of the pixels must be non-zero: a 200 x 100 window needs 18000. At the deadline
    // the window is returned as it stands, with no failure raised.
    if (drawn * 10 >= long(shot.width()) * shot.height() * 9 || Clock::now() >= deadline) {
      // A repaint may still be on its way; a later shot is the settled one.
      sleepFor(150ms);
      return desktop.x().grabWindow(window);
    }
    sleepFor(20ms);
  }
}

}  // namespace e2e
