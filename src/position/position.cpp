/*
 * Sets up positions from FEN text, writes them back as text, and recomputes or verifies the fields
 * that play keeps up to date. Reading goes in stages: the placement is checked for shape, the text
 * is parsed into a staging area, impossible rights are dropped, and attacks are built in a probe
 * position; only when all of this succeeds is the live position overwritten. init_position comes
 * first, because it sets fields that reading leaves alone. The staging area and the helper
 * positions are static and shared between calls, so these functions cannot run in two threads at
 * once. Flipping goes through the same text path.
 */
#include "position/position.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "position/attacks.h"
#include "position/tables.h"

namespace {

// A letter's place in the string is its piece type; parsing searches these strings and write_fen
// indexes them.
constexpr const char* WHITE_LETTERS = "KQRBNP";
constexpr const char* BLACK_LETTERS = "kqrbnp";

// The board part of a position, parsed and checked before anything of the
// position in force is touched.
struct Staged {
    // The board has 16 columns by 8 rows, of which the left 8 columns are real squares. Slot 0 of
    // each piece list is the king's.
    SquareInfo board[128];
    PieceList pieces[2];
    int material[2];
    int phase[2];
    int sideToMove;
    int castling;
    uint8_t castleRook[4];
    // The castling field's letters, resolved once the board is known.
    char castleText[9];
    // At most 8 letters are kept; later ones are ignored.
    int castleLength;
    // 0 means none. That is also the number of a8, which can never be an en-passant square.
    Square epSquare;
    int kings[2];
    int men[2];
    bool pawnOnBackRank;
    bool overflow;
};

// The placement field must describe eight ranks of eight squares each: a
// short or long rank would otherwise shift every square after it and
// yield another position.
bool placement_well_formed(const char* text) {
    // The count of ranks starts at 1 because eight ranks have only seven slashes between them.
    int ranks = 1, squares = 0;
    for (const char* c = text; *c && *c != ' '; ++c) {
        if (*c == '/') {
            if (squares != 8) return false;
            ++ranks;
            squares = 0;
        } else if (*c >= '1' && *c <= '8') {
            // A digit stands for that many empty squares, so "pp5p" adds up to 1 + 1 + 5 + 1 = 8.
            squares += *c - '0';
        } else if (std::strchr(WHITE_LETTERS, *c) || std::strchr(BLACK_LETTERS, *c)) {
            ++squares;
        } else {
            return false;
        }
        if (squares > 8) return false;
    }
    // The last rank has no slash after it, so its squares are checked here. An empty text fails
    // with one rank.
    return ranks == 8 && squares == 8;
}

// Fills st from the text and returns false when the men cannot form a position. currentSide stays
// the side to move if the text names neither w nor b. Fields after the fourth, such as the move
// counters, are passed over.
bool parse_fen(const char* text, int currentSide, Staged& st) {
    for (SquareInfo& s : st.board) s = EMPTY_SQUARE;
    for (PieceList& l : st.pieces)
        for (Square& s : l.squares) s = NO_SQUARE;
    st.material[0] = st.material[1] = 0;
    st.phase[0] = st.phase[1] = 0;
    st.sideToMove = currentSide;
    st.castling = 0;
    st.castleLength = 0;
    st.epSquare = 0;
    st.kings[0] = st.kings[1] = 0;
    st.men[0] = st.men[1] = 0;
    st.pawnOnBackRank = false;
    st.overflow = false;

    int field = 0, square = 0;
    // Two fronts in one list of 16: pawns take slots 1, 2, 3 and so on, pieces take 15, 14, 13 and
    // so on. When they cross, slots 1 to 15 are used up.
    int pawnSlot[2] = {1, 1}, pieceSlot[2] = {15, 15};
    for (const char* c = text; *c; ++c) {
        const char ch = *c;
        if (ch == ' ') {
            ++field;
            continue;
        }
        if (ch == ';') continue;
        if (field == 0) {
            const char* wl = std::strchr(WHITE_LETTERS, ch);
            const char* bl = std::strchr(BLACK_LETTERS, ch);
            if (ch >= '1' && ch <= '8') {
                square += ch - '0';
            } else if (wl || bl) {
                if (square >= 128) {
                    st.overflow = true;
                    return false;
                }
                const int side = wl ? WHITE : BLACK;
                const int type = int(wl ? wl - WHITE_LETTERS : bl - BLACK_LETTERS);
                // Counts the king as well, so a side has at most 16 men.
                if (++st.men[side] > 16) return false;
                // Pawns fill the slots upward and pieces downward: fifteen
                // besides the king, however the king is placed.
                if (type != KING && pawnSlot[side] > pieceSlot[side]) return false;
                int slot;
                if (type == KING) {
                    if (++st.kings[side] > 1) return false;
                    slot = 0;
                } else if (type == PAWN) {
                    slot = pawnSlot[side]++;
                    // Material and phase are summed along with the placement; kings add to
                    // neither.
                    st.material[side] += PieceValue[PAWN];
                    if (row_of(square) == 0 || row_of(square) == 7) st.pawnOnBackRank = true;
                } else {
                    slot = pieceSlot[side]--;
                    st.material[side] += PieceValue[type];
                    st.phase[side] += PhaseWeight[type];
                }
                st.board[square] = SquareInfo{side, type, slot};
                st.pieces[side].squares[slot] = square;
                ++square;
            }
            // Passing the h-file sets bit 8, and adding 8 more lands on the next row: from 7 to 8,
            // then 16. Slashes therefore need no handling, and a full board ends at 120 + 8 = 128.
            if (square & 8) square += 8;
            if (square > 128) return false;  // more than 64 squares described
        } else if (field == 1) {
            if (ch == 'w') st.sideToMove = WHITE;
            if (ch == 'b') st.sideToMove = BLACK;
        } else if (field == 2) {
            // Only collected here, since a letter's meaning depends on where king and rooks stand;
            // a '-' is stored too and dropped later.
            if (st.castleLength < 8) st.castleText[st.castleLength++] = ch;
        } else if (field == 3) {
            // The letter sets the file and the digit adds the row: "e3" gives 4 + 16 * 5 = 84. A
            // '-' leaves 0.
            if (ch >= 'a' && ch <= 'h') st.epSquare = ch - 'a';
            if (ch >= '1' && ch <= '8') st.epSquare += 16 * ('8' - ch);
        }
    }
    // Extra kings were refused on the way; this catches a missing one, and pawns on the first or
    // eighth rank.
    return st.kings[WHITE] == 1 && st.kings[BLACK] == 1 && !st.pawnOnBackRank;
}

bool holds(const Staged& st, Square sq, int side, int type) {
    return st.board[sq].side == side && st.board[sq].type == type;
}

// The castling field: K and Q name the outermost rook on that side of the
// king, a file letter (upper case for White) the rook on that file; either
// way the king and the rook must stand on their back rank. Normal chess
// takes only a king on e1 or e8 and rooks in the corners. Letters that name
// no such rook are dropped, as is anything else in the field.
void resolve_castling(Staged& st, bool anyFiles) {
    st.castling = 0;
    // h1, a1, h8 and a8, in the order of the right's index. They remain as the rook squares of
    // rights that are not granted.
    const uint8_t corners[4] = {119, 112, 7, 0};
    for (int i = 0; i < 4; ++i) st.castleRook[i] = corners[i];
    for (int i = 0; i < st.castleLength; ++i) {
        const char ch = st.castleText[i];
        const bool upper = ch >= 'A' && ch <= 'Z';
        const char letter = upper ? char(ch - 'A' + 'a') : ch;
        const int side = upper ? WHITE : BLACK;
        const int row = side == WHITE ? 7 : 0;
        const Square king = st.pieces[side].squares[0];
        if (king == NO_SQUARE || row_of(king) != row) continue;
        int file = -1;
        if (letter == 'k') {
            // Searches from the edge towards the king and stops at the first rook, which is thus
            // the outermost; the queen's side does the same from the a-file.
            for (int f = 7; f > file_of(king) && file < 0; --f)
                if (holds(st, make_square(row, f), side, ROOK)) file = f;
        } else if (letter == 'q') {
            for (int f = 0; f < file_of(king) && file < 0; ++f)
                if (holds(st, make_square(row, f), side, ROOK)) file = f;
        } else if (letter >= 'a' && letter <= 'h' && holds(st, make_square(row, letter - 'a'), side, ROOK)) {
            file = letter - 'a';
        }
        if (file < 0 || file == file_of(king)) continue;
        const bool kingSide = file > file_of(king);
        if (!anyFiles && (file_of(king) != 4 || file != (kingSide ? 7 : 0))) continue;
        // The index is also the bit number: White has bits 1 and 2, Black 4 and 8, king side
        // first, so full rights are 15.
        const int index = 2 * side + (kingSide ? 0 : 1);
        st.castling |= 1 << index;
        st.castleRook[index] = uint8_t(make_square(row, file));
    }
}

// Rights without their king and rook at home, and an en-passant square that
// no double step can have made, would let make_move move men that are not
// there; both are dropped.
void sanitise_rights(Staged& st) {
    // Uses the global chess960 setting, which must be right before a FEN is read.
    resolve_castling(st, chess960);

    const Square ep = st.epSquare;
    if (ep == 0) return;
    bool ok = false;
    // The pawn that just moved stands one row beyond the square, and both the square and the
    // pawn's origin must be empty. For e3 = 84 with Black to move, a white pawn is needed on 68
    // (e4), and 100 (e2) must be empty.
    if (on_board(ep)) {
        if (st.sideToMove == BLACK && row_of(ep) == 5)  // third rank: White just pushed
            ok = holds(st, ep - 16, WHITE, PAWN) && st.board[ep].type == EMPTY &&
                 st.board[ep + 16].type == EMPTY;
        else if (st.sideToMove == WHITE && row_of(ep) == 2)  // sixth rank
            ok = holds(st, ep + 16, BLACK, PAWN) && st.board[ep].type == EMPTY &&
                 st.board[ep - 16].type == EMPTY;
    }
    if (!ok) st.epSquare = 0;
}

Staged staged;

}  // namespace

bool chess960 = false;

// Splits n into mixed digits, 4 * 4 * 6 * 10 = 960: two bishops, queen, knight pair. For 518 the
// bishops go to f and c, the queen to d and the knights to b and g; rooks and king fill the rest
// and give the usual rnbqkbnr.
void chess960_start_fen(int n, char* buffer) {
    char rank[9] = "--------";
    // Puts a piece on the nth free square counted from zero; the count drops only on free squares,
    // because the '-' test comes first.
    const auto place = [&](int nth, char piece) {
        for (int f = 0; f < 8; ++f)
            if (rank[f] == '-' && nth-- == 0) {
                rank[f] = piece;
                return;
            }
    };
    // The remainder of a negative number is negative in C++, so 960 is added and the remainder
    // taken again: -1 becomes 959.
    n = ((n % 960) + 960) % 960;
    // One bishop goes to an odd file and the other to an even one, so they stand on different
    // colours and never collide.
    rank[2 * (n % 4) + 1] = 'b';
    n /= 4;
    rank[2 * (n % 4)] = 'b';
    n /= 4;
    place(n % 6, 'q');
    n /= 6;
    // The knights' places among the five squares left, by number.
    static const int Knights[10][2] = {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 2},
                                       {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}};
    // The higher place first: filling the lower one would shift the numbering of the free squares
    // after it.
    place(Knights[n][1], 'n');
    place(Knights[n][0], 'n');
    // Three squares are left, and filling them from the left puts the king between the rooks.
    place(0, 'r');
    place(0, 'k');
    place(0, 'r');
    char upper[9];
    // Runs to 9 to copy the terminator as well, which is below 'a' and passes unchanged.
    for (int f = 0; f < 9; ++f) upper[f] = rank[f] >= 'a' ? char(rank[f] - 'a' + 'A') : rank[f];
    std::snprintf(buffer, FEN_BUFFER_SIZE, "%s/pppppppp/8/8/8/8/PPPPPPPP/%s w KQkq - 0 1", rank, upper);
}

// Brings p to an empty, defined state without men; a position still has to be read into it.
void init_position(Position& p) {
    std::memset(&p, 0, sizeof p);
    for (UndoRecord& r : p.history) {
        r.move = NO_MOVE_FILLER;
        r.capturedSide = NO_SIDE;
        r.capturedType = EMPTY;
        r.capturedSlot = NO_SLOT;
    }
    // Record 0 is a filler that stays at the bottom, which is why unmake_move needs a count of at
    // least 2.
    p.historyCount = 1;
    for (SquareInfo& s : p.board) s = EMPTY_SQUARE;
    for (PieceList& l : p.pieces)
        for (Square& s : l.squares) s = NO_SQUARE;
    p.pieceCount[WHITE][KING] = 1;
    p.pieceCount[BLACK][KING] = 1;
    p.typeMask[WHITE][KING] = piece_bit(WHITE, 0);
    p.typeMask[BLACK][KING] = piece_bit(BLACK, 0);
    // The entries for the missing files beside a and h keep these values
    // for good, so the pawn terms can look at file +- 1 without a test.
    for (int end : {0, 9}) {
        p.fileWhiteRear[end] = 0;
        p.fileBlackRear[end] = 7;
        p.fileWhiteFront[end] = 7;
        p.fileBlackFront[end] = 0;
    }
}

// tellusererror is the XBoard protocol's command for showing an error to the user. The pointer
// itself is not const, so another text can be put in its place.
const char* illegalPositionMessage = "tellusererror Illegal position";

// Builds the key from nothing, as the reference for the one kept up to date during play. Castling
// and en-passant keys go in even when there are no rights and no square, so any incremental update
// has to exchange these entries too.
HashKey compute_key(const Position& p) {
    HashKey k{0, 0};
    // The highest real square is 119 (h1).
    for (Square sq = 0; sq < 120; ++sq) {
        if (!on_board(sq)) continue;
        const SquareInfo& s = p.board[sq];
        if (s.type != EMPTY && s.side <= BLACK) key_xor(k, PieceKeys[s.side][s.type][sq]);
    }
    key_xor(k, CastleKeys[p.castling & 15]);
    key_xor(k, EnPassantKeys[p.epSquare]);
    // Black to move inverts every bit. Since ~a ^ b equals ~(a ^ b), piece keys can be added or
    // removed in either state, and a second inversion undoes the first.
    if (p.sideToMove == BLACK) {
        k.low = ~k.low;
        k.high = ~k.high;
    }
    return k;
}

// Rebuilds masks, counts and pawn key from the lists and the board, which must already agree.
// Kings are left out, as the slots are walked from 1.
void count_men(Position& p) {
    p.pawnKey = 0;
    for (int side = WHITE; side <= BLACK; ++side) {
        for (int type = 0; type < 7; ++type) {
            p.men[side][type] = 0;
            p.menCount[side][type] = 0;
        }
        for (int slot = 1; slot < 16; ++slot) {
            const Square sq = p.pieces[side].squares[slot];
            if (sq == NO_SQUARE) continue;
            const int type = p.board[sq].type;
            p.men[side][type] |= piece_bit(side, slot);
            ++p.menCount[side][type];
            // Only pawns in slots 1 to 8 enter the pawn key, and only the low half of their piece
            // key is used.
            if (type == PAWN && slot <= 8) p.pawnKey ^= PieceKeys[side][PAWN][sq].low;
        }
    }
}

bool read_fen(Position& p, const char* text) {
    Staged& st = staged;
    // The order matters: parse_fen runs only on a placement whose shape has been checked.
    bool ok = placement_well_formed(text) && parse_fen(text, p.sideToMove, st);
    if (ok) {
        sanitise_rights(st);
        // The side that is not to move may not stand in check.
        static Position probe;
        // The attack tables are needed to find a check, and building them in the probe keeps p
        // intact if the position is refused.
        std::memcpy(probe.board, st.board, sizeof st.board);
        std::memcpy(probe.pieces, st.pieces, sizeof st.pieces);
        rebuild_attacks(probe);
        const int waiting = st.sideToMove ^ 1;
        ok = !side_in_check(probe, waiting);
        if (ok) {
            // Already computed for exactly this board, so they are taken over instead of being
            // built again.
            std::memcpy(p.attacks, probe.attacks, sizeof p.attacks);
            std::memcpy(p.occupied, probe.occupied, sizeof p.occupied);
        }
    }
    // Up to here nothing in p has changed on failure, so the old position stays in force.
    if (!ok) {
        std::printf("%s\n", illegalPositionMessage);
        std::fflush(stdout);
        return false;
    }

    std::memcpy(p.board, st.board, sizeof st.board);
    std::memcpy(p.pieces, st.pieces, sizeof st.pieces);
    p.material[0] = st.material[0];
    p.material[1] = st.material[1];
    p.phase[0] = st.phase[0];
    p.phase[1] = st.phase[1];
    p.sideToMove = st.sideToMove;
    p.opponent = st.sideToMove ^ 1;
    p.castling = st.castling;
    p.chess960 = chess960;
    // A move from or to a right's king or rook square ends that right.
    for (int sq = 0; sq < 128; ++sq) p.castleKeep[sq] = on_board(sq) ? 255 : 0;
    // castleKeep holds the rights that survive a move touching a square. With full rights h1 keeps
    // 254, a1 253 and e1 252, while e8 keeps 243.
    for (int i = 0; i < 4; ++i) {
        p.castleRook[i] = st.castleRook[i];
        if (st.castling & (1 << i)) p.castleKeep[st.castleRook[i]] &= uint8_t(~(1 << i));
    }
    for (int side = WHITE; side <= BLACK; ++side)
        if (st.castling & (3 << (2 * side))) p.castleKeep[st.pieces[side].squares[0]] &= uint8_t(~(3 << (2 * side)));
    p.epSquare = st.epSquare;
    // The text's counters are not used; the fifty-move count and the history start afresh.
    p.fiftyCount = 0;
    // Needs board, castling, en-passant square and side to move in place, so it comes after them;
    // count_men likewise needs board and lists.
    p.key = compute_key(p);
    count_men(p);
    p.historyCount = 1;
    return true;
}

// Writes the first four fields only and no move counters; read_fen accepts the result as it is.
void write_fen(const Position& p, char* buffer) {
    char* out = buffer;
    for (int row = 0; row < 8; ++row) {
        int empty = 0;
        for (int file = 0; file < 8; ++file) {
            const SquareInfo& s = p.board[make_square(row, file)];
            if (s.type == EMPTY || s.side > BLACK) {
                ++empty;
                continue;
            }
            // A run of empty squares is written when a man or the end of the rank closes it.
            if (empty) *out++ = char('0' + empty);
            empty = 0;
            *out++ = (s.side == WHITE ? WHITE_LETTERS : BLACK_LETTERS)[s.type];
        }
        if (empty) *out++ = char('0' + empty);
        if (row < 7) *out++ = '/';
    }
    *out++ = ' ';
    *out++ = p.sideToMove == WHITE ? 'w' : 'b';
    *out++ = ' ';
    if ((p.castling & 15) == 0) *out++ = '-';
    // The order of the bits gives the usual order KQkq.
    for (int i = 0; i < 4; ++i) {
        if (!(p.castling & (1 << i))) continue;
        const int side = i >> 1;
        const bool kingSide = (i & 1) == 0;
        char letter = kingSide ? 'k' : 'q';
        // X-FEN: the rook's file where another rook stands further out.
        if (p.chess960) {
            const Square rook = p.castleRook[i];
            // Walks from the castling rook towards the edge. With castling rook f1 and another
            // white rook on h1, "K" would be read back as h1, so "F" is written.
            for (Square sq = rook + (kingSide ? 1 : -1); on_board(sq) && row_of(sq) == row_of(rook);
                 sq += kingSide ? 1 : -1)
                if (p.board[sq].type == ROOK && p.board[sq].side == side) letter = char('a' + file_of(rook));
        }
        *out++ = side == WHITE ? char(letter - 'a' + 'A') : letter;
    }
    *out++ = ' ';
    if (p.epSquare == 0) {
        *out++ = '-';
    } else {
        *out++ = char('a' + file_of(p.epSquare));
        *out++ = "87654321"[row_of(p.epSquare) & 7];
    }
    *out = '\0';
}

// Swaps the colours, mirrors the board and passes the turn. As the result is read in as a new
// position, slots are dealt out anew and the history is emptied: earlier moves can no longer be
// taken back.
void flip_position(Position& p) {
    // Built as text so that the position in force is never half flipped.
    static Position mirrored;
    for (int sq = 0; sq < 128; ++sq) {
        mirrored.board[sq] = EMPTY_SQUARE;
        if (!on_board(sq)) continue;
        SquareInfo s = p.board[mirror_square(sq)];
        if (s.type != EMPTY && s.side <= BLACK) s.side ^= 1;
        mirrored.board[sq] = s;
    }
    const int c = p.castling;
    // Exchanges each white right with the black right on the same wing: bit 1 goes to 4, 2 to 8,
    // and back. The upper four bits are exchanged in the same way.
    mirrored.castling = ((c & 1) << 2) | ((c & 4) >> 2) | ((c & 2) << 2) | ((c & 8) >> 2) |
                        ((c & 16) << 2) | ((c & 64) >> 2) | ((c & 32) << 2) | ((c & 128) >> 2);
    // i ^ 2 changes the side and keeps the wing, matching the exchange of the rights: index 0 goes
    // to 2, index 3 to 1.
    for (int i = 0; i < 4; ++i) mirrored.castleRook[i ^ 2] = uint8_t(mirror_square(p.castleRook[i]));
    mirrored.chess960 = p.chess960;
    mirrored.epSquare = p.epSquare ? mirror_square(p.epSquare) : 0;
    mirrored.sideToMove = p.sideToMove ^ 1;
    char fen[FEN_BUFFER_SIZE];
    write_fen(mirrored, fen);
    read_fen(p, fen);
}

// A consistency check of the incremental fields: whatever can be derived from board and lists is
// computed again and compared. It changes nothing in p, and returns at the first mismatch.
bool position_is_ok(const Position& p) {
    static Position check;
    int material[2] = {0, 0}, phase[2] = {0, 0};
    for (int sq = 0; sq < 128; ++sq) {
        const SquareInfo& s = p.board[sq];
        if (!on_board(sq)) {
            // Squares beside the real board must keep their filler values, and no attack may ever
            // have been recorded on them.
            if (s.side != NO_SIDE || s.type != EMPTY || s.slot != NO_SLOT || p.attacks[sq]) return false;
            continue;
        }
        if (s.type == EMPTY) {
            if (s.side != NO_SIDE || s.slot != NO_SLOT) return false;
            continue;
        }
        // Board and lists must point at each other. This tests from the board to the list; the
        // loop over the slots below tests the way back and finds list entries for men that are
        // gone.
        if (s.side > BLACK || s.slot < 0 || s.slot > 15 || p.pieces[s.side].squares[s.slot] != sq)
            return false;
        material[s.side] += PieceValue[s.type];
        phase[s.side] += PhaseWeight[s.type];
    }
    for (int side = 0; side < 2; ++side) {
        for (int slot = 0; slot < 16; ++slot) {
            const Square sq = p.pieces[side].squares[slot];
            if (sq == NO_SQUARE) continue;
            if (!on_board(sq) || p.board[sq].side != side || p.board[sq].slot != slot) return false;
        }
        if (material[side] != p.material[side] || phase[side] != p.phase[side]) return false;
    }
    if (p.opponent != (p.sideToMove ^ 1)) return false;
    for (int side = 0; side < 2; ++side) {
        const Square king = p.pieces[side].squares[0];
        if (king == NO_SQUARE || p.board[king].type != KING) return false;
    }
    // Only board and lists are copied, so that attacks, occupancy and counts in check come from
    // the rebuild and not from p.
    std::memcpy(check.board, p.board, sizeof p.board);
    std::memcpy(check.pieces, p.pieces, sizeof p.pieces);
    rebuild_attacks(check);
    if (std::memcmp(check.attacks, p.attacks, sizeof p.attacks) != 0 ||
        std::memcmp(check.occupied, p.occupied, sizeof p.occupied) != 0)
        return false;
    count_men(check);
    if (std::memcmp(check.men, p.men, sizeof p.men) != 0 || std::memcmp(check.menCount, p.menCount, sizeof p.menCount) != 0 ||
        check.pawnKey != p.pawnKey)
        return false;
    // The side that just moved may not be left in check.
    if (side_in_check(p, p.opponent)) return false;
    return key_equal(compute_key(p), p.key);
}

// Sums how far the score jumped over the last plies, so a steady evaluation gives a small sum.
// Needs historyCount >= 18, as the oldest record read is n - 18.
int score_stability(const Position& p, int score) {
    const int n = p.historyCount;
    int sum = 0, previous = score;
    // Steps of two visit moves of one side only, nine records in all. With score 20 and records of
    // 30 and then 10, the first two steps add 10 and 20.
    for (int k = 2; k <= 18; k += 2) {
        const int sk = p.history[n - k].move.score;
        sum += std::abs(previous - sk);
        previous = sk;
    }
    return sum;
}
