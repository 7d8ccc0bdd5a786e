# Compiling one of our files is mostly reading the headers it includes (the
# C++20 library, ImGui, GoogleTest, JSON: 50,000 to 150,000 lines), so the
# libraries whose speed does not matter (the launcher, the front end) and the
# test programs compile their files a few at a time as one unit.
#
# In a unit, what a file keeps to itself (anonymous namespaces, static
# functions) meets the other files of its unit: a name two files define
# would not compile or, as an overload, could quietly answer the other file's
# calls. So a file joins the first unit that defines none of its names, and a
# file whose top level could change the files after it (a macro, a pragma, a
# using-directive) is compiled alone.

# The names a file defines at its top level (types, functions, constants),
# read from its lines that start in the first column, and whether it must be
# compiled alone.
function(cyc_unit_file_names source names_out alone_out)
  file(STRINGS ${source} lines REGEX "^[A-Za-z_#]")
  set(names)
  set(alone FALSE)
  foreach(line IN LISTS lines)
    if(line MATCHES "^(#define|#pragma|using namespace)" AND NOT line MATCHES "^#pragma once")
      set(alone TRUE)
    elseif(line MATCHES "^(TEST|INSTANTIATE_|GTEST_|namespace|extern|template|#)")
    elseif(line MATCHES "^(struct|class|union|enum class|enum struct|enum) +([A-Za-z_][A-Za-z0-9_]*)")
      list(APPEND names ${CMAKE_MATCH_2})
    elseif(line MATCHES "^using +([A-Za-z_][A-Za-z0-9_]*) *=")
      list(APPEND names ${CMAKE_MATCH_1})
    elseif(line MATCHES "^[A-Za-z_]")
      # A function: the name before its parameters (a class's member, A::f,
      # cannot clash); else variables, maybe several to a line, each name
      # before its initialiser (braces included: "Type name{};").
      string(FIND "${line}" "(" paren)
      string(FIND "${line}" "=" equals)
      if(paren GREATER -1 AND (equals EQUAL -1 OR paren LESS equals))
        string(SUBSTRING "${line}" 0 ${paren} line)
        set(equals -1)
      endif()
      if(equals GREATER -1)
        string(SUBSTRING "${line}" 0 ${equals} line)
      endif()
      string(REPLACE "," ";" pieces "${line}")
      foreach(piece IN LISTS pieces)
        if(piece MATCHES "(::)?([A-Za-z_][A-Za-z0-9_]*) *(\\[[^]]*\\])? *{?}? *$" AND NOT CMAKE_MATCH_1)
          list(APPEND names ${CMAKE_MATCH_2})
        endif()
      endforeach()
    endif()
  endforeach()
  set(${names_out} ${names} PARENT_SCOPE)
  set(${alone_out} ${alone} PARENT_SCOPE)
endfunction()

# cyc_units(<target> <group> <sources>...): the sources, files of one folder
# of the target, compiled up to CYC_UNIT_SIZE at a time (default 8) as units
# named <group>_N. CYC_OWN_UNIT lists files (relative to the source folder)
# compiled alone whatever the reading above finds.
set(CYC_OWN_UNIT)
set(CYC_UNIT_SIZE 8)
function(cyc_units target group)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  set(units 0)
  foreach(source ${ARGN})
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${source})
    cyc_unit_file_names(${source} names alone)
    if(alone OR rel IN_LIST CYC_OWN_UNIT)
      set_source_files_properties(${source} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      continue()
    endif()
    set(unit 0)
    while(unit LESS units)
      set(free TRUE)
      list(LENGTH unit_${unit}_files count)
      if(count EQUAL CYC_UNIT_SIZE)
        set(free FALSE)
      endif()
      foreach(name ${names})
        if(name IN_LIST unit_${unit}_names)
          set(free FALSE)
          break()
        endif()
      endforeach()
      if(free)
        break()
      endif()
      math(EXPR unit "${unit} + 1")
    endwhile()
    if(unit EQUAL units)
      math(EXPR units "${units} + 1")
    endif()
    list(APPEND unit_${unit}_files ${source})
    list(APPEND unit_${unit}_names ${names})
    set_source_files_properties(${source} TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP ${group}_${unit})
  endforeach()
endfunction()
