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
# The print module, in its folder below the libraries (PRINT_MODULE, given by tests/app).
if(NOT PRINT_MODULE)
  message(FATAL_ERROR "PRINT_MODULE: the print module's installed path, relative to the prefix")
endif()
list(APPEND INSTALLED_FILES ${PRINT_MODULE})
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

# Fails unless the ELF file `file` names `library` (a pattern) among its NEEDED entries, or,
# with `absent`, unless it does not.
function(expect_needed file library presence)
  find_program(READELF readelf REQUIRED)
  execute_process(COMMAND "${READELF}" -d -W "${file}" OUTPUT_VARIABLE dynamic
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0 OR NOT dynamic MATCHES "\\(NEEDED\\)")
    message(FATAL_ERROR "${file}: no dynamic section: ${result}")
  endif()
  if(dynamic MATCHES "\\(NEEDED\\)[^\n]*\\[${library}")
    set(found TRUE)
  else()
    set(found FALSE)
  endif()
  if(presence STREQUAL "absent" AND found)
    message(FATAL_ERROR "${file} links ${library}:\n${dynamic}")
  elseif(presence STREQUAL "present" AND NOT found)
    message(FATAL_ERROR "${file} does not link ${library}:\n${dynamic}")
  endif()
endfunction()

# Fails unless the print module `module` exports its entry point and nothing else of its own:
# every defined dynamic symbol but that one would stand in for the program's.
function(expect_module_exports module)
  find_program(READELF readelf REQUIRED)
  execute_process(COMMAND "${READELF}" --dyn-syms -W "${module}" OUTPUT_VARIABLE symbols
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${module}: readelf --dyn-syms: ${result}")
  endif()
  string(REPLACE "\n" ";" lines "${symbols}")
  set(defined "")
  foreach(line IN LISTS lines)
    # Value, size, type, bind, visibility, section index, name; UND ones are imports.
    if(line MATCHES "^ *[0-9]+: [0-9a-f]+ +[0-9]+ [A-Z_]+ +(GLOBAL|WEAK) +DEFAULT +[0-9]+ ([^ ]+)")
      list(APPEND defined ${CMAKE_MATCH_2})
    endif()
  endforeach()
  if(NOT defined STREQUAL "tallowick_print_module")
    message(FATAL_ERROR "${module} should export tallowick_print_module alone, not: ${defined}")
  endif()
endfunction()
