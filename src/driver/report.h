// The search's reports in the protocol the engine speaks: UCI info lines,
// or the console/xboard thinking lines; the statistics block when verbose,
// and the log record of every search.
#pragma once

#include "search/report.h"

// The reporter of the protocol in force (uciMode), as the engine installs it
// at start-up.
SearchReporter& protocol_reporter();
