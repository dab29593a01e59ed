#pragma once

#include <filesystem>
#include <string>

namespace support {

// The whole file, or "" where it cannot be read (a process that has gone
// takes its /proc files with it).
std::string readFile(const std::filesystem::path& path);

// A directory under the system's temp dir, removed with everything in it.
class TempDir {
 public:
  explicit TempDir(const std::string& prefix);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace support
