#include "platform/wayland/WaylandSocket.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace platform {
namespace {

struct SocketCase {
  const char* name;
  const char* waylandDisplay;
  const char* runtimeDir;
  const char* path;
};

class WaylandSocketPath : public testing::TestWithParam<SocketCase> {};

TEST_P(WaylandSocketPath, IsWhereTheClientLibraryLooks) {
  EXPECT_EQ(waylandSocketPath(GetParam().waylandDisplay, GetParam().runtimeDir), GetParam().path);
}

INSTANTIATE_TEST_SUITE_P(
    Names, WaylandSocketPath,
    testing::Values(SocketCase{"ANameInTheRuntimeDir", "wayland-1", "/run/user/1000", "/run/user/1000/wayland-1"},
                    SocketCase{"UnsetMeansWayland0", nullptr, "/run/user/1000", "/run/user/1000/wayland-0"},
                    SocketCase{"EmptyMeansWayland0", "", "/run/user/1000", "/run/user/1000/wayland-0"},
                    SocketCase{"AnAbsolutePathStandsAlone", "/tmp/w/sock", nullptr, "/tmp/w/sock"},
                    SocketCase{"ARelativeNameNeedsARuntimeDir", "wayland-1", nullptr, ""},
                    SocketCase{"ARelativeRuntimeDirIsNone", "wayland-1", "run/user", ""}),
    [](const testing::TestParamInfo<SocketCase>& each) { return std::string(each.param.name); });

// Every start in one session must agree on the key, however it names the
// compositor.
TEST(WaylandInstanceScope, EveryNameOfOneCompositorGivesOneScope) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "tarvolin-scope-test";
  std::filesystem::create_directories(dir);
  const std::string byName = instanceScopeForWayland("wayland-7", dir.c_str());
  EXPECT_EQ(instanceScopeForWayland((dir / "wayland-7").c_str(), nullptr), byName);
  EXPECT_EQ(instanceScopeForWayland("wayland-7", (dir.string() + "//").c_str()), byName);
  EXPECT_NE(instanceScopeForWayland("wayland-8", dir.c_str()), byName);
  // Never the X display's: a copy through Xwayland and a native one are
  // told apart by their backends, not mixed up by a name.
  EXPECT_EQ(byName.rfind("wayland:", 0), 0U) << byName;
  std::filesystem::remove_all(dir);
}

TEST(WaylandInstanceScope, NoSocketToNameGivesNoScope) {
  EXPECT_EQ(instanceScopeForWayland("wayland-1", nullptr), "");
}

}  // namespace
}  // namespace platform
