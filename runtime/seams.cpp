// Fallbacks for entry points no module provides yet. Each answers the way its
// caller expects from a module that has nothing to offer; none are left now
// that the disk system is whole.
#include "runtime/seams.h"
