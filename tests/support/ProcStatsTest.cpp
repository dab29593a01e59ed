// What /proc says of a process: the readings the benchmarks' figures and
// the e2e tests' memory checks stand on.

#include <gtest/gtest.h>
#include <unistd.h>

#include <barrier>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/ProcStats.h"
#include "support/Process.h"

namespace {

using namespace support;

constexpr Millis CHILD_TIMEOUT = 10s;

// Writes every page of `block` so no optimiser may leave it out: a store
// through a volatile pointer is an effect the program has, so the block
// and each page of it must be real. A memset of a vector nobody reads is
// not; GCC 16 at -O2 drops it, and the allocation with it.
void touchEveryPage(std::vector<char>& block) {
  volatile char* bytes = block.data();
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  for (std::size_t at = 0; at < block.size(); at += page) bytes[at] = 1;
}

std::unique_ptr<Process> startShell(const std::string& script, std::map<std::string, std::string> env = {}) {
  Process::Setup setup;
  setup.argv = {"/bin/sh", "-c", script};
  setup.env = std::move(env);
  setup.env["PATH"] = "/usr/bin:/bin";
  return std::make_unique<Process>(setup);
}

TEST(ProcStats, ProcessorTimeOfABusyChildGrowsInTicksAndNanoseconds) {
  const auto child = startShell("while :; do :; done");
  EXPECT_FALSE(child->waitExit(100ms));
  const long long ticksBefore = cpuTicks(child->pid()).value_or(-1);
  const long long nanosBefore = scheduledNanos(child->pid());
  EXPECT_FALSE(child->waitExit(400ms));
  const long long ticksAfter = cpuTicks(child->pid()).value_or(-1);
  const long long nanosAfter = scheduledNanos(child->pid());
  ASSERT_GE(ticksBefore, 0);
  // 400 ms of a whole core, with room for a loaded machine.
  EXPECT_GE(ticksAfter - ticksBefore, clockTicksPerSecond() / 10);
  EXPECT_GE(nanosAfter - nanosBefore, 100'000'000);
  EXPECT_GE(cpuTime(child->pid()).value_or(Millis(0)), Millis(300));
}

// A window's usage sums what each process used in it: a busy child counts
// near a whole core, one that first shows in the later reading counts from
// nothing rather than being left out, and one that is not there is left out.
TEST(ProcStats, UsageOverAWindowSumsItsProcessesAndCountsANewOneFromNothing) {
  const auto busy = startShell("while :; do :; done");
  EXPECT_FALSE(busy->waitExit(100ms));
  const Reading first = readProcesses({busy->pid()});
  ASSERT_TRUE(first.has(busy->pid()));
  const auto idle = startShell("exec sleep 30");
  EXPECT_FALSE(busy->waitExit(400ms));
  const Reading last = readProcesses({busy->pid(), idle->pid(), 0});
  EXPECT_FALSE(last.has(0)) << "there is no process 0 to read";
  const Usage used = usageBetween(first, last);
  // 400 ms of a whole core, with room for a loaded machine.
  EXPECT_GE(used.schedPercent, 25);
  EXPECT_GE(used.statPercent, 10);
  EXPECT_EQ(used.threads, 2) << "one thread each";
  EXPECT_EQ(used.names.size(), 2u);
}

TEST(ProcStats, AProcessThatIsGoneHasNoReadings) {
  pid_t pid = 0;
  {
    const auto child = startShell("exit 0");
    ASSERT_TRUE(child->waitExit(CHILD_TIMEOUT));
    pid = child->pid();
  }
  EXPECT_FALSE(cpuTicks(pid));
  EXPECT_FALSE(cpuTime(pid));
  EXPECT_EQ(memory(pid).peakKb, -1);
  EXPECT_EQ(contextSwitches(pid).threads, 0);
  EXPECT_EQ(processName(pid), "");
}

// Each sleep is a voluntary switch of the thread that sleeps: a count of
// the main thread alone would miss most of these.
TEST(ProcStats, WakeUpsAreCountedOverEveryThread) {
  constexpr int THREADS = 3;
  constexpr int SLEEPS = 20;
  const ContextSwitches before = contextSwitches(getpid());
  std::barrier slept(THREADS + 1), read(THREADS + 1);
  std::vector<std::thread> sleepers;
  for (int i = 0; i < THREADS; ++i)
    sleepers.emplace_back([&] {
      for (int n = 0; n < SLEEPS; ++n) std::this_thread::sleep_for(1ms);
      slept.arrive_and_wait();
      read.arrive_and_wait();
    });
  slept.arrive_and_wait();
  const ContextSwitches during = contextSwitches(getpid());
  read.arrive_and_wait();
  for (std::thread& sleeper : sleepers) sleeper.join();
  EXPECT_GE(during.threads, before.threads + THREADS);
  EXPECT_GE(during.voluntary - before.voluntary, THREADS * SLEEPS);
  EXPECT_GE(during.involuntary, 0);
}

TEST(ProcStats, PeakMemoryFollowsWhatWasTouched) {
  const Memory before = memory(getpid());
  ASSERT_GT(before.residentKb, 0);
  ASSERT_GE(before.peakKb, before.residentKb);
  constexpr std::size_t MEGABYTES = 64;
  {
    std::vector<char> block(MEGABYTES << 20);
    touchEveryPage(block);
    EXPECT_GE(memory(getpid()).residentKb, before.residentKb + static_cast<long>(MEGABYTES * 1024 * 9 / 10));
  }
  // The peak keeps the high-water mark after the block is given back.
  EXPECT_GE(memory(getpid()).peakKb, before.residentKb + static_cast<long>(MEGABYTES * 1024 * 9 / 10));
}

// Only an entry that is the same to the letter counts: a longer value, or
// the name inside another name, is not the same prefix.
TEST(ProcStats, ProcessesAreFoundByAnExactEntryOfTheirEnvironment) {
  const std::string value = "/tmp/probe-" + std::to_string(getpid());
  const auto same = startShell("exec sleep 30", {{"TARVOLIN_PROBE", value}});
  const auto longer = startShell("exec sleep 30", {{"TARVOLIN_PROBE", value + "/more"}});
  const auto within = startShell("exec sleep 30", {{"X_TARVOLIN_PROBE", value}});
  // Until the exec, a child shows our environment, not its own.
  const auto deadline = Clock::now() + CHILD_TIMEOUT;
  for (const auto* child : {&same, &longer, &within}) {
    while (processName((*child)->pid()) != "sleep" && Clock::now() < deadline) sleepFor(5ms);
    ASSERT_EQ(processName((*child)->pid()), "sleep");
  }
  EXPECT_EQ(processesWithEnvironment("TARVOLIN_PROBE=" + value), std::vector<pid_t>{same->pid()});
}

}  // namespace
