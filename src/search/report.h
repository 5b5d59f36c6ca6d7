// What a search tells whoever listens: each pass of the main thread (a
// result inside the window, or a fail either way), the root move under way,
// the end of the search and the notices of the pool. The driver installs
// the reporter of the protocol it speaks; the search knows none of them.
#pragma once

#include "position/types.h"

struct Searcher;

enum class PassKind { RESULT, FAIL_HIGH, FAIL_LOW };

// The principal line as the main thread settled it, from the root: each
// move with its SAN text against its position's list and its check or mate
// mark ('+', '#' or 0).
struct ReportedLine {
    int length = 0;
    Move moves[64];
    char san[64][16];
    char mark[64];
};

class SearchReporter {
public:
    virtual ~SearchReporter() = default;
    // A pass of the main thread at s.iteration + 1 with its score for the
    // side to move (a bound for a fail); a result carries its line in line.
    virtual void pass(const Searcher& s, PassKind kind, int score, const ReportedLine& line) = 0;
    // The root move the pass is at (index from 1 of count); only when the
    // output is verbose.
    virtual void root_move(const Searcher& s, const Move& m, int index, int count) = 0;
    // The search is over: its move (score in rootScore) and the last
    // completed iteration.
    virtual void finished(const Searcher& s, const Move& result, int lastDone) = 0;
    // A notice of the pool (a thread that could not be started).
    virtual void notice(const char* text) = 0;
};

// Never null: a silent reporter until the driver installs its own.
SearchReporter& search_reporter();
void install_search_reporter(SearchReporter* reporter);
