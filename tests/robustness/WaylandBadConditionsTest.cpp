// The limits of the bad-conditions table on a headless sway, the saver
// reaching it natively: the check before Qt starts comes after the
// Wayland connection is made, and must hold there too.

#include <signal.h>

#include <algorithm>
#include <sstream>

#include "../e2e/Fixture.h"
#include "../e2e/SwaySaver.h"

namespace e2e {
namespace {

using e2e::PrintTo;

constexpr Millis END_LIMIT = 3s;

struct WaylandLimit {
  const char* name;
  std::string ulimit;
  // The start of the one line; null where the saver has enough.
  const char* failure;
};

class WaylandProcessLimits : public SwaySaverTest, public testing::WithParamInterface<WaylandLimit> {
 protected:
  WaylandProcessLimits()
      : SwaySaverTest(Route::Wayland, {.width = 1024, .height = 768, .config = {}, .xwayland = false}) {}

  // The saver, run as the session's user through a shell that sets the
  // limit first.
  std::unique_ptr<Process> startUnderLimit() {
    Process::Setup run = saverSetup();
    const auto program = std::find(run.argv.begin(), run.argv.end(), std::string(E2E_TARVOLIN));
    run.argv.insert(program, {"/bin/sh", "-c", "ulimit " + GetParam().ulimit + " && exec \"$@\"", "sh"});
    return std::make_unique<Process>(run);
  }
};

TEST_P(WaylandProcessLimits, TooLowFailsInOneLineElseTheSaverRunsAndEndsOnSigterm) {
  const WaylandLimit& limit = GetParam();
  input.moveTo(512, 384);
  auto program = startUnderLimit();
  if (limit.failure == nullptr) {
    ASSERT_TRUE(covers(*program, outputRect("HEADLESS-1")));
    ASSERT_TRUE(staysUp(*program));
    const auto asked = Clock::now();
    program->signal(SIGTERM);
    const std::optional<ExitStatus> status = program->waitExit(END_LIMIT);
    ASSERT_TRUE(status) << "still running after SIGTERM";
    printFigure(std::string("SIGTERM to end on sway, ") + limit.name, millisSince(asked), "ms");
    EXPECT_TRUE(status->exitedZero()) << *status << ": " << program->stderrText();
    EXPECT_EQ(program->stderrText(), "");
    return;
  }
  const std::optional<ExitStatus> status = program->waitExit(END_LIMIT);
  ASSERT_TRUE(status) << "still running after " << END_LIMIT.count() << " ms: " << program->stderrText();
  printFigure(std::string("start to end on sway, ") + limit.name, millisSince(program->startedAt()), "ms");
  EXPECT_TRUE(status->exitedNormally() && status->code() == 1) << *status << ": " << program->stderrText();
  std::istringstream lines(program->stderrText());
  std::string line, rest;
  std::getline(lines, line);
  EXPECT_TRUE(line.starts_with(limit.failure)) << program->stderrText();
  EXPECT_FALSE(std::getline(lines, rest)) << program->stderrText();
}

INSTANTIATE_TEST_SUITE_P(
    Limits, WaylandProcessLimits,
    testing::Values(WaylandLimit{"Descriptors6", "-n 6", "tarvolin: too few file descriptors to start: "},
                    WaylandLimit{"Descriptors8", "-n 8", "tarvolin: too few file descriptors to start: "},
                    WaylandLimit{"Descriptors64", "-n 64", nullptr},
                    WaylandLimit{"AddressSpace100MB", "-v 102400",
                                 "tarvolin: too little address space to start: "},
                    WaylandLimit{"AddressSpace1GB", "-v 1048576", nullptr}),
    CaseName{});

}  // namespace
}  // namespace e2e
