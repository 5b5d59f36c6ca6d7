// The static evaluation. A table of small positions whose scores were
// reckoned by hand, term by term, from the rules of the evaluation (the
// reckoning sits beside each case); colour symmetry over random games; and
// pawn-hash hits that score exactly like misses.
//
// Shorthands in the reckonings: KT = the king piece-square value, W/B the
// sides, "for"/"against" the positional credit and debit of a side,
// "adj" the pawn-count adjustment, dyn = the passed-pawn terms that depend on
// the pieces, ks = king safety, c[n] = the king-safety curve.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "eval/evaluate.h"
#include "eval/pawnhash.h"
#include "eval/personality.h"
#include "movegen/movegen.h"
#include "movegen/movestack.h"
#include "position/makemove.h"
#include "position/position.h"
#include "position/tables.h"
#include "search/style.h"
#include "search/threads.h"

namespace {

class EvalTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { init_tables(); }
    void SetUp() override { personality = DEFAULT_PERSONALITY; }
};

int evaluate_fen(const char* fen) {
    EXPECT_TRUE(set_up(main_searcher(), fen)) << fen;
    return evaluate(main_searcher().pos, main_searcher().pawns);
}

struct HandCase {
    const char* fen;
    int score;
};

void expect_scores(const std::vector<HandCase>& cases) {
    for (const HandCase& c : cases) EXPECT_EQ(evaluate_fen(c.fen), c.score) << c.fen;
}

// Material that needs no evaluation, and the pawnless near-even ending.
TEST_F(EvalTest, TrivialMaterialAndPawnlessEndings) {
    expect_scores({
        {"4k3/8/8/8/8/8/8/4K3 w - -", 0},   // bare kings
        {"4k3/8/8/8/8/8/8/3NK3 w - -", 0},  // lone knight: 325
        {"4k3/8/8/8/8/8/8/3BK3 b - -", 0},  // lone bishop
        {"3bk3/8/8/8/8/8/8/3NK3 w - -", 0},  // a minor each: 650, equal
        {"4k3/8/8/8/8/8/8/2NNK3 w - -", 0},  // two knights alone
        {"4k3/8/8/8/8/8/8/2BNK3 b - -", 0},  // bishop and knight alone
        // R against B, no pawns, phases 5 and 3: 50*(5-3) + 4*(KT d4 4 - KT e8 2).
        {"2b1k3/8/8/8/3K4/8/8/R7 w - -", 108},
        {"2b1k3/8/8/8/3K4/8/8/R7 b - -", -108},
    });
}

// Two bishops alone are evaluated in full. W: 650 -36 (two pieces) +40 pair
// +(2*18)/2 = 672; B: 0; trade-down factor 0/100-0 = 0. Bc1, Bf1: psq 4+4,
// both undeveloped 2*7 = 14 against; no lines, not hemmed, no pawns to make
// them bad; ks scale 0 for both (phases 0 and 6). King: 672 + (8 - 0) -
// (8 - 48/34) = 673. 673 + 8 - 14 = 667; phase difference 6 is not halved.
TEST_F(EvalTest, TwoBishopsAreEvaluated) {
    expect_scores({{"4k3/8/8/8/8/8/8/2B1KB2 w - -", 667}});
}

// Rook against bare king: phase difference 5, so no early return and no
// halving. W: 500 -72 (one piece) +18 (rook, no pawns) = 446, trade-down
// (0/100 - 0) = 0. Ra1 psq 0, open a-file -15 against, b1 free, no line to
// the king's squares. King: 446 + (8 - 0) - (8 - 40/34) = 447. 447 + 15.
TEST_F(EvalTest, RookAgainstBareKing) {
    expect_scores({
        {"4k3/8/8/8/8/8/8/R3K3 w - -", 462},
        {"4k3/8/8/8/8/8/8/R3K3 b - -", -462},
    });
}

// King and pawn against king, by rule.
TEST_F(EvalTest, KingAndPawnAgainstKing) {
    expect_scores({
        // a7, t 1 < qD = dist(a8,h1) 7: 500 - 1.
        {"8/P7/8/8/8/8/8/4K2k w - -", 499},
        // qD 7-1 = 6 with Black to move, still outside: for White, negated.
        {"8/P7/8/8/8/8/8/4K2k b - -", -499},
        // Black's pawn, White to move: t 1 < qD 6: 499 for Black.
        {"4k2K/8/8/8/8/8/p7/8 w - -", -499},
        // e2: six ranks less the double step, t 5 < qD = dist(e8,a1) 7.
        {"8/8/8/8/8/8/4P3/k6K w - -", 495},
        // Own king on e4 takes the double step away: t 6 < 7.
        {"8/8/8/8/4K3/8/4P3/k7 w - -", 494},
        // Ke6 in front of e5: t 3+1 = 4; qD 0; king ahead: 500 - 4 either way.
        {"4k3/8/4K3/4P3/8/8/8/8 w - -", 496},
        {"4k3/8/4K3/4P3/8/8/8/8 b - -", -496},
        // dD 1 + 2 <= dA 4-1: the defender is two steps closer.
        {"8/8/8/3k4/3P4/8/8/7K w - -", 0},
        // h5: dA 0, dD 2, e 1 (f7 on the diagonal ahead), qA 3, qD 2: t 3 not
        // < 2; rook pawn with qD - 1 = 1 < qA 3: the defender holds the corner.
        {"8/5k2/8/7P/6K1/8/8/8 w - -", 0},
        // a5: t 3 = qD 3; Kb7 qA 0; qD - 1 = 2 >= 0, king off the file: 497.
        {"8/1K6/3k4/P7/8/8/8/8 w - -", 497},
        // d4: dA 2, dD 3, qD 1, king three files away: passedBase[4] + 100.
        {"8/3k4/8/8/3P4/6K1/8/8 w - -", 132},
        // Kc5 beside and ahead of d4: 500 - 4.
        {"8/3k4/8/2K5/3P4/8/8/8 w - -", 496},
        // A king level with its pawn is not ahead of it, on either wing and
        // for either colour: passedBase[4] + 100.
        {"8/3k4/8/8/3PK3/8/8/8 w - -", 132},
        {"8/3k4/8/8/2KP4/8/8/8 w - -", 132},
        {"8/8/8/2kp4/8/8/3K4/8 b - -", 132},
        {"8/8/8/3pk3/8/8/3K4/8 b - -", 132},
        // Kd5 beside e5, Ke7 in front (a draw with White to move): t 3, qD
        // 1, dA 0, dD 2, open: passedBase[3] + 100.
        {"8/4k3/8/3KP3/8/8/8/8 w - -", 160},
        // e4, Ka1 dA 3; Ke6 dD 2, off the diagonals: dD + 0 + 1 <= 3.
        {"8/8/4k3/8/4P3/8/8/K7 w - -", 0},
        // Kg6 on the diagonal ahead (e = 1): 4 > 3 goes on; 132.
        {"8/8/6k1/8/4P3/8/8/K7 w - -", 132},
        {"k7/8/8/4p3/8/6K1/8/8 b - -", 132},  // its mirror, Black's pawn
    });
}

// Kings and pawns only: material, the full king tables, the pawn terms with
// no scaling (phase 0) and never halved.
TEST_F(EvalTest, PawnStructure) {
    expect_scores({
        // W d4: psq 25, one open side 4, protected by c3, passed 32 + 2
        //   (supported); c3: psq 12, open side 4 + unprotected 4, passed 16
        //   (c5 covered by d4, but supported is 0 on rank 3).
        // B h6: psq 4, isolated 30, passed 16.
        // for W 50, B 16; against W 16, B 30 + 37 = 67. Base 100.
        // 100 + 34 + 51.
        {"4k3/8/7p/8/3P4/2P5/8/4K3 w - -", 185},
        // W b6: psq 15, isolated 30, candidate: c-file clear, a7 ahead on the
        //   a-file: 16 * 1. B a7: psq 2, isolated 30, candidate on rank 2: 0.
        // for W 16; against W 32, B 45: 16 + 13.
        {"4k3/p7/1P6/8/8/8/8/4K3 w - -", 29},
        {"4k3/p7/1P6/8/8/8/8/4K3 b - -", -29},
        // W e4: psq 25, open side 4, blocked (e5 hit by d6, not covered) 4;
        //   candidate on rank 4: 0. f3: psq 4, open side 4, unprotected 4,
        //   passed 16. B d6, d7: psq 12 - 7, both isolated 60 (so no doubled
        //   or blocked cost). for W 16; against W 21, B 89; kings 4*(1-0).
        // 4 + 16 + 68.
        {"7k/3p4/3p4/8/4P3/5P2/8/1K6 w - -", 88},
        // W b7: psq 15, open side 4, passed 160 + 40 (a6 guards it); a6:
        //   psq 10, open side 4, unprotected 4, passed 120 + 15 (b7 covers a8);
        //   g5: psq 11, isolated 30, not passed.
        // B g7: psq 3, open side 4, unprotected 4, doubled 10; g6: psq 6,
        //   open side 4, blocked by g5 4; h7: psq 2, open side 4, unprotected
        //   4, h6 hit by g5 but covered by g7, candidate on rank 2: 0.
        // for W 335; against W 42 + 11, B 34 + 36.
        // dyn b7: Kc6 +100, Kb8 -100, Kb8 in front -60: 275. Kings 4*(5-1).
        // 16 + 275 + 17.
        {"1k6/1P4pp/P1K3p1/6P1/8/8/8/8 w - -", 308},
        // a4, c4: psq 4 + 18, isolated 60, passed 32 each; h7: psq 2,
        // isolated 30, passed 8. Spread a to c: 64 + 64/(0+1) = 128.
        // 100 + (128 - 8) - (62 - 52).
        {"4k3/7p/8/8/P1P5/8/8/4K3 w - -", 210},
        // a4, b4: each open side 4 + unprotected 4, passed 32 + 2 (each
        // covers the other's stop square); adjacent files: no spread.
        // 100 + (68 - 8) - (18 - 41).
        {"4k3/7p/8/8/PP6/8/8/4K3 w - -", 183},
    });
}

// Rooks: behind passers, files, seventh rank, blocked and trapped rooks,
// mutual support.
TEST_F(EvalTest, Rooks) {
    expect_scores({
        // W 600 -72 +15 (adj 1 pawn) = 543, B 500 -72 +18 = 446; diff 97,
        // trade-down (446/100 - 1)*97/100 = 2: 95. a4: psq 4, isolated 30,
        // passed 32, Ra1 behind +30: 62 - 5*62/68 = 58. Ra8 half-open -10.
        // Ra1 on a pawn file, g1 king: not trapped. Kings cancel (4 and 4).
        // 95 + 58 - (30 - (4 - 10)).
        {"r5k1/8/8/8/P7/8/8/R5K1 w - -", 117},
        // W 100, B 446: diff -346 - (1*-346)/100 = -343. a5: psq 6, isolated
        // 30, passed 60, Ra2 behind it -15: 45 - 5*45/68 = 42. Ra2: psq 5,
        // seventh 30 against W, half-open -10, line to f2 (by Kg1). a5 hangs
        // (attacked, undefended): 20 + 1. Kings cancel.
        // -343 + (42 - 5) - ((30 + 30 + 21) - (6 - 10)).
        {"6k1/8/8/P7/8/8/r7/6K1 w - -", -391},
        // W 700 -72 +9 (adj 2 pawns) = 637, B 1000 -36 +9 (phase 10) +36 =
        // 1009; diff -372 - (6*-372)/100 = -350. g2, h2: psq 3 + 2, each
        // open side 4 + unprotected 4, passed 8 + 8: 16 - 160/68 = 14.
        // Rd2: psq 5 + support 5, seventh 30 against W, open file -15, line
        // to f2; Rd8: psq 4 + support 5, open -15. Rh1: blocked 15 (g1 held,
        // edge), trapped 40 (h-pawn, king g1). ks W: locate 0, flight f1 only
        // (3*8/4 = 6), shield f open 24, xray 2*2: s 34, scale 6: c[6] = 6.
        // Kings: (4 - 40/34) - (4 - 20/34) = -1.
        // -351 + (14 - 19) - ((16 + 30 + 15 + 40 + 6) - (5 - 30)).
        {"1k1r4/8/8/8/8/8/3r2PP/6KR w - -", -488},
    });
}

// A rook shut in beside its king in a corner: charged when rook and king
// stand together on either side's first two ranks, never when they stand
// in opposite corners of the board. Read as what the penalty alone adds
// for the side to move (-40), its opponent (+40) or nobody.
TEST_F(EvalTest, TrappedRookBesideItsKing) {
    const struct {
        const char* fen;
        int charged;
    } cases[] = {
        {"6k1/8/8/8/8/8/7P/6KR w - -", -1},   // the home corner
        {"6kr/7p/8/8/8/8/8/6K1 w - -", 1},    // the same for Black
        {"6KR/8/8/8/7P/8/8/k7 b - -", 1},     // together in the far corner
        {"K7/8/8/8/7p/8/8/6kr w - -", 1},     // the same for Black
        {"6k1/6p1/8/8/8/K7/8/6r1 w - -", 0},  // Kg8 with the rook on g1
        {"6R1/8/k7/8/8/8/6P1/6K1 b - -", 0},  // its mirror
        {"K7/8/8/8/8/1P5k/8/1R6 w - -", 0},   // Ka8 with the rook on b1
        {"1r6/8/1p5K/8/8/8/8/k7 b - -", 0},   // its mirror
        {"5R2/8/8/8/8/5P2/7k/KR6 w - -", 0},  // Ka1 with a rook on f8
    };
    for (const auto& c : cases) {
        personality = DEFAULT_PERSONALITY;
        const int charged = evaluate_fen(c.fen);
        personality.trappedRookPenalty = 0;
        EXPECT_EQ(charged - evaluate_fen(c.fen), c.charged * DEFAULT_PERSONALITY.trappedRookPenalty) << c.fen;
    }
}

// Minor pieces: outposts, trapped, hemmed and bad bishops, development and
// the early queen; the drawish halving.
TEST_F(EvalTest, MinorPiecesAndHalving) {
    expect_scores({
        // W 325 -72 -31 (knight, phase 3) -18 (adj) = 204; B 100; diff 104 -
        // 104/100 = 103. Nd4 psq 14, outpost 6 (no pawns on c, e). h7: psq 2,
        // isolated 30, passed 8 (8 - 24/68). Kings cancel.
        // 103 + (14 - 8) - (2 - 36) = 143, phases 3 against 0 and no white
        // pawn: halved, toward zero.
        {"4k3/7p/8/8/3N4/8/8/4K3 w - -", 71},
        {"4k3/7p/8/8/3N4/8/8/4K3 b - -", -71},
        // W 325 -72 +9 (half adj) = 262; B 200; diff 62 - 124/100 = 61. Ba7:
        // trapped (b6 defended by c7) 100, psq 5. B c7: psq 4, open side 4,
        // unprotected 4, passed 8; b6: psq 6, open side 4, passed 16: 24 -
        // 72/68 = 23. 61 + (5 - 23) - (110 - 12) = -55; halved: -27.
        {"6k1/B1p5/1p6/8/8/8/8/6K1 w - -", -27},
        // W 750 -36 -28 (knight, phase 6) +7 -15 (adj 1 pawn) = 678; B 100;
        // trade-down (1 - 1) = 0. Nd6: psq 13, outpost 18 + 9 (e5 covers it);
        // Bc1: psq 4, undeveloped 7, bad bishop 1 * 5 (e5 is dark, weight 5).
        // e5: psq 27, isolated 30, passed 60. a7: psq 2, isolated 30, passed
        // 8. 578 + (77 - 8) - ((32 + 7 + 5) - (57 + 27)).
        {"6k1/p7/3N4/4P3/8/8/8/2B3K1 w - -", 687},
        // W 1825 -16 (knight, phase 18) +121 (phase 18 > 7) +4 -9 (adj 2
        // pawns) = 1925; B 0: trade-down (0 - 2)*1925/100 = -38: 1963. b2, d2:
        // psq 3 - 7, isolated 60, passed 8 + 8, spread 16 + 16 = 32. Bc1 psq
        // 4, hemmed 15 (b2, d2); Nb1 psq 1; both undeveloped, queen out:
        // (7 + 4) * 2; bad bishop 1 * 2. Qd3 psq 4, line to h7 (xray 3),
        // tropism 2*3. ks B: locate 6, shield 24 + 28 + 24, xray 9, flights on
        // several lines: s 91, scale 22: c[62] = 100.
        // Kings: 4 - (4 - 72/34) = 2. 1965 + 41 - (99 - (100 - 4)).
        {"6k1/8/8/8/8/3Q4/1P1P4/1NB3K1 w - -", 2003},
    });
}

// King safety: location, shield, storm, flights, lines, scaling and curve.
TEST_F(EvalTest, KingSafety) {
    expect_scores({
        // B Qc8: 975 -72 +25 (phase 12) = 928; W 300; diff -628 - (3 *
        // -628)/100 = -610. f2, g2, h2: psq 9, weaknesses 8 + 4 + 8, passed
        // 8 each, spread 24 + 24/13 = 25, 25 - 300/68 = 21. ks W: flights f1,
        // h1 on the rank 6, shield and storm 0: s 6, scale 12: c[2] = 2.
        // Qc8 psq 1. Kings 4 - 48/34 = 3. -607 + (21 - 1) - (22 - 9).
        {"k1q5/8/8/8/8/8/5PPP/6K1 w - -", -600},
        // Two queens (phase 24): 1950 -36 +289 = 2203; diff -1903 + 57 =
        // -1846. Spread 24 + 24/25, 24 - 576/68 = 16. ks W: s 6 at full
        // scale: c[6] = 6. Kings 4 - 96/34 = 2.
        // -1844 + (16 - 2) - (26 - 9).
        {"k1qq4/8/8/8/8/8/5PPP/6K1 w - -", -1847},
        // B adds g4: 2303; diff -2003 - (2 * -2003)/100 = -1963. h4: psq 4,
        // open side 4, passed 32 + 2: 34 - 24*34/68 = 22; g3: psq 6, blocked
        // by g4 4; f2: psq 4, open side 4, unprotected 4, f3 hit by g4 4. g4:
        // psq 11, isolated 30. ks W: shield g3 two ahead 9, h4 three ahead
        // 18, storm g4 three rows off 5, flights h2 f1 g2 h1 not on a line:
        // s 32: c[32] = 42. -1961 + (22 - 2) - ((31 + 42) - 44).
        {"k1qq4/8/8/8/6pP/6P1/5P2/6K1 w - -", -1970},
        // W two queens and h3: 2303, B f7: 100; trade-down (1 - 1) = 0: 2203.
        // h3: psq 4, isolated 30, passed 16. f7: psq 4, isolated 30, passed 8
        // (8 - 192/68 = 6). Qh5 psq 2, Qe6 psq 5, both aim at f7 (xray 6),
        // tropism 24 + 24; Qe6 hangs to f7: 20 + 9. ks B: danger 48 + 8 =
        // 56, shield f7 0, g open 28, h (white pawn) 21, flights f8 g7 not on
        // one line: s 36 + 56 + 49 = 141: c[141] = 340. Kings -(4 - 96/34).
        // 2201 + (23 - 6) - (63 - 374).
        {"6k1/5p2/4Q3/7Q/8/7P/8/K7 w - -", 2529},
        // W king on e5, out of its home half: d, e, f each hold a pawn: 21 +
        // 24 + 21. Location 20 (danger 12 is less), xray 9 (Qa7 to d4):
        // s 95, scale 12: c[35] = 47. d4, e4, f4 passed 34 each, Ke5 touches
        // all three +15 each, spread 147 + 147/13 = 158, 158 - 1896/68 = 131.
        // Kings 20 - 240/34 = 13. -597 + (131 - 1) - ((20 + 47) - 66).
        {"k7/q7/8/4K3/3PPP2/8/8/8 w - -", -468},
        // Kg2: shield f2 level 6, g3 one ahead 0, h-pawn far off (h6) 20;
        // location 8, xray 9 (Qb8 to g3): s 43, scale 12: c[16] = 19. h6
        // passed 120, g3 16, f2 8, spread 144 + 11 = 155, 155 - 1860/68 = 128.
        // Kings 12 - 144/34 = 8. -602 + (128 - 1) - ((16 + 19) - 20).
        {"1q5k/8/7P/8/8/6P1/5PK1/8 w - -", -490},
        // Kh1 with Rg1, g2, h2: no flight 8, shield f open 24, location 1,
        // xray 9 (Qb8 to h2): s 42, scale 12: c[15] = 17. Rook on g1 beside
        // the king on h1 is not trapped. W 637, B 928: -291 + 17 = -274.
        // -274 + (14 + 1 - 1) - ((16 + 17) - 5).
        {"kq6/8/8/8/8/8/6PP/6RK w - -", -288},
    });
}

// Against a big enough army the first trade-down rule swings the sign, and
// the second rule then applies as well. W seven queens: 6825 + 77*77 =
// 12754; B six queens and a rook: 6350 + 70*70 + 18 = 11268. diff 1486 -
// (112*1486)/100 = -178, then -178 - (127*-178)/100 = -178 + 226 = 48.
// Queen psq W 14, B 13 + Rf8 3 + support of Qe8 5; Rf8 open -15. No lines at
// either king, no threats; both kings pay c[1 + 76] alike; king tables 0.
// 48 + (14 - 21) - 15.
TEST_F(EvalTest, TradeDownRulesApplyInTurn) {
    expect_scores({
        {"3qqr1k/3qq3/3q3q/8/8/Q3Q3/3QQ3/K1QQQ3 w - -", 26},
        {"k1qqq3/3qq3/q3q3/8/8/3Q3Q/3QQ3/3QQR1K b - -", 26},
    });
}

// Threatened pieces of the side to move.
TEST_F(EvalTest, HangingPieces) {
    expect_scores({
        // Black to move in check (10) with Ra5 undefended under Bd2 (5): two
        // threats, 40 * 5. B 446, W 925 -36 +1 +7 +15 = 912: -466 - (3 *
        // -466)/100 = -453. h3 passed 16 - 80/68 = 15; Re2 psq 4, open -15,
        // line to e7 (xray 2); Bd2 psq 10; Ra5 open -15. ks B: locate 4,
        // shield 76, xray 4: s 84, scale 2: c[5] = 5. Kings (8 - 64/34) - 4.
        // -450 - 29 - ((4 - 15 + 200 + 5) - (30 - 15)); White has a pawn, so
        // the phase difference of 3 is not halved.
        {"4k3/8/8/r7/8/7P/3BR3/6K1 b - -", -658},
        // White to move in check, nothing else attacked: 20 + 10. -343 as
        // above with Rg8; h2 passed 8; Rg8 psq 1, open -15, line to g2.
        // Kings 4 - 8. -347 + 7 - ((30 + 30) - (2 - 15)).
        {"4k1r1/8/8/8/8/8/7P/6K1 w - -", -413},
        // Qd4, defended by c3, attacked only by Qd8: no threat. W 1028, B
        // 928: 100 - 8 = 92. c3 passed 16 - 192/68 = 14. Qd4 psq 5, out
        // early (no minors to pay for it), line to a7 (xray 3). ks W:
        // shield 76, s 76, scale 12: c[28] = 36; ks B: location 1, shield a
        // 24, b 28, c (white pawn) 21, xray 9: s 83: c[31] = 41. Kings 3.
        // 95 + (19 - 1) - ((30 + 36) - (12 + 41)).
        {"k2q4/8/8/8/3Q4/2P5/8/6K1 w - -", 100},
        // Black to move: Nf5 defended by e6 but hit by the g4 pawn (2), Rd5
        // defended but hit by Nc3 (2): 40 * 2. B 925 -36 -26 +1 -15 +15 =
        // 864, W 425 -72 -31 -15 = 307: 557 - (2*557)/100 = 546. g4: psq 7,
        // isolated 30, passed 32 - 256/68 = 29; e6: psq 12, isolated 30,
        // passed 16. Nc3 psq 12; Nf5 psq 12; Rd5 psq 4, open -15. ks W: locate
        // 6, shield f 24, g4 three ahead 18, h 24: s 72, scale 2: c[4] = 4.
        // 546 + (32 - 41) - ((37 - 15 + 80) - (42 + 4)).
        {"6k1/8/4p3/3r1n2/6P1/2N5/8/6K1 b - -", 481},
    });
}

// Lines at the enemy king: through the own rook (queen), one square past
// the first pawn (bishop); a queen backed by a rook.
TEST_F(EvalTest, LinesAtTheKing) {
    expect_scores({
        // W 1800 +169 (phase 20) +9 +18 = 1996; B 100: 1896 - 18 = 1878.
        // Qd1 psq 1 + rook support 5, line up the d-file past Rd2 to d7 (3);
        // Rd2 psq 4, open -15, line to d7 (2); Bc4 psq 11, past e6 to f7 (1).
        // e6: psq 12, isolated 30, passed 16 - 320/68 = 12. ks B: locate 6,
        // shield d 24, e6 two ahead 9, f 24, xray 36: s 99, scale 28:
        // c[86] = 160. Kings 4 - (8 - 160/34) = 0.
        // 1878 + (21 - 12) - (-3 - 190).
        {"4k3/8/4p3/8/2B5/8/3R4/3Q2K1 w - -", 2080},
    });
}

// Where the plain rules would read past a table: more than eight pawns, a
// danger index beyond the curve, a promoted army beyond the phase scale,
// pawn totals beyond the hash entry's 16 bits.
TEST_F(EvalTest, OversizedInputsStayInTheTables) {
    expect_scores({
        // Nine pawns read as eight for the pawn-count adjustment (-18). W
        // 1225 -72 -31 +18 = 1140; trade-down (0 - 9)*1140/100 = -102: 1242.
        // The pawn terms see slots 1 to 8 (g2 is the ninth): eight isolated
        // pawns 240, psq 37, passed a4 32, c3 e3 g3 16 each, spread 80 + 80.
        // Nh3 psq 1. 1242 + 161 - (240 - 37).
        {"4k3/8/8/8/P7/P1P1P1PN/P1P1P1P1/4K3 w - -", 1200},
        // Six queens round Kh8: 5850 + 65*65 = 10075; psq 26. ks B: danger
        // 144 + 8, every queen aims at g8/g7/h7 (xray 18, 324), no flight 8,
        // shield 76: s 560 -> the curve's last entry, 905.
        {"7k/4QQ2/4Q1Q1/5QQ1/8/8/8/K7 w - -", 11006},
        // Eleven queens: phase 132 reads the scale's last entry (32). Five
        // more queens, far off and aimed elsewhere, add psq 7 and 125*125 -
        // 65*65 of material; the danger is unchanged: 905.
        {"7k/4QQ2/Q3Q1Q1/Q4QQ1/Q7/Q7/8/K2Q4 w - -", 27288},
    });
    // Two isolated pawns at 30000 each overflow the entry: held at 32767.
    // a2, h2: psq 2 + 2, passed 8 + 8, spread 32. 200 + 32 - (32767 - 4).
    personality.isolatedPawnPenalty = 30000;
    EXPECT_EQ(evaluate_fen("4k3/8/8/8/8/8/P6P/4K3 w - -"), -32531);
    EXPECT_EQ(evaluate(main_searcher().pos, main_searcher().pawns), -32531);  // and the same from the hash
}

// A pawn key is 32 bits, so a probe can hit an entry stored for another
// structure. Passed files named by such an entry without a pawn on them are
// passed over rather than read off the edge of the board.
TEST_F(EvalTest, ForeignPawnHashEntryNamesNoMissingPawn) {
    const int honest = evaluate_fen("4k3/p7/8/8/4P3/8/8/4K3 w - -");
    PawnHashEntry* stored = nullptr;
    for (uint32_t i = 0; i <= main_searcher().pawns.mask; ++i)
        if (main_searcher().pawns.entries[i].pawnKey != 0) stored = &main_searcher().pawns.entries[i];
    ASSERT_NE(stored, nullptr);
    ASSERT_EQ(stored->passedWhite, 0x08);  // e
    ASSERT_EQ(stored->passedBlack, 0x80);  // a
    stored->passedWhite = 0x08 | 0x10;     // d and e: no spread, nothing on d
    stored->passedBlack = 0xFF;
    EXPECT_EQ(evaluate(main_searcher().pos, main_searcher().pawns), honest);
}

// Random games from a few openings and endings, a fixed seed; `visit` sees
// every position on the way and may replace it by one with the same moves.
template <typename Visit>
void visit_random_games(int games, int plies, Visit visit) {
    const char* starts[] = {
        START_FEN,
        "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq -",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -",
        "4k3/pp3ppp/8/8/8/8/PP3PPP/4K3 w - -",
    };
    std::mt19937 rng(20240601);
    for (int game = 0; game < games; ++game) {
        ASSERT_TRUE(set_up(main_searcher(), starts[game % 5]));
        for (int moveNo = 0; moveNo < plies; ++moveNo) {
            visit();
            main_searcher().ply = 1;
            generate_moves(main_searcher());
            std::vector<Move> moves(ply_begin(main_searcher()), ply_end(main_searcher()));
            std::vector<Move> legal;
            for (const Move& m : moves) {
                main_searcher().ply = 1;
                if (make_move(main_searcher(), m)) {
                    unmake_move(main_searcher());
                    legal.push_back(m);
                }
            }
            if (legal.empty()) break;
            main_searcher().ply = 1;
            ASSERT_EQ(make_move(main_searcher(), legal[rng() % legal.size()]), 1);
        }
    }
}

std::string fen_of(const Position& p) {
    char buffer[FEN_BUFFER_SIZE];
    write_fen(p, buffer);
    return buffer;
}

TEST_F(EvalTest, StartPositionIsLevel) {
    EXPECT_EQ(evaluate_fen(START_FEN), 0);
    EXPECT_EQ(evaluate_fen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq -"), 0);
}

// The mirror image with colours and the move exchanged scores the same.
// The game goes on from the mirror image.
TEST_F(EvalTest, ColourMirrorScoresTheSame) {
    int visited = 0;
    visit_random_games(12, 40, [&] {
        const std::string fen = fen_of(main_searcher().pos);
        const int score = evaluate(main_searcher().pos, main_searcher().pawns);
        flip_position(main_searcher().pos);
        position_changed(main_searcher(), SearchMemory::CLEAR);
        EXPECT_EQ(evaluate(main_searcher().pos, main_searcher().pawns), score) << fen;
        ++visited;
    });
    EXPECT_GT(visited, 400);
}

// Cached pawn terms: a probe that hits (the entry an earlier position of
// the game with the same pawns and side to move left behind) scores exactly
// like a fresh computation on an empty table.
TEST_F(EvalTest, PawnHashHitScoresLikeAMiss) {
    std::set<std::string> seen;
    int hits = 0;
    visit_random_games(10, 80, [&] {
        std::string structure(1, char('0' + main_searcher().pos.sideToMove));
        for (Square sq = 0; sq < 120; ++sq)
            if (on_board(sq) && main_searcher().pos.board[sq].type == PAWN)
                structure += std::to_string(sq) + "wb"[main_searcher().pos.board[sq].side];
        if (main_searcher().pos.historyCount == 1) seen.clear();  // a new game, a cleared table
        if (!seen.insert(structure).second) ++hits;

        const int warm = evaluate(main_searcher().pos, main_searcher().pawns);
        const std::vector<PawnHashEntry> kept(main_searcher().pawns.entries, main_searcher().pawns.entries + main_searcher().pawns.mask + 1);
        main_searcher().pawns.clear();
        EXPECT_EQ(evaluate(main_searcher().pos, main_searcher().pawns), warm) << fen_of(main_searcher().pos);
        std::copy(kept.begin(), kept.end(), main_searcher().pawns.entries);
    });
    EXPECT_GT(hits, 100);
}

// Every weight the engine reads at the largest value a personality file may
// give it, of either sign: the evaluation's sums and products stay in int
// (the sanitizer build sees any overflow), over games and promoted armies.
TEST_F(EvalTest, ExtremeWeightsKeepTheArithmeticInRange) {
    const std::string file = testing::TempDir() + "ixo_extreme_" + std::to_string(getpid()) + ".ini";
    for (const long long weight : {(long long)PERSONALITY_WEIGHT_LIMIT, -(long long)PERSONALITY_WEIGHT_LIMIT - 1}) {
        SCOPED_TRACE(weight);
        {
            std::ofstream out(file);
            out << "main 4194303\npawn 65535\n";
            for (int i = 2; i < PERSONALITY_VALUES; ++i) out << "w " << weight << "\n";
        }
        ASSERT_TRUE(read_personality(file.c_str()));
        ASSERT_EQ(personality.kingFlightPenalty, weight);
        main_searcher().pawns.clear();
        visit_random_games(5, 60, [] { evaluate(main_searcher().pos, main_searcher().pawns); });
        for (const char* fen : {"7k/4QQ2/Q3Q1Q1/Q4QQ1/Q7/Q7/8/K2Q4 w - -", "r3qqqq/qqk5/3n4/8/4R3/K2R4/8/8 w - -",
                                "k7/8/PPPPPPPP/8/8/pppppppp/8/7K w - -", "rrrrk3/8/8/8/8/8/8/RRRRK3 b - -"})
            evaluate_fen(fen);
    }
    std::remove(file.c_str());
}

}  // namespace
