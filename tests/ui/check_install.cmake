# Installs the build into a scratch prefix and checks where a desktop looks for the program.
# -DBUILD_DIR=<build folder> -DPREFIX=<scratch prefix>
cmake_policy(SET CMP0007 NEW)
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

foreach(path bin/tallowick share/applications/tallowick.desktop share/icons/hicolor/32x32/apps/tallowick.png)
  if(NOT EXISTS "${PREFIX}/${path}")
    message(FATAL_ERROR "not installed: ${path}")
  endif()
endforeach()
if(NOT IS_DIRECTORY "${PREFIX}/bin" OR IS_DIRECTORY "${PREFIX}/bin/tallowick")
  message(FATAL_ERROR "bin/tallowick is not a program")
endif()

file(STRINGS "${PREFIX}/share/applications/tallowick.desktop" entry)
list(GET entry 0 first)
if(NOT first STREQUAL "[Desktop Entry]")
  message(FATAL_ERROR "the desktop entry does not start with its group header")
endif()
foreach(line "Type=Application" "Name=Tallowick" "Exec=tallowick" "Icon=tallowick" "Terminal=false")
  list(FIND entry "${line}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "desktop entry lacks ${line}")
  endif()
endforeach()

# The icon: a 32 x 32 PNG (width and height sit at bytes 16..23 of the header).
file(READ "${PREFIX}/share/icons/hicolor/32x32/apps/tallowick.png" header LIMIT 24 HEX)
string(SUBSTRING "${header}" 0 16 signature)
string(SUBSTRING "${header}" 32 16 size)
if(NOT signature STREQUAL "89504e470d0a1a0a" OR NOT size STREQUAL "0000002000000020")
  message(FATAL_ERROR "the icon is not a 32 x 32 PNG (${header})")
endif()
file(REMOVE_RECURSE "${PREFIX}")
