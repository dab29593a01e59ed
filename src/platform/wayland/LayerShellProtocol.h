#pragma once

// The layer shell names an argument "namespace", which C++ keeps for
// itself; the generated header is read with another word in its place.
#define namespace name_space
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#undef namespace
