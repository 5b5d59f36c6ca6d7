// Unattended runs over EPD test suites: the engine thinks on every position,
// its move is compared with the position's "bm" moves (or, lacking those,
// its "am" moves), and the lines are sorted into tests/right.epd and
// tests/wrong.epd, with a summary of the search statistics at the end.
#pragma once

// Runs the suite at path with a time budget per position (read_clock units)
// and a depth limit, both passed to think unchanged. False when the suite
// cannot be opened ("couldnt open file!").
bool run_test_suite(const char* path, int timeBudget, int depthLimit);
