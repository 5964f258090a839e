# Installs the build into a fresh prefix and checks that both programs, the desktop entry and the
# icon arrive. Run with -DBUILD_DIR=... -DPREFIX=...
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
foreach(file bin/tvxencode bin/tvx share/applications/tvxencode.desktop
             share/icons/hicolor/256x256/apps/tvxencode.png share/mime/packages/tvxencode.xml)
  if(NOT EXISTS "${PREFIX}/${file}")
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
file(READ "${PREFIX}/share/applications/tvxencode.desktop" entry)
if(NOT entry MATCHES "\nExec=tvxencode %f\n" OR NOT entry MATCHES "\nIcon=tvxencode\n")
  message(FATAL_ERROR "the desktop entry does not start tvxencode with its icon and the chosen file")
endif()
# The entry opens the type that the installed package declares for containers.
file(READ "${PREFIX}/share/mime/packages/tvxencode.xml" types)
if(NOT entry MATCHES "\nMimeType=application/x-tvxencode-container;\n"
   OR NOT types MATCHES "type=\"application/x-tvxencode-container\""
   OR NOT types MATCHES "<glob pattern=\"\\*\\.code\"/>")
  message(FATAL_ERROR "the desktop entry and the MIME package do not agree on the containers' type")
endif()
file(REMOVE_RECURSE "${PREFIX}")
