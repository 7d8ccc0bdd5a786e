# Includes point only down (README "Layout"): the machine (core/, cart/,
# native/) includes nothing above it, the runtime nothing of the window, the
# launcher or the programs; the launcher's folders include only the folders
# below them (launcher/CMakeLists.txt gives the order), nothing of the window
# or the programs that start it, and of the runtime only its file access.
# Run as a test: cmake -DSOURCE=<repository> -P check_layers.cmake
set(faults)

# Lines of the files under a folder that include a path matching `forbidden`.
function(check_folder folder forbidden)
  file(GLOB_RECURSE files ${SOURCE}/${folder}/*.h ${SOURCE}/${folder}/*.cpp)
  foreach(f ${files})
    file(STRINGS ${f} lines REGEX "^#include \"(${forbidden})")
    foreach(line ${lines})
      file(RELATIVE_PATH rel ${SOURCE} ${f})
      list(APPEND faults "${rel}: ${line}")
    endforeach()
  endforeach()
  set(faults ${faults} PARENT_SCOPE)
endfunction()

foreach(machine core cart native)
  check_folder(${machine} "runtime/|frontend/|launcher/|ui/|app/")
endforeach()
check_folder(runtime "frontend/|launcher/|ui/|app/")
check_folder(ui "frontend/|launcher/|app/")
check_folder(frontend "app/")

set(above_model toolkit mods input netplay sections shell)
set(above_toolkit mods input netplay sections shell)
set(above_mods input netplay sections shell)
set(above_input netplay sections shell)
set(above_netplay input sections shell)
set(above_sections netplay shell)
set(above_shell)
foreach(layer model toolkit mods input netplay sections shell)
  # Of the runtime only runtime/files/ (CMake's expressions have no
  # look-ahead: every other first letter after "runtime/" is spelled out).
  set(forbidden "frontend/|app/|runtime/([^f]|f[^i]|fi[^l]|fil[^e]|file[^s]|files[^/])")
  foreach(up ${above_${layer}})
    string(APPEND forbidden "|launcher/${up}/")
  endforeach()
  check_folder(launcher/${layer} "${forbidden}")
endforeach()

if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "includes that point up a layer:\n  ${text}")
endif()
