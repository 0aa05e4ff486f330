# What the install and package checks share, included by each (cmake -P scripts).
cmake_policy(SET CMP0007 NEW)

# The sizes of the program's PNG icons.
set(ICON_SIZES 16 22 24 32 48 64 128 256)

# The files an installation holds, relative to its prefix.
set(INSTALLED_FILES bin/tallowick bin/tallowick-key share/man/man1/tallowick-key.1.gz
                    share/applications/tallowick.desktop
                    share/icons/hicolor/scalable/apps/tallowick.svg
                    share/metainfo/org.tallowick.Tallowick.metainfo.xml share/man/man1/tallowick.1.gz
                    share/doc/tallowick/copyright share/doc/tallowick/changelog.gz)
foreach(size ${ICON_SIZES})
  list(APPEND INSTALLED_FILES share/icons/hicolor/${size}x${size}/apps/tallowick.png)
endforeach()

# Installs the build in BUILD_DIR into `prefix`, emptied first.
function(install_build prefix)
  file(REMOVE_RECURSE "${prefix}")
  execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}"
                  RESULT_VARIABLE result OUTPUT_QUIET)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${result}")
  endif()
endfunction()

# Fails unless `program` is a readable program with no symbol table and no debug information;
# `name` says which program in the message.
function(expect_stripped program name)
  find_program(READELF readelf REQUIRED)
  execute_process(COMMAND "${READELF}" -S -W "${program}" OUTPUT_VARIABLE sections
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0 OR NOT sections MATCHES "\\.text")
    message(FATAL_ERROR "${name} is not a readable program: ${result}")
  endif()
  if(sections MATCHES "\\.symtab|\\.debug_")
    message(FATAL_ERROR "${name} is not stripped")
  endif()
endfunction()
