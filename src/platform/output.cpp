/*
 * Defines the shared log stream and output settings, initially off.
 */
#include "platform/output.h"

std::ofstream logFile;
int verbose = 0;
bool uciMode = false;
