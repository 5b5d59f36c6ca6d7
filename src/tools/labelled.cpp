/*
 * Turns positions and game results into text lines and back, and holds two helpers the tuner uses
 * while it reads such lines. The quiescence helper works on the shared main searcher and swaps the
 * global table for the length of the call, so no other search may run meanwhile. The silencer
 * redirects file descriptor 1 itself, which holds for the whole process until it is destroyed.
 */
#include "tools/labelled.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "search/search.h"
#include "search/threads.h"

std::string format_labelled_line(const Position& p, double whiteResult) {
    char fen[FEN_BUFFER_SIZE];
    write_fen(p, fen);
    char line[FEN_BUFFER_SIZE + 16];
    std::snprintf(line, sizeof line, "%s [%.1f]", fen, whiteResult);
    return line;
}

bool parse_labelled_line(const std::string& line, std::string& fen, double& whiteResult) {
    std::size_t end = line.find_last_not_of(" \t\r\n");
    if (end == std::string::npos || line[line.find_first_not_of(" \t")] == '#') return false;
    // The blank before the last token: in "w - - [0.5]" the result follows it and the FEN ends
    // before it.
    const std::size_t start = line.find_last_of(" \t", end);
    if (start == std::string::npos) return false;
    std::string result = line.substr(start + 1, end - start);
    if (result.size() >= 2 && result.front() == '[' && result.back() == ']')
        result = result.substr(1, result.size() - 2);
    // Not a bare 1 or 0: those end a FEN's move numbers.
    if (result == "1.0" || result == "1-0")
        whiteResult = 1.0;
    else if (result == "0.5" || result == "1/2-1/2")
        whiteResult = 0.5;
    else if (result == "0.0" || result == "0-1")
        whiteResult = 0.0;
    else
        return false;
    const std::size_t fenEnd = line.find_last_not_of(" \t", start);
    if (fenEnd == std::string::npos) return false;
    fen = line.substr(0, fenEnd + 1);
    return true;
}

int quiescence_score() {
    static HashSlot scratch[1024];
    std::memset(scratch, 0, sizeof scratch);
    // Keeps the main table's entries pointer and mask while scratch stands in; the mask of 1023
    // goes with its 1024 slots.
    const TranspositionTable saved = transTable;
    transTable.entries = scratch;
    transTable.mask = 1023;
    const long savedLimit = main_searcher().nodeLimit;
    main_searcher().nodeLimit = 0;
    main_searcher().stopSearch = 0;
    main_searcher().timeLimit = read_clock() + 1000000;
    main_searcher().ply = 1;
    start_accumulators(main_searcher());
    const int score = quiesce(main_searcher(), -INFINITE_SCORE, INFINITE_SCORE);
    transTable = saved;
    main_searcher().nodeLimit = savedLimit;
    main_searcher().ply = 1;
    return score;
}

SilencedOutput::SilencedOutput() {
    // Text still buffered belongs to the old output and must leave before descriptor 1 is
    // redirected. The destructor flushes first for the opposite reason: what was silenced must not
    // come out afterwards.
    std::fflush(stdout);
    savedOut = dup(1);
    devNull = open("/dev/null", O_WRONLY);
    if (devNull >= 0) dup2(devNull, 1);
}

SilencedOutput::~SilencedOutput() {
    std::fflush(stdout);
    if (savedOut >= 0) {
        dup2(savedOut, 1);
        close(savedOut);
    }
    if (devNull >= 0) close(devNull);
}
