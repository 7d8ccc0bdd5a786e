# Link-time optimisation, only where it buys speed a player feels.
#
# The CPU's bus bracket, the picture unit and the audio unit live in separate
# files but run together every cycle, and the game module of the front end
# runs every frame: the optimiser inlines across those files. The libraries on
# that path are compiled once, as fat objects: each carries the optimiser's
# intermediate code and ordinary machine code. The programs that run games (cyc_lto PROGRAMS)
# are optimised across those files when they link; everything else (tests,
# tools, test hosts) links the machine code as it is, in seconds instead of a
# minute a program.
#
# GCC only. Sanitizer builds, other build types and
# -DCMAKE_INTERPROCEDURAL_OPTIMIZATION=OFF optimise nothing at link time.
set(CYC_LTO OFF)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_BUILD_TYPE STREQUAL "Release" AND NOT CYC_SANITIZE
   AND NOT CYC_TSAN
   AND (NOT DEFINED CMAKE_INTERPROCEDURAL_OPTIMIZATION OR CMAKE_INTERPROCEDURAL_OPTIMIZATION))
  include(CheckIPOSupported)
  check_ipo_supported(RESULT _cyc_ipo_supported LANGUAGES CXX)
  set(CYC_LTO ${_cyc_ipo_supported})
endif()
# CMake's own switch would optimise every target whole: cyc_lto says which.
set(CMAKE_INTERPROCEDURAL_OPTIMIZATION OFF)
if(CYC_LTO)
  # A library's index must list what its objects' machine code defines. ar
  # reads a fat object through GCC's plugin, whose symbol table also names
  # inline functions the machine code left out; a link without the optimiser
  # that looks one of them up loads the object a second time ("multiple
  # definition"). Read as plain ELF, the objects give the right index.
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(_cyc_elf elf64)
  else()
    set(_cyc_elf elf32)
  endif()
  if(CMAKE_CXX_BYTE_ORDER STREQUAL "BIG_ENDIAN")
    string(APPEND _cyc_elf -big)
  else()
    string(APPEND _cyc_elf -little)
  endif()
  foreach(lang C CXX)
    set(CMAKE_${lang}_ARCHIVE_CREATE "<CMAKE_AR> --target=${_cyc_elf} qc <TARGET> <LINK_FLAGS> <OBJECTS>")
    set(CMAKE_${lang}_ARCHIVE_APPEND "<CMAKE_AR> --target=${_cyc_elf} q <TARGET> <LINK_FLAGS> <OBJECTS>")
    set(CMAKE_${lang}_ARCHIVE_FINISH "<CMAKE_AR> --target=${_cyc_elf} s <TARGET>")
  endforeach()
endif()

# The targets defined in a folder and the folders below it.
function(cyc_targets_below dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    cyc_targets_below(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# cyc_lto(LIBRARIES <target>... PROGRAMS <target>...), called once every
# target is defined: the libraries are compiled as fat objects, the programs
# link with the link-time optimiser. Names that are not targets of this build
# are passed over.
function(cyc_lto)
  if(NOT CYC_LTO)
    return()
  endif()
  cmake_parse_arguments(L "" "" "LIBRARIES;PROGRAMS" ${ARGN})
  # GCC optimises at link time whenever an object carries intermediate code,
  # unless the link says -fno-lto (anywhere on its line, so never on the
  # programs'): every other program says so.
  cyc_targets_below(${CMAKE_SOURCE_DIR} all)
  foreach(t ${all})
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "EXECUTABLE" AND NOT t IN_LIST L_PROGRAMS)
      target_link_options(${t} PRIVATE -fno-lto)
    endif()
  endforeach()
  foreach(t ${L_LIBRARIES})
    if(TARGET ${t})
      target_compile_options(${t} PRIVATE -flto=auto -ffat-lto-objects)
    endif()
  endforeach()
  foreach(t ${L_PROGRAMS})
    if(TARGET ${t})
      target_compile_options(${t} PRIVATE -flto=auto)
      # One partition: the whole path is compiled as one unit, which gives
      # fewer instructions a frame and costs less CPU time than several.
      target_link_options(${t} PRIVATE -flto=auto -flto-partition=one)
    endif()
  endforeach()
endfunction()
