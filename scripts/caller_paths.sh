# Sourced by the scripts before they move to the project's folder: a path the
# caller names in the environment is made absolute against the caller's
# folder, so that a relative one means what it meant there (as the shell and
# CMake would take it: `..` folded, symbolic links kept).
for _caller_path in CINDERFIST2_ROM CYC_TESTROMS_DIR; do
  if [ -n "${!_caller_path:-}" ]; then
    export "$_caller_path=$(realpath -ms -- "${!_caller_path}")"
  fi
done
unset _caller_path
