#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "platform/posix/StandardFds.h"

namespace {

// What a child reports about its descriptors 0 to 2: a bit each for "open
// on /dev/null", and one for "the next file opened took a number above 2".
int childReport(const std::vector<int>& closed) {
  const pid_t child = fork();
  if (child == 0) {
    for (const int fd : closed) close(fd);
    platform::openClosedStandardFds();
    struct stat null {};
    stat("/dev/null", &null);
    int report = 0;
    for (int fd = 0; fd <= 2; ++fd) {
      struct stat seen {};
      if (fstat(fd, &seen) == 0 && seen.st_rdev == null.st_rdev && S_ISCHR(seen.st_mode)) report |= 1 << fd;
    }
    const int next = open("/dev/null", O_RDONLY);
    if (next > 2) report |= 8;
    _exit(report);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Closed {
  const char* name;
  std::vector<int> fds;
  int nullFds;  // bits of the descriptors that must be /dev/null after
};

void PrintTo(const Closed& c, std::ostream* out) {
  *out << c.name;
}

class StandardFds : public ::testing::TestWithParam<Closed> {};

// A daemon may leave any of them closed; none may be taken by the next file.
TEST_P(StandardFds, ClosedOnesAreOpenOnDevNullAndTheNextFileGetsAnotherNumber) {
  const int report = childReport(GetParam().fds);
  ASSERT_GE(report, 0);
  EXPECT_EQ(report & GetParam().nullFds, GetParam().nullFds);
  EXPECT_TRUE(report & 8) << "the next file took a standard descriptor";
}

INSTANTIATE_TEST_SUITE_P(Daemons, StandardFds,
                         ::testing::Values(Closed{"None", {}, 0}, Closed{"Stdin", {0}, 1},
                                           Closed{"Stderr", {2}, 4}, Closed{"StdoutAndStderr", {1, 2}, 6},
                                           Closed{"AllThree", {0, 1, 2}, 7}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
