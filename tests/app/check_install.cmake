# Installs the build into a scratch prefix and checks where a desktop looks for the program.
# -DBUILD_DIR=<build folder> -DPREFIX=<scratch prefix>
include("${CMAKE_CURRENT_LIST_DIR}/check_common.cmake")
install_build("${PREFIX}")

foreach(path ${INSTALLED_FILES})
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
# (Read whole: a list of keywords holds semicolons, which split a CMake list.)
file(READ "${PREFIX}/share/applications/tallowick.desktop" text)
foreach(key "Keywords" "Keywords\\[ru\\]")
  if(NOT text MATCHES "\n${key}=[^\n]+;\n")
    message(FATAL_ERROR "desktop entry lacks a ${key} list")
  endif()
endforeach()

# Every icon is a PNG of its own size (width and height sit at bytes 16..23 of the header).
foreach(size ${ICON_SIZES})
  file(READ "${PREFIX}/share/icons/hicolor/${size}x${size}/apps/tallowick.png" header LIMIT 24 HEX)
  string(SUBSTRING "${header}" 0 16 signature)
  string(SUBSTRING "${header}" 32 16 dimensions)
  math(EXPR side "${size}" OUTPUT_FORMAT HEXADECIMAL)
  string(REGEX REPLACE "^0x" "" side "${side}")
  string(LENGTH "${side}" length)
  math(EXPR pad "8 - ${length}")
  string(REPEAT "0" ${pad} zeros)
  string(TOLOWER "${zeros}${side}${zeros}${side}" expected)
  if(NOT signature STREQUAL "89504e470d0a1a0a" OR NOT dimensions STREQUAL expected)
    message(FATAL_ERROR "the ${size} icon is not a ${size} x ${size} PNG (${header})")
  endif()
endforeach()
file(READ "${PREFIX}/share/icons/hicolor/scalable/apps/tallowick.svg" svg)
if(NOT svg MATCHES "<svg[^>]*viewBox=")
  message(FATAL_ERROR "the scalable icon is not an SVG image with a view box")
endif()

# The manual page is gzip data; the metainfo names the menu entry.
file(READ "${PREFIX}/share/man/man1/tallowick.1.gz" magic LIMIT 2 HEX)
if(NOT magic STREQUAL "1f8b")
  message(FATAL_ERROR "the manual page is not compressed")
endif()
file(READ "${PREFIX}/share/metainfo/org.tallowick.Tallowick.metainfo.xml" metainfo)
if(NOT metainfo MATCHES "<id>org.tallowick.Tallowick</id>"
   OR NOT metainfo MATCHES "<launchable type=\"desktop-id\">tallowick.desktop</launchable>")
  message(FATAL_ERROR "the metainfo does not name the program's id and menu entry")
endif()

# The installed program is stripped: no symbol table, no debug information.
expect_stripped("${PREFIX}/bin/tallowick" bin/tallowick)
expect_stripped("${PREFIX}/bin/tallowick-key" bin/tallowick-key)
expect_stripped("${PREFIX}/${PRINT_MODULE}" ${PRINT_MODULE})

# Qt Print Support and CUPS are the print module's alone; it exports its entry point only.
foreach(library libQt6PrintSupport libcups)
  expect_needed("${PREFIX}/bin/tallowick" ${library} absent)
  expect_needed("${PREFIX}/${PRINT_MODULE}" ${library} present)
endforeach()
expect_module_exports("${PREFIX}/${PRINT_MODULE}")

# The installed key companion runs, with its Russian messages built in.
execute_process(COMMAND "${CMAKE_COMMAND}" -E env LC_ALL=ru_RU.UTF-8 "${PREFIX}/bin/tallowick-key" --help
                OUTPUT_VARIABLE help RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR NOT help MATCHES "tallowick-key check")
  message(FATAL_ERROR "bin/tallowick-key --help: ${result}\n${help}")
endif()
if(NOT help MATCHES "Использование")
  message(FATAL_ERROR "bin/tallowick-key has no Russian messages:\n${help}")
endif()

# Without a display the installed program says how to start it as installed.
execute_process(
  COMMAND "${CMAKE_COMMAND}" -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY
          --unset=WAYLAND_SOCKET --unset=QT_QPA_PLATFORM "${PREFIX}/bin/tallowick"
  RESULT_VARIABLE result ERROR_VARIABLE message OUTPUT_QUIET TIMEOUT 30)
if(NOT result EQUAL 2)
  message(FATAL_ERROR "without a display the installed program ended with ${result}")
endif()
string(FIND "${message}" ":\n    ${PREFIX}/bin/tallowick\n" at)
if(at EQUAL -1 OR message MATCHES "build/app")
  message(FATAL_ERROR "the installed program's message does not name it: ${message}")
endif()
file(REMOVE_RECURSE "${PREFIX}")
