// Start-up of a disk image (the driver's disk branch).
#pragma once
#include <cstddef>
#include <cstdint>

#include "runtime/driver.h"
#include "runtime/driver_link.h"
#include "runtime/run_options.h"

// The file is a disk image by its layout (.qd names take raw sides).
bool cyc_driver_is_disk_image(const char* path, const uint8_t* bytes, size_t size);
// A disk image by its layout that holds no whole side: true with why.
bool cyc_driver_disk_without_side(const char* path, const uint8_t* bytes, size_t size, char* why, size_t why_size);
// BIOS selection and check, the load, the disk system's header record and the
// summary line. 0 on success, else the exit code (the message is printed).
int cyc_driver_fds_startup(CycRunOptions& o, CycDriverRun& run, CycDriverHeader* header);
