#pragma once

#include <string>
#include <string_view>

namespace platform {

// One copy per user and X display. The claim is a listening socket in Linux's
// abstract namespace: binding is atomic, nothing is written to disk, and the
// kernel drops the name with the process however it ends. Any user can bind
// any abstract name, so a name held by someone else's process is skipped
// rather than believed.
class InstanceLock {
 public:
  explicit InstanceLock(std::string_view scope);
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  bool anotherCopyRuns() const { return anotherCopyRuns_; }

  // The listening socket while this copy holds the claim, else -1. Callers
  // that connect to learn who holds it wait in its backlog until accepted.
  int listeningSocket() const { return fd_; }

  // Accepts and drops every caller waiting in the backlog.
  void dropCallers();

  // The abstract socket name for a scope and a try number, without the
  // leading NUL.
  static std::string socketName(std::string_view scope, int attempt);

 private:
  int fd_ = -1;
  bool anotherCopyRuns_ = false;
};

}  // namespace platform
