#include <gtest/gtest.h>

#include "platform/x11/DisplayScope.h"

namespace {

// Names that Xlib and xcb take for the same server share one scope.
TEST(InstanceScope, OneServerHasOneScopeWhateverItsName) {
  for (const char* same : {":1.0", "unix:1", "unix:1.0", ":01", ":001.2"})
    EXPECT_EQ(platform::instanceScopeForDisplay(same), platform::instanceScopeForDisplay(":1")) << same;
  EXPECT_NE(platform::instanceScopeForDisplay("otherhost:1"), platform::instanceScopeForDisplay(":1"));
  EXPECT_NE(platform::instanceScopeForDisplay(":10"), platform::instanceScopeForDisplay(":1"));
  EXPECT_NE(platform::instanceScopeForDisplay(":1"), platform::instanceScopeForDisplay(":2"));
  EXPECT_EQ(platform::instanceScopeForDisplay(nullptr), "");
}

}  // namespace
