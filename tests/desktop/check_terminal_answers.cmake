# tvxencode --help and --version answer on the terminal and end, also without any display: no
# window opens, nothing waits. Run with -DTVXENCODE=... -DVERSION=...
foreach(case "--help;Usage: tvxencode \\[CONTAINER\\]" "-h;--version      show the version" "--version;^tvxencode ${VERSION}\n$")
  list(GET case 0 argument)
  list(GET case 1 expected)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY --unset=QT_QPA_PLATFORM
                          "${TVXENCODE}" ${argument}
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 30)
  if(NOT result STREQUAL "0" OR NOT out MATCHES "${expected}" OR NOT err STREQUAL "")
    message(FATAL_ERROR "tvxencode ${argument}: status ${result}, output '${out}', errors '${err}'")
  endif()
endforeach()
