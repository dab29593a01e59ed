// The limits of the bad-conditions table on a headless sway, the saver
// reaching it natively: the check before Qt starts comes after the
// Wayland connection is made, and must hold there too.

#include <signal.h>

#include <sstream>

#include "../e2e/Fixture.h"
#include "../e2e/SwaySaver.h"

namespace e2e {
namespace {

using e2e::PrintTo;

constexpr Millis END_LIMIT = 3s;

struct WaylandLimit {
  const char* name;
  // prlimit's switch, soft and hard limit alike.
  std::string limit;
  // The start of the one line; null where the saver has enough.
  const char* failure;
};

class WaylandProcessLimits : public SwaySaverTest, public testing::WithParamInterface<WaylandLimit> {
 protected:
  WaylandProcessLimits()
      : SwaySaverTest(Route::Wayland, {.width = 1024, .height = 768, .config = {}, .xwayland = false}) {}

  // The saver, run as the session's user, under the limit that prlimit
  // sets before the change of user: a shell of the user's own that set it
  // could not reach a build folder the user may not enter (/root, as in a
  // pristine Debian), where the change of user still finds the program.
  std::unique_ptr<Process> startUnderLimit() {
    Process::Setup run = saverSetup();
    run.argv.insert(run.argv.begin(), {E2E_PRLIMIT, GetParam().limit, "--"});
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

INSTANTIATE_TEST_SUITE_P(Limits, WaylandProcessLimits,
                         testing::Values(WaylandLimit{"Descriptors6", "--nofile=6:6",
                                                      "tarvolin: too few file descriptors to start: "},
                                         WaylandLimit{"Descriptors8", "--nofile=8:8",
                                                      "tarvolin: too few file descriptors to start: "},
                                         WaylandLimit{"Descriptors64", "--nofile=64:64", nullptr},
                                         WaylandLimit{"AddressSpace100MB", "--as=104857600:104857600",
                                                      "tarvolin: too little address space to start: "},
                                         WaylandLimit{"AddressSpace1GB", "--as=1073741824:1073741824",
                                                      nullptr}),
                         CaseName{});

}  // namespace
}  // namespace e2e
