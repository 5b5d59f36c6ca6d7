/*
 * Keeps one process-wide pointer to the reporter in use, starting at a do-nothing object so
 * callers can report without a null test.
 */
#include "search/report.h"

namespace {

class SilentReporter final : public SearchReporter {
public:
    void pass(const Searcher&, PassKind, int, const ReportedLine&) override {}
    void root_move(const Searcher&, const Move&, int, int) override {}
    void finished(const Searcher&, const Move&, int) override {}
    void notice(const char*) override {}
};

SilentReporter silent;
SearchReporter* installed = &silent;

}  // namespace

SearchReporter& search_reporter() { return *installed; }

// Null brings the silent reporter back; only the pointer is kept, so the object must outlive its
// use.
void install_search_reporter(SearchReporter* reporter) { installed = reporter != nullptr ? reporter : &silent; }
