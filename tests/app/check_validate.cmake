# Installs the build into a scratch prefix and runs the desktop's validators on the menu entry
# (desktop-file-validate) and the AppStream metainfo (appstreamcli, offline).
# -DBUILD_DIR=<build folder> -DPREFIX=<scratch prefix>
include("${CMAKE_CURRENT_LIST_DIR}/check_common.cmake")
find_program(DESKTOP_FILE_VALIDATE desktop-file-validate)
find_program(APPSTREAMCLI appstreamcli)
if(NOT DESKTOP_FILE_VALIDATE OR NOT APPSTREAMCLI)
  message("SKIPPED: desktop-file-validate (desktop-file-utils) or appstreamcli (appstream) is missing")
  return()
endif()
install_build("${PREFIX}")

# desktop-file-validate prints its findings and fails only on errors: warnings count too.
execute_process(COMMAND "${DESKTOP_FILE_VALIDATE}" "${PREFIX}/share/applications/tallowick.desktop"
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT result EQUAL 0 OR NOT out STREQUAL "")
  message(FATAL_ERROR "desktop-file-validate: ${result}\n${out}")
endif()
# appstreamcli fails on errors and warnings.
execute_process(COMMAND "${APPSTREAMCLI}" validate --no-net --no-color
                        "${PREFIX}/share/metainfo/org.tallowick.Tallowick.metainfo.xml"
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "appstreamcli validate: ${result}\n${out}")
endif()
file(REMOVE_RECURSE "${PREFIX}")
