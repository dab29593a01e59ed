# Run by CPack on its staging folder: Debian policy wants manual pages
# gzipped, while `cmake --install` keeps them plain for a hand install.
# -n leaves the name and time out of the header, so a rebuild gives the same
# bytes.
file(GLOB_RECURSE pages "${CPACK_TEMPORARY_DIRECTORY}/*/share/man/man*/*.[1-9]")
foreach(page IN LISTS pages)
  execute_process(COMMAND gzip -9nf "${page}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip failed on ${page}")
  endif()
endforeach()
