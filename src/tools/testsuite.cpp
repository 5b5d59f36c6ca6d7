#include "tools/testsuite.h"

#include <cstdio>

void run_test_suite(const char* path, int, int) {
    // The runner needs the search, which this build does not have yet.
    std::printf("cannot run %s: this build has no search\n", path);
}
