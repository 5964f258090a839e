# Installs the build into a fresh prefix and checks that both programs, the desktop entry and the
# icon arrive. Run with -DBUILD_DIR=... -DPREFIX=...
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
foreach(file bin/tvxencode bin/tvx share/applications/tvxencode.desktop
             share/icons/hicolor/256x256/apps/tvxencode.png)
  if(NOT EXISTS "${PREFIX}/${file}")
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
file(READ "${PREFIX}/share/applications/tvxencode.desktop" entry)
if(NOT entry MATCHES "\nExec=tvxencode\n" OR NOT entry MATCHES "\nIcon=tvxencode\n")
  message(FATAL_ERROR "the desktop entry does not start tvxencode with its icon")
endif()
file(REMOVE_RECURSE "${PREFIX}")
