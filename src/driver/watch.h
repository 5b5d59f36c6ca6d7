// A search with the driver's input side watching it. While the main thread
// searches, a reader thread judges each line as it arrives (by the
// protocol's judge, see set_pending_line_judge): it answers or carries out
// on the spot what may be, leaves waiting what must wait, and raises the
// searcher's inputStops when a line must end the search. The search only
// polls that flag; nothing of the command loop runs on its stack.
#pragma once

#include "position/types.h"
#include "search/searcher.h"

// think (search/threads.h) on the searcher, watched. Where the system
// refuses the reader its thread, the search's poll judges the input itself.
Move think_watching_input(Searcher& s, int timeAllowance, int overtime, int depthLimit);
