// Coordinate and SAN move texts: any text is matched against the moves of a
// position or refused, and every listed move gets a SAN text that fits.
#include <cstring>

#include "fuzz_common.h"
#include "movegen/movegen.h"
#include "movegen/movestack.h"
#include "position/makemove.h"
#include "position/movetext.h"
#include "search/threads.h"

namespace {

const char* const Positions[] = {
    START_FEN,
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
    "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - -",
    "4k3/8/8/3pP3/8/8/8/4K3 w - d6",
    "1N3N2/8/8/3k4/8/8/8/1N2K1N1 w - -",
    "r3k2r/8/8/8/8/8/8/R3K2R b KQkq -",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    fuzz_start_up();
    if (size == 0) return 0;
    set_up(main_searcher(), Positions[data[0] % (sizeof Positions / sizeof *Positions)]);
    const std::string text = fuzz_text(data + 1, size - 1);
    Move m = NO_MOVE_FILLER;
    if (parse_move(main_searcher(), text.c_str(), m)) {
        char san[16];
        if (!move_to_san(main_searcher(), m, san) || std::strlen(san) >= sizeof san) std::abort();
        if (make_move(main_searcher(), m)) {
            fuzz_check_position();
            unmake_move(main_searcher());
        }
    }
    // Every listed move has a text, and it fits its buffer (the sanitizer
    // sees any write past it).
    char san[16];
    for (const Move* e = ply_begin(main_searcher()); e < ply_end(main_searcher()); ++e)
        if (!move_to_san(main_searcher(), *e, san)) std::abort();
    fuzz_check_position();
    return 0;
}
