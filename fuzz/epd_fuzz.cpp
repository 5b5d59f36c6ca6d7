// Lines of an EPD test suite: operations in any order, of any length.
#include "fuzz_common.h"
#include "tools/testsuite.h"
#include "search/threads.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    fuzz_start_up();
    TestLine t;
    if (parse_test_line(fuzz_text(data, size), t)) {
        // The position text goes to the FEN reader as the runner sends it.
        set_up(main_searcher(), t.position.c_str());
        fuzz_check_position();
    }
    return 0;
}
