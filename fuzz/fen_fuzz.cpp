// FEN text of any kind, in normal chess and in Chess960: it is refused
// without harm or set up soundly, and every move of the position set up can
// be played and taken back.
#include <cstring>

#include "fuzz_common.h"
#include "movegen/movegen.h"
#include "movegen/movestack.h"
#include "position/makemove.h"
#include "search/threads.h"

namespace {

void check_fen(const std::string& text) {
    set_up(main_searcher(), START_FEN);
    char before[FEN_BUFFER_SIZE], after[FEN_BUFFER_SIZE];
    write_fen(main_searcher().pos, before);
    if (!set_up(main_searcher(), text.c_str())) {
        write_fen(main_searcher().pos, after);
        if (std::strcmp(before, after) != 0) std::abort();
    }
    fuzz_check_position();
    generate_moves(main_searcher());
    for (Move* m = ply_begin(main_searcher()); m < ply_end(main_searcher()); ++m) {
        if (!make_move(main_searcher(), *m)) continue;
        fuzz_check_position();
        unmake_move(main_searcher());
    }
    fuzz_check_position();
    flip_position(main_searcher().pos);
    position_changed(main_searcher(), SearchMemory::CLEAR);
    fuzz_check_position();
}

}  // namespace

// Each text as normal chess and as Chess960, whose castling fields and
// moves take other paths.
extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    fuzz_start_up();
    const std::string text = fuzz_text(data, size);
    for (const bool variant : {false, true}) {
        chess960 = variant;
        check_fen(text);
    }
    chess960 = false;
    return 0;
}
