# Turns the ld65 label file's ns_BB_* labels into seed lines of the miss-log
# format "4k:BB:AAAA count", the generator's extra entry points.
file(STRINGS ${LABELS} lines REGEX "\\.ns_[0-9A-Fa-f][0-9A-Fa-f]_")
set(out "")
foreach(l ${lines})
  if(l MATCHES "^al 00([0-9A-Fa-f]+) \\.ns_([0-9A-Fa-f][0-9A-Fa-f])_")
    string(TOUPPER "${CMAKE_MATCH_1}" addr)
    string(TOUPPER "${CMAKE_MATCH_2}" bank)
    string(APPEND out "4k:${bank}:${addr} 1\n")
  endif()
endforeach()
file(WRITE ${SEEDS} "${out}")
