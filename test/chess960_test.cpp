// Chess960: set-up from X-FEN, Shredder-FEN and start numbers, castling on
// any files through perft, make/unmake and the move texts, and both
// protocols' ways of playing it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "book/book.h"
#include "eval/evaluate.h"
#include "eval/personality.h"
#include "engine_process.h"
#include "movegen/movegen.h"
#include "movegen/movestack.h"
#include "perft/perft.h"
#include "position/makemove.h"
#include "position/movetext.h"
#include "position/position.h"
#include "position/tables.h"
#include "search/searcher.h"
#include "search/style.h"
#include "search/threads.h"

namespace {

class Chess960Test : public ::testing::Test {
protected:
    static void SetUpTestSuite() { init_tables(); }
    void SetUp() override { chess960 = true; }
    void TearDown() override {
        chess960 = false;
        set_up(main_searcher(), START_FEN);
    }
};

std::string fen_of(const Position& p) {
    char text[FEN_BUFFER_SIZE];
    write_fen(p, text);
    return text;
}

int64_t perft_of(const std::string& fen, int depth) {
    EXPECT_TRUE(set_up(main_searcher(), fen.c_str())) << fen;
    return perft(main_searcher(), depth);
}

// Sets up the position and lists its moves at the root.
Searcher& board(const char* fen) {
    Searcher& g = main_searcher();
    EXPECT_TRUE(set_up(g, fen)) << fen;
    generate_moves(g);
    return g;
}

const std::string StartsFile = std::string(IXO_SOURCE_DIR) + "/../shared/suites/perft_960_starts.epd";

// Every start position by number is the one the shared suite lists under
// it, and every 40th of them counts right to depth 4 (the whole suite to
// depth 6 is scripts/perft960.sh).
TEST_F(Chess960Test, StartPositionsByNumberAndTheirPerft) {
    char fen[FEN_BUFFER_SIZE];
    chess960_start_fen(518, fen);
    EXPECT_EQ(std::string(fen), std::string(START_FEN) + " 0 1");
    chess960_start_fen(0, fen);
    EXPECT_EQ(std::string(fen), "bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w KQkq - 0 1");

    std::ifstream in(StartsFile);
    if (!in) GTEST_SKIP() << "no " << StartsFile;
    int n = 0;
    for (std::string line; std::getline(in, line); ++n) {
        chess960_start_fen(n, fen);
        const std::string board = line.substr(0, line.find(' '));
        ASSERT_EQ(std::string(fen).substr(0, board.size() + 1), board + " ") << n;
        if (n % 40 != 0) continue;
        const std::string epd = line.substr(0, line.find(" ;"));
        const std::size_t at = line.find(";D4 ");
        ASSERT_NE(at, std::string::npos);
        const int64_t expected = std::stoll(line.substr(at + 4));
        EXPECT_EQ(perft_of(epd, 4), expected) << epd;
        // The same start with X-FEN's KQkq has the same rights.
        EXPECT_EQ(perft_of(fen, 3), std::stoll(line.substr(line.find(";D3 ") + 4))) << fen;
    }
    EXPECT_EQ(n, 960);
}

// Middlegames reached by random games from Chess960 starts, castling rights
// left on odd files; the counts are a reference generator's.
TEST_F(Chess960Test, PerftOfMiddlegames) {
    struct Case {
        const char* fen;
        int64_t depth3, depth4;
    };
    const Case cases[] = {
        {"r1n2kbr/1qpp1pp1/pp3b2/4p2p/1P2n2P/3N1P2/PRPPPBP1/1Q1BNR1K w h - 2 10", 21868, 722595},
        {"nrnkbqr1/p2p2bp/Ppp1ppp1/8/5P2/8/NPPPPBPP/NR1K1QRB b GBgb - 0 7", 18755, 534721},
        {"2rbnk1r/2pppppp/2b2q1n/pp6/P5PP/1P5N/1QPPPP2/2RBNK1R w Chc - 5 11", 33451, 1213346},
        {"rkqb1rbn/p1pn1p1p/P3p1p1/Rp1p4/1P6/5N2/1KPPPPPP/2QB1RBN b fa - 1 7", 12373, 362478},
        {"nnrb1rkq/pppp3p/5pp1/3P2P1/P3p2P/2N5/1PP1PP2/NbRBKRBQ w FC - 1 10", 12450, 304725},
        {"rk1n1rbb/1ppq3p/1B4p1/1N2pp2/pP1pP1n1/P2N1P2/RKPP2PP/2QR3B b fa - 1 11", 47535, 1461879},
        {"qbb2rkr/1pp1pp2/p1P2np1/8/PPP4p/5P2/4PP1P/QBBN1RKR b H - 0 12", 27269, 906757},
        {"nrk1b1rb/1p1p1ppn/p3p3/2p1q2p/1PP4P/3Q1P2/P2PP1P1/NRK1BNRB w GBgb - 0 9", 36195, 1155746},
        {"nbr1bnkr/pppp2pp/8/1q2pP2/2P1PP2/8/PP1P3P/NBRQBNKR b HChc - 0 6", 29841, 943245},
        {"rb3kbr/1pp1p2p/1n2n2q/p5p1/1QP1p3/3B4/PP1P1PPP/R1NNK1BR b ha - 3 12", 31582, 1014409},
        {"qb2knr1/ppprpp2/3p4/6pp/1P1Q4/P6b/2PPPPPP/1BBRKNRN w GDg - 3 6", 30080, 769802},
        {"rkr1b2q/3p1ppp/1p1b1n2/1p2p3/p2P4/P4PPP/1P1B4/RK1R1BNQ w Aca - 2 13", 26386, 884201},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(perft_of(c.fen, 3), c.depth3) << c.fen;
        EXPECT_EQ(perft_of(c.fen, 4), c.depth4) << c.fen;
    }
}

// The rights by rook file: K/Q name the outermost rook, a letter any rook;
// FEN out writes the letter only where K or Q would name another rook.
TEST_F(Chess960Test, CastlingFieldsInAndOut) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"nrkbbqrn/pppppppp/8/8/8/8/PPPPPPPP/NRKBBQRN w GBgb - 0 1", "nrkbbqrn/pppppppp/8/8/8/8/PPPPPPPP/NRKBBQRN w KQkq -"},
        {"nrkbbqrn/pppppppp/8/8/8/8/PPPPPPPP/NRKBBQRN w KQkq - 0 1", "nrkbbqrn/pppppppp/8/8/8/8/PPPPPPPP/NRKBBQRN w KQkq -"},
        // Two rooks on the king's side: the inner one needs its file.
        {"4k3/8/8/8/8/8/8/1R2K1RR w G - 0 1", "4k3/8/8/8/8/8/8/1R2K1RR w G -"},
        {"4k3/8/8/8/8/8/8/1R2K1RR w KB - 0 1", "4k3/8/8/8/8/8/8/1R2K1RR w KQ -"},
        // A letter without its rook, or a rook off the back rank, is dropped.
        {"4k3/8/8/8/8/8/7R/R3K3 w HA - 0 1", "4k3/8/8/8/8/8/7R/R3K3 w Q -"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b Hh - 0 1", "r3k2r/8/8/8/8/8/8/R3K2R b Kk -"},
    };
    static Position p;
    init_position(p);
    for (const Case& c : cases) {
        ASSERT_TRUE(read_fen(p, c.in)) << c.in;
        EXPECT_EQ(fen_of(p), c.out) << c.in;
    }
    // Normal chess reads the corners only.
    chess960 = false;
    ASSERT_TRUE(read_fen(p, "nrkbbqrn/pppppppp/8/8/8/8/PPPPPPPP/NRKBBQRN w KQkq - 0 1"));
    EXPECT_EQ(fen_of(p), "nrkbbqrn/pppppppp/8/8/8/8/PPPPPPPP/NRKBBQRN w - -");
}

// Castling where king and rook start on each other's targets or stay: the
// text is king takes rook, and make/unmake restore every field.
TEST_F(Chess960Test, CastlingMovesTheirTextAndTheWayBack) {
    struct Case {
        const char* fen;
        const char* move;
        const char* after;
    };
    const Case cases[] = {
        // King on g1 stays; the rook goes from h1 to f1.
        {"4k3/8/8/8/8/8/8/4BRKR w H - 0 1", nullptr, nullptr},
        {"4k3/8/8/8/8/8/8/5RKR w H - 0 1", nullptr, nullptr},
        {"4k3/8/8/8/8/8/8/6KR w H - 0 1", "g1h1", "4k3/8/8/8/8/8/8/5RK1 b - -"},
        // King b1 to c1, rook a1 to d1.
        {"4k3/8/8/8/8/8/8/RK6 w A - 0 1", "b1a1", "4k3/8/8/8/8/8/8/2KR4 b - -"},
        // King f1 to g1 over the rook's target; rook g1 to f1.
        {"4k3/8/8/8/8/8/8/5KR1 w G - 0 1", "f1g1", "4k3/8/8/8/8/8/8/5RK1 b - -"},
        // Black: king d8 to c8 and rook c8 to d8, each on the other's target.
        {"2rk4/8/8/8/8/8/8/4K3 b c - 0 1", "d8c8", "2kr4/8/8/8/8/8/8/4K3 w - -"},
    };
    for (const Case& c : cases) {
        Searcher& g = board(c.fen);
        Position& position = g.pos;
        Move castle = NO_MOVE_FILLER;
        for (const Move* m = ply_begin(g); m < ply_end(g); ++m)
            if (m->type == CASTLE_KINGSIDE || m->type == CASTLE_QUEENSIDE) castle = *m;
        if (!c.move) {
            EXPECT_EQ(castle.type, NO_MOVE) << c.fen << ": a man stands in the way";
            continue;
        }
        ASSERT_NE(castle.type, NO_MOVE) << c.fen;
        char text[8];
        move_to_coord(castle, text);
        EXPECT_STREQ(text, c.move) << c.fen;
        Move parsed = NO_MOVE_FILLER;
        ASSERT_TRUE(parse_move(g, c.move, parsed)) << c.fen;
        EXPECT_TRUE(same_move(parsed, castle));
        const std::string before = fen_of(position);
        const HashKey key = position.key;
        ASSERT_TRUE(make_move(position, castle)) << c.fen;
        EXPECT_EQ(fen_of(position), c.after) << c.fen;
        EXPECT_TRUE(position_is_ok(position)) << c.fen;
        EXPECT_TRUE(key_equal(position.key, compute_key(position))) << c.fen;
        unmake_move(position);
        EXPECT_EQ(fen_of(position), before) << c.fen;
        EXPECT_TRUE(key_equal(position.key, key)) << c.fen;
        EXPECT_TRUE(position_is_ok(position)) << c.fen;
    }
}

// The rules of passage: the king's way unattacked, the squares between
// empty, and no rook or queen behind the castling rook on the king's target.
TEST_F(Chess960Test, CastlingIsRefusedWhereTheRulesSayNo) {
    struct Case {
        const char* fen;
        bool allowed;
    };
    const Case cases[] = {
        {"4k3/8/8/8/8/8/8/1RK5 w B - 0 1", true},
        {"4k3/8/8/8/8/8/8/1RK5 w B - 0 1", true},
        {"r2k4/8/8/8/8/8/8/1R1K4 w B - 0 1", true},
        {"3k4/8/8/8/8/8/8/rR1K4 w B - 0 1", false},    // the a1 rook sees c1 once b1 is empty
        {"3k4/8/8/8/8/8/8/qR1K4 w B - 0 1", false},
        {"3k4/8/8/8/8/8/8/bR1K4 w B - 0 1", true},     // a bishop does not
        {"3k4/8/8/8/2r5/8/8/1R1K4 w B - 0 1", false},  // the king's target attacked
        {"3k4/8/8/8/3r4/8/8/1R1K4 w B - 0 1", false},  // in check
        {"2k5/8/8/8/8/8/8/1RNK4 w B - 0 1", false},    // a man in the way
        {"6k1/8/8/8/8/8/8/3K1R1r w F - 0 1", false},   // g1 attacked on the king's way
    };
    for (const Case& c : cases) {
        Searcher& g = board(c.fen);
        int castles = 0;
        for (const Move* m = ply_begin(g); m < ply_end(g); ++m)
            if ((m->type == CASTLE_KINGSIDE || m->type == CASTLE_QUEENSIDE) && make_move(g.pos, *m)) {
                unmake_move(g.pos);
                ++castles;
            }
        EXPECT_EQ(castles, c.allowed ? 1 : 0) << c.fen;
    }
}

// A king beside its rook in the corner shuts it in, unless it may still
// castle and so free it: the start position's rights spare White the
// classic evaluation's penalty that Black, without them, pays.
TEST_F(Chess960Test, KingThatMayCastleShutsInNoRook) {
    personality = DEFAULT_PERSONALITY;
    ASSERT_TRUE(select_style("classic"));
    Searcher& g = main_searcher();
    ASSERT_TRUE(set_up(g, "bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w HF - 0 1"));
    const int withRights = evaluate(g.pos, g.pawns);
    ASSERT_TRUE(set_up(g, "bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w - - 0 1"));
    EXPECT_EQ(withRights - evaluate(g.pos, g.pawns), personality.trappedRookPenalty);
}

TEST_F(Chess960Test, BookIsOff) {
    static Position p;
    init_position(p);
    ASSERT_TRUE(read_fen(p, START_FEN));
    EXPECT_STREQ(bookMove(p), "");
    chess960 = false;
    ASSERT_TRUE(read_fen(p, START_FEN));
    EXPECT_STRNE(bookMove(p), "");
}

// UCI: the position command takes castling as king takes rook (the rook
// then moves on from its new square), and the search answers.
TEST_F(Chess960Test, UciTakesKingTakesRook) {
    Engine e("");
    e.send("uci");
    bool offered = false;
    for (std::string l = e.line(); l != "uciok" && l[0] != '<'; l = e.line())
        offered = offered || l == "option name UCI_Chess960 type check default false";
    EXPECT_TRUE(offered);
    e.send("setoption name UCI_Chess960 value true");
    e.send("position fen 1k6/8/8/8/8/8/8/1R2K1R1 w GB - 0 1 moves e1g1 b8a8 f1f7 a8b8 b1b2");
    e.send("go depth 3");
    std::string l;
    for (l = e.line(); l.rfind("bestmove", 0) != 0 && l[0] != '<'; l = e.line())
        EXPECT_EQ(l.find("illegal"), std::string::npos) << l;
    EXPECT_EQ(l.rfind("bestmove ", 0), 0u) << l;
    e.send("quit");
}

// xboard: variant fischerandom after new, castling as O-O-O in; the engine
// plays on from the castled board.
TEST_F(Chess960Test, XboardPlaysFischerRandom) {
    Engine e("xboard");
    e.send("protover 2");
    bool offered = false;
    for (std::string l = e.line(); l != "feature done=1" && l[0] != '<'; l = e.line())
        offered = offered || l == "feature variants=\"normal,fischerandom\"";
    EXPECT_TRUE(offered);
    e.send("variant chess960");
    EXPECT_EQ(e.line(), "Error (unknown variant): variant chess960");
    e.send("variant 960 960");
    EXPECT_EQ(e.line(), "Error (start positions are 0 to 959): variant 960 960");
    e.send("variant 960 0");
    e.send("fen");
    EXPECT_EQ(e.line(), "bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w KQkq -");
    e.send("new");
    e.send("variant fischerandom");
    e.send("setboard 1k6/8/8/8/8/8/8/R3K3 w A - 0 1");
    e.send("force");
    e.send("O-O-O");
    e.send("b8a8");
    e.send("d1d8");
    e.send("ping 1");
    EXPECT_EQ(e.line(), "pong 1");
    e.send("sd 2");
    e.send("go");
    EXPECT_EQ(e.reply().rfind("move a8", 0), 0u);
    e.send("quit");
}

}  // namespace
