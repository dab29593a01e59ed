#pragma once

#include <sys/socket.h>
#include <unistd.h>

#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <functional>
#include <ostream>

#include "platform/Tunables.h"
#include "platform/x11/X11TestPlatform.h"

// What the tests of the program's own watch over the display connections
// Qt works on share. The watch must see a connection end by itself, in the
// saver's pause and in Qt's loop alike, whatever Qt would do about it.
// There the connections are real libxcb and libwayland ones, over a socket
// pair whose other end stands in for the server, so no Qt platform plugin
// has a hand in it.
namespace connectiontest {

using Clock = std::chrono::steady_clock;

// A connection whose server end the test holds.
class SocketPairConnection {
 public:
  SocketPairConnection() {
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends_) != 0) ends_[0] = ends_[1] = -1;
  }
  virtual ~SocketPairConnection() { closeServerEnd(); }
  SocketPairConnection(const SocketPairConnection&) = delete;
  SocketPairConnection& operator=(const SocketPairConnection&) = delete;

  int clientEnd() const { return ends_[0]; }
  int serverEnd() const { return ends_[1]; }
  void closeServerEnd() {
    if (ends_[1] >= 0) close(ends_[1]);
    ends_[1] = -1;
  }

 protected:
  int ends_[2] = {-1, -1};
};

// Where the program waits when the connection goes: the saver's pause, or
// Qt's own loop, as the dialog and the message run it. Each runs until
// `lost` is up (`stop` is what the watch calls then), or for a round's
// pause at most; how long it ran.
struct Loop {
  const char* name;
  std::function<Clock::duration(qttest::TestPlatform&, const bool& lost, std::function<void()>& stop)> run;
};

inline const Loop LOOPS[] = {
    {"SaverPause",
     [](qttest::TestPlatform& qt, const bool& lost, std::function<void()>&) {
       const auto start = Clock::now();
       qt.platform.pump().pump(tunables::ROUND_PAUSE_PUMPS, lost);
       return Clock::now() - start;
     }},
    {"QtLoop",
     [](qttest::TestPlatform&, const bool&, std::function<void()>& stop) {
       QEventLoop loop;
       stop = [&loop] { loop.quit(); };
       QTimer::singleShot(std::chrono::duration_cast<std::chrono::milliseconds>(tunables::PUMP_DURATION *
                                                                                tunables::ROUND_PAUSE_PUMPS),
                          &loop, &QEventLoop::quit);
       const auto start = Clock::now();
       loop.exec();
       stop = nullptr;
       return Clock::now() - start;
     }},
};

inline void PrintTo(const Loop& loop, std::ostream* out) {
  *out << loop.name;
}

inline constexpr auto ONCE_ASLEEP = std::chrono::milliseconds(50);

}  // namespace connectiontest
