/*
 * Covers SignalPipe, which turns signals into values read one at a time, and ExitEnding, which
 * runs a last step and leaves the process. Whatever would end the test program is done in a forked
 * child, and the parent judges it by its wait status and its output.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "platform/posix/ExitEnding.h"
#include "platform/posix/SignalPipe.h"

namespace {

TEST(SignalPipe, TurnsEachWatchedSignalIntoOneByteInOrder) {
  platform::SignalPipe pipe;
  ASSERT_GE(pipe.readEnd(), 0);
  EXPECT_EQ(pipe.takeSignal(), 0) << "nothing before a signal";
  raise(SIGTERM);
  raise(SIGHUP);
  raise(SIGINT);
  EXPECT_EQ(pipe.takeSignal(), SIGTERM);
  EXPECT_EQ(pipe.takeSignal(), SIGHUP);
  EXPECT_EQ(pipe.takeSignal(), SIGINT);
  EXPECT_EQ(pipe.takeSignal(), 0);
}

// Once the pipe is gone, SIGTERM kills again as it would without us.
TEST(SignalPipe, GivesTheSignalsBackWhenItGoes) {
  { platform::SignalPipe pipe; }
  const pid_t child = fork();
  if (child == 0) {
    raise(SIGTERM);
    // Reached only if SIGTERM did not kill the child; the parent would then see a normal exit.
    _exit(3);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
}

// The ending runs what the display is owed, writes out buffered output and
// leaves with status 0, running no destructor.
TEST(ExitEnding, RunsItsLastStepFlushesAndExitsWithZero) {
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const pid_t child = fork();
  if (child == 0) {
    close(out[0]);
    dup2(out[1], STDOUT_FILENO);
    // Its text would show up in the pipe if the ending unwound the stack.
    struct Loud {
      ~Loud() { std::fputs("destructor", stdout); }
    } loud;
    platform::ExitEnding ending([] { std::fputs("flushed ", stdout); });
    std::fputs("buffered ", stdout);
    ending.end();
  }
  // The parent's own write end must go, or the read loop would never see the end of the output.
  close(out[1]);
  std::string text;
  char buffer[64];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<std::size_t>(n));
  close(out[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(text, "buffered flushed ");
}

}  // namespace
