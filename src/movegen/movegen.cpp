// Pseudo-legal generators. Each move is scored as it is appended: escape
// bonuses for attacked pieces, victim value minus the mover's value when
// the target is defended, pawn advances near promotion, under-promotions
// last. The attack maps make every "is this square attacked" a word test.
#include "movegen/movegen.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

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
inline bool attacked(const Position& p, Square sq) {
    return (p.attacks[sq] & OpponentMask[S]) != 0;
}

inline bool is_empty(const Position& p, Square sq) { return p.board[sq].type == EMPTY; }

// A pawn of side S here promotes with its next step.
template <int S>
constexpr bool on_last_step(Square sq) { return S == WHITE ? sq < 24 : sq > 95; }

// A move's squares and type as one word, laid out as in the list records
// so that a stored move is read as one load.
constexpr uint32_t move_word(int from, int to, int type) {
    if constexpr (std::endian::native == std::endian::little)
        return uint32_t(from) | uint32_t(to) << 8 | uint32_t(type) << 16;
    else
        return uint32_t(from) << 24 | uint32_t(to) << 16 | uint32_t(type) << 8;
}
inline uint32_t move_word(const Move& m) {
    static_assert(offsetof(Move, from) == 0 && offsetof(Move, to) == 1 && offsetof(Move, type) == 2);
    uint32_t word;
    std::memcpy(&word, &m, sizeof word);
    return word & move_word(0xFF, 0xFF, 0xFF);
}

// Appends to the current list with the scoring rule of push_move. The ply's
// ordering memory and the history shift are read once, into locals: a
// record written into the list may alias any global, so the rule would
// otherwise read them all again for every move. Each man sets its square,
// history row and square table first, and whether any remembered move
// starts from its square at all; most do not, and skip the comparisons.
template <int S>
class ListWriter {
public:
    explicit ListWriter(Generator& g)
        : gen(&g),
          pos(&g.pos),
          out(g.plyEnd[g.ply]),
          hashWord(move_word(g.hashMove[g.ply])),
          killer1Word(move_word(g.killer1[g.ply])),
          killer2Word(move_word(g.killer2[g.ply])),
          counterWord(move_word(g.counterReply[g.ply])),
          shift(g.historyShift[S]),
          fromSquares(uint32_t(g.hashMove[g.ply].from) | uint32_t(g.killer1[g.ply].from) << 8 |
                      uint32_t(g.killer2[g.ply].from) << 16 | uint32_t(g.counterReply[g.ply].from) << 24) {}

    // Makes the appended moves part of the list.
    void finish() const { gen->plyEnd[gen->ply] = out; }

    const Position& position() const { return *pos; }

    void start(Square sq, int piece) {
        from = sq;
        history = gen->history[S][sq];
        squares = pieceSquare[piece][S];
        fromValue = squares[sq];
        // Whether any byte of the word equals the square: a byte of the
        // difference is zero, which the borrow test finds exactly.
        const uint32_t d = fromSquares ^ (uint32_t(sq) * 0x01010101u);
        remembered = ((d - 0x01010101u) & ~d & 0x80808080u) != 0;
    }

    void add(int to, int type, int bonus) {
        // The man's own square and the bonus are summed apart: for a line
        // of quiet moves that part stays the same.
        int score = int(history[to] >> shift) + squares[to] + (bonus - fromValue);
        if (remembered) {
            const uint32_t word = move_word(from, to, type);
            if (word == hashWord)
                score = HASH_MOVE_SCORE;
            else if (word == killer1Word)
                score = KILLER1_SCORE;
            else if (word == killer2Word)
                score = KILLER2_SCORE;
            else if (word == counterWord)
                score = COUNTER_MOVE_SCORE;
        }
        *out++ = Move{uint8_t(from), uint8_t(to), uint8_t(type), 0, score};
    }

private:
    Generator* gen;
    const Position* pos;
    Move* out;
    uint32_t hashWord, killer1Word, killer2Word, counterWord;
    int shift;
    // The squares the remembered moves start from, one byte each.
    uint32_t fromSquares;
    Square from = 0;
    const uint32_t* history = nullptr;
    const int* squares = nullptr;
    int fromValue = 0;
    bool remembered = false;
};

// Chess960: every square between the king, the rook and their targets is
// empty but for the two of them, no square of the king's way, its own
// included, is attacked, and the rook does not shield the king's target
// from a rook or queen further along the back rank.
template <int S>
bool rook_shields(const Position& p, Square kingTo, Square rook) {
    const int step = rook > kingTo ? 1 : -1;
    for (Square sq = kingTo + step; on_board(sq) && row_of(sq) == row_of(kingTo); sq += step) {
        const SquareInfo& s = p.board[sq];
        if (s.type == EMPTY || sq == rook) continue;
        return s.side != S && (s.type == ROOK || s.type == QUEEN);
    }
    return false;
}

template <int S>
[[gnu::noinline]] unsigned castles_open_960(const Position& p) {
    const Square king = p.pieces[S].squares[0];
    unsigned open = 0;
    for (int wing = 0; wing < 2; ++wing) {
        const int index = 2 * S + wing;
        if (!(p.castling & (1 << index))) continue;
        const Square rook = p.castleRook[index], kingTo = CastleKingTo[index], rookTo = CastleRookTo[index];
        const Square low = std::min({king, rook, kingTo, rookTo}), high = std::max({king, rook, kingTo, rookTo});
        bool ok = true;
        for (Square sq = low; sq <= high && ok; ++sq)
            ok = sq == king || sq == rook || is_empty(p, sq);
        const int step = kingTo >= king ? 1 : -1;
        for (Square sq = king; ok; sq += step) {
            ok = !attacked<S>(p, sq);
            if (sq == kingTo) break;
        }
        if (ok && !rook_shields<S>(p, kingTo, rook)) open |= 1u << wing;
    }
    return open;
}

// The king's squares are not looked at: the rights bits stand for king and
// rook being at home.
template <int S>
inline unsigned castles_open(const Position& p) {
    const int rights = p.castling;
    if (p.chess960 && (rights & (S == WHITE ? 3 : 12))) return castles_open_960<S>(p);
    unsigned open = 0;
    if constexpr (S == WHITE) {
        if ((rights & WHITE_KINGSIDE) && !attacked<S>(p, E1) && !attacked<S>(p, F1) &&
            !attacked<S>(p, G1) && is_empty(p, F1) && is_empty(p, G1))
            open |= 1;
        if ((rights & WHITE_QUEENSIDE) && !attacked<S>(p, E1) && !attacked<S>(p, D1) &&
            !attacked<S>(p, C1) && is_empty(p, D1) && is_empty(p, C1) && is_empty(p, B1))
            open |= 2;
    } else {
        if ((rights & BLACK_KINGSIDE) && !attacked<S>(p, E8) && !attacked<S>(p, F8) &&
            !attacked<S>(p, G8) && is_empty(p, F8) && is_empty(p, G8))
            open |= 1;
        if ((rights & BLACK_QUEENSIDE) && !attacked<S>(p, E8) && !attacked<S>(p, D8) &&
            !attacked<S>(p, C8) && is_empty(p, D8) && is_empty(p, C8) && is_empty(p, B8))
            open |= 2;
    }
    return open;
}

// The generators of one man are inlined into the list's generator, so that
// the writer stays in registers.
template <int S>
[[gnu::always_inline]] inline void castling_moves(ListWriter<S>& list, unsigned open) {
    if (open == 0) return;
    // Chess960 castling is king takes own rook: the target names the rook,
    // and no king move could have the same squares.
    const Position& p = list.position();
    const bool rookTarget = p.chess960;
    const Square kingSide = rookTarget ? Square(p.castleRook[2 * S]) : S == WHITE ? G1 : G8;
    const Square queenSide = rookTarget ? Square(p.castleRook[2 * S + 1]) : S == WHITE ? C1 : C8;
    if (open & 1) list.add(kingSide, CASTLE_KINGSIDE, CASTLE_BONUS);
    if (open & 2) list.add(queenSide, CASTLE_QUEENSIDE, CASTLE_BONUS);
}

template <int S>
[[gnu::always_inline]] inline void king_moves(ListWriter<S>& list, Square sq) {
    const Position& p = list.position();
    list.start(sq, KING);
    for (int d = 0; d < 8; ++d) {
        const Square to = sq + DirectionOffsets[d];
        if (!on_board(to)) continue;
        const SquareInfo& target = p.board[to];
        if (target.side == S || attacked<S>(p, to)) continue;
        if (target.type == EMPTY)
            list.add(to, PIECE_MOVE, -4);
        else
            list.add(to, CAPTURE, CaptureValue[target.type] + CAPTURE_BASE);
    }
    castling_moves<S>(list, castles_open<S>(p));
}

// Queens, rooks and bishops; knights take one step per offset.
template <int S, int PIECE>
[[gnu::always_inline]] inline void piece_moves(ListWriter<S>& list, Square sq) {
    constexpr int first = PIECE == ROOK ? 4 : PIECE == KNIGHT ? 8 : 0;
    constexpr int last = PIECE == BISHOP ? 4 : PIECE == KNIGHT ? 16 : 8;
    constexpr bool slides = PIECE != KNIGHT;
    const Position& p = list.position();
    list.start(sq, PIECE);
    const int escape = attacked<S>(p, sq) ? EscapeAttacked[PIECE] : EscapeSafe[PIECE];
    for (int d = first; d < last; ++d) {
        const int step = DirectionOffsets[d];
        for (Square to = sq + step; on_board(to); to += step) {
            const SquareInfo& target = p.board[to];
            if (target.side == S) break;
            if (target.type == EMPTY) {
                list.add(to, PIECE_MOVE, escape);
                if (!slides) break;
                continue;
            }
            const int loss = attacked<S>(p, to) ? PieceValue[PIECE] : 0;
            list.add(to, CAPTURE, CaptureValue[target.type] + CAPTURE_BASE + escape - loss);
            break;
        }
    }
}

template <int S>
[[gnu::always_inline]] inline void pawn_moves(ListWriter<S>& list, Square sq) {
    constexpr int forward = S == WHITE ? -16 : 16;
    constexpr int left = S == WHITE ? -17 : 17;
    constexpr int right = S == WHITE ? -15 : 15;
    const bool promoting = on_last_step<S>(sq);
    const bool startRow = S == WHITE ? sq >= 96 : sq < 24;
    const int advance = (S == WHITE ? sq < 40 : sq >= 80) ? 10 : 3;
    const Position& p = list.position();
    list.start(sq, PAWN);

    const Square ahead = sq + forward;
    if (on_board(ahead) && is_empty(p, ahead)) {
        if (promoting) {
            list.add(ahead, PROMOTE_QUEEN, PROMOTION_BONUS);
            list.add(ahead, PROMOTE_ROOK, UNDERPROMOTION_BONUS);
            list.add(ahead, PROMOTE_BISHOP, UNDERPROMOTION_BONUS);
            list.add(ahead, PROMOTE_KNIGHT, UNDERPROMOTION_BONUS);
        } else {
            if (startRow && is_empty(p, ahead + forward)) list.add(ahead + forward, PAWN_DOUBLE_PUSH, 4);
            list.add(ahead, PAWN_PUSH, advance);
        }
    }
    constexpr int diagonals[2] = {left, right};
    for (const int step : diagonals) {
        const Square to = sq + step;
        if (!on_board(to)) continue;
        const SquareInfo& target = p.board[to];
        if (target.side != (S ^ 1)) continue;
        const int v = CaptureValue[target.type] + (attacked<S>(p, to) ? 50 : CAPTURE_BASE);
        if (promoting) {
            list.add(to, CAPTURE_PROMOTE_QUEEN, v + PROMOTION_BONUS);
            list.add(to, CAPTURE_PROMOTE_ROOK, UNDERPROMOTION_BONUS);
            list.add(to, CAPTURE_PROMOTE_BISHOP, UNDERPROMOTION_BONUS);
            list.add(to, CAPTURE_PROMOTE_KNIGHT, UNDERPROMOTION_BONUS);
        } else {
            list.add(to, CAPTURE, v + advance);
        }
    }
    const Square ep = p.epSquare;
    if (ep != 0 && (ep == sq + left || ep == sq + right)) list.add(ep, EN_PASSANT, attacked<S>(p, ep) ? 150 : 250);
}

template <int S>
[[gnu::always_inline]] inline void piece_moves_of(ListWriter<S>& list, Square sq, int type) {
    switch (type) {
    case KING: king_moves<S>(list, sq); break;
    case QUEEN: piece_moves<S, QUEEN>(list, sq); break;
    case ROOK: piece_moves<S, ROOK>(list, sq); break;
    case BISHOP: piece_moves<S, BISHOP>(list, sq); break;
    case KNIGHT: piece_moves<S, KNIGHT>(list, sq); break;
    case PAWN: pawn_moves<S>(list, sq); break;
    default: break;
    }
}

// One man's moves appended to the current list, for the callers that look
// at a single man.
template <int S>
void man_moves(Generator& g, Square sq, int type) {
    ListWriter<S> list(g);
    piece_moves_of<S>(list, sq, type);
    list.finish();
}

// A list slot pointing at an empty square: the position is corrupt. Show
// where, and on White's side walk back through the line that led here.
template <int S>
void report_missing_piece(Generator& g, int slot, Square sq) {
    if constexpr (S == BLACK) {
        std::printf("ply:%d no black piece to gen moves for at %d ", g.ply, sq);
        std::fflush(stdout);
        wait_key();
    } else {
        std::printf("ply:%d no white piece[%d] to gen moves for at %d ", g.ply, slot, sq);
        // historyCount guards against a null move on the line, which has
        // no record to take back here.
        while (g.ply > 1 && g.pos.historyCount > 1) {
            display_board(g.pos);
            unmake_move(g);
            std::fflush(stdout);
            wait_key();
        }
        std::fflush(stdout);
    }
}

// The slots of side S that hold a man (bit n for slot n), read off the men
// words; the king's slot by its square.
template <int S>
inline unsigned occupied_slots(const Position& p) {
    AttackMap men = 0;
    for (int type = 0; type < 7; ++type) men |= p.men[S][type];
    return (men >> (16 * S) & 0xFFFE) | (on_board(p.pieces[S].squares[0]) ? 1u : 0u);
}

template <int S>
void generate_all(Generator& g) {
    const Position& p = g.pos;
    ListWriter<S> list(g);
    for (unsigned w = occupied_slots<S>(p); w; w &= w - 1) {
        const int slot = __builtin_ctz(w);
        const Square sq = p.pieces[S].squares[slot];
        const int type = p.board[sq].type;
        if (type == EMPTY) {
            list.finish();
            report_missing_piece<S>(g, slot, sq);
            // The report may have taken moves back: start again from the
            // list and the men as they are now.
            list = ListWriter<S>(g);
            w = (occupied_slots<S>(p) & ~((2u << slot) - 1)) | (1u << slot);
            continue;
        }
        piece_moves_of<S>(list, sq, type);
    }
    list.finish();
}

// Capture generator: no escape bonus for unattacked pieces and no pawn
// advance bonus, queen promotions only.
//
// The captures are read off the attack maps instead of walking the lines:
// a man captures exactly the enemy men whose squares carry its bit (a
// slider marks its first blocker, a pawn both diagonals), at most one in
// each direction. Each capture is filed under the mover's slot and the
// rank of its direction in the walk order, so that reading the files in
// order gives the order the lines would give.
struct DirectionRanks {
    int8_t v[256];
    constexpr DirectionRanks() : v() {
        for (int d = 0; d < 8; ++d)
            for (int k = 1; k < 8; ++k) v[DirectionOffsets[d] * k + 128] = int8_t(d);
        for (int d = 8; d < 16; ++d) v[DirectionOffsets[d] + 128] = int8_t(d);
    }
};
constexpr DirectionRanks DirectionRank;

template <int S>
void generate_captures_of(Generator& g) {
    const Position& p = g.pos;
    constexpr AttackMap OWN = ~OpponentMask[S];
    constexpr int forward = S == WHITE ? -16 : 16;
    constexpr int left = S == WHITE ? -17 : 17;
    constexpr int right = S == WHITE ? -15 : 15;
    const Square* squares = &p.pieces[0].squares[0];

    // By own slot: the direction ranks it captures in, and the target of each.
    uint16_t ranks[16] = {};
    uint8_t targets[16][16];
    // Only the men that capture, the pawns that may promote or take en
    // passant and the king when it may castle have moves here; the others
    // are passed over.
    const unsigned castles = castles_open<S>(p);
    AttackMap movers = castles != 0 ? piece_bit(S, 0) : 0;
    if (p.epSquare != 0) {
        movers |= p.men[S][PAWN];
    } else {
        // The pawns a step from promotion are the only pawns that attack
        // the last rank (no pawn stands on a back rank).
        constexpr Square lastRank = S == WHITE ? 0 : 112;
        AttackMap lastRankAttackers = 0;
        for (int file = 0; file < 8; ++file) lastRankAttackers |= p.attacks[lastRank + file];
        movers |= lastRankAttackers & p.men[S][PAWN];
    }
    // The enemy king is left out: with this side to move it is never
    // attacked.
    for (unsigned e = occupied_slots<S ^ 1>(p) & ~1u; e; e &= e - 1) {
        const Square to = p.pieces[S ^ 1].squares[__builtin_ctz(e)];
        const AttackMap takers = p.attacks[to] & OWN;
        movers |= takers;
        for (AttackMap w = takers; w; w &= w - 1) {
            const int b = __builtin_ctz(w);
            const int rank = DirectionRank.v[to - squares[b] + 128];
            ranks[b - 16 * S] |= uint16_t(1u << rank);
            targets[b - 16 * S][rank] = uint8_t(to);
        }
    }

    ListWriter<S> list(g);
    for (AttackMap w = movers >> (16 * S); w; w &= w - 1) {
        const int slot = __builtin_ctz(w);
        const Square sq = p.pieces[S].squares[slot];
        const int type = p.board[sq].type;
        if (type == EMPTY) {
            list.finish();
            std::printf("ply:%d no %s piece to gencap moves for at %d ", g.ply,
                        S == WHITE ? "white" : "black", sq);
            display_board(p);
            std::fflush(stdout);
            wait_key();
            continue;
        }
        list.start(sq, type);
        const bool promoting = on_last_step<S>(sq);
        if (type == PAWN && promoting && on_board(sq + forward) && is_empty(p, sq + forward))
            list.add(sq + forward, PROMOTE_QUEEN, PROMOTION_BONUS);
        if (const unsigned r = ranks[slot]) {
            const int escape = attacked<S>(p, sq) ? EscapeAttacked[type] : 0;
            const int loss = PieceValue[type];
            for (unsigned rw = r; rw; rw &= rw - 1) {
                const Square to = targets[slot][__builtin_ctz(rw)];
                const int victim = p.board[to].type;
                switch (type) {
                case KING:
                    if (!attacked<S>(p, to)) list.add(to, CAPTURE, CaptureValue[victim] + CAPTURE_BASE);
                    break;
                case PAWN: {
                    const int v = CaptureValue[victim] + (attacked<S>(p, to) ? 50 : CAPTURE_BASE);
                    if (promoting)
                        list.add(to, CAPTURE_PROMOTE_QUEEN, v + PROMOTION_BONUS);
                    else
                        list.add(to, CAPTURE, v);
                    break;
                }
                default:
                    list.add(to, CAPTURE, CaptureValue[victim] + CAPTURE_BASE + escape - (attacked<S>(p, to) ? loss : 0));
                    break;
                }
            }
        }
        if (type == PAWN) {
            const Square ep = p.epSquare;
            if (ep != 0 && (ep == sq + left || ep == sq + right))
                list.add(ep, EN_PASSANT, attacked<S>(p, ep) ? 150 : 250);
        } else if (type == KING) {
            castling_moves<S>(list, castles);
        }
    }
    list.finish();
}

}  // namespace

void generate_moves(Generator& g) {
    open_ply_list(g);
    if (g.pos.sideToMove == WHITE)
        generate_all<WHITE>(g);
    else
        generate_all<BLACK>(g);
}

void generate_captures(Generator& g) {
    open_ply_list(g);
    if (g.pos.sideToMove == WHITE)
        generate_captures_of<WHITE>(g);
    else
        generate_captures_of<BLACK>(g);
}

int castles_available(const Position& p) {
    const unsigned open = p.sideToMove == WHITE ? castles_open<WHITE>(p) : castles_open<BLACK>(p);
    return int(open & 1) + int(open >> 1);
}

void generate_man_moves(Generator& g, int side, Square sq, int type) {
    if (side == WHITE)
        man_moves<WHITE>(g, sq, type);
    else
        man_moves<BLACK>(g, sq, type);
}
