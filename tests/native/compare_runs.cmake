# Runs cinderfist2 on the demo cartridge natively and with --interp-only and
# requires byte-identical outputs (hash lines, frame log, WAV, screenshot,
# event ring), a native share of more than half the CPU cycles, and batched
# internal-RAM cycles.
# cmake -DPROG=... -DROM=... -DOUT=... -P compare_runs.cmake
file(MAKE_DIRECTORY ${OUT})
# Hash lines switch tracing on, which keeps native code from batching; the
# "batched" run leaves them out so its other outputs check the batching too.
foreach(mode native interp batched)
  set(extra --hash-out ${OUT}/${mode}.hash)
  if(mode STREQUAL "interp")
    list(APPEND extra --interp-only)
  elseif(mode STREQUAL "batched")
    set(extra "")
  endif()
  execute_process(
    COMMAND ${PROG} ${ROM} --frames 600 ${extra}
            --frame-log ${OUT}/${mode}.flog --frame-log-frames 0:120
            --wav-out ${OUT}/${mode}.wav --screenshot ${OUT}/${mode}.png --ring-out ${OUT}/${mode}.ring
    RESULT_VARIABLE rc OUTPUT_VARIABLE stdout_${mode} ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${mode} run failed (${rc}): ${err}")
  endif()
endforeach()
foreach(ext hash flog wav png ring)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT}/native.${ext} ${OUT}/interp.${ext} RESULT_VARIABLE diff)
  if(NOT diff EQUAL 0)
    message(FATAL_ERROR "native and interpreted .${ext} outputs differ")
  endif()
endforeach()
foreach(ext flog wav png ring)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT}/batched.${ext} ${OUT}/interp.${ext} RESULT_VARIABLE diff)
  if(NOT diff EQUAL 0)
    message(FATAL_ERROR "batched native and interpreted .${ext} outputs differ")
  endif()
endforeach()
if(NOT stdout_native MATCHES "native_cycles=[0-9]+ \\(([0-9]+)\\.[0-9]%\\)")
  message(FATAL_ERROR "no native-cycle report in: ${stdout_native}")
endif()
if(CMAKE_MATCH_1 LESS 50)
  message(FATAL_ERROR "only ${CMAKE_MATCH_1}% of the cycles ran natively")
endif()
set(native_share ${CMAKE_MATCH_1})
# Internal-RAM cycles of the native code must really be batched, or the outputs
# above prove nothing about the batching.
if(NOT stdout_batched MATCHES "native_intervals: cycles=([0-9]+) spans=([0-9]+)")
  message(FATAL_ERROR "no native_intervals report in: ${stdout_batched}")
endif()
if(CMAKE_MATCH_2 EQUAL 0)
  message(FATAL_ERROR "native code ran but no internal-RAM cycle was batched")
endif()
message(STATUS "identical outputs; ${native_share}% native; ${CMAKE_MATCH_1} cycles batched in ${CMAKE_MATCH_2} spans")
