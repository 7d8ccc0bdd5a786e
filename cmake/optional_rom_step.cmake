# Build step on a staged ROM (see stage_rom.cmake): runs the given tool when
# the ROM is there; when the staged file is empty (ROM missing) writes the
# step's outputs as an empty program instead.
#   -DROM=<staged file> -DTOOL=<program> -DARGS=<a|b|...>
#   -DOUTPUTS=<a|b|...> -DEMPTY_PROGRAM=<source of the empty descriptor>
string(REPLACE "|" ";" ARGS "${ARGS}")
string(REPLACE "|" ";" OUTPUTS "${OUTPUTS}")
file(SIZE "${ROM}" size)
if(size GREATER 0)
  execute_process(COMMAND "${TOOL}" ${ARGS} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${TOOL} failed (${rc})")
  endif()
  return()
endif()
foreach(out ${OUTPUTS})
  get_filename_component(name "${out}" NAME)
  get_filename_component(dir "${out}" DIRECTORY)
  file(MAKE_DIRECTORY "${dir}")
  # Always written, so the outputs are newer than the staged file.
  if(name STREQUAL "native_descriptor.cpp")
    # No banks: the test sees an empty program and knows the ROM was missing.
    file(READ "${EMPTY_PROGRAM}" text)
    file(WRITE "${out}" "${text}")
  elseif(name MATCHES "\\.cpp$")
    file(WRITE "${out}" "// The public test ROM was missing at build time: nothing generated.\n")
  else()
    file(WRITE "${out}" "")
  endif()
endforeach()
