// A stand-in for the X server's DPMS extension, preloaded into the real
// program: no headless X server has DPMS, so the calls the program makes
// through libxcb-dpms are answered here from a folder that the test writes,
// and every level the program forces is logged there. Everything else goes
// to the real libxcb.
//
// The folder, named by TARVOLIN_FAKE_DPMS, holds two files (FakeDpms.h):
//   settings  "present capable enabled standby suspend off", numbers
//   levels    one line per forced level: "<level> <steady ms> <who>"; the
//             last one is the display's level now

#include <dlfcn.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>
#include <xcb/dpms.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" {
xcb_extension_t xcb_dpms_id = {"DPMS", 0};
}

namespace {

struct Settings {
  int present = 0, capable = 0, enabled = 0, standby = 0, suspend = 0, off = 0;
};

std::string folder() {
  const char* dir = std::getenv("TARVOLIN_FAKE_DPMS");
  return dir != nullptr ? dir : "";
}

Settings readSettings() {
  Settings settings;
  if (FILE* in = std::fopen((folder() + "/settings").c_str(), "r")) {
    if (std::fscanf(in, "%d %d %d %d %d %d", &settings.present, &settings.capable, &settings.enabled,
                    &settings.standby, &settings.suspend, &settings.off) != 6)
      settings = Settings{};
    std::fclose(in);
  }
  return settings;
}

uint16_t levelNow() {
  int level = 0;
  if (FILE* in = std::fopen((folder() + "/levels").c_str(), "r")) {
    char line[128];
    while (std::fgets(line, sizeof line, in) != nullptr) std::sscanf(line, "%d", &level);
    std::fclose(in);
  }
  return static_cast<uint16_t>(level);
}

template <typename Reply>
Reply* newReply(xcb_generic_error_t** error) {
  if (error != nullptr) *error = nullptr;
  auto* reply = static_cast<Reply*>(std::calloc(1, sizeof(Reply)));
  reply->response_type = 1;  // a reply, as the protocol numbers it
  return reply;
}

}  // namespace

extern "C" {

const xcb_query_extension_reply_t* xcb_get_extension_data(xcb_connection_t* c, xcb_extension_t* ext) {
  if (ext == &xcb_dpms_id) {
    static xcb_query_extension_reply_t reply;
    reply.present = static_cast<uint8_t>(readSettings().present);
    return &reply;
  }
  using Real = const xcb_query_extension_reply_t* (*)(xcb_connection_t*, xcb_extension_t*);
  static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "xcb_get_extension_data"));
  return real(c, ext);
}

xcb_dpms_capable_cookie_t xcb_dpms_capable(xcb_connection_t*) {
  return {0};
}

xcb_dpms_capable_reply_t* xcb_dpms_capable_reply(xcb_connection_t*, xcb_dpms_capable_cookie_t,
                                                 xcb_generic_error_t** error) {
  auto* reply = newReply<xcb_dpms_capable_reply_t>(error);
  reply->capable = static_cast<uint8_t>(readSettings().capable);
  return reply;
}

xcb_dpms_get_timeouts_cookie_t xcb_dpms_get_timeouts(xcb_connection_t*) {
  return {0};
}

xcb_dpms_get_timeouts_reply_t* xcb_dpms_get_timeouts_reply(xcb_connection_t*, xcb_dpms_get_timeouts_cookie_t,
                                                           xcb_generic_error_t** error) {
  const Settings settings = readSettings();
  auto* reply = newReply<xcb_dpms_get_timeouts_reply_t>(error);
  reply->standby_timeout = static_cast<uint16_t>(settings.standby);
  reply->suspend_timeout = static_cast<uint16_t>(settings.suspend);
  reply->off_timeout = static_cast<uint16_t>(settings.off);
  return reply;
}

xcb_dpms_info_cookie_t xcb_dpms_info(xcb_connection_t*) {
  return {0};
}

xcb_dpms_info_reply_t* xcb_dpms_info_reply(xcb_connection_t*, xcb_dpms_info_cookie_t,
                                           xcb_generic_error_t** error) {
  auto* reply = newReply<xcb_dpms_info_reply_t>(error);
  reply->power_level = levelNow();
  reply->state = static_cast<uint8_t>(readSettings().enabled);
  return reply;
}

xcb_void_cookie_t xcb_dpms_force_level(xcb_connection_t*, uint16_t power_level) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  char line[128];
  // A server with DPMS disabled refuses the request; the log says so.
  const char* who = readSettings().enabled ? "saver" : "saver-refused";
  const int length = std::snprintf(line, sizeof line, "%u %lld %s\n", power_level,
                                   static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000, who);
  // One write with O_APPEND: the test appends to the same file.
  const int fd = open((folder() + "/levels").c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd >= 0) {
    if (write(fd, line, static_cast<size_t>(length)) < 0) {
    }
    close(fd);
  }
  return {0};
}

}  // extern "C"
