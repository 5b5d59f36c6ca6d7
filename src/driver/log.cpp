/*
 * Defines the one log stream that every includer of the header shares.
 */
#include "driver/log.h"

std::ofstream logFile;
