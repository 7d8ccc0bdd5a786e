#include "core/cpu.h"

CycCpu cyc_cpu;
