// Unattended runs over EPD test suites: the engine thinks on every position,
// its move is compared with the position's "bm" moves (or, lacking those,
// its "am" moves), and the lines are sorted into tests/right.epd and
// tests/wrong.epd, with a summary of the search statistics at the end.
#pragma once

#include <string>
#include <string_view>

// One test position: its four FEN fields and the operations that matter.
struct TestLine {
    std::string position;  // the four fields, then a blank
    std::string best;      // "bm" operands, empty when there are none
    std::string avoid;     // "am" operands
    std::string id;        // the "id" operation as written, or a stand-in
    std::string moveOps;   // the bm and am operations in the order read, each with "; "
};

// Splits an EPD line; false when it has no bm or am operation to test.
bool parse_test_line(std::string_view line, TestLine& t);

// Runs the suite at path with a time budget per position (read_clock units)
// and a depth limit, both passed to think unchanged. False when the suite
// cannot be opened ("couldnt open file!").
bool run_test_suite(const char* path, int timeBudget, int depthLimit);

// Where a suite named on the command line or by runsuite is: the file
// tests/NAME.epd of the working folder, else the repository's
// test/data/NAME.epd, else NAME itself. Empty when none is a file.
std::string find_suite(const std::string& name);
