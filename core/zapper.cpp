#include "core/zapper.h"

CycZapper cyc_zapper;
