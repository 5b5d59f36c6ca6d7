#include "nnue/accumulator.h"

#include <algorithm>
#include <cstring>


namespace nnue {

namespace {

// The kings and the men of the other slots, which make_move counts.
int men_count(const Position& p) {
    int n = 2;
    for (int side = 0; side < 2; ++side)
        for (int type = QUEEN; type <= PAWN; ++type) n += p.menCount[side][type];
    return n;
}

}  // namespace

void AccumulatorStack::refresh_side(Entry& e, int persp, const Position& p, const Network& net, bool wide) {
    const KingPlace king = king_place(persp, square_to_index(p.pieces[persp].squares[0]));
    e.kings[persp] = king;
    std::memcpy(e.sums[persp], net.featureBias, sizeof e.sums[persp]);
    for (int side = 0; side < 2; ++side)
        for (int slot = 0; slot < 16; ++slot) {
            const Square s = p.pieces[side].squares[slot];
            if (s == NO_SQUARE) continue;
            add_feature(e.sums[persp], net, feature(persp, side, p.board[s].type, square_to_index(s), king), wide);
        }
}

void AccumulatorStack::refresh(Entry& e, const Position& p, const Network& net, bool wide) {
    for (int persp = 0; persp < 2; ++persp) refresh_side(e, persp, p, net, wide);
    e.refreshed = -1;
    e.computed = true;
}

void AccumulatorStack::refresh_side_cached(Entry& e, int persp, const Position& p, const Network& net) {
    if (boardSumsFor != &net) {
        for (auto& view : boardSums)
            for (BoardSums& b : view) b.valid = false;
        boardSumsFor = &net;
    }
    const KingPlace king = king_place(persp, square_to_index(p.pieces[persp].squares[0]));
    e.kings[persp] = king;
    BoardSums& b = boardSums[persp][king.block * 2 + (king.flip ? 1 : 0)];
    if (!b.valid) {
        std::memcpy(b.sums, net.featureBias, sizeof b.sums);
        std::memset(b.men, NO_MAN, sizeof b.men);
        b.valid = true;
    }
    uint8_t now[64];
    std::memset(now, NO_MAN, sizeof now);
    for (int side = 0; side < 2; ++side)
        for (int slot = 0; slot < 16; ++slot) {
            const Square s = p.pieces[side].squares[slot];
            if (s != NO_SQUARE) now[square_to_index(s)] = uint8_t(side * 6 + p.board[s].type);
        }
    for (int sq = 0; sq < 64; ++sq) {
        const int was = b.men[sq], is = now[sq];
        if (was == is) continue;
        if (was != NO_MAN) sub_feature(b.sums, net, feature(persp, was / 6, was % 6, sq, king), wide);
        if (is != NO_MAN) add_feature(b.sums, net, feature(persp, is / 6, is % 6, sq, king), wide);
        b.men[sq] = uint8_t(is);
    }
    std::memcpy(e.sums[persp], b.sums, sizeof e.sums[persp]);
}

void AccumulatorStack::refresh_cached(Entry& e, const Position& p, const Network& net) {
    for (int persp = 0; persp < 2; ++persp) refresh_side_cached(e, persp, p, net);
    e.refreshed = -1;
    e.computed = true;
}

void AccumulatorStack::reset(const Position& p, const Network& net) {
    top = 0;
    beyond = 0;
    rootHistory = p.historyCount;
    entries[0].key = p.key;
    entries[0].fromBoard = true;
    // A network loaded since may stand where the last one stood.
    boardSumsFor = nullptr;
    refresh_cached(entries[0], p, net);
    computedFor = &net;
}

void AccumulatorStack::pop() {
    if (beyond > 0) {
        --beyond;
        entries[top].computed = false;
        entries[top].key = HashKey{};
    } else if (top > 0) {
        --top;
    }
}

void AccumulatorStack::push(const Position& p) {
    if (top + 1 >= DEPTH) {
        // Deeper than the stack: the top entry stands for every position
        // beyond, each computed from the board.
        ++beyond;
        entries[top].key = p.key;
        entries[top].computed = false;
        entries[top].fromBoard = true;
        entries[top].refreshed = -1;
        return;
    }
    Entry& e = entries[++top];
    e.key = p.key;
    e.computed = false;
    e.fromBoard = false;
    e.refreshed = -1;
    e.addedCount = e.removedCount = 0;
    e.kings[0] = entries[top - 1].kings[0];
    e.kings[1] = entries[top - 1].kings[1];
    const UndoRecord& r = p.history[p.historyCount - 1];
    const Move& m = r.move;
    if (!on_board(m.to)) return;  // a null move: the men stand as they were
    const int mover = p.opponent;
    auto add = [&](int side, int type, Square s) {
        e.added[e.addedCount][0] = side;
        e.added[e.addedCount][1] = type;
        e.added[e.addedCount++][2] = square_to_index(s);
    };
    auto remove = [&](int side, int type, Square s) {
        e.removed[e.removedCount][0] = side;
        e.removed[e.removedCount][1] = type;
        e.removed[e.removedCount++][2] = square_to_index(s);
    };
    const bool castles = m.type == CASTLE_KINGSIDE || m.type == CASTLE_QUEENSIDE;
    if (castles) {
        // From the set-up's rook squares: Chess960 castles from any files.
        const int index = castle_index(mover, m.type);
        remove(mover, KING, m.from);
        add(mover, KING, CastleKingTo[index]);
        remove(mover, ROOK, p.castleRook[index]);
        add(mover, ROOK, CastleRookTo[index]);
    } else {
        const int after = p.board[m.to].type;
        remove(mover, is_promotion(m.type) ? PAWN : after, m.from);
        add(mover, after, m.to);
        if (r.capturedType != EMPTY) {
            const Square at = m.type == EN_PASSANT ? Square(m.to + (mover == WHITE ? 16 : -16)) : m.to;
            remove(r.capturedSide, r.capturedType, at);
        }
    }
    // A king that changes place changes all its side's inputs: that side
    // is computed from the board now, while the board is at hand.
    if ((castles || p.board[m.to].type == KING) && KING_BUCKETS > 1) {
        const KingPlace now = king_place(mover, square_to_index(p.pieces[mover].squares[0]));
        if (!same_place(now, e.kings[mover])) {
            if (computedFor) {
                refresh_side_cached(e, mover, p, *computedFor);
                e.refreshed = mover;
            } else {
                e.kings[mover] = now;
                e.fromBoard = true;
            }
        }
    }
}

void AccumulatorStack::apply(Entry& to, const Entry& from, const Network& net) {
    for (int persp = 0; persp < 2; ++persp) {
        if (persp == to.refreshed) continue;
        int added[2], removed[2];
        const KingPlace king = to.kings[persp];
        for (int k = 0; k < to.addedCount; ++k)
            added[k] = feature(persp, to.added[k][0], to.added[k][1], to.added[k][2], king);
        for (int k = 0; k < to.removedCount; ++k)
            removed[k] = feature(persp, to.removed[k][0], to.removed[k][1], to.removed[k][2], king);
        update_accumulator(to.sums[persp], from.sums[persp], net, added, to.addedCount, removed, to.removedCount,
                           wide);
    }
    to.computed = true;
}

int AccumulatorStack::evaluate(const Position& p, const Network& net) {
    // A stack that does not stand for this position (a caller that made a
    // move without telling it) gives way to the board.
    if (top + beyond + rootHistory != p.historyCount || entries[top].key.low != p.key.low ||
        entries[top].key.high != p.key.high) {
        if (verify) ++fromBoard;
        return evaluate_fresh(p, net, wide);
    }
    if (computedFor != &net) {
        // Nothing computed for the other network is used: the top is
        // computed from the board, and the entries below it (a king's view
        // computed at its move among them) are not used until pushed anew.
        for (int i = 0; i <= top; ++i) entries[i].computed = false;
        computedFor = &net;
    }
    int base = top;
    while (base > 0 && !entries[base].computed && !entries[base].fromBoard) --base;
    if (!entries[base].computed) {
        // Nothing computed to start from: the board, which holds the top
        // entry's position.
        refresh_cached(entries[top], p, net);
        base = top;
    }
    for (int i = base + 1; i <= top; ++i) apply(entries[i], entries[i - 1], net);
    const Entry& e = entries[top];
    const int us = p.sideToMove;
    const int v = output(net, e.sums[us], e.sums[us ^ 1], men_count(p), wide);
    if (verify) {
        ++evaluations;
        if (v != evaluate_fresh(p, net, wide)) ++mismatches;
    }
    return v;
}

int AccumulatorStack::evaluate_fresh(const Position& p, const Network& net, bool wide) {
    Entry e;
    refresh(e, p, net, wide);
    const int us = p.sideToMove;
    return output(net, e.sums[us], e.sums[us ^ 1], men_count(p), wide);
}

int evaluate_position(const Position& p) {
    const int v = AccumulatorStack::evaluate_fresh(p, active_network(), has_avx2());
    return std::clamp(v, -NETWORK_SCORE_LIMIT, NETWORK_SCORE_LIMIT);
}

}  // namespace nnue
