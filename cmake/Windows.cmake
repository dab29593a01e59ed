# The Windows program, cross-built with mingw-w64 (see
# mingw-w64-x86_64.cmake): the core that Linux builds too, the Win32 backend,
# tarvolin.scr, and unit tests that ctest runs under Wine. No Qt anywhere.
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE Release CACHE STRING "" FORCE)
endif()

include(CTest)
include(GoogleTest)

# Everything is linked statically, so the .scr and the test programs import
# nothing but system DLLs and run as they are on Windows and under Wine.
add_link_options(-static)

if(BUILD_TESTING)
  # Every Windows test program runs through Wine, in a prefix of this build's
  # own that the wrapper sets up once.
  set(TARVOLIN_WINE_UNIT_PREFIX ${CMAKE_BINARY_DIR}/wine-unit)
  set(CMAKE_CROSSCOMPILING_EMULATOR
      ${CMAKE_SOURCE_DIR}/tests/platform/win32/run-under-wine.sh --prefix ${TARVOLIN_WINE_UNIT_PREFIX})
  # Debian ships GoogleTest as sources; they are built here with mingw.
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
endif()

# Our own code, and only ours, builds with every warning; each function in
# a section of its own lets the linker drop what the program never calls.
add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion
                    -ffunction-sections -fdata-sections)

# The core is the one Linux builds, from the same list.
add_subdirectory(src)
add_subdirectory(src/platform/win32)

# How the pump keeps its pace when pauses wake late; a figure, run under Wine
# with `cmake --build <dir> --target run_windows_benchmarks`.
add_executable(tarvolin_pump_pace bench/Win32PumpPace.cpp)
target_link_libraries(tarvolin_pump_pace PRIVATE tarvolin_win32)
if(BUILD_TESTING)
  add_custom_target(run_windows_benchmarks
    COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:tarvolin_pump_pace>
    DEPENDS tarvolin_pump_pace USES_TERMINAL VERBATIM)
endif()

if(BUILD_TESTING)
  add_subdirectory(tests/platform/win32)

  # The core's tests again, on their fakes, as Windows programs.
  include(tests/CoreTests.cmake)
  add_library(tarvolin_fakes INTERFACE)
  target_include_directories(tarvolin_fakes INTERFACE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(tarvolin_fakes INTERFACE tarvolin_core)
  add_executable(tarvolin_core_tests ${TARVOLIN_CORE_TEST_SOURCES})
  target_link_libraries(tarvolin_core_tests PRIVATE tarvolin_fakes GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(tarvolin_core_tests
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 300
    PROPERTIES LABELS windows TIMEOUT 120 FIXTURES_REQUIRED wine_unit_session)
endif()
