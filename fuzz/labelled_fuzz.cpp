// A line of the tuner's data, of any kind: the parser takes it or leaves
// it, and a position it takes that the engine can set up scores the same
// by the modern evaluation, by its trace and by its colour-flipped mirror.
#include "eval/modern.h"
#include "fuzz_common.h"
#include "tools/labelled.h"
#include "search/threads.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    fuzz_start_up();
    std::string fen;
    double result;
    if (!parse_labelled_line(fuzz_text(data, size), fen, result)) return 0;
    if (result != 0.0 && result != 0.5 && result != 1.0) std::abort();
    if (!set_up(main_searcher(), fen.c_str(), SearchMemory::KEEP)) return 0;
    fuzz_check_position();
    ModernTrace trace;
    const int traced = evaluate_modern(main_searcher().pos, main_searcher().pawns, &trace);
    const int cached = evaluate_modern(main_searcher().pos, main_searcher().pawns);
    if (traced != cached) std::abort();
    if (trace.linear && modern_score_of_trace(trace, modernWeights, main_searcher().pos.sideToMove) != traced) std::abort();
    flip_position(main_searcher().pos);
    position_changed(main_searcher(), SearchMemory::CLEAR);
    if (evaluate_modern(main_searcher().pos, main_searcher().pawns) != traced) std::abort();
    return 0;
}
