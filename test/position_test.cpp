// The position model: FEN in and out, refusals of positions the engine
// cannot play, and the incremental bookkeeping of make/unmake checked
// against rebuilds over random games.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "movegen/movegen.h"
#include "movegen/movestack.h"
#include "position/makemove.h"
#include "position/position.h"
#include "position/tables.h"
#include "search/threads.h"

namespace {

class PositionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { init_tables(); }
    void SetUp() override { ASSERT_TRUE(set_up(main_searcher(), START_FEN)); }
};

std::string fen_of(const Position& p) {
    char buffer[FEN_BUFFER_SIZE];
    write_fen(p, buffer);
    return buffer;
}

// Everything make/unmake must restore, compared field by field.
struct Snapshot {
    SquareInfo board[128];
    AttackMap attacks[128];
    PieceList pieces[2];
    int material[2], phase[2];
    HashKey key;
    int sideToMove, opponent, fiftyCount, epSquare, castling, historyCount;

    explicit Snapshot(const Position& p) {
        std::memcpy(board, p.board, sizeof board);
        std::memcpy(attacks, p.attacks, sizeof attacks);
        std::memcpy(pieces, p.pieces, sizeof pieces);
        material[0] = p.material[0], material[1] = p.material[1];
        phase[0] = p.phase[0], phase[1] = p.phase[1];
        key = p.key;
        sideToMove = p.sideToMove, opponent = p.opponent, fiftyCount = p.fiftyCount;
        epSquare = p.epSquare, castling = p.castling, historyCount = p.historyCount;
    }
    bool operator==(const Snapshot& o) const {
        return std::memcmp(board, o.board, sizeof board) == 0 &&
               std::memcmp(attacks, o.attacks, sizeof attacks) == 0 &&
               std::memcmp(pieces, o.pieces, sizeof pieces) == 0 && material[0] == o.material[0] &&
               material[1] == o.material[1] && phase[0] == o.phase[0] && phase[1] == o.phase[1] &&
               key_equal(key, o.key) && sideToMove == o.sideToMove && opponent == o.opponent &&
               fiftyCount == o.fiftyCount && epSquare == o.epSquare && castling == o.castling &&
               historyCount == o.historyCount;
    }
};

TEST_F(PositionTest, StartPositionSlotsMaterialAndFen) {
    EXPECT_EQ(main_searcher().pos.pieces[WHITE].squares[0], 116);
    EXPECT_EQ(main_searcher().pos.pieces[WHITE].squares[1], 96);   // a2
    EXPECT_EQ(main_searcher().pos.pieces[WHITE].squares[8], 103);  // h2
    const int whiteSlots[] = {15, 14, 13, 12, 11, 10, 9};  // a1 b1 c1 d1 f1 g1 h1
    const int whiteSquares[] = {112, 113, 114, 115, 117, 118, 119};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(main_searcher().pos.pieces[WHITE].squares[whiteSlots[i]], whiteSquares[i]);
    EXPECT_EQ(main_searcher().pos.pieces[BLACK].squares[15], 0);
    EXPECT_EQ(main_searcher().pos.pieces[BLACK].squares[1], 16);
    EXPECT_EQ(main_searcher().pos.material[WHITE], 4075);
    EXPECT_EQ(main_searcher().pos.material[BLACK], 4075);
    EXPECT_EQ(main_searcher().pos.phase[WHITE], 34);
    EXPECT_EQ(main_searcher().pos.castling, 15);
    EXPECT_EQ(main_searcher().pos.epSquare, 0);
    EXPECT_EQ(fen_of(main_searcher().pos), START_FEN);
    EXPECT_TRUE(position_is_ok(main_searcher().pos));
}

TEST_F(PositionTest, FenFieldsReadAndWritten) {
    struct Case {
        const char* in;
        const char* out;
        int castling;
        int ep;
    };
    const Case cases[] = {
        {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1",
         "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3", 15, 84},
        {"r3k2r/8/8/8/8/8/8/R3K2R w Kq - 5 40", "r3k2r/8/8/8/8/8/8/R3K2R w Kq -", 9, 0},
        {"4k3/8/8/8/8/8/8/4K3 w - -", "4k3/8/8/8/8/8/8/4K3 w - -", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        ASSERT_TRUE(set_up(main_searcher(), c.in));
        EXPECT_EQ(fen_of(main_searcher().pos), c.out);
        EXPECT_EQ(main_searcher().pos.castling, c.castling);
        EXPECT_EQ(main_searcher().pos.epSquare, c.ep);
        EXPECT_EQ(main_searcher().pos.fiftyCount, 0);
        EXPECT_EQ(main_searcher().pos.historyCount, 1);
        EXPECT_TRUE(position_is_ok(main_searcher().pos));
    }
}

TEST_F(PositionTest, KeyDependsOnSideOnlyByComplement) {
    ASSERT_TRUE(set_up(main_searcher(), "r3k2r/8/8/8/8/8/8/R3K2R w KQkq -"));
    const HashKey white = main_searcher().pos.key;
    ASSERT_TRUE(set_up(main_searcher(), "r3k2r/8/8/8/8/8/8/R3K2R b KQkq -"));
    EXPECT_EQ(main_searcher().pos.key.low, ~white.low);
    EXPECT_EQ(main_searcher().pos.key.high, ~white.high);
    // A missing side field keeps the side to move.
    ASSERT_TRUE(set_up(main_searcher(), "r3k2r/8/8/8/8/8/8/R3K2R"));
    EXPECT_EQ(main_searcher().pos.sideToMove, BLACK);
    EXPECT_EQ(main_searcher().pos.opponent, WHITE);
}

TEST_F(PositionTest, PositionsOutsideTheModelAreRefusedAndChangeNothing) {
    ASSERT_TRUE(set_up(main_searcher(), "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3"));
    const Snapshot before(main_searcher().pos);
    const char* bad[] = {
        "8/8/8/8/8/8/8/8 w - -",                                 // no kings
        "4k3/8/8/8/8/8/8/3KK3 w - -",                            // two white kings
        "4k3/8/8/8/8/8/8/8 w - -",                               // white king missing
        "P3k3/8/8/8/8/8/8/4K3 w - -",                            // pawn on the eighth rank
        "4k3/8/8/8/8/8/8/p3K3 w - -",                            // pawn on the first rank
        "4k3/8/8/8/8/8/8/4K3/8 w - -",                           // more than 64 squares
        "4k3/8/8/8/8/8/8/4K3Q w - -",                            // a man past h1
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR/Q w - -",  // past h1 again
        "NNNNNNNN/NNNNNNNN/8/8/8/8/8/k3K3 w - -",                // 17 white men
        "k7/8/PPPPPPPP/PPPPPPPP/8/8/8/4K3 w - -",                // 16 pawns before the king
        "R3k3/8/8/8/8/8/8/4K3 w - -",                            // side not to move in check
        // Boards that are not eight ranks of eight squares, which a reader
        // of a stream of squares would take for another position.
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPP/RNBQKBNR w KQkq -",   // a rank of seven
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPPP/RNBQKBNR w KQkq -", // a rank of nine
        "4k34/4/8/8/8/8/8/4K3 w - -",                            // 11 and 4 squares
        "4k3/8/8/8/8/8/4K3 w - -",                               // seven ranks
        "4k3/8/8/8/8/8/8/4K3/ w - -",                            // a ninth, empty rank
        "4k3/8/8/8/8/8/8//4K3 w - -",                            // an empty rank
        "4k3/8/8/8/8/8/8/4K2X w - -",                            // not a man
        "4k3/8/8/8/8/8/8/4K029 w - -",                           // digits outside 1..8
        "",
        "   ",
    };
    for (const char* fen : bad) {
        SCOPED_TRACE(fen);
        testing::internal::CaptureStdout();
        EXPECT_FALSE(set_up(main_searcher(), fen));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "tellusererror Illegal position\n");
        EXPECT_TRUE(Snapshot(main_searcher().pos) == before);
    }
}

TEST_F(PositionTest, ImpossibleRightsAndEnPassantSquaresAreDropped) {
    struct Case {
        const char* fen;
        int castling;
        int ep;
    };
    const Case cases[] = {
        {"4k3/8/8/8/8/8/8/4K2R w KQkq -", 1, 0},        // only the h1 rook and e1 king at home
        {"r3k3/8/8/8/8/8/8/R4K1R w KQkq -", 8, 0},      // white king off e1
        {"4k3/8/8/8/4P3/8/8/4K3 b - e3", 0, 84},        // a real double step
        {"4k3/8/8/8/4P3/8/8/4K3 w - e3", 0, 0},         // wrong side to move
        {"4k3/8/8/8/8/8/8/4K3 b - e3", 0, 0},           // no pawn beyond it
        {"4k3/8/8/8/4P3/8/4P3/4K3 b - e3", 0, 0},       // start square occupied
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6", 0, 35},       // black pawn just stepped
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d3", 0, 0},        // third rank with White to move
        {"4k3/8/8/3pP3/8/8/8/4K3 w - z9", 0, 0},        // nonsense
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        ASSERT_TRUE(set_up(main_searcher(), c.fen));
        EXPECT_EQ(main_searcher().pos.castling, c.castling);
        EXPECT_EQ(main_searcher().pos.epSquare, c.ep);
        EXPECT_TRUE(position_is_ok(main_searcher().pos));
    }
}

TEST_F(PositionTest, FlipMirrorsBoardRightsAndSide) {
    ASSERT_TRUE(set_up(main_searcher(), "r3k2r/pp3ppp/8/3pP3/8/8/PPP2PPP/R3K2R w Kq d6"));
    flip_position(main_searcher().pos);
    position_changed(main_searcher(), SearchMemory::CLEAR);
    EXPECT_EQ(fen_of(main_searcher().pos), "r3k2r/ppp2ppp/8/8/3Pp3/8/PP3PPP/R3K2R b Qk d3");
    flip_position(main_searcher().pos);
    position_changed(main_searcher(), SearchMemory::CLEAR);
    EXPECT_EQ(fen_of(main_searcher().pos), "r3k2r/pp3ppp/8/3pP3/8/8/PPP2PPP/R3K2R w Kq d6");
}

TEST_F(PositionTest, MakeMoveCases) {
    // e2e4 from the start: no en-passant square without a pawn to take.
    Move m{100, 68, PAWN_DOUBLE_PUSH, 0, 0};
    ASSERT_EQ(make_move(main_searcher(), m), 1);
    EXPECT_EQ(main_searcher().pos.epSquare, 0);
    EXPECT_EQ(main_searcher().pos.historyCount, 2);
    EXPECT_TRUE(position_is_ok(main_searcher().pos));

    // 1.e4 d5 2.e5 f5: the double step next to the e5 pawn sets f6.
    ASSERT_TRUE(set_up(main_searcher(), "rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR b KQkq -"));
    ASSERT_EQ(make_move(main_searcher(), Move{21, 53, PAWN_DOUBLE_PUSH, 0, 0}), 1);
    EXPECT_EQ(main_searcher().pos.epSquare, 37);
    ASSERT_EQ(make_move(main_searcher(), Move{52, 37, EN_PASSANT, 0, 0}), 1);
    EXPECT_EQ(main_searcher().pos.material[BLACK], 3975);
    EXPECT_EQ(main_searcher().pos.board[53].type, EMPTY);
    EXPECT_TRUE(position_is_ok(main_searcher().pos));

    // Castling king side and back.
    ASSERT_TRUE(set_up(main_searcher(), "r3k2r/8/8/8/8/8/8/R3K2R w KQkq -"));
    const Snapshot before(main_searcher().pos);
    ASSERT_EQ(make_move(main_searcher(), Move{116, 118, CASTLE_KINGSIDE, 0, 0}), 1);
    EXPECT_EQ(main_searcher().pos.board[118].type, KING);
    EXPECT_EQ(main_searcher().pos.board[117].type, ROOK);
    EXPECT_EQ(main_searcher().pos.castling, 4 | 8 | 16);
    EXPECT_TRUE(position_is_ok(main_searcher().pos));
    unmake_move(main_searcher());
    EXPECT_TRUE(Snapshot(main_searcher().pos) == before);

    // A rook leaving a1 loses the queen-side right; taking on h8 removes k.
    ASSERT_EQ(make_move(main_searcher(), Move{112, 113, PIECE_MOVE, 0, 0}), 1);
    EXPECT_EQ(main_searcher().pos.castling, 1 | 4 | 8);
    ASSERT_TRUE(set_up(main_searcher(), "r3k2r/8/8/8/8/8/8/R3K2R w KQkq -"));
    ASSERT_EQ(make_move(main_searcher(), Move{119, 7, CAPTURE, 0, 0}), 1);
    EXPECT_EQ(main_searcher().pos.castling, 2 | 8);

    // Under-promotion keeps the slot and adds a knight's worth.
    ASSERT_TRUE(set_up(main_searcher(), "4k3/6P1/8/8/8/8/8/4K3 w - -"));
    const int slot = main_searcher().pos.board[22].slot;
    ASSERT_EQ(make_move(main_searcher(), Move{22, 6, PROMOTE_KNIGHT, 0, 0}), 1);
    EXPECT_EQ(main_searcher().pos.material[WHITE], 325);
    EXPECT_EQ(main_searcher().pos.phase[WHITE], 3);
    EXPECT_EQ(main_searcher().pos.board[6].slot, slot);
    unmake_move(main_searcher());
    EXPECT_EQ(main_searcher().pos.board[22].type, PAWN);
    EXPECT_EQ(main_searcher().pos.material[WHITE], 100);
}

TEST_F(PositionTest, RefusedMoveChangesNothingAndNullMoveOnlyFlipsSide) {
    // The knight on d2 is pinned by the bishop on b4.
    ASSERT_TRUE(set_up(main_searcher(), "4k3/8/8/8/1b6/8/3N4/4K3 w - -"));
    const Snapshot before(main_searcher().pos);
    const int plyBefore = main_searcher().ply;
    EXPECT_EQ(make_move(main_searcher(), Move{99, 66, PIECE_MOVE, 0, 0}), 0);
    EXPECT_TRUE(Snapshot(main_searcher().pos) == before);
    EXPECT_EQ(main_searcher().ply, plyBefore);

    ASSERT_EQ(make_move(main_searcher(), NO_MOVE_FILLER), 1);
    EXPECT_EQ(main_searcher().pos.sideToMove, BLACK);
    EXPECT_EQ(main_searcher().pos.key.low, ~before.key.low);
    EXPECT_EQ(main_searcher().pos.historyCount, before.historyCount);
    EXPECT_EQ(main_searcher().ply, plyBefore + 1);
}

// Unmake after the Position was overwritten by a copy: here a copy of this
// game taken before other moves were played from the same point, which
// reach the same position by another order. The copies of the attack words
// made for those moves must not be used for the saved game's moves.
TEST_F(PositionTest, UnmakeAfterThePositionWasOverwrittenRestoresEverything) {
    const Move nf3{118, 85, PIECE_MOVE, 0, 0}, nc3{113, 82, PIECE_MOVE, 0, 0};
    const Move nf6{6, 37, PIECE_MOVE, 0, 0}, nc6{1, 34, PIECE_MOVE, 0, 0};
    const Snapshot start(main_searcher().pos);
    static Position saved;
    for (const Move& m : {nf3, nf6, nc3}) ASSERT_EQ(make_move(main_searcher(), m), 1);
    const Snapshot afterThree(main_searcher().pos);
    saved = main_searcher().pos;
    for (int i = 0; i < 3; ++i) unmake_move(main_searcher());
    for (const Move& m : {nc3, nf6, nf3, nc6}) ASSERT_EQ(make_move(main_searcher(), m), 1);
    for (int i = 0; i < 4; ++i) unmake_move(main_searcher());
    main_searcher().pos = saved;
    ASSERT_TRUE(Snapshot(main_searcher().pos) == afterThree);
    for (int i = 0; i < 3; ++i) {
        unmake_move(main_searcher());
        ASSERT_TRUE(position_is_ok(main_searcher().pos)) << "after taking back " << i + 1;
    }
    EXPECT_TRUE(Snapshot(main_searcher().pos) == start);
}

// Random games from varied positions: every make/unmake pair restores the
// position bit for bit, and the incremental maps and key always equal a
// rebuild.
TEST_F(PositionTest, RandomGamesKeepEveryInvariant) {
    const char* starts[] = {
        START_FEN,
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq -",
        "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ -",
        "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - -",
    };
    std::mt19937 rng(12345);
    for (const char* fen : starts) {
        for (int game = 0; game < 10; ++game) {
            ASSERT_TRUE(set_up(main_searcher(), fen));
            for (int moveNo = 0; moveNo < 80; ++moveNo) {
                main_searcher().ply = 1;
                generate_moves(main_searcher());
                std::vector<Move> moves(ply_begin(main_searcher()), ply_end(main_searcher()));
                // Every generated move: played and taken back, or refused,
                // with nothing changed either way.
                const Snapshot before(main_searcher().pos);
                std::vector<Move> legal;
                for (const Move& m : moves) {
                    main_searcher().ply = 1;
                    if (make_move(main_searcher(), m)) {
                        ASSERT_TRUE(position_is_ok(main_searcher().pos)) << fen;
                        unmake_move(main_searcher());
                        legal.push_back(m);
                    }
                    ASSERT_TRUE(Snapshot(main_searcher().pos) == before) << fen << " move " << int(m.from) << "-" << int(m.to);
                }
                if (legal.empty()) break;
                main_searcher().ply = 1;
                ASSERT_EQ(make_move(main_searcher(), legal[rng() % legal.size()]), 1);
            }
        }
    }
}

}  // namespace
