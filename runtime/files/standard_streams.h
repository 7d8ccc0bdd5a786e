// Standard input, output and error open before anything else is: a program
// started with them closed (by a desktop launcher or a service manager) would
// otherwise give their numbers to the first files it opens, and its ordinary
// output would go into those files or connections.
#pragma once

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed (input
// for 0, output for 1 and 2). False when one could not be opened.
bool cyc_open_standard_streams();
