// FEN text of any kind: it is refused without harm or set up soundly, and
// every move of the position set up can be played and taken back.
#include <cstring>

#include "fuzz_common.h"
#include "movegen/movegen.h"
#include "movegen/movestack.h"
#include "position/makemove.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    fuzz_start_up();
    read_fen(position, START_FEN);
    const std::string text = fuzz_text(data, size);
    char before[FEN_BUFFER_SIZE], after[FEN_BUFFER_SIZE];
    write_fen(position, before);
    if (!read_fen(position, text.c_str())) {
        write_fen(position, after);
        if (std::strcmp(before, after) != 0) std::abort();
    }
    fuzz_check_position();
    generate_moves();
    for (Move* m = ply_begin(); m < ply_end(); ++m) {
        if (!make_move(position, *m)) continue;
        fuzz_check_position();
        unmake_move(position);
    }
    fuzz_check_position();
    flip_position(position);
    fuzz_check_position();
    return 0;
}
