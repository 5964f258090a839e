# Installs the build into a fresh prefix and checks that both programs, their manual pages and
# completion, the desktop entry, its metadata and every icon size arrive, and that the desktop
# entry and metadata pass freedesktop's validators where those are installed.
# Run with -DBUILD_DIR=... -DPREFIX=...
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
set(entry_file share/applications/com.talvix.TVXEncode.desktop)
set(metainfo_file share/metainfo/com.talvix.TVXEncode.metainfo.xml)
foreach(file bin/tvxencode bin/tvx ${entry_file} ${metainfo_file} share/mime/packages/tvxencode.xml
             share/icons/hicolor/scalable/apps/tvxencode.svg
             share/man/man1/tvx.1.gz share/man/man1/tvxencode.1.gz
             share/bash-completion/completions/tvx share/zsh/vendor-completions/_tvx
             share/doc/tvx/copyright share/doc/tvxencode/changelog.gz)
  if(NOT EXISTS "${PREFIX}/${file}")
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
file(GLOB icons RELATIVE "${CMAKE_CURRENT_LIST_DIR}/../../res/icons" "${CMAKE_CURRENT_LIST_DIR}/../../res/icons/128_*.png")
foreach(icon ${icons})
  string(REGEX REPLACE "^128_([0-9]+)\\.png$" "\\1" size "${icon}")
  if(NOT EXISTS "${PREFIX}/share/icons/hicolor/${size}x${size}/apps/tvxencode.png")
    message(FATAL_ERROR "icon of ${size} pixels not installed")
  endif()
endforeach()
file(READ "${PREFIX}/${entry_file}" entry)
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
# A renamed sealed container is still known by its marker, and the type has the program's icon.
if(NOT types MATCHES "<match type=\"string\" value=\"TVXSEAL\\\\0\" offset=\"0\"/>"
   OR NOT types MATCHES "<icon name=\"tvxencode\"/>")
  message(FATAL_ERROR "the MIME package has no magic for the sealed marker or no icon")
endif()
find_program(update_mime update-mime-database)
if(update_mime)
  execute_process(COMMAND "${update_mime}" "${PREFIX}/share/mime" RESULT_VARIABLE result OUTPUT_VARIABLE said
                  ERROR_VARIABLE said)
  file(READ "${PREFIX}/share/mime/magic" magic HEX)
  # "TVXSEAL" in hex, as the compiled magic file holds it.
  if(NOT result EQUAL 0 OR NOT magic MATCHES "5456585345414c00")
    message(FATAL_ERROR "update-mime-database did not take the sealed marker: ${said}")
  endif()
endif()
# The software centre shows the program's pictures.
file(READ "${PREFIX}/${metainfo_file}" metainfo)
foreach(picture decrypt-mode encrypt-mode)
  if(NOT metainfo MATCHES "/${picture}\\.png</image>" OR NOT EXISTS "${CMAKE_CURRENT_LIST_DIR}/../../docs/images/${picture}.png")
    message(FATAL_ERROR "the AppStream data does not show ${picture}.png of docs/images")
  endif()
endforeach()
# The validators print hints as well as errors: either fails the check.
find_program(desktop_validate desktop-file-validate)
if(desktop_validate)
  execute_process(COMMAND "${desktop_validate}" "${PREFIX}/${entry_file}" RESULT_VARIABLE result
                  OUTPUT_VARIABLE said ERROR_VARIABLE said)
  if(NOT result EQUAL 0 OR NOT said STREQUAL "")
    message(FATAL_ERROR "desktop-file-validate: ${said}")
  endif()
endif()
find_program(appstreamcli appstreamcli)
if(appstreamcli)
  execute_process(COMMAND "${appstreamcli}" validate --pedantic --no-net "${PREFIX}/${metainfo_file}" RESULT_VARIABLE result
                  OUTPUT_VARIABLE said ERROR_VARIABLE said)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "appstreamcli validate: ${said}")
  endif()
endif()
file(REMOVE_RECURSE "${PREFIX}")
