/*
 * Keeps the two files through which a test and the preloaded library talk: settings, which is
 * replaced whole on each change, and levels, to which both sides append. Construction makes the
 * folder and writes the first settings, so the program can be started with environment() straight
 * afterwards.
 */
#include "FakeDpms.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "Failure.h"

namespace support {

FakeDpms::FakeDpms(std::filesystem::path folder, const Settings& settings) : folder_(std::move(folder)) {
  std::filesystem::create_directories(folder_);
  set(settings);
}

void FakeDpms::set(const Settings& settings) {
  // Written beside and renamed, so the program never reads half a file.
  const std::filesystem::path next = folder_ / "settings.next";
  {
    // The inner scope closes the stream before the rename. Booleans are written as 0 or 1, so the
    // default settings give "1 1 1 0 0 0".
    std::ofstream out(next);
    out << settings.present << ' ' << settings.capable << ' ' << settings.enabled << ' '
        << settings.standbySeconds << ' ' << settings.suspendSeconds << ' ' << settings.offSeconds << '\n';
    if (!out) fail("cannot write " + next.string());
  }
  std::filesystem::rename(next, folder_ / "settings");
}

void FakeDpms::forceAsAnotherClient(int level) {
  // The library stamps its lines in CLOCK_MONOTONIC milliseconds, so Clock must count from the
  // same start for times from both writers to compare.
  const long long now = std::chrono::duration_cast<Millis>(Clock::now().time_since_epoch()).count();
  const std::string line = std::to_string(level) + ' ' + std::to_string(now) + " other\n";
  const std::string path = (folder_ / "levels").string();
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) fail("cannot open " + path);
  const bool written = write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  close(fd);
  if (!written) fail("cannot write " + path);
}

std::vector<FakeDpms::Forced> FakeDpms::forced() const {
  std::vector<Forced> all;
  std::ifstream in(folder_ / "levels");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    Forced entry;
    long long millis = 0;
    // A line that lacks a field or does not parse is skipped, and a missing file gives an empty
    // list.
    if (fields >> entry.level >> millis >> entry.by) {
      entry.at = Clock::time_point(std::chrono::duration_cast<Clock::duration>(Millis(millis)));
      all.push_back(entry);
    }
  }
  return all;
}

std::map<std::string, std::string> FakeDpms::environment() const {
  return {{"LD_PRELOAD", TARVOLIN_FAKE_DPMS_LIBRARY}, {"TARVOLIN_FAKE_DPMS", folder_.string()}};
}

}  // namespace support
