# Fails when a source file of a layer includes a header of a layer above it.
#   cmake -DSOURCE_DIR=<root> -P check_layers.cmake
# The layers, lowest first: platform ← dialogs ← job ← desktop ← ui ← app, and platform ← key ← app.
# Our headers are included by folder ("platform/sys_error.h"); a quoted include without a folder
# or with ".." is refused too, as it would hide which layer it reaches. desktop/print/ is the print
# module's: no other folder includes its headers but printer_facts.h.
cmake_minimum_required(VERSION 3.25)
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "usage: cmake -DSOURCE_DIR=<root> -P check_layers.cmake")
endif()

# What each layer may include, itself among them.
set(may_platform platform)
set(may_dialogs platform dialogs)
set(may_job platform dialogs job)
set(may_desktop platform dialogs job desktop)
set(may_ui platform dialogs job desktop ui)
set(may_key platform key)
set(may_app platform dialogs job desktop ui key app)
set(layers platform dialogs job desktop ui key app)

set(faults "")
set(count 0)
foreach(layer IN LISTS layers)
  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${SOURCE_DIR}
       ${SOURCE_DIR}/${layer}/*.h ${SOURCE_DIR}/${layer}/*.cpp)
  foreach(file IN LISTS files)
    math(EXPR count "${count} + 1")
    file(STRINGS ${SOURCE_DIR}/${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    foreach(line IN LISTS lines)
      if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\"")
        set(header ${CMAKE_MATCH_1})
        if(NOT header MATCHES "/" OR header MATCHES "(^|/)\\.\\.(/|$)")
          string(APPEND faults "  ${file}: #include \"${header}\" (name the header by its folder)\n")
          continue()
        endif()
      elseif(line MATCHES "^[ \t]*#[ \t]*include[ \t]*<([^>]*)>")
        set(header ${CMAKE_MATCH_1})
      endif()
      # The print room is the print module's: the program reaches it through desktop/print_module
      # alone, and shares nothing of it but the printer facts, which need no printing library.
      if(header MATCHES "^desktop/print/" AND NOT file MATCHES "^desktop/print/"
         AND NOT header STREQUAL "desktop/print/printer_facts.h")
        string(APPEND faults "  ${file}: #include \"${header}\" (the print module's alone)\n")
      endif()
      string(REGEX MATCH "^[^/]+" top "${header}")
      if(top IN_LIST layers AND NOT top IN_LIST may_${layer})
        list(JOIN may_${layer} ", " allowed)
        string(APPEND faults "  ${file}: #include \"${header}\" (${layer}/ may include only ${allowed})\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(count EQUAL 0)
  message(FATAL_ERROR "no source files found below ${SOURCE_DIR}")
endif()
if(faults)
  message(FATAL_ERROR "Includes against the order of the layers:\n${faults}")
endif()
message(STATUS "layers: ${count} files include only their own layer and those below it")
