// Unattended runs over EPD test suites.
#pragma once

// Runs the suite at path with a time budget per position (read_clock units)
// and a depth limit.
void run_test_suite(const char* path, int timeBudget, int depthLimit);
