# Build step: copies one public test ROM into the build tree for the native
# code generator, or leaves an empty file there when the ROM is missing (the
# next steps then build an empty program and the test skips at run time).
# Runs on every build, so a ROM that appears later is compiled by the next
# build without configuring again.
#   -DROM_DIR=<configured folder> -DREL=<path under it> -DOUT=<staged file>
# CYC_TESTROMS_DIR in the environment overrides the configured folder, as it
# does for the tests themselves.
if(NOT "$ENV{CYC_TESTROMS_DIR}" STREQUAL "")
  set(ROM_DIR "$ENV{CYC_TESTROMS_DIR}")
endif()
set(src "${ROM_DIR}/${REL}")
if(EXISTS "${src}" AND NOT IS_DIRECTORY "${src}")
  # Unchanged contents keep the old time stamp: nothing downstream rebuilds.
  file(COPY_FILE "${src}" "${OUT}" ONLY_IF_DIFFERENT)
  # The copy keeps the source's mode; a read-only ROM must not leave a staged
  # file that the next build cannot replace.
  file(CHMOD "${OUT}" FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
else()
  set(size 1)
  if(EXISTS "${OUT}")
    file(SIZE "${OUT}" size)
  endif()
  if(NOT size EQUAL 0)
    file(REMOVE "${OUT}")
    file(WRITE "${OUT}" "")
  endif()
endif()
