/*
 * Plays out the captures on one square without touching the board. Men that have taken are only
 * marked in a mask, and each departure may uncover a slider behind it, which joins the attackers.
 * The gains are recorded per capture on the way forward, then folded back so that either side may
 * stop when going on would cost it more.
 */
#include "position/exchange.h"

#include "position/tables.h"

namespace {

constexpr int KING_VALUE = 20000;

int exchange_value(int type) { return type == KING ? KING_VALUE : PieceValue[type]; }

// The attack bit of the slider that a man leaving `from` uncovers against
// the target, or 0: the first man behind it on the line, if he moves that way.
AttackMap uncovered(const Position& p, Square target, Square from, AttackMap gone) {
    // The step leads from the target through `from` and outward; it is 0 when the two share no
    // line, as after a knight's capture.
    const int step = RayStep.v[from - target + 128];
    if (step == 0) return 0;
    for (Square s = from + step; on_board(s); s += step) {
        const SquareInfo& info = p.board[s];
        if (info.type == EMPTY) continue;
        const AttackMap bit = piece_bit(info.side, info.slot);
        // Men already used still stand on the board, so the scan looks through them.
        if (bit & gone) continue;
        return slides_along(info.type, step) ? bit : 0;
    }
    return 0;
}

}  // namespace

int static_exchange(const Position& p, const Move& m) {
    const Square to = m.to;
    const SquareInfo& mover = p.board[m.from];
    int gain[34];
    int victim = p.board[to].type;
    if (m.type == EN_PASSANT) victim = PAWN;
    gain[0] = victim == EMPTY ? 0 : PieceValue[victim];
    int onSquare = mover.type;
    // The promoted piece is what can be retaken, so it replaces the pawn here.
    if (is_promotion(m.type)) {
        onSquare = promoted_type(m.type);
        gain[0] += PieceValue[onSquare] - PieceValue[PAWN];
    }
    const Square* squares = &p.pieces[0].squares[0];
    AttackMap gone = piece_bit(mover.side, mover.slot);
    AttackMap attackers = (p.attacks[to] & ~gone) | uncovered(p, to, m.from, gone);
    if (m.type == EN_PASSANT) {
        const Square taken = mover.side == WHITE ? to + 16 : to - 16;
        gone |= piece_bit(p.board[taken].side, p.board[taken].slot);
        attackers |= uncovered(p, to, taken, gone);
    }
    int side = mover.side ^ 1;
    int depth = 0;
    while (depth < 32) {
        const AttackMap own = attackers & ~gone & (side == WHITE ? 0x0000FFFFu : 0xFFFF0000u);
        if (own == 0) break;
        // The least valuable of them takes next.
        int bestBit = -1, bestValue = KING_VALUE + 1;
        for (AttackMap w = own; w; w &= w - 1) {
            const int b = __builtin_ctz(w);
            const int v = exchange_value(p.board[squares[b]].type);
            if (v < bestValue) {
                bestValue = v;
                bestBit = b;
            }
        }
        ++depth;
        gain[depth] = exchange_value(onSquare) - gain[depth - 1];
        // A king may take only when nothing of the other side can take back.
        if (bestValue == KING_VALUE) {
            const AttackMap theirs = attackers & ~gone & (side == WHITE ? 0xFFFF0000u : 0x0000FFFFu);
            if (theirs) {
                // Drops the gain just recorded, as this king capture is not allowed.
                --depth;
                break;
            }
        }
        const AttackMap bit = AttackMap(1) << bestBit;
        gone |= bit;
        attackers |= uncovered(p, to, squares[bestBit], gone);
        onSquare = p.board[squares[bestBit]].type;
        side ^= 1;
    }
    // With a pawn worth 100 and a queen 900, queen takes a pawn guarded by a pawn: gain[0] = 100,
    // gain[1] = 900 - 100 = 800. As 800 beats standing at -100, gain[0] becomes -800.
    while (depth > 0) {
        const int standing = -gain[depth - 1];
        if (gain[depth] > standing) gain[depth - 1] = -gain[depth];
        --depth;
    }
    return gain[0];
}
