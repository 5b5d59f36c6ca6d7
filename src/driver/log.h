// The log file "log.txt", truncated at every start.
#pragma once

#include <fstream>

extern std::ofstream logFile;
