#pragma once

// Every file of the Windows backend includes <windows.h> through here, so
// all of them see the same, lean API (UNICODE comes from the build).
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
