// Static exchange evaluation over small positions that each show one rule:
// recaptures, x-rays through doubled pieces, stopping when going on loses,
// en passant, promotions and the king that may only take last.
#include <gtest/gtest.h>

#include "position/exchange.h"
#include "movegen/movegen.h"
#include "position/movetext.h"
#include "position/position.h"
#include "position/tables.h"
#include "search/tt.h"
#include "search/threads.h"

namespace {

TEST(StaticExchange, TableOfExchanges) {
    init_tables();
    const uint32_t savedMask = transTable.mask;
    tt_resize(1023);
    struct Case {
        const char* fen;
        const char* move;
        int gain;
    };
    const Case cases[] = {
        {"4k3/8/8/3p4/8/8/8/3RK3 w - -", "d1d5", 100},          // undefended pawn
        {"4k3/8/4p3/3p4/8/8/8/3RK3 w - -", "d1d5", -400},       // rook for a defended pawn
        {"3rk3/8/8/3p4/8/8/3R4/3RK3 w - -", "d2d5", 100},       // the second rook behind joins
        {"3rk3/3r4/8/3p4/8/8/3R4/3RK3 w - -", "d2d5", -400},    // and so does the black one
        {"4k3/8/4p3/3p4/8/8/8/3QK3 w - -", "d1d5", -875},       // queen for a pawn
        {"4k3/8/2p5/3n4/4P3/8/8/4K3 w - -", "e4d5", 225},       // pawn takes knight, pawn back
        {"4k3/8/2p5/3n4/4P3/8/8/3QK3 w - -", "e4d5", 325},      // the queen behind takes the pawn back
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6", "e5d6", 100},         // en passant
        {"3rk3/2P5/8/8/8/8/8/4K3 w - -", "c7d8q", 400},         // rook and a new queen, the king takes it
        {"4k3/2P5/8/8/8/8/8/1r2K3 w - -", "c7c8q", 875},        // promotion, nothing can take
        {"2r1k3/1P6/8/8/8/8/8/4K3 w - -", "b7c8q", 1375},       // takes the rook, promotes
        {"4k3/8/8/8/8/8/3p4/4K3 w - -", "e1d2", 100},           // the king takes a loose pawn
        {"8/8/8/8/8/4k3/3p4/3QK3 w - -", "d1d2", 100},          // the black king may not take back
        {"8/8/8/8/8/4k3/3p4/3Q3K w - -", "d1d2", -875},         // ... unless nothing guards the queen
        {"4k3/8/8/3b4/8/8/1p6/BK6 w - -", "a1b2", 100},         // bishop takes; the x-ray is White's own
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(set_up(main_searcher(), c.fen)) << c.fen;
        Move m;
        ASSERT_TRUE(parse_move(main_searcher(), c.move, m)) << c.fen << " " << c.move;
        EXPECT_EQ(static_exchange(main_searcher().pos, m), c.gain) << c.fen << " " << c.move;
    }
    tt_resize(savedMask);
}

}  // namespace
