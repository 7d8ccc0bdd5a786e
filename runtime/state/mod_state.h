// The mod records for runtime code: the core's hooks and switches (which the
// runtime sets) and the mod interface that sets them.
#pragma once
#include "core/hooks.h"
#include "runtime/state/mod.h"
