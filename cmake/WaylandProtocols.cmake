# Client code for Wayland protocols, made by wayland-scanner at build time
# from their XML: wayland_protocol_sources(<var> <dir> <xml>...) makes a
# <name>-client-protocol.h and a <name>-protocol.c in <dir> for each, and
# sets <var> to their paths. A protocol named as "wayland-protocols:<path>"
# is read from Debian's wayland-protocols.
include_guard(GLOBAL)
find_package(PkgConfig REQUIRED)
pkg_get_variable(TARVOLIN_WAYLAND_SCANNER_PATH wayland-scanner wayland_scanner)
find_program(TARVOLIN_WAYLAND_SCANNER NAMES wayland-scanner HINTS ${TARVOLIN_WAYLAND_SCANNER_PATH} REQUIRED)
pkg_get_variable(protocols_dir wayland-protocols pkgdatadir)
if(NOT protocols_dir)
  message(FATAL_ERROR "wayland-protocols not found (Debian: wayland-protocols)")
endif()
# Included once for the whole project: every directory that asks reads it.
set(TARVOLIN_WAYLAND_PROTOCOLS_DIR ${protocols_dir} CACHE INTERNAL "wayland-protocols' XML")

function(wayland_protocol_sources out dir)
  set(sources "")
  foreach(xml ${ARGN})
    if(xml MATCHES "^wayland-protocols:(.*)$")
      set(xml ${TARVOLIN_WAYLAND_PROTOCOLS_DIR}/${CMAKE_MATCH_1})
    endif()
    if(NOT EXISTS ${xml})
      message(FATAL_ERROR "no protocol description at ${xml}")
    endif()
    get_filename_component(name ${xml} NAME_WE)
    add_custom_command(
      OUTPUT ${dir}/${name}-client-protocol.h ${dir}/${name}-protocol.c
      COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
      COMMAND ${TARVOLIN_WAYLAND_SCANNER} client-header ${xml} ${dir}/${name}-client-protocol.h
      COMMAND ${TARVOLIN_WAYLAND_SCANNER} private-code ${xml} ${dir}/${name}-protocol.c
      DEPENDS ${xml}
      COMMENT "wayland-scanner ${name}"
      VERBATIM)
    list(APPEND sources ${dir}/${name}-client-protocol.h ${dir}/${name}-protocol.c)
  endforeach()
  # The generated code is C and not ours to make pedantic.
  set_source_files_properties(${sources} PROPERTIES COMPILE_OPTIONS "-w")
  set(${out} ${sources} PARENT_SCOPE)
endfunction()
