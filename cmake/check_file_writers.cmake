# Fails the build when a file of the programs opens a file for writing outside
# the file module (runtime/files/): every output of a run, every file the
# programs keep and every new file goes through it, where the run's table and
# the atomic writer see it. Likewise for standard output and error: only the
# line writer (runtime/files/line_out.cpp) writes to them other than through
# stdout and stderr, which it makes its own, and every program's main installs
# it, so that no line waits for a reader. Run as a script:
#   cmake -DSOURCE_DIR=<repo> -DSTAMP=<file> -P check_file_writers.cmake
# Test programs (tests/), benchmarks (bench/) and fuzz harnesses (fuzz/) are
# not the programs. A descriptor the module handed out may be wrapped
# (fdopen) and written; only opening is checked.

set(folders app cart core demo frontend game launcher native runtime tools ui)
set(sources)
foreach(folder ${folders})
  file(GLOB_RECURSE found ${SOURCE_DIR}/${folder}/*.cpp ${SOURCE_DIR}/${folder}/*.cc ${SOURCE_DIR}/${folder}/*.c
       ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.hpp)
  list(APPEND sources ${found})
endforeach()
set(all_sources ${sources})
list(FILTER sources EXCLUDE REGEX "^${SOURCE_DIR}/runtime/files/")

# What opens a file for writing: the open flags that write or create, the
# stream classes that write, fopen/freopen/SDL_RWFromFile with a writing (or
# a computed) mode, creat, temporary-file makers and the library's copies.
set(patterns
  "O_WRONLY" "O_RDWR" "O_CREAT" "O_TRUNC" "O_APPEND"
  "ofstream" "[^i]fstream[ \t]*[a-zA-Z_(<{]" "basic_filebuf"
  "freopen[ \t]*\\("
  "fopen(64)?[ \t]*\\([^;]*,[ \t\n]*\"[^\"]*[wa+]"
  "fopen(64)?[ \t]*\\([^;,]*,[ \t\n]*[^\" \t\n]"
  "SDL_RWFromFile[ \t]*\\([^;]*,[ \t\n]*\"[^\"]*[wa+]"
  "[^a-zA-Z_]creat[ \t]*\\(" "mkstemp" "mkostemp" "tmpfile[ \t]*\\("
  "filesystem::copy" "fs::copy")

set(found_any FALSE)
set(report "")
foreach(source ${sources})
  file(READ ${source} text)
  # Comments and includes say nothing: only code is looked at.
  string(REGEX REPLACE "//[^\n]*" "" text "${text}")
  string(REGEX REPLACE "#[ \t]*include[^\n]*" "" text "${text}")
  foreach(pattern ${patterns})
    string(REGEX MATCH "${pattern}" hit "${text}")
    if(hit)
      file(RELATIVE_PATH name ${SOURCE_DIR} ${source})
      string(REGEX REPLACE "\n.*" "" hit "${hit}")
      string(APPEND report "  ${name}: ${hit}\n")
      set(found_any TRUE)
    endif()
  endforeach()
endforeach()

if(found_any)
  message(FATAL_ERROR "These files open files for writing outside runtime/files/ (use the file module: "
                      "the run's outputs, cyc_file_write_atomic, cyc_file_open_new, ...):\n${report}")
endif()

# What writes to standard output or error past stdout and stderr: a write to
# descriptor 1 or 2 (or a copy, or a stream made on one), dprintf, the C++
# streams (bound to the library's own stdout at start), another stream put
# in stdout's or stderr's place.
set(stream_patterns
  "[^a-zA-Z_.>](write|writev|send|pwrite)[ \t]*\\([ \t]*(1|2|STDOUT_FILENO|STDERR_FILENO)[ \t]*,"
  "[^a-zA-Z_](v?dprintf)[ \t]*\\("
  "std::(w?cout|w?cerr|w?clog)"
  "(fdopen|dup|dup2|dup3)[ \t]*\\([ \t]*(1|2|STDOUT_FILENO|STDERR_FILENO)[ \t]*[,)]"
  "[^a-zA-Z_.>](stdout|stderr)[ \t]*=[^=]")
set(stream_report "")
foreach(source ${all_sources})
  if(source STREQUAL "${SOURCE_DIR}/runtime/files/line_out.cpp")
    continue()
  endif()
  file(READ ${source} text)
  string(REGEX REPLACE "//[^\n]*" "" text "${text}")
  string(REGEX REPLACE "#[ \t]*include[^\n]*" "" text "${text}")
  file(RELATIVE_PATH name ${SOURCE_DIR} ${source})
  foreach(pattern ${stream_patterns})
    string(REGEX MATCH "${pattern}" hit "${text}")
    if(hit)
      string(REGEX REPLACE "\n.*" "" hit "${hit}")
      string(APPEND stream_report "  ${name}: ${hit}\n")
    endif()
  endforeach()
  # A program's main installs the line writer (the build's own generators
  # are not programs a player runs).
  if(text MATCHES "int[ \t]+main[ \t]*\\(" AND NOT name MATCHES "^tools/"
     AND NOT text MATCHES "int[ \t]+main[ \t]*\\([^{]*\\{[^}]*cyc_lines_install[ \t]*\\(")
    string(APPEND stream_report "  ${name}: main does not install the line writer (cyc_lines_install)\n")
  endif()
endforeach()
if(NOT stream_report STREQUAL "")
  message(FATAL_ERROR "These files write to standard output or error past the line writer (runtime/files/"
                      "line_out.h: write with stdout, stderr or cyc_lines_write, so that no line waits for a "
                      "reader):\n${stream_report}")
endif()
file(WRITE ${STAMP} "checked\n")
