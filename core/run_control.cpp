/*
 * Holds the shared run-control record, with no mid-frame callback.
 */
#include "core/run_control.h"

CycRunControl cyc_run = {0, 0, 0, 0, nullptr, -1, 0};
