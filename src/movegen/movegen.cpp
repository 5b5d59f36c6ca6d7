// Pseudo-legal generators. Each move is scored as it is appended: escape
// bonuses for attacked pieces, victim value minus the mover's value when
// the target is defended, pawn advances near promotion, under-promotions
// last. The attack maps make every "is this square attacked" a word test.
#include "movegen/movegen.h"

#include <cstdio>

#include "movegen/movestack.h"
#include "platform/platform.h"
#include "position/makemove.h"
#include "position/movetext.h"
#include "position/position.h"
#include "position/tables.h"

namespace {

// Victim values for ordering only; kept apart from PieceValue on purpose.
constexpr int CaptureValue[7] = {0, 975, 500, 325, 325, 100, 0};

// Escape bonus of a piece on an attacked / an unattacked square, by type.
constexpr int EscapeAttacked[7] = {0, 45, 25, 16, 16, 0, 0};
constexpr int EscapeSafe[7] = {0, 0, 1, 2, 2, 0, 0};

constexpr int PROMOTION_BONUS = 160;
constexpr int UNDERPROMOTION_BONUS = -1000;
constexpr int CASTLE_BONUS = 140;

constexpr Square E1 = 116, F1 = 117, G1 = 118, D1 = 115, C1 = 114, B1 = 113;
constexpr Square E8 = 4, F8 = 5, G8 = 6, D8 = 3, C8 = 2, B8 = 1;

template <int S>
inline bool attacked(Square sq) {
    return (position.attacks[sq] & OpponentMask[S]) != 0;
}

inline bool is_empty(Square sq) { return position.board[sq].type == EMPTY; }

// A pawn of side S here promotes with its next step.
template <int S>
constexpr bool on_last_step(Square sq) { return S == WHITE ? sq < 24 : sq > 95; }

// The scoring rule of push_move, inlined with the mover's side and type
// already known.
template <int S>
inline void add(int from, int to, int type, int bonus, int piece) {
    Move* m = plyEnd[ply];
    m->from = uint8_t(from);
    m->to = uint8_t(to);
    m->type = uint8_t(type);
    m->spare = 0;
    if (same_move(*m, hashMove[ply]))
        m->score = 1000000;
    else if (same_move(*m, killer1[ply]))
        m->score = 149;
    else if (same_move(*m, killer2[ply]))
        m->score = 148;
    else if (same_move(*m, counterReply[ply]))
        m->score = COUNTER_MOVE_SCORE;
    else
        m->score = int(HistoryTable[S][from][to] >> HistoryShift[S]) + bonus +
                   pieceSquare[piece][S][to] - pieceSquare[piece][S][from];
    plyEnd[ply] = m + 1;
}

// The king's squares are not looked at: the rights bits stand for king and
// rook being at home.
template <int S>
inline unsigned castles_open() {
    const int rights = position.castling;
    unsigned open = 0;
    if constexpr (S == WHITE) {
        if ((rights & WHITE_KINGSIDE) && !attacked<S>(E1) && !attacked<S>(F1) &&
            !attacked<S>(G1) && is_empty(F1) && is_empty(G1))
            open |= 1;
        if ((rights & WHITE_QUEENSIDE) && !attacked<S>(E1) && !attacked<S>(D1) &&
            !attacked<S>(C1) && is_empty(D1) && is_empty(C1) && is_empty(B1))
            open |= 2;
    } else {
        if ((rights & BLACK_KINGSIDE) && !attacked<S>(E8) && !attacked<S>(F8) &&
            !attacked<S>(G8) && is_empty(F8) && is_empty(G8))
            open |= 1;
        if ((rights & BLACK_QUEENSIDE) && !attacked<S>(E8) && !attacked<S>(D8) &&
            !attacked<S>(C8) && is_empty(D8) && is_empty(C8) && is_empty(B8))
            open |= 2;
    }
    return open;
}

template <int S>
void castling_moves(Square sq) {
    const unsigned open = castles_open<S>();
    if (open & 1) add<S>(sq, S == WHITE ? G1 : G8, CASTLE_KINGSIDE, CASTLE_BONUS, KING);
    if (open & 2) add<S>(sq, S == WHITE ? C1 : C8, CASTLE_QUEENSIDE, CASTLE_BONUS, KING);
}

template <int S>
void king_moves(Square sq) {
    for (int d = 0; d < 8; ++d) {
        const Square to = sq + DirectionOffsets[d];
        if (!on_board(to)) continue;
        const SquareInfo& target = position.board[to];
        if (target.side == S || attacked<S>(to)) continue;
        if (target.type == EMPTY)
            add<S>(sq, to, PIECE_MOVE, -4, KING);
        else
            add<S>(sq, to, CAPTURE, CaptureValue[target.type] + 150, KING);
    }
    castling_moves<S>(sq);
}

// Queens, rooks and bishops; knights take one step per offset.
template <int S, int PIECE>
void piece_moves(Square sq) {
    constexpr int first = PIECE == ROOK ? 4 : PIECE == KNIGHT ? 8 : 0;
    constexpr int last = PIECE == BISHOP ? 4 : PIECE == KNIGHT ? 16 : 8;
    constexpr bool slides = PIECE != KNIGHT;
    const int escape = attacked<S>(sq) ? EscapeAttacked[PIECE] : EscapeSafe[PIECE];
    for (int d = first; d < last; ++d) {
        const int step = DirectionOffsets[d];
        for (Square to = sq + step; on_board(to); to += step) {
            const SquareInfo& target = position.board[to];
            if (target.side == S) break;
            if (target.type == EMPTY) {
                add<S>(sq, to, PIECE_MOVE, escape, PIECE);
                if (!slides) break;
                continue;
            }
            const int loss = attacked<S>(to) ? PieceValue[PIECE] : 0;
            add<S>(sq, to, CAPTURE, CaptureValue[target.type] + 150 + escape - loss, PIECE);
            break;
        }
    }
}

template <int S>
void pawn_moves(Square sq) {
    constexpr int forward = S == WHITE ? -16 : 16;
    constexpr int left = S == WHITE ? -17 : 17;
    constexpr int right = S == WHITE ? -15 : 15;
    const bool promoting = on_last_step<S>(sq);
    const bool startRow = S == WHITE ? sq >= 96 : sq < 24;
    const int advance = (S == WHITE ? sq < 40 : sq >= 80) ? 10 : 3;

    const Square ahead = sq + forward;
    if (on_board(ahead) && is_empty(ahead)) {
        if (promoting) {
            add<S>(sq, ahead, PROMOTE_QUEEN, PROMOTION_BONUS, PAWN);
            add<S>(sq, ahead, PROMOTE_ROOK, UNDERPROMOTION_BONUS, PAWN);
            add<S>(sq, ahead, PROMOTE_BISHOP, UNDERPROMOTION_BONUS, PAWN);
            add<S>(sq, ahead, PROMOTE_KNIGHT, UNDERPROMOTION_BONUS, PAWN);
        } else {
            if (startRow && is_empty(ahead + forward))
                add<S>(sq, ahead + forward, PAWN_DOUBLE_PUSH, 4, PAWN);
            add<S>(sq, ahead, PAWN_PUSH, advance, PAWN);
        }
    }
    constexpr int diagonals[2] = {left, right};
    for (const int step : diagonals) {
        const Square to = sq + step;
        if (!on_board(to)) continue;
        const SquareInfo& target = position.board[to];
        if (target.side != (S ^ 1)) continue;
        const int v = CaptureValue[target.type] + (attacked<S>(to) ? 50 : 150);
        if (promoting) {
            add<S>(sq, to, CAPTURE_PROMOTE_QUEEN, v + PROMOTION_BONUS, PAWN);
            add<S>(sq, to, CAPTURE_PROMOTE_ROOK, UNDERPROMOTION_BONUS, PAWN);
            add<S>(sq, to, CAPTURE_PROMOTE_BISHOP, UNDERPROMOTION_BONUS, PAWN);
            add<S>(sq, to, CAPTURE_PROMOTE_KNIGHT, UNDERPROMOTION_BONUS, PAWN);
        } else {
            add<S>(sq, to, CAPTURE, v + advance, PAWN);
        }
    }
    const Square ep = position.epSquare;
    if (ep != 0 && (ep == sq + left || ep == sq + right))
        add<S>(sq, ep, EN_PASSANT, attacked<S>(ep) ? 150 : 250, PAWN);
}

template <int S>
void piece_moves_of(Square sq, int type) {
    switch (type) {
    case KING: king_moves<S>(sq); break;
    case QUEEN: piece_moves<S, QUEEN>(sq); break;
    case ROOK: piece_moves<S, ROOK>(sq); break;
    case BISHOP: piece_moves<S, BISHOP>(sq); break;
    case KNIGHT: piece_moves<S, KNIGHT>(sq); break;
    case PAWN: pawn_moves<S>(sq); break;
    default: break;
    }
}

// A list slot pointing at an empty square: the position is corrupt. Show
// where, and on White's side walk back through the line that led here.
template <int S>
void report_missing_piece(int slot, Square sq) {
    if constexpr (S == BLACK) {
        std::printf("ply:%d no black piece to gen moves for at %d ", ply, sq);
        std::fflush(stdout);
        wait_key();
    } else {
        std::printf("ply:%d no white piece[%d] to gen moves for at %d ", ply, slot, sq);
        // historyCount guards against a null move on the line, which has
        // no record to take back here.
        while (ply > 1 && position.historyCount > 1) {
            display_board(position);
            unmake_move(position);
            std::fflush(stdout);
            wait_key();
        }
        std::fflush(stdout);
    }
}

template <int S>
void generate_all() {
    for (int slot = 0; slot < 16; ++slot) {
        const Square sq = position.pieces[S].squares[slot];
        if (!on_board(sq)) continue;
        const int type = position.board[sq].type;
        if (type == EMPTY)
            report_missing_piece<S>(slot, sq);
        else
            piece_moves_of<S>(sq, type);
    }
}

// Capture generator: no escape bonus for unattacked pieces and no pawn
// advance bonus, queen promotions only.
//
// The captures are read off the attack maps instead of walking the lines:
// a man captures exactly the enemy men whose squares carry its bit (a
// slider marks its first blocker, a pawn both diagonals). Each capture is
// keyed by the mover's slot and the rank of its direction in the walk
// order, so that sorting by key gives the order the lines would give.
struct DirectionRanks {
    int8_t v[256];
    constexpr DirectionRanks() : v() {
        for (int d = 0; d < 8; ++d)
            for (int k = 1; k < 8; ++k) v[DirectionOffsets[d] * k + 128] = int8_t(d);
        for (int d = 8; d < 16; ++d) v[DirectionOffsets[d] + 128] = int8_t(d);
    }
};
constexpr DirectionRanks DirectionRank;

// At most eight directions for each of sixteen men.
constexpr int MAX_CAPTURES = 128;

template <int S>
void generate_captures_of() {
    const Position& p = position;
    constexpr AttackMap OWN = ~OpponentMask[S];
    constexpr int forward = S == WHITE ? -16 : 16;
    constexpr int left = S == WHITE ? -17 : 17;
    constexpr int right = S == WHITE ? -15 : 15;
    const Square* squares = &p.pieces[0].squares[0];

    // Packed as (slot * 16 + direction rank) * 128 + target.
    int found[MAX_CAPTURES];
    int n = 0;
    // Only the men that capture, the pawns that may promote or take en
    // passant and the king (castling) have moves here; the others are
    // passed over.
    AttackMap movers = piece_bit(S, 0);
    if (p.epSquare != 0) {
        movers |= p.men[S][PAWN];
    } else {
        for (AttackMap w = p.men[S][PAWN]; w; w &= w - 1) {
            const Square sq = squares[__builtin_ctz(w)];
            if (on_last_step<S>(sq)) movers |= w & -w;
        }
    }
    for (int enemy = 0; enemy < 16; ++enemy) {
        const Square to = p.pieces[S ^ 1].squares[enemy];
        if (!on_board(to)) continue;
        const AttackMap takers = p.attacks[to] & OWN;
        movers |= takers;
        for (AttackMap w = takers; w; w &= w - 1) {
            const int b = __builtin_ctz(w);
            const int key = ((b - 16 * S) * 16 + DirectionRank.v[to - squares[b] + 128]) * 128 + to;
            int i = n++;
            for (; i > 0 && found[i - 1] > key; --i) found[i] = found[i - 1];
            found[i] = key;
        }
    }

    int next = 0;
    for (AttackMap w = movers >> (16 * S); w; w &= w - 1) {
        const int slot = __builtin_ctz(w);
        const Square sq = p.pieces[S].squares[slot];
        const int type = p.board[sq].type;
        const int end = (slot + 1) * 16 * 128;
        if (type == EMPTY) {
            std::printf("ply:%d no %s piece to gencap moves for at %d ", ply,
                        S == WHITE ? "white" : "black", sq);
            display_board(position);
            std::fflush(stdout);
            wait_key();
            while (next < n && found[next] < end) ++next;
            continue;
        }
        const bool promoting = on_last_step<S>(sq);
        if (type == PAWN && promoting && on_board(sq + forward) && is_empty(sq + forward))
            add<S>(sq, sq + forward, PROMOTE_QUEEN, PROMOTION_BONUS, PAWN);
        if (next < n && found[next] < end) {
            const int escape = attacked<S>(sq) ? EscapeAttacked[type] : 0;
            const int loss = PieceValue[type];
            do {
                const Square to = found[next] & 127;
                const int victim = p.board[to].type;
                switch (type) {
                case KING:
                    if (!attacked<S>(to)) add<S>(sq, to, CAPTURE, CaptureValue[victim] + 150, KING);
                    break;
                case PAWN: {
                    const int v = CaptureValue[victim] + (attacked<S>(to) ? 50 : 150);
                    if (promoting)
                        add<S>(sq, to, CAPTURE_PROMOTE_QUEEN, v + PROMOTION_BONUS, PAWN);
                    else
                        add<S>(sq, to, CAPTURE, v, PAWN);
                    break;
                }
                default:
                    add<S>(sq, to, CAPTURE, CaptureValue[victim] + 150 + escape - (attacked<S>(to) ? loss : 0),
                           type);
                    break;
                }
            } while (++next < n && found[next] < end);
        }
        if (type == PAWN) {
            const Square ep = p.epSquare;
            if (ep != 0 && (ep == sq + left || ep == sq + right))
                add<S>(sq, ep, EN_PASSANT, attacked<S>(ep) ? 150 : 250, PAWN);
        } else if (type == KING) {
            castling_moves<S>(sq);
        }
    }
}

}  // namespace

void generate_moves() {
    open_ply_list();
    if (position.sideToMove == WHITE)
        generate_all<WHITE>();
    else
        generate_all<BLACK>();
}

void generate_captures() {
    open_ply_list();
    if (position.sideToMove == WHITE)
        generate_captures_of<WHITE>();
    else
        generate_captures_of<BLACK>();
}

int castles_available() {
    const unsigned open = position.sideToMove == WHITE ? castles_open<WHITE>() : castles_open<BLACK>();
    return int(open & 1) + int(open >> 1);
}

void gen_white_king(Square sq) { king_moves<WHITE>(sq); }
void gen_white_queen(Square sq) { piece_moves<WHITE, QUEEN>(sq); }
void gen_white_rook(Square sq) { piece_moves<WHITE, ROOK>(sq); }
void gen_white_bishop(Square sq) { piece_moves<WHITE, BISHOP>(sq); }
void gen_white_knight(Square sq) { piece_moves<WHITE, KNIGHT>(sq); }
void gen_white_pawn(Square sq) { pawn_moves<WHITE>(sq); }
void gen_black_king(Square sq) { king_moves<BLACK>(sq); }
void gen_black_queen(Square sq) { piece_moves<BLACK, QUEEN>(sq); }
void gen_black_rook(Square sq) { piece_moves<BLACK, ROOK>(sq); }
void gen_black_bishop(Square sq) { piece_moves<BLACK, BISHOP>(sq); }
void gen_black_knight(Square sq) { piece_moves<BLACK, KNIGHT>(sq); }
void gen_black_pawn(Square sq) { pawn_moves<BLACK>(sq); }
