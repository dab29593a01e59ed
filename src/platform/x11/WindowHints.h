#pragma once

#include <cstdint>
#include <string_view>

struct xcb_connection_t;

namespace platform {

// Sets the legacy WM_NAME of `window` to `utf8` as UTF8_STRING, which reads
// back the same in every locale. The toolkit writes WM_NAME through the
// locale's encoding, and a C locale has none for Japanese. An ASCII title is
// left as it is.
void setLegacyName(xcb_connection_t* connection, std::uint32_t window, std::string_view utf8);

// Whether the running window manager announces itself by this name
// (_NET_WM_NAME of its _NET_SUPPORTING_WM_CHECK window).
bool windowManagerIs(xcb_connection_t* connection, std::string_view name);

// Makes the window manager offer a fixed dialog nothing but its close box
// and moving. Most honour the Motif hints and a fixed size; Openbox keeps
// minimize on every dialog whatever they say, and drops it only for a few
// window types, a toolbar among them, which keeps the title and the close box
// there. So under Openbox the window names itself a toolbar first and a
// dialog second; other managers see the dialog only.
void offerOnlyClose(xcb_connection_t* connection, std::uint32_t window);

}  // namespace platform
