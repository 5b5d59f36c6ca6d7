// Personality files of any content: read without harm, the values that are
// read taken, the rest kept; whatever was taken, the evaluation's
// arithmetic stays in range.
#include <unistd.h>

#include <cstdio>

#include "eval/evaluate.h"
#include "fuzz_common.h"
#include "search/style.h"
#include "search/threads.h"

namespace {

const char* const Positions[] = {
    START_FEN,
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
    "7k/4QQ2/Q3Q1Q1/Q4QQ1/Q7/Q7/8/K2Q4 w - -",
    "k7/8/PPPPPPPP/8/8/pppppppp/8/7K w - -",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    fuzz_start_up();
    static const std::string path = "/tmp/ixo_personality_fuzz_" + std::to_string(getpid()) + ".ini";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    personality = DEFAULT_PERSONALITY;
    if (!read_personality(path.c_str())) std::abort();
    main_searcher().pawns.clear();
    for (const char* fen : Positions) {
        set_up(main_searcher(), fen);
        evaluate(main_searcher().pos, main_searcher().pawns);
    }
    personality = DEFAULT_PERSONALITY;
    return 0;
}
