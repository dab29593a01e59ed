# The include rules of the layout, read from the sources under SOURCE:
# - the core (launcher/, saver/, settings/ and the files right in
#   platform/) includes only the C++ standard library and core headers;
# - the neutral platform includes nothing of saver/, settings/ or launcher/,
#   and saver/ and settings/ nothing of each other;
# - a backend includes no other backend, except the parts of the Linux one:
#   qt/, what the X11 and Wayland backends share, uses posix/ and glib/;
#   x11/ and wayland/ use qt/, posix/ and glib/, and neither the other; and
#   linux/, its start, picks x11/ or wayland/ and uses what they share.
#   qt/ includes no header of either display server's libraries (xcb,
#   Xlib, wayland-client and the protocols' generated ones). Only a
#   backend's main includes the launcher.
# And, where SUPPORT names the tests' support library (with PROCESS_BENCH,
# the benchmark that drives the program through it):
# - the library includes no Qt and no test framework, and of our own
#   headers only its own, so the e2e tests and the benchmarks can share it
#   without taking in each other or the program;
# - its tests add the test framework and the library's headers, no more;
# - the process benchmark includes no Qt: it watches the program from
#   outside, as a user's desktop does.
file(GLOB_RECURSE sources RELATIVE ${SOURCE} ${SOURCE}/*.h ${SOURCE}/*.cpp)
set(problems "")
set(checked 0)

foreach(file IN LISTS sources)
  string(REGEX MATCH "^[^/]+" area "${file}")
  if(file MATCHES "^platform/([^/]+)/")
    set(area "platform/${CMAKE_MATCH_1}")
  endif()
  file(STRINGS ${SOURCE}/${file} lines REGEX "^[ \t]*#[ \t]*include")
  foreach(line IN LISTS lines)
    math(EXPR checked "${checked} + 1")
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*" "" target "${line}")
    string(REGEX MATCH "^[<\"][^>\"]*[>\"]" target "${target}")
    set(bad "")
    if(area MATCHES "^(launcher|saver|settings|platform)$")
      if(target MATCHES "^<")
        # Standard headers are lower case with no extension: <vector>, <cstdio>.
        if(NOT target MATCHES "^<[a-z_]+>$")
          set(bad "a header from outside the standard library")
        endif()
      elseif(NOT target MATCHES "^\"(launcher|saver|settings|platform)/[^/]+\"$")
        set(bad "a header from outside the core")
      endif()
      if(area STREQUAL "platform" AND target MATCHES "^\"(launcher|saver|settings)/")
        set(bad "the platform serves every form and knows none")
      endif()
      if(area STREQUAL "saver" AND target MATCHES "^\"settings/")
        set(bad "the saver and the settings share only the platform")
      endif()
      if(area STREQUAL "settings" AND target MATCHES "^\"saver/")
        set(bad "the saver and the settings share only the platform")
      endif()
    elseif(area MATCHES "^platform/(.+)$")
      set(backend "${CMAKE_MATCH_1}")
      if(target MATCHES "^\"platform/([^/\"]+)/")
        set(other "${CMAKE_MATCH_1}")
        if(NOT other STREQUAL backend
           AND NOT (backend STREQUAL "qt" AND other MATCHES "^(posix|glib)$")
           AND NOT (backend MATCHES "^(x11|wayland)$" AND other MATCHES "^(qt|posix|glib)$")
           AND NOT (backend STREQUAL "linux" AND other MATCHES "^(x11|wayland|qt|posix)$"))
          set(bad "one backend includes another")
        endif()
      endif()
      if(backend STREQUAL "qt"
         AND (target MATCHES "^<(xcb|X11|wayland-)" OR target MATCHES "-client-protocol\\.h[\">]$"))
        set(bad "qt/ is what X11 and Wayland share, and knows neither display server")
      endif()
      if(target MATCHES "^\"(saver|settings)/")
        set(bad "the platform serves every form and knows none")
      endif()
      if(target MATCHES "^\"launcher/" AND NOT file MATCHES "/main\\.cpp$")
        set(bad "only a backend's main calls the launcher")
      endif()
    endif()
    if(bad)
      string(APPEND problems "\n  ${file}: ${line}: ${bad}")
    endif()
  endforeach()
endforeach()

# The includes of `file` under `root` that `rule` finds bad, appended to
# `problems` in the caller's scope.
function(check_outside_includes root file rule)
  file(STRINGS ${root}/${file} lines REGEX "^[ \t]*#[ \t]*include")
  set(found "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*" "" target "${line}")
    string(REGEX MATCH "^[<\"][^>\"]*[>\"]" target "${target}")
    set(bad "")
    if(target MATCHES "^<Q" OR target MATCHES "^<qt")
      set(bad "no Qt: the process benchmark links none")
    elseif(rule STREQUAL "library" AND target MATCHES "^<(gtest|gmock)/")
      set(bad "the library serves the benchmarks too, which have no test framework")
    elseif(rule STREQUAL "library" AND target MATCHES "^\"" AND NOT target MATCHES "^\"[A-Za-z]+\\.h\"$")
      set(bad "the library includes only its own headers")
    elseif(rule STREQUAL "tests" AND target MATCHES "^\"" AND NOT target MATCHES "^\"support/[A-Za-z]+\\.h\"$")
      set(bad "the library's tests include only the library")
    endif()
    if(bad)
      string(APPEND found "\n  ${file}: ${line}: ${bad}")
    endif()
  endforeach()
  set(problems "${problems}${found}" PARENT_SCOPE)
endfunction()

if(SUPPORT)
  file(GLOB support_sources RELATIVE ${SUPPORT} ${SUPPORT}/*.h ${SUPPORT}/*.cpp)
  list(LENGTH support_sources support_count)
  if(support_count LESS 10)
    message(FATAL_ERROR "only ${support_count} files found under ${SUPPORT}: the check reads nothing")
  endif()
  foreach(file IN LISTS support_sources)
    if(file MATCHES "Test\\.cpp$")
      check_outside_includes(${SUPPORT} ${file} tests)
    else()
      check_outside_includes(${SUPPORT} ${file} library)
    endif()
  endforeach()
endif()
if(PROCESS_BENCH)
  get_filename_component(bench_dir ${PROCESS_BENCH} DIRECTORY)
  get_filename_component(bench_file ${PROCESS_BENCH} NAME)
  check_outside_includes(${bench_dir} ${bench_file} bench)
endif()

if(checked LESS 50)
  message(FATAL_ERROR "only ${checked} includes found under ${SOURCE}: the check reads nothing")
endif()
if(problems)
  message(FATAL_ERROR "includes that cross the layout:${problems}")
endif()
message(STATUS "${checked} includes follow the layout")
