// The children the e2e tests and benchmarks start: how their end is told,
// what they inherit of ours, and what they write.

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/Files.h"
#include "support/Process.h"

namespace {

using namespace support;

// A child that misbehaves must not hang the test.
constexpr Millis CHILD_TIMEOUT = 10s;

Process::Setup shell(const std::string& script) {
  Process::Setup setup;
  setup.argv = {"/bin/sh", "-c", script};
  setup.env = {{"PATH", "/usr/bin:/bin"}};
  return setup;
}

struct Ending {
  const char* name;
  const char* script;
  bool normal;
  int code;
  const char* text;
};
void PrintTo(const Ending& c, std::ostream* out) {
  *out << c.name;
}

class Endings : public testing::TestWithParam<Ending> {};

TEST_P(Endings, StatusSaysHowTheChildEnded) {
  Process child(shell(GetParam().script));
  const std::optional<ExitStatus> status = child.waitExit(CHILD_TIMEOUT);
  ASSERT_TRUE(status) << "the child outlived the timeout";
  EXPECT_EQ(status->exitedNormally(), GetParam().normal);
  EXPECT_EQ(status->code(), GetParam().code);
  EXPECT_EQ(status->text(), GetParam().text);
  EXPECT_FALSE(child.running());
  EXPECT_TRUE(child.endedAt());
}

INSTANTIATE_TEST_SUITE_P(
    Process, Endings,
    testing::Values(Ending{"Zero", "exit 0", true, 0, "exit status 0"},
                    Ending{"Three", "exit 3", true, 3, "exit status 3"},
                    Ending{"Signal", "kill -TERM $$", false, -1, "killed by signal 15 (Terminated)"},
                    Ending{"NoProgram", "exec /nonexistent/program", true, 127, "exit status 127"}),
    [](const auto& test) { return std::string(test.param.name); });

struct Stopping {
  const char* name;
  const char* script;
  int signal;  // the one that ends it
};
void PrintTo(const Stopping& c, std::ostream* out) {
  *out << c.name;
}

class Stops : public testing::TestWithParam<Stopping> {};

// A child that ignores the polite signal is killed once the grace is over.
TEST_P(Stops, EndsTheChildOneWayOrTheOther) {
  Process child(shell(GetParam().script));
  // Let the shell set its trap before the signal comes.
  EXPECT_FALSE(child.waitExit(200ms));
  const std::optional<ExitStatus> status = child.stop(SIGTERM, 300ms);
  ASSERT_TRUE(status);
  EXPECT_FALSE(status->exitedNormally());
  EXPECT_EQ(status->text().find("killed by signal " + std::to_string(GetParam().signal) + " "), 0u)
      << status->text();
}

INSTANTIATE_TEST_SUITE_P(Process, Stops,
                         testing::Values(Stopping{"Obeys", "exec sleep 30", SIGTERM},
                                         // An ignored signal stays ignored across exec.
                                         Stopping{"IgnoresTerm", "trap '' TERM; exec sleep 30", SIGKILL}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(Process, WaitGivesUpAtTheTimeoutAndDroppingKillsTheChild) {
  pid_t pid = 0;
  {
    Process child(shell("exec sleep 30"));
    pid = child.pid();
    EXPECT_FALSE(child.waitExit(100ms));
    EXPECT_TRUE(child.running());
  }
  // Reaped too: no zombie of it is left for kill() to find.
  EXPECT_NE(kill(pid, 0), 0);
}

TEST(Process, OneFileForBothStreamsKeepsTheirOrderAndAppendsAcrossRuns) {
  TempDir dir("tarvolin-support-test");
  for (int run = 1; run <= 2; ++run) {
    Process::Setup setup = shell("echo out" + std::to_string(run) + "; echo err >&2; echo done");
    setup.stdoutPath = dir.path() / "log";
    setup.stderrPath = dir.path() / "log";
    setup.appendOutput = true;
    Process child(setup);
    ASSERT_TRUE(child.waitExit(CHILD_TIMEOUT));
  }
  EXPECT_EQ(readFile(dir.path() / "log"), "out1\nerr\ndone\nout2\nerr\ndone\n");
}

TEST(Process, SeparateFilesStartAfresh) {
  TempDir dir("tarvolin-support-test");
  for (const char* word : {"first", "second"}) {
    Process::Setup setup = shell(std::string("echo ") + word + "; echo " + word + " >&2");
    setup.stdoutPath = dir.path() / "out";
    setup.stderrPath = dir.path() / "err";
    Process child(setup);
    ASSERT_TRUE(child.waitExit(CHILD_TIMEOUT));
    EXPECT_EQ(child.stdoutText(), std::string(word) + "\n");
    EXPECT_EQ(child.stderrText(), std::string(word) + "\n");
  }
}

// The passed descriptor arrives as fd 3, and nothing else of ours does: a
// pipe end a child kept open would hide its writer's death from the reader.
TEST(Process, ChildGetsThePassedDescriptorAndNoOtherOfOurs) {
  int passed[2], kept[2];
  ASSERT_EQ(pipe(passed), 0);
  ASSERT_EQ(pipe(kept), 0);  // not close-on-exec, as a careless caller's
  Process::Setup setup = shell("echo told >&3; exec sleep 30");
  setup.passedFd = passed[1];
  Process child(setup);
  close(passed[1]);
  close(kept[1]);

  char text[16] = {};
  pollfd told{passed[0], POLLIN, 0};
  ASSERT_EQ(poll(&told, 1, 5000), 1);
  EXPECT_EQ(read(passed[0], text, sizeof text - 1), 5);
  EXPECT_STREQ(text, "told\n");
  // The child still runs, yet the other pipe has no writer left.
  pollfd other{kept[0], POLLIN, 0};
  EXPECT_EQ(poll(&other, 1, 5000), 1);
  EXPECT_NE(other.revents & POLLHUP, 0) << "the child holds a descriptor it was not given";
  EXPECT_TRUE(child.running());
  close(passed[0]);
  close(kept[0]);
}

TEST(Process, ChildrenThroughAGateWaitUntilItOpens) {
  TempDir dir("tarvolin-support-test");
  StartingGate gate;
  Process::Setup setup = shell("echo off > " + (dir.path() / "mark").string());
  setup.gate = &gate;
  Process child(setup);
  EXPECT_FALSE(child.waitExit(300ms)) << "the child set off before the gate opened";
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "mark"));
  gate.open();
  ASSERT_TRUE(child.waitExit(CHILD_TIMEOUT));
  EXPECT_EQ(readFile(dir.path() / "mark"), "off\n");
}

// Read from /proc while it runs and from wait4 once it has ended, the time
// only grows.
TEST(Process, CpuTimeCountsWhileRunningAndAfterTheEnd) {
  Process child(shell("while :; do :; done"));
  EXPECT_FALSE(child.waitExit(500ms));
  const Millis running = child.cpuTime();
  // Half a second of a whole core, with room for a loaded machine.
  EXPECT_GE(running.count(), 100);
  child.kill();
  EXPECT_FALSE(child.running());
  EXPECT_GE(child.cpuTime(), running);
}

}  // namespace
