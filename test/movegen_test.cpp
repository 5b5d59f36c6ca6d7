// Move stack, generators and the services around them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "movegen/movegen.h"
#include "movegen/movestack.h"
#include "perft/perft.h"
#include "position/makemove.h"
#include "position/movetext.h"
#include "position/position.h"
#include "position/tables.h"
#include "search/tt.h"
#include "search/threads.h"

namespace {

// Turns a name such as "e2" into an index with 16 per rank, counted from a8 = 0: e2 is 4 + 16 * 6
// = 100 and h1 is 7 + 16 * 7 = 119. The text must be a file letter followed by a rank digit, as
// nothing here checks it.
Square square(const char* text) { return (text[0] - 'a') + 16 * ('8' - text[1]); }

// The longest text is a promotion such as "b7a8n", five characters and the terminator, so eight
// bytes are enough. Returning a string copies the text out of the local buffer.
std::string coord(const Move& m) {
    char buffer[8];
    move_to_coord(m, buffer);
    return buffer;
}

// The current list as "coord type score" triples, in list order.
struct Listed {
    // A copy of what the tests compare. It stays valid when the move stack is overwritten by the
    // next generation, which a pointer into the stack would not.
    std::string coord;
    int type;
    int score;
    // Member by member equality lets whole vectors be compared with one EXPECT_EQ, so a wrong
    // order fails just as a wrong score does.
    bool operator==(const Listed&) const = default;
};

// GoogleTest uses this to print a failed comparison as, for example, "e2e4/type/36" instead of raw
// bytes.
std::ostream& operator<<(std::ostream& os, const Listed& l) {
    return os << l.coord << "/" << l.type << "/" << l.score;
}

// Reads the list of the current ply, from ply_begin up to but not including ply_end. With fromText
// only the moves leaving that square are kept, still in list order; null keeps them all.
std::vector<Listed> listed(const char* fromText = nullptr) {
    std::vector<Listed> out;
    for (const Move* m = ply_begin(main_searcher()); m < ply_end(main_searcher()); ++m)
        if (!fromText || m->from == square(fromText)) out.push_back({coord(*m), m->type, m->score});
    return out;
}

// The type is part of the match because four promotions share the same two squares. The result
// points into the move stack, so read it before the list is generated again; it is null when the
// move is not listed, which some tests expect and others must rule out before using it.
const Move* find_move(const char* from, const char* to, int type) {
    for (const Move* m = ply_begin(main_searcher()); m < ply_end(main_searcher()); ++m)
        if (m->from == square(from) && m->to == square(to) && m->type == type) return m;
    return nullptr;
}

// Piece-square gain of a move, the part of every ordering score that is
// not the bonus.
int gain(int piece, int side, const char* from, const char* to) {
    // Expected scores are written as bonus plus this difference, so the tests pin the bonuses and
    // do not depend on the values in the piece-square table.
    return pieceSquare[piece][side][square(to)] - pieceSquare[piece][side][square(from)];
}

// Shared by the four suite names aliased below. The tests all work on the one main searcher, so
// whatever a test changes by hand there can reach the next test unless it is cleared or put back.
class MoveGenFixture : public testing::Test {
protected:
    // The square and attack data must exist before any position is set up; once per suite is
    // enough because the tests only read the tables.
    static void SetUpTestSuite() { init_tables(); }

    void SetUp() override { clear_ordering_moves(main_searcher()); }

    // After this the list of ply 1 is already generated, which is why many tests read it straight
    // away. A failed ASSERT here leaves only this helper, not the calling test, so the FEN is
    // printed to find the cause.
    static void setup(const char* fen) {
        ASSERT_TRUE(set_up(main_searcher(), fen)) << fen;
        clear_ordering_moves(main_searcher());
    }

    // A move as the command loop plays it: back to ply 1, fresh list.
    static void play(const char* text) {
        // parse_move needs the position before the move. Resetting the stack after make_move puts
        // the searcher back at ply 1 with the move kept on the board, so the following generation
        // lists the replies there, and several calls in a row do not climb through the plies.
        Move m;
        ASSERT_TRUE(parse_move(main_searcher(), text, m)) << text;
        ASSERT_TRUE(make_move(main_searcher(), m)) << text;
        reset_move_stack(main_searcher());
        generate_moves(main_searcher());
    }
};

using MoveGenStack = MoveGenFixture;
using MoveGen = MoveGenFixture;
using MoveGenCaptures = MoveGenFixture;
using MoveGenValidate = MoveGenFixture;

// A ply's list begins where the list of the ply below ends. With plyEnd[1] still at the start of
// the stack, the list of ply 2 opens at that same address and is empty.
TEST_F(MoveGenStack, OpeningAListAboveAnEmptyOneStartsWhereThatOneStarts) {
    setup(START_FEN);
    reset_move_stack(main_searcher());
    EXPECT_EQ(main_searcher().plyEnd[0], main_searcher().moveStack);
    EXPECT_EQ(main_searcher().plyEnd[1], main_searcher().moveStack);
    // The ply is set by hand, without a move on the board, so it has to be put back to 1 at the
    // end for the tests that follow.
    main_searcher().ply = 2;
    open_ply_list(main_searcher());
    EXPECT_EQ(main_searcher().plyEnd[2], main_searcher().moveStack);
    EXPECT_EQ(ply_count(main_searcher()), 0);
    main_searcher().ply = 1;
}

// The last argument of push_move is the bonus. A hash move gets a fixed score and so does a
// killer, both without bonus or gain; other moves get the history count shifted right, plus bonus,
// plus gain. For b1c3 that is 100 >> 2 = 25, then 2, then the gain.
TEST_F(MoveGenStack, ScoringRuleTakesHashThenKillersThenHistory) {
    setup(START_FEN);
    main_searcher().hashMove[1] = {uint8_t(square("e2")), uint8_t(square("e4")), PAWN_DOUBLE_PUSH, 0, 0};
    main_searcher().killer1[1] = {uint8_t(square("g1")), uint8_t(square("f3")), PIECE_MOVE, 0, 0};
    // Both killer slots hold the same move, so the score of 149 shows that the first slot is asked
    // first. Once that slot is emptied below, the same move falls to the second slot and gets 148.
    main_searcher().killer2[1] = {uint8_t(square("g1")), uint8_t(square("f3")), PIECE_MOVE, 0, 0};
    main_searcher().history[WHITE][square("b1")][square("c3")] = 100;
    main_searcher().historyShift[WHITE] = 2;

    open_ply_list(main_searcher());
    push_move(main_searcher(), square("e2"), square("e4"), PAWN_DOUBLE_PUSH, 4);
    push_move(main_searcher(), square("e2"), square("e4"), PAWN_PUSH, 4);  // type differs: no hash match
    push_move(main_searcher(), square("g1"), square("f3"), PIECE_MOVE, 2);
    push_move(main_searcher(), square("b1"), square("c3"), PIECE_MOVE, 2);
    const std::vector<Listed> expected = {
        {"e2e4", PAWN_DOUBLE_PUSH, 1000000},
        {"e2e4", PAWN_PUSH, 4 + gain(PAWN, WHITE, "e2", "e4")},
        {"g1f3", PIECE_MOVE, 149},
        {"b1c3", PIECE_MOVE, 25 + 2 + gain(KNIGHT, WHITE, "b1", "c3")},
    };
    EXPECT_EQ(listed(), expected);

    main_searcher().killer1[1] = NO_MOVE_FILLER;
    // Opening the list again drops the four moves pushed before, so ply_begin is the newly pushed
    // knight move.
    open_ply_list(main_searcher());
    push_move(main_searcher(), square("g1"), square("f3"), PIECE_MOVE, 2);
    EXPECT_EQ(ply_begin(main_searcher())->score, 148);
    // The history table belongs to the shared searcher, so the entry and the shift are set back by
    // hand; left in place they would raise the score of b1c3 in later tests.
    main_searcher().history[WHITE][square("b1")][square("c3")] = 0;
    main_searcher().historyShift[WHITE] = 0;
}

// All four promotions on g8 have the same from and to squares. Only the one whose type equals the
// hash move's gets 1000000; the knight promotion keeps its ordinary score of -1000 plus the gain.
TEST_F(MoveGenStack, HashMoveOfAnotherPromotionTypeGetsNoHashScore) {
    setup("4k3/6P1/8/8/8/8/8/4K3 w - -");
    main_searcher().hashMove[1] = {uint8_t(square("g7")), uint8_t(square("g8")), PROMOTE_QUEEN, 0, 0};
    generate_moves(main_searcher());
    EXPECT_EQ(find_move("g7", "g8", PROMOTE_QUEEN)->score, 1000000);
    EXPECT_EQ(find_move("g7", "g8", PROMOTE_KNIGHT)->score,
              -1000 + gain(PAWN, WHITE, "g7", "g8"));
}

// Four pushes of one pawn with the given scores; the to square tells them apart.
void push_scored(std::initializer_list<int> scores) {
    // There are four targets, so at most four scores may be passed. The moves need not be
    // playable: push_move only appends, and the score it computes is replaced right after by the
    // given one.
    const char* targets[] = {"e3", "e4", "d3", "f3"};
    open_ply_list(main_searcher());
    int i = 0;
    for (int s : scores) {
        push_move(main_searcher(), square("e2"), square(targets[i++]), PAWN_PUSH, 0);
        (ply_end(main_searcher()) - 1)->score = s;
    }
}

// With scores 5, 9, 9, 1 the first 9, e2e4, must come to the front, and the equal e2d3 must wait.
// The second call starts one place further on, so it sees 5, 9, 1 and brings e2d3 to index 1
// without touching the move already picked.
TEST_F(MoveGenStack, PickNextMoveBringsTheFirstBestToTheCursor) {
    setup(START_FEN);
    push_scored({5, 9, 9, 1});
    pick_next_move(main_searcher(), ply_begin(main_searcher()));
    const std::vector<Listed> expected = {
        {"e2e4", PAWN_PUSH, 9}, {"e2e3", PAWN_PUSH, 5}, {"e2d3", PAWN_PUSH, 9}, {"e2f3", PAWN_PUSH, 1}};
    EXPECT_EQ(listed(), expected);
    pick_next_move(main_searcher(), ply_begin(main_searcher()) + 1);
    EXPECT_EQ(listed()[1].coord, "e2d3");
}

// Scores 3, 7, 3, 7 become 7, 7, 3, 3. Within each pair the earlier push stays first, so e2e4
// precedes e2f3 and e2e3 precedes e2d3; moves with equal scores therefore keep generation order.
TEST_F(MoveGenStack, SortMovesIsStableAndHighestFirst) {
    setup(START_FEN);
    push_scored({3, 7, 3, 7});
    sort_moves(main_searcher());
    const std::vector<Listed> expected = {
        {"e2e4", PAWN_PUSH, 7}, {"e2f3", PAWN_PUSH, 7}, {"e2e3", PAWN_PUSH, 3}, {"e2d3", PAWN_PUSH, 3}};
    EXPECT_EQ(listed(), expected);
}

// Pins the order as well as the scores: pawns from the a-file to the h-file with the double push
// before the single one, then the g1 knight before the b1 knight. A change of order would alter
// which of two equally scored moves is tried first.
TEST_F(MoveGen, StartPositionGivesTwentyMovesInGenerationOrder) {
    setup(START_FEN);
    const std::vector<std::pair<const char*, int>> expected = {
        {"a2a4", 6}, {"a2a3", 5}, {"b2b4", 8}, {"b2b3", 6}, {"c2c4", 18}, {"c2c3", 11},
        {"d2d4", 36}, {"d2d3", 22}, {"e2e4", 36}, {"e2e3", 22}, {"f2f4", 16}, {"f2f3", 3},
        {"g2g4", 8}, {"g2g3", 6}, {"h2h4", 6}, {"h2h3", 5}, {"g1f3", 13}, {"g1h3", 2},
        {"b1a3", 2}, {"b1c3", 13}};
    const auto got = listed();
    // The sizes must agree before the loop, since it indexes both vectors with the same counter.
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].coord, expected[i].first) << i;
        EXPECT_EQ(got[i].score, expected[i].second) << got[i].coord;
    }
    // Black's reply list mirrors it.
    play("e2e4");
    EXPECT_EQ(ply_count(main_searcher()), 20);
    EXPECT_EQ(find_move("e7", "e5", PAWN_DOUBLE_PUSH)->score, 36);
}

TEST_F(MoveGen, AttackedKnightGetsTheEscapeBonusOnEveryMove) {
    // Nd4 is hit by the c5 pawn; e6 is defended by f7.
    setup("4k3/5p2/4p3/2p5/3N4/8/8/4K3 w - -");
    EXPECT_EQ(find_move("d4", "b3", PIECE_MOVE)->score, 16 + gain(KNIGHT, WHITE, "d4", "b3"));
    EXPECT_EQ(find_move("d4", "f5", PIECE_MOVE)->score, 16 + gain(KNIGHT, WHITE, "d4", "f5"));
    // A capture scores victim 100, capture bonus 150 and the escape bonus 16; because e6 is
    // defended, the knight's own 325 is taken off, which leaves -59 before the gain. That puts it
    // behind the killers, the lower of which scores 148.
    EXPECT_EQ(find_move("d4", "e6", CAPTURE)->score,
              100 + 150 + 16 - 325 + gain(KNIGHT, WHITE, "d4", "e6"));
    EXPECT_LT(find_move("d4", "e6", CAPTURE)->score, 148);

    // The same knight without the c5 pawn is not attacked, so the bonus drops from 16 to the plain
    // 2 for a quiet move.
    setup("4k3/5p2/4p3/8/3N4/8/8/4K3 w - -");
    EXPECT_EQ(find_move("d4", "b3", PIECE_MOVE)->score, 2 + gain(KNIGHT, WHITE, "d4", "b3"));
}

TEST_F(MoveGen, PieceBonusesFollowTheTableForEachType) {
    // The d5 rook, defended by e6, attacks the d1 queen (escape bonus 45);
    // the a7 pawn is undefended; the h6 knight is defended by g8.
    setup("4k1n1/p7/4p2n/3r4/8/8/8/R1BQK3 w - -");
    // The queen's own 975 is taken off because e6 defends the rook: 500 + 150 + 45 - 975 = -280.
    // The capture of the loose a7 pawn below has no such deduction and keeps 251.
    EXPECT_EQ(find_move("d1", "d5", CAPTURE)->score, 500 + 150 + 45 - 975 + gain(QUEEN, WHITE, "d1", "d5"));
    EXPECT_EQ(find_move("d1", "d3", PIECE_MOVE)->score, 45 + gain(QUEEN, WHITE, "d1", "d3"));
    EXPECT_EQ(find_move("a1", "a7", CAPTURE)->score, 100 + 150 + 1 + gain(ROOK, WHITE, "a1", "a7"));
    EXPECT_EQ(find_move("a1", "a4", PIECE_MOVE)->score, 1 + gain(ROOK, WHITE, "a1", "a4"));
    EXPECT_EQ(find_move("c1", "h6", CAPTURE)->score, 325 + 150 + 2 - 325 + gain(BISHOP, WHITE, "c1", "h6"));
    EXPECT_EQ(find_move("e1", "f2", PIECE_MOVE)->score, -4 + gain(KING, WHITE, "e1", "f2"));
    // The king never steps onto an attacked square.
    EXPECT_EQ(find_move("e1", "d2", PIECE_MOVE), nullptr);
}

// The push to b8 comes as queen, rook, bishop, knight, then the capture on a8 in the same order.
// Only the queen promotion adds the victim: 500 + 150 + 160 = 810. Under-promotions get -1000 even
// when they take the rook, and the gain is read from the pawn's table throughout.
TEST_F(MoveGen, PawnPromotionsComeQueenFirstThenUnderPromotions) {
    setup("r3k3/1P6/8/8/8/8/8/4K3 w - -");
    const int push = gain(PAWN, WHITE, "b7", "b8");
    const int take = gain(PAWN, WHITE, "b7", "a8");
    const std::vector<Listed> expected = {
        {"b7b8q", PROMOTE_QUEEN, 160 + push},
        {"b7b8r", PROMOTE_ROOK, -1000 + push},
        {"b7b8b", PROMOTE_BISHOP, -1000 + push},
        {"b7b8n", PROMOTE_KNIGHT, -1000 + push},
        {"b7a8q", CAPTURE_PROMOTE_QUEEN, 500 + 150 + 160 + take},
        {"b7a8r", CAPTURE_PROMOTE_ROOK, -1000 + take},
        {"b7a8b", CAPTURE_PROMOTE_BISHOP, -1000 + take},
        {"b7a8n", CAPTURE_PROMOTE_KNIGHT, -1000 + take},
    };
    EXPECT_EQ(listed("b7"), expected);
}

TEST_F(MoveGen, PawnPushesAndCapturesCarryTheAdvanceBonus) {
    // e4 takes a knight on d5 that c6 defends; the f6 pawn stands on its
    // sixth rank.
    setup("4k3/8/2p2P2/3n4/4P3/8/8/4K3 w - -");
    // For a pawn, a defended victim lowers the capture bonus from 150 to 50, but the pawn's own
    // value is not taken off: 325 + 50 + 3 = 378 before the gain.
    EXPECT_EQ(find_move("e4", "d5", CAPTURE)->score, 325 + 50 + 3 + gain(PAWN, WHITE, "e4", "d5"));
    EXPECT_EQ(find_move("e4", "e5", PAWN_PUSH)->score, 3 + gain(PAWN, WHITE, "e4", "e5"));
    EXPECT_EQ(find_move("f6", "f7", PAWN_PUSH)->score, 10 + gain(PAWN, WHITE, "f6", "f7"));
    // One push and one capture are all: the pawn has left its first rank, so there is no double
    // push, and f5 holds nothing to take.
    EXPECT_EQ(listed("e4").size(), 2u);
}

// Castling has a fixed score without a gain, 139 or 140, just below the second killer's 148.
TEST_F(MoveGen, CastlingScoresAndConditions) {
    setup("r3k2r/8/8/8/8/8/8/R3K2R w KQkq -");
    EXPECT_EQ(find_move("e1", "g1", CASTLE_KINGSIDE)->score, 139);
    EXPECT_EQ(find_move("e1", "c1", CASTLE_QUEENSIDE)->score, 140);
    // After this move the white rook looks down the open b-file at b8. Black may still castle on
    // the queen side, since only the squares the king stands on or passes must be free of attack.
    play("a1b1");
    EXPECT_NE(find_move("e8", "g8", CASTLE_KINGSIDE), nullptr);
    EXPECT_NE(find_move("e8", "c8", CASTLE_QUEENSIDE), nullptr);

    // A bishop on f1's diagonal stops the king side only.
    setup("4k3/8/b7/8/8/8/8/R3K2R w KQ -");
    EXPECT_EQ(find_move("e1", "g1", CASTLE_KINGSIDE), nullptr);
    EXPECT_NE(find_move("e1", "c1", CASTLE_QUEENSIDE), nullptr);
    // b1 may be attacked; d1 may not.
    setup("1r2k3/8/8/8/8/8/8/R3K3 w Q -");
    EXPECT_NE(find_move("e1", "c1", CASTLE_QUEENSIDE), nullptr);
    setup("3rk3/8/8/8/8/8/8/R3K3 w Q -");
    EXPECT_EQ(find_move("e1", "c1", CASTLE_QUEENSIDE), nullptr);
    // b1 must be empty.
    setup("4k3/8/8/8/8/8/8/RN2K3 w Q -");
    EXPECT_EQ(find_move("e1", "c1", CASTLE_QUEENSIDE), nullptr);
    // Not out of check, and not without the right.
    setup("4k3/8/8/8/8/8/4r3/R3K2R w KQ -");
    EXPECT_EQ(find_move("e1", "g1", CASTLE_KINGSIDE), nullptr);
    EXPECT_EQ(find_move("e1", "c1", CASTLE_QUEENSIDE), nullptr);
    setup("4k3/8/8/8/8/8/8/R3K2R w - -");
    EXPECT_EQ(find_move("e1", "g1", CASTLE_KINGSIDE), nullptr);
}

// The en passant square uses 0 for "none", which is also the index of a8. The generator has to
// test for 0 before comparing squares, or the b7 pawn would be offered a capture on an empty
// corner.
TEST_F(MoveGen, EnPassantOnlyForASetSquare) {
    // Square 0 (a8) is b7's diagonal target, but 0 means no en-passant square.
    setup("4k3/1P6/8/8/8/8/8/4K3 w - -");
    for (const Move* m = ply_begin(main_searcher()); m < ply_end(main_searcher()); ++m) EXPECT_NE(m->type, EN_PASSANT);

    setup("4k3/8/8/3PpP2/8/8/8/4K3 w - e6");
    ASSERT_NE(find_move("d5", "e6", EN_PASSANT), nullptr);
    ASSERT_NE(find_move("f5", "e6", EN_PASSANT), nullptr);
    // From e8 the king does not reach e6, so the captured pawn counts 100 + 150. With the king on
    // f7 in the next position e6 is defended and the bonus falls to 50, giving 150.
    EXPECT_EQ(find_move("d5", "e6", EN_PASSANT)->score, 250 + gain(PAWN, WHITE, "d5", "e6"));
    // Defended target square: 150.
    setup("8/5k2/8/3PpP2/8/8/8/4K3 w - e6");
    EXPECT_EQ(find_move("f5", "e6", EN_PASSANT)->score, 150 + gain(PAWN, WHITE, "f5", "e6"));

    // A double push sets it when an enemy pawn stands beside.
    setup("4k3/8/8/8/2p5/8/3P4/4K3 w - -");
    play("d2d4");
    EXPECT_NE(find_move("c4", "d3", EN_PASSANT), nullptr);
}

// The h5 queen checks along the diagonal through g6 and f7. a7a6 does nothing about it and is
// listed all the same; refusing such moves is left to filter_evasions and make_move.
TEST_F(MoveGen, InCheckTheListStillHoldsEveryPseudoLegalMove) {
    setup(START_FEN);
    play("e2e4");
    play("f7f6");
    play("d1h5");
    EXPECT_TRUE(in_check(main_searcher()));
    EXPECT_NE(find_move("a7", "a6", PAWN_PUSH), nullptr);
    EXPECT_NE(find_move("g7", "g6", PAWN_PUSH), nullptr);
}

TEST_F(MoveGen, BlackListMirrorsWhiteList) {
    // The mirrored position gives the mirrored moves with the same scores.
    const char* white = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -";
    setup(white);
    std::vector<Listed> whiteMoves = listed();
    // The white list was copied first because generating again overwrites it. The flip changes the
    // position directly, so position_changed has to follow before anything is generated from it.
    flip_position(main_searcher().pos);
    position_changed(main_searcher(), SearchMemory::CLEAR);
    clear_ordering_moves(main_searcher());
    generate_moves(main_searcher());
    std::vector<Listed> blackMoves;
    for (const Move* m = ply_begin(main_searcher()); m < ply_end(main_searcher()); ++m) {
        // Squares are mirrored back on a copy, so the two lists can be compared in White's
        // coordinates and the move stack is left as generated.
        Move mirrored = *m;
        mirrored.from = uint8_t(mirror_square(m->from));
        mirrored.to = uint8_t(mirror_square(m->to));
        blackMoves.push_back({coord(mirrored), m->type, m->score});
    }
    // Both lists are sorted by the same key since mirroring the board need not keep the generation
    // order. The scores are not in the key, so a score that differs shows up as a mismatch and not
    // as a different order.
    std::sort(whiteMoves.begin(), whiteMoves.end(),
              [](const Listed& a, const Listed& b) { return a.coord + char(a.type) < b.coord + char(b.type); });
    std::sort(blackMoves.begin(), blackMoves.end(),
              [](const Listed& a, const Listed& b) { return a.coord + char(a.type) < b.coord + char(b.type); });
    EXPECT_EQ(whiteMoves, blackMoves);
}

// The new moves land after the twenty already there, so the caller must open the list. The
// knight's two moves are the last two entries, f3 before h3.
TEST_F(MoveGen, PerPieceRoutinesAppendWithoutOpening) {
    setup(START_FEN);
    const int before = ply_count(main_searcher());
    generate_man_moves(main_searcher(), WHITE, square("g1"), KNIGHT);
    EXPECT_EQ(ply_count(main_searcher()), before + 2);
    EXPECT_EQ(coord(*(ply_end(main_searcher()) - 2)), "g1f3");
}

// Feeds the given keys to the generator's wait, captures what it prints.
std::string with_keys(const char* keys, void (*body)()) {
    // Standard input is replaced by the read end of a pipe while body runs. The keys are written
    // beforehand, which works without a reader because a few bytes fit in the pipe's buffer.
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return "pipe failed";
    const ssize_t n = write(pipeFds[1], keys, std::char_traits<char>::length(keys));
    // With the write end closed, a read beyond the last key returns end of file instead of
    // blocking the test run.
    close(pipeFds[1]);
    const int savedIn = dup(0);
    dup2(pipeFds[0], 0);
    close(pipeFds[0]);
    testing::internal::CaptureStdout();
    body();
    std::string out = testing::internal::GetCapturedStdout();
    dup2(savedIn, 0);
    close(savedIn);
    // If body read to the end of the pipe, stdin keeps its end-of-file flag even after descriptor
    // 0 is restored; clearing it lets later reads work again.
    clearerr(stdin);
    return n > 0 ? out : "write failed";
}

TEST_F(MoveGen, CorruptSlotIsReportedAndSkipped) {
    setup("4k3/p7/8/8/8/8/8/4K2R b K -");
    // The slot that held the a7 pawn now names a5, index 48, where the board is empty. The
    // generator prints that index, waits for a key and goes on, so the pawn gets no moves and the
    // king's five remain.
    main_searcher().pos.pieces[BLACK].squares[1] = square("a5");  // no piece there
    const std::string black = with_keys("x", [] { generate_moves(main_searcher()); });
    EXPECT_EQ(black, "ply:1 no black piece to gen moves for at 48 ");
    EXPECT_EQ(ply_count(main_searcher()), 5);  // the king's moves

    // White walks back through the line before going on.
    setup("4k3/p7/8/8/8/8/8/N3K3 w - -");
    for (const char* text : {"e1e2", "a7a6"}) {  // as the search gets there
        Move m;
        ASSERT_TRUE(parse_move(main_searcher(), text, m));
        ASSERT_TRUE(make_move(main_searcher(), m));
        generate_moves(main_searcher());
    }
    // The moves above were made without play(), which would have gone back to ply 1. Two moves
    // deep, the searcher has something to take back when the bad slot is met.
    ASSERT_EQ(main_searcher().ply, 3);
    main_searcher().pos.pieces[WHITE].squares[15] = square("c3");
    const std::string white = with_keys("xy", [] { generate_moves(main_searcher()); });
    // Index 82 is c3. Only the start of the output is compared, up to the first characters of the
    // printed board, hence the search anchored at position 0.
    EXPECT_EQ(white.rfind("ply:3 no white piece[15] to gen moves for at 82 \n    a    b", 0), 0u);
    EXPECT_EQ(main_searcher().ply, 1);
    EXPECT_EQ(main_searcher().pos.historyCount, 1);
    EXPECT_EQ(main_searcher().pos.sideToMove, WHITE);
    EXPECT_EQ(main_searcher().pos.board[square("e1")].type, KING);
    // Slot 15 is where the a1 knight was. With that one entry repaired the whole position passes
    // its check, which shows that the walk back undid both moves completely.
    main_searcher().pos.pieces[WHITE].squares[15] = square("a1");
    EXPECT_TRUE(position_is_ok(main_searcher().pos));
}

TEST_F(MoveGenCaptures, StartPositionHasNone) {
    setup(START_FEN);
    generate_captures(main_searcher());
    EXPECT_EQ(ply_count(main_searcher()), 0);
}

// Castling counts as worth looking at even in the capture list and keeps its score of 139. The
// other quiet king and rook moves are left out.
TEST_F(MoveGenCaptures, CastlingIsTheOnlyMoveWithoutCaptures) {
    setup("4k3/8/8/8/8/8/8/4K2R w K -");
    generate_captures(main_searcher());
    const std::vector<Listed> expected = {{"e1g1", CASTLE_KINGSIDE, 139}};
    EXPECT_EQ(listed(), expected);
}

TEST_F(MoveGenCaptures, QueenPromotionsOnly) {
    setup("1n2k3/P7/8/8/8/8/8/4K3 w - -");
    generate_captures(main_searcher());
    const std::vector<Listed> expected = {
        {"a7a8q", PROMOTE_QUEEN, 160 + gain(PAWN, WHITE, "a7", "a8")},
        {"a7b8q", CAPTURE_PROMOTE_QUEEN, 325 + 150 + 160 + gain(PAWN, WHITE, "a7", "b8")},
    };
    EXPECT_EQ(listed(), expected);
}

// Each case lists the two expected bonuses without the gain. For the pawn they are 325 + 50 = 375
// here and 378 with the advance bonus; for the rook 100 + 150 = 250 and 251. The king's -4 for a
// quiet step does not apply to captures, so both lists say 475.
TEST_F(MoveGenCaptures, BonusesDifferFromTheFullGenerator) {
    struct Case {
        const char* fen;
        const char* from;
        const char* to;
        int piece;
        int captureBonus;
        int fullBonus;
    };
    const Case cases[] = {
        // Pawn takes a defended knight: no advance bonus here.
        {"4k3/8/4p3/3n4/4P3/8/8/4K3 w - -", "e4", "d5", PAWN, 375, 378},
        // Unattacked rook takes an undefended pawn: no escape bonus here.
        {"4k3/8/8/8/8/8/p7/R3K3 w - -", "a1", "a2", ROOK, 250, 251},
        {"4k3/8/8/8/8/8/3n4/4K3 w - -", "e1", "d2", KING, 475, 475},
        // Attacked knight: the escape bonus stays.
        {"4k3/8/8/2p5/3N4/8/4p3/4K3 w - -", "d4", "e2", KNIGHT, 100 + 150 + 16, 100 + 150 + 16},
    };
    for (const Case& c : cases) {
        setup(c.fen);
        const int g = gain(c.piece, WHITE, c.from, c.to);
        ASSERT_NE(find_move(c.from, c.to, CAPTURE), nullptr) << c.fen;
        // The full list is read first because generate_captures replaces it on the same ply.
        EXPECT_EQ(find_move(c.from, c.to, CAPTURE)->score, c.fullBonus + g) << c.fen;
        generate_captures(main_searcher());
        ASSERT_NE(find_move(c.from, c.to, CAPTURE), nullptr) << c.fen;
        EXPECT_EQ(find_move(c.from, c.to, CAPTURE)->score, c.captureBonus + g) << c.fen;
    }
    // The same for Black.
    setup("4k3/3N4/8/8/8/8/8/4K3 b - -");
    generate_captures(main_searcher());
    EXPECT_EQ(find_move("e8", "d7", CAPTURE)->score, 475 + gain(KING, BLACK, "e8", "d7"));
}

TEST_F(MoveGenCaptures, CapturesAreTheFullListsCapturesInTheSameOrder) {
    const char* fens[] = {
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq -",
        "r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ -",
        "rnbqkbnr/pppp1pp1/8/3Pp2p/3Q4/8/PPP1PPPP/RNB1KBNR w KQkq e6",
    };
    for (const char* fen : fens) {
        setup(fen);
        std::vector<std::string> fromFull;
        for (const Move* m = ply_begin(main_searcher()); m < ply_end(main_searcher()); ++m) {
            const bool wanted = is_capture(m->type) || m->type == PROMOTE_QUEEN ||
                                m->type == CASTLE_KINGSIDE || m->type == CASTLE_QUEENSIDE;
            // is_capture is also true for promotions that take something, so the rook, bishop and
            // knight ones have to be removed again to match a list that promotes to queens only.
            const bool under = m->type == CAPTURE_PROMOTE_ROOK || m->type == CAPTURE_PROMOTE_BISHOP ||
                               m->type == CAPTURE_PROMOTE_KNIGHT;
            if (wanted && !under) fromFull.push_back(coord(*m));
        }
        generate_captures(main_searcher());
        std::vector<std::string> captures;
        for (const Move* m = ply_begin(main_searcher()); m < ply_end(main_searcher()); ++m) captures.push_back(coord(*m));
        EXPECT_EQ(captures, fromFull) << fen;
    }
}

TEST_F(MoveGenValidate, InCheck) {
    setup(START_FEN);
    EXPECT_FALSE(in_check(main_searcher()));
    play("e2e4");
    play("f7f6");
    EXPECT_FALSE(in_check(main_searcher()));
    play("d1h5");
    EXPECT_TRUE(in_check(main_searcher()));
}

// The answer is one-sided: false means the move cannot help, true only that it might. g1e2 passes
// because e2 is on the king's file, although a knight's check cannot be blocked; legality still
// has to be tested afterwards.
TEST_F(MoveGenValidate, MayEvadeUsesTheLineOrJumpToTheKing) {
    // The d3 knight checks; g1 and f3 are a knight's jump, e2 is on a line.
    setup("4k3/8/8/8/8/3n4/1N6/4K1N1 w - -");
    ASSERT_TRUE(in_check(main_searcher()));
    EXPECT_TRUE(may_evade(main_searcher().pos, *find_move("b2", "d3", CAPTURE)));
    EXPECT_FALSE(may_evade(main_searcher().pos, *find_move("g1", "f3", PIECE_MOVE)));
    EXPECT_TRUE(may_evade(main_searcher().pos, *find_move("g1", "e2", PIECE_MOVE)));
    EXPECT_FALSE(may_evade(main_searcher().pos, *find_move("b2", "a4", PIECE_MOVE)));
    EXPECT_TRUE(may_evade(main_searcher().pos, *find_move("e1", "f1", PIECE_MOVE)));
}

// g1f3 is refused, and the last move, b2d3, is moved into its place. The list stays without gaps
// but its order may change, which is why the second half sorts before comparing.
TEST_F(MoveGenValidate, FilterEvasionsFillsHolesFromTheEnd) {
    setup("4k3/8/8/8/8/3n4/1N6/4K1N1 w - -");
    open_ply_list(main_searcher());
    push_move(main_searcher(), square("g1"), square("f3"), PIECE_MOVE, 0);
    push_move(main_searcher(), square("b2"), square("d3"), CAPTURE, 0);
    EXPECT_EQ(filter_evasions(main_searcher()), 1);
    ASSERT_EQ(ply_count(main_searcher()), 1);
    EXPECT_EQ(coord(*ply_begin(main_searcher())), "b2d3");

    generate_moves(main_searcher());
    const int kept = filter_evasions(main_searcher());
    std::vector<std::string> legal;
    for (const Move* m = ply_begin(main_searcher()); m < ply_end(main_searcher()); ++m) legal.push_back(coord(*m));
    std::sort(legal.begin(), legal.end());
    // g1e2 passes may_evade but is missing here, so the filter also drops moves that leave the
    // king in check. f2 is missing because the d3 knight covers it.
    const std::vector<std::string> expected = {"b2d3", "e1d1", "e1d2", "e1e2", "e1f1"};
    EXPECT_EQ(kept, 5);
    EXPECT_EQ(legal, expected);
}

// Taking the checker on e8 answers the check whatever the pawn becomes, so all four captures must
// survive. A filter that knew only the plain capture type would lose them.
TEST_F(MoveGenValidate, EveryCapturePromotionOfTheCheckerCounts) {
    // The e8 knight checks the d6 king from a knight's jump away.
    setup("4n3/3P4/3K4/8/8/8/8/k7 w - -");
    ASSERT_TRUE(in_check(main_searcher()));
    filter_evasions(main_searcher());
    int promotions = 0;
    for (const Move* m = ply_begin(main_searcher()); m < ply_end(main_searcher()); ++m)
        if (m->from == square("d7") && m->to == square("e8")) ++promotions;
    EXPECT_EQ(promotions, 4);
    setup("4n3/3P4/3K4/8/8/8/8/k7 w - -");
    EXPECT_EQ(perft(main_searcher(), 1), 10);  // 6 king moves and 4 promotions
}

// Counts the legal moves by trying every generated one, then checks that
// the evasion pre-filter and perft agree with it, through a small tree.
void expect_filters_agree(int depth) {
    // Read before any move is made, since it belongs to this position and decides for the whole
    // loop whether the filter applies. Out of check every move counts as passing.
    const bool check = in_check(main_searcher());
    generate_moves(main_searcher());
    Move* begin = ply_begin(main_searcher());
    int legal = 0, passing = 0;
    for (Move* m = begin; m < ply_end(main_searcher()); ++m) {
        // may_evade looks at the position before the move, so it has to be asked ahead of
        // make_move. A refused move is not on the board afterwards and must not be unmade.
        const bool passes = !check || may_evade(main_searcher().pos, *m);
        if (!make_move(main_searcher(), *m)) continue;
        ++legal;
        if (passes) {
            ++passing;
        } else {
            ADD_FAILURE() << "may_evade refuses a legal move " << coord(*m);
        }
        // The deeper call generates on the next ply, above this list, so the loop can go on using
        // its pointers afterwards.
        if (depth > 1) expect_filters_agree(depth - 1);
        unmake_move(main_searcher());
    }
    EXPECT_EQ(passing, legal);
    EXPECT_EQ(perft(main_searcher(), 1), legal);
}

TEST_F(MoveGenValidate, EvasionFilterNeverRefusesALegalMove) {
    const char* fens[] = {
        "8/5kpp/8/8/1p3P2/6PP/r3KP2/1R1q4 w - -",
        "6k1/pp6/2pb2p1/3p2Pp/6bQ/2N1q2K/PP6/4R3 w - -",
        "3qN3/1pp2pkp/1p4p1/3PQ3/r6P/8/PP4P1/R4RK1 b - -",
        "4n3/3P4/3K4/8/8/8/8/k7 w - -",
        "8/8/2k5/5q2/5n2/8/5K2/8 b - -",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
    };
    for (const char* fen : fens) {
        // Adds the FEN to each failure reported inside the helper, which itself names only the
        // move.
        SCOPED_TRACE(fen);
        setup(fen);
        expect_filters_agree(2);
    }
}

// A stored move is accepted only if from, to and type all fit. a1a8 as a plain move fails because
// a rook stands there, and b7a8 needs the capturing promotion type. This matters for moves that
// come from elsewhere than the current list.
TEST_F(MoveGenValidate, MoveIsPseudoLegalAsksThePiecesOwnRoutine) {
    setup("r3k3/1P6/8/8/8/8/8/R3K2R w KQ -");
    auto move = [](const char* from, const char* to, int type) {
        return Move{uint8_t(square(from)), uint8_t(square(to)), uint8_t(type), 0, 0};
    };
    EXPECT_TRUE(move_is_pseudo_legal(main_searcher(), move("b7", "b8", PROMOTE_KNIGHT)));
    EXPECT_TRUE(move_is_pseudo_legal(main_searcher(), move("b7", "a8", CAPTURE_PROMOTE_QUEEN)));
    EXPECT_FALSE(move_is_pseudo_legal(main_searcher(), move("b7", "a8", PROMOTE_QUEEN)));
    EXPECT_TRUE(move_is_pseudo_legal(main_searcher(), move("e1", "g1", CASTLE_KINGSIDE)));
    EXPECT_FALSE(move_is_pseudo_legal(main_searcher(), move("e1", "g1", PIECE_MOVE)));
    EXPECT_TRUE(move_is_pseudo_legal(main_searcher(), move("a1", "a7", PIECE_MOVE)));
    EXPECT_FALSE(move_is_pseudo_legal(main_searcher(), move("a1", "a8", PIECE_MOVE)));
    EXPECT_FALSE(move_is_pseudo_legal(main_searcher(), move("a8", "a7", PIECE_MOVE)));  // Black's rook
    EXPECT_FALSE(move_is_pseudo_legal(main_searcher(), move("c3", "c4", PIECE_MOVE)));  // empty square
    EXPECT_FALSE(move_is_pseudo_legal(main_searcher(), NO_MOVE_FILLER));
}

// Equal scores print in generation order, so Nf3 precedes Nc3 and Nh3 precedes Na3. Each move is
// followed by a tab, the last one included.
TEST_F(MoveGenValidate, ListMovesPrintsTheSortedStartList) {
    setup(START_FEN);
    testing::internal::CaptureStdout();
    list_moves(main_searcher());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out,
              " d4 36\t e4 36\t d3 22\t e3 22\t c4 18\t f4 16\t Nf3 13\t Nc3 13\t c3 11\t"
              " b4 8\t g4 8\t a4 6\t b3 6\t g3 6\t h4 6\t a3 5\t h3 5\t f3 3\t Nh3 2\t Na3 2\t\n");
}

TEST_F(MoveGenValidate, ListMovesInCheckShowsOnlyEvasions) {
    setup("4k3/8/8/8/8/3n4/1N6/4K1N1 w - -");
    testing::internal::CaptureStdout();
    list_moves(main_searcher());
    const std::string out = testing::internal::GetCapturedStdout();
    // One tab follows each printed move, so five tabs mean the same five evasions that
    // filter_evasions keeps in this position.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\t'), 5) << out;
    EXPECT_NE(out.find(" Nxd3 "), std::string::npos) << out;
}

}  // namespace

namespace {

// Perft reference lines, copied as published: the named positions, a
// sample of the classic suite, and special cases (castling rights, en
// passant, promotions, double check).
const char* const CpwLines[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1 ;D1 20 ;D2 400 ;D3 8902 ;D4 197281 ;D5 4865609 ;D6 119060324",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1 ;D1 48 ;D2 2039 ;D3 97862 ;D4 4085603 ;D5 193690690 ;D6 8031647685",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1 ;D1 14 ;D2 191 ;D3 2812 ;D4 43238 ;D5 674624 ;D6 11030083 ;D7 178633661",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1 ;D1 6 ;D2 264 ;D3 9467 ;D4 422333 ;D6 706045033",
    "r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ - 0 1 ;D1 6 ;D2 264 ;D3 9467 ;D4 422333",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8 ;D1 44 ;D2 1486 ;D3 62379 ;D4 2103487",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10 ;D1 46 ;D2 2079 ;D3 89890 ;D4 3894594",
};

// A line may start at any depth, but at least one of its counts must fit the budget SuiteSample
// passes, 100000, or the line fails as unchecked. The two separator styles can be mixed.
const char* const SampleLines[] = {
    // perftsuite.epd
    "4k3/8/8/8/8/8/8/4K2R w K - 0 1 ;D1 15 ;D2 66 ;D3 1197 ;D4 7059 ;D5 133987 ;D6 764643",
    "r3k3/8/8/8/8/8/8/4K3 w q - 0 1 ;D1 5 ;D2 80 ;D3 493 ;D4 8897 ;D5 52710 ;D6 1001523",
    "4k2r/6K1/8/8/8/8/8/8 w k - 0 1 ;D1 3 ;D2 32 ;D3 134 ;D4 2073 ;D5 10485 ;D6 179869",
    "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1 ;D1 26 ;D2 568 ;D3 13744 ;D4 314346 ;D5 7594526 ;D6 179862938",
    "r3k2r/8/8/8/8/8/8/1R2K2R b Kkq - 0 1 ;D1 26 ;D2 583 ;D3 14252 ;D4 334705 ;D5 8198901 ;D6 198328929",
    "2r1k2r/8/8/8/8/8/8/R3K2R w KQk - 0 1 ;D1 25 ;D2 560 ;D3 13592 ;D4 317324 ;D5 7710115 ;D6 185959088",
    "8/1n4N1/2k5/8/8/5K2/1N4n1/8 w - - 0 1 ;D1 14 ;D2 195 ;D3 2760 ;D4 38675 ;D5 570726 ;D6 8107539",
    "8/8/4k3/3Nn3/3nN3/4K3/8/8 w - - 0 1 ;D1 19 ;D2 289 ;D3 4442 ;D4 73584 ;D5 1198299 ;D6 19870403",
    "k7/8/8/3p4/4p3/8/8/7K b - - 0 1 ;D1 5 ;D2 15 ;D3 102 ;D4 569 ;D5 4337 ;D6 22579",
    "8/Pk6/8/8/8/8/6Kp/8 w - - 0 1 ;D1 11 ;D2 97 ;D3 887 ;D4 8048 ;D5 90606 ;D6 1030499",
    "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1 ;D1 24 ;D2 496 ;D3 9483 ;D4 182838 ;D5 3605103 ;D6 71179139",
    // perft_special.epd
    "8/8/2k5/5q2/5n2/8/5K2/8 b - - 0 1; D4 23527",
    "8/P1k5/K7/8/8/8/8/8 w - - 0 1; D6 92683",
    "K1k5/8/P7/8/8/8/8/8 w - - 0 1; D6 2217",
    "K7/8/2n5/1n6/8/8/8/k6N b - - 0 1; D1 17; D2 54; D3 835; D4 5910; D5 92250; D6 688780",
    "B6b/8/8/8/2K5/4k3/8/b6B w - - 0 1; D1 17; D2 278; D3 4607; D4 76778; D5 1320507; D6 22823890",
    "6kq/8/8/8/8/8/8/7K w - - 0 1; D1 2; D2 36; D3 143; D4 3637; D5 14893; D6 391507",
    "R6r/8/8/2K5/5k2/8/8/r6R b - - 0 1; D1 36; D2 1027; D3 29227; D4 771368; D5 20521342; D6 524966748",
    "rnbqkbnr/pppp1pp1/8/3Pp2p/3Q4/8/PPP1PPPP/RNB1KBNR w KQkq e6 0 1; D1 44; D2 1307; D3 51845; D4 1549650; D5 59257777; D6 1801085024",
    // perft_double_check.epd
    "8/5kpp/8/8/1p3P2/6PP/r3KP2/1R1q4 w - -  0 1; D4 23441",
    "5rk1/1p4r1/pP1p3R/P2P4/R6n/6p1/5K2/3B4 w - -  0 1; D4 53728",
};

struct PerftCase {
    std::string fen;
    // Depths need not start at 1 or be consecutive. The leaves need 64 bits: one named position
    // has 8031647685 at depth 6.
    std::vector<std::pair<int, int64_t>> counts;  // depth, leaves
};

// "FEN ;D1 n ;D2 n" and "FEN; D1 n; D2 n" both split at the semicolons.
PerftCase parse_perft_line(const std::string& line) {
    PerftCase c;
    std::stringstream in(line);
    // Takes everything up to the first semicolon, move counters included. Of "; D4 23441" the
    // stream then skips the blank and yields "D4" and 23441, stored as the pair 4 and 23441.
    std::getline(in, c.fen, ';');
    for (std::string field; std::getline(in, field, ';');) {
        std::stringstream f(field);
        std::string depth;
        int64_t count = 0;
        f >> depth >> count;
        // Fields without a D and at least one more character are ignored, so an empty field after
        // a closing semicolon does no harm. What follows the D must be a number, as std::stoi
        // throws otherwise.
        if (depth.size() > 1 && depth[0] == 'D') c.counts.push_back({std::stoi(depth.substr(1)), count});
    }
    return c;
}

// Every depth whose count stays within the budget; deeper ones are for
// benchmarks.
void expect_perft(const char* line, int64_t budget) {
    const PerftCase c = parse_perft_line(line);
    ASSERT_FALSE(c.counts.empty()) << line;
    int checked = 0;
    for (const auto& [depth, count] : c.counts) {
        // With a budget of 200000 the start position runs to depth 4 (197281 leaves) and skips
        // depth 5.
        if (count > budget) continue;
        ASSERT_TRUE(set_up(main_searcher(), c.fen.c_str())) << c.fen;
        clear_ordering_moves(main_searcher());
        EXPECT_EQ(perft(main_searcher(), depth), count) << c.fen << " depth " << depth;
        // Ply and history back at 1 show that perft has unmade every move it made, which the leaf
        // count alone would not reveal.
        EXPECT_EQ(main_searcher().ply, 1);
        EXPECT_EQ(main_searcher().pos.historyCount, 1);
        ++checked;
    }
    // Without this a line whose counts all exceed the budget would pass without having tested
    // anything.
    EXPECT_GT(checked, 0) << line;
}

class Perft : public testing::Test {
protected:
    static void SetUpTestSuite() { init_tables(); }
};

// At depth 0 the position itself is the single leaf and no move is made.
TEST_F(Perft, DepthZeroIsOneLeaf) {
    ASSERT_TRUE(set_up(main_searcher(), START_FEN));
    EXPECT_EQ(perft(main_searcher(), 0), 1);
    EXPECT_EQ(perft(main_searcher(), 3), 8902);
}

TEST_F(Perft, NamedPositions) {
    for (const char* line : CpwLines) expect_perft(line, 200000);
}

TEST_F(Perft, SuiteSample) {
    for (const char* line : SampleLines) expect_perft(line, 100000);
}

TEST_F(Perft, LeavesThePositionAsItFoundIt) {
    // The whole reference line is passed, counts and all; set_up accepts the text after the FEN.
    ASSERT_TRUE(set_up(main_searcher(), CpwLines[1]));
    const HashKey key = main_searcher().pos.key;
    const int count = ply_count(main_searcher());
    perft(main_searcher(), 2);
    EXPECT_TRUE(position_is_ok(main_searcher().pos));
    EXPECT_TRUE(key_equal(main_searcher().pos.key, key));
    EXPECT_EQ(ply_count(main_searcher()), count);
}

}  // namespace

namespace {

// The last ply of perft counts moves without generating them: over every
// position of the best-move suites and every position one move later, the
// count must equal the generated moves that make_move accepts. The suites
// are full of pins, checks against the side just moved, promotions and
// en passant chances that the six named positions do not all cover.
int legal_by_trying() {
    // Fills the list of the current ply anew, so a caller that is walking a list must be on a
    // lower ply when it gets here.
    generate_moves(main_searcher());
    int legal = 0;
    for (Move* m = ply_begin(main_searcher()); m < ply_end(main_searcher()); ++m)
        if (make_move(main_searcher(), *m)) {
            ++legal;
            unmake_move(main_searcher());
        }
    return legal;
}

void expect_count_agrees(const std::string& fen) {
    // The comparison is limited to positions where the side to move is not in check.
    if (in_check(main_searcher())) return;
    EXPECT_EQ(count_legal_moves(main_searcher()), legal_by_trying()) << fen;
}

TEST(CountLegalMoves, EqualsTheGeneratedMovesThatArePlayableOverTheSuites) {
    init_tables();
    const uint32_t savedMask = transTable.mask;
    tt_resize(1023);  // every set-up clears it
    int positions = 0;
    for (const char* suite : {"wac", "bk", "ecm", "sts", "arasan2024"}) {
        std::ifstream in(std::string(IXO_SOURCE_DIR) + "/test/data/" + suite + ".epd");
        for (std::string line; std::getline(in, line);) {
            std::istringstream fields(line);
            std::string placement, side, castling, ep;
            // Only the first four fields make the FEN; best moves and other operations after them
            // are dropped. Lines with fewer fields, and positions set_up refuses, are passed over
            // and not counted.
            if (!(fields >> placement >> side >> castling >> ep)) continue;
            const std::string fen = placement + " " + side + " " + castling + " " + ep;
            if (!set_up(main_searcher(), fen.c_str())) continue;
            ++positions;
            expect_count_agrees(fen);
            // Builds the list of this ply again, so the loop does not depend on what the check
            // above left there. Inside the loop the comparisons run one ply higher, after
            // make_move.
            generate_moves(main_searcher());
            for (Move* m = ply_begin(main_searcher()); m < ply_end(main_searcher()); ++m) {
                const Move move = *m;
                if (!make_move(main_searcher(), move)) continue;
                expect_count_agrees(fen + " after " + coord(move));
                unmake_move(main_searcher());
            }
        }
    }
    tt_resize(savedMask);
    // A suite file that cannot be opened simply yields no lines, so the total is what tells a real
    // run from one that found no data.
    EXPECT_GT(positions, 2500);
}

}  // namespace
