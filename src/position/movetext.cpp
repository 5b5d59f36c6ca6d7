/*
 * Turns positions and moves into console text and text back into moves. Text input is never
 * trusted to build a move by itself: it is matched against a caller's list of generated moves, and
 * the matching entry supplies the type. Short algebraic input passes through two stages, first a
 * purely textual split into piece, origin hints, target and promotion, then a search of the list
 * in which each candidate is played and taken back to prove it legal. Output writes no check or
 * mate mark, and input strips such marks, so the two agree.
 */
#include "position/movetext.h"

#include <cstdio>
#include <cstring>

#include "position/makemove.h"

namespace {

// Indexed by piece type, so the order of the letters must follow the type numbers; SanPieces
// relies on the same order from the king on.
constexpr const char* PieceLetters = "KQRBNP ";
// The piece letters of SAN, in the order of the piece types from the king.
constexpr const char SanPieces[] = "KQRBN";

// The board's shading, written as UTF-8 block characters.
constexpr const char* LIGHT_SHADE = "\xE2\x96\x92";  // U+2592
constexpr const char* DARK_SHADE = "\xE2\x96\x93";   // U+2593
constexpr const char* FULL_BLOCK = "\xE2\x96\x88";   // U+2588
constexpr const char* WHITE_MARK = " ";

// Rows count down from the eighth rank, so row 0 gives '8' and row 7 gives '1'. Square 52 is 3 *
// 16 + 4, row 3 and file 4, hence e5.
inline char file_letter(int sq) { return char('a' + file_of(sq)); }
inline char rank_digit(int sq) { return char('8' - row_of(sq)); }

// Promotion letter of a promotion type, lower case.
inline char promotion_letter(int type) { return "qrbn"[promoted_type(type) - QUEEN]; }

// Does the text's promotion letter (0 when there is none) pick this type?
bool promotion_matches(char letter, int type) {
    // Each letter covers two move types, since capturing and quiet promotions are numbered apart.
    // The 0 for "no letter" ends in the default and matches nothing.
    switch (letter) {
    case 'Q': case 'q': return type == CAPTURE_PROMOTE_QUEEN || type == PROMOTE_QUEEN;
    case 'R': case 'r': return type == CAPTURE_PROMOTE_ROOK || type == PROMOTE_ROOK;
    case 'B': case 'b': return type == CAPTURE_PROMOTE_BISHOP || type == PROMOTE_BISHOP;
    case 'N': case 'n': return type == CAPTURE_PROMOTE_KNIGHT || type == PROMOTE_KNIGHT;
    default: return false;
    }
}

}  // namespace

// Every rank takes two lines of output, the upper with the piece letter and the lower with a mark
// for its side, and every square is five characters wide in both.
void display_board(const Position& p) {
    std::fputs("\n    a    b    c    d    e    f    g    h               WHITE\tBLACK\n", stdout);
    for (int row = 0; row < 8; ++row) {
        const char digit = char('8' - row);
        std::printf("%c ", digit);
        for (int file = 0; file < 8; ++file) {
            const SquareInfo& s = p.board[make_square(row, file)];
            // An even sum of row and file is a light square: h1 is 7 + 7 = 14, light, while a1 is
            // 7 + 0, dark.
            const char* pad = ((row + file) & 1) ? DARK_SHADE : LIGHT_SHADE;
            std::fputs(pad, stdout);
            std::fputs(pad, stdout);
            if (s.type == EMPTY)
                std::fputs(pad, stdout);
            else
                std::putchar(PieceLetters[s.type]);
            std::fputs(pad, stdout);
            std::fputs(pad, stdout);
        }
        std::printf(" %c \n  ", digit);
        for (int file = 0; file < 8; ++file) {
            const SquareInfo& s = p.board[make_square(row, file)];
            const char* pad = ((row + file) & 1) ? DARK_SHADE : LIGHT_SHADE;
            // An empty square repeats its own shade in the middle, so that it shows as one even
            // block.
            const char* middle = s.side == WHITE ? WHITE_MARK : s.side == BLACK ? FULL_BLOCK : pad;
            std::fputs(pad, stdout);
            std::fputs(pad, stdout);
            std::fputs(middle, stdout);
            std::fputs(pad, stdout);
            std::fputs(pad, stdout);
        }
        std::putchar('\n');
    }
    std::fputs("    a    b    c    d    e    f    g    h \n", stdout);
}

namespace {

// O-O and O-O-O, also with zeros; nothing may follow.
int parse_castling(MoveRange list, const char* text, Move& m) {
    // Stays -1 when the text is neither form of castling; the loop condition then skips the list
    // and m is left untouched.
    int type = -1;
    if (std::strcmp(text, "O-O") == 0 || std::strcmp(text, "0-0") == 0) type = CASTLE_KINGSIDE;
    if (std::strcmp(text, "O-O-O") == 0 || std::strcmp(text, "0-0-0") == 0) type = CASTLE_QUEENSIDE;
    for (const Move* e = list.begin; e < list.end && type >= 0; ++e) {
        if (e->type != type) continue;
        m = *e;
        m.score = 0;
        return 1;
    }
    return 0;
}

}  // namespace

// Castling is split off by its first character, which cannot be a file letter. Otherwise m.from,
// m.to and m.score are written before the search, so m has changed even when the result is 0.
int parse_move(MoveRange list, const char* text, Move& m) {
    if (text[0] == 'O' || text[0] == '0') return parse_castling(list, text, m);
    // Four coordinates, and a fifth letter only for a promotion: text
    // after the move is no part of it, and makes it no move.
    const size_t length = strnlen(text, 6);
    // The length was counted up to 6 at most, so any longer text arrives here as 6 and is refused
    // without being read to its end.
    if (length < 4 || length > 5) return 0;
    m.score = 0;
    // The board is 16 squares wide in memory: e2 becomes 4 + 16 * ('8' - '2') = 100.
    m.from = uint8_t((text[0] - 'a') + 16 * ('8' - text[1]));
    m.to = uint8_t((text[2] - 'a') + 16 * ('8' - text[3]));
    const char letter = length > 4 ? text[4] : 0;
    for (const Move* e = list.begin; e < list.end; ++e) {
        if (e->from != m.from || e->to != m.to) continue;
        // Both directions are strict: e7e8 without a letter does not pick a promotion, and e2e4q
        // does not pick a plain move.
        if (is_promotion(e->type) ? !promotion_matches(letter, e->type) : letter != 0) continue;
        m.type = e->type;
        return 1;
    }
    return 0;
}

namespace {

// What a SAN text names, before any position is looked at.
struct SanText {
    // A pawn has no letter in SAN, so it is the default. The value -1 means that the text did not
    // say; castle >= 0 makes the other fields irrelevant.
    int piece = PAWN, castle = -1;
    int fromFile = -1, fromRow = -1, to = -1;
    char promotion = 0;
};

bool read_san(const char* text, SanText& san) {
    // A private copy, because the trailing marks are cut off in place. Texts of 16 characters or
    // more do not fit with their end and are refused.
    char t[16];
    std::size_t n = strnlen(text, sizeof t);
    if (n >= sizeof t) return false;
    std::memcpy(t, text, n);
    t[n] = 0;
    while (n > 0 && std::strchr("+#!?", t[n - 1])) t[--n] = 0;
    // Compared after the marks are gone, so "O-O+" counts as castling too.
    if (!std::strcmp(t, "O-O") || !std::strcmp(t, "0-0")) {
        san.castle = CASTLE_KINGSIDE;
        return true;
    }
    if (!std::strcmp(t, "O-O-O") || !std::strcmp(t, "0-0-0")) {
        san.castle = CASTLE_QUEENSIDE;
        return true;
    }
    const char* c = t;
    // strchr also finds the terminating zero, so without the test of *c an empty text would be
    // read as a piece.
    if (const char* l = std::strchr(SanPieces, *c); *c && l) {
        san.piece = int(l - SanPieces);
        ++c;
    }
    // Read backwards: the promotion, the target square, then whatever
    // stands before it is the capture mark and the disambiguation.
    const char* end = t + n;
    // Only a text without a piece letter can promote. "exd8=Q" gives up Q, then '=', then the
    // target d8, then 'x', and leaves "e" as the file hint.
    if (end > c && std::strchr("QRBNqrbn", end[-1]) && san.piece == PAWN) {
        san.promotion = end[-1];
        --end;
        if (end > c && end[-1] == '=') --end;
    }
    if (end - c < 2) return false;
    const char f = end[-2], r = end[-1];
    if (f < 'a' || f > 'h' || r < '1' || r > '8') return false;
    san.to = make_square('8' - r, f - 'a');
    end -= 2;
    if (end > c && (end[-1] == 'x' || end[-1] == ':')) --end;
    for (; c < end; ++c) {
        // A file hint must come before a rank hint and each may occur once: "Nbd2" sets file 1,
        // "N1f3" sets row 7, "Qh4e1" sets both.
        if (*c >= 'a' && *c <= 'h' && san.fromFile < 0 && san.fromRow < 0) san.fromFile = *c - 'a';
        else if (*c >= '1' && *c <= '8' && san.fromRow < 0) san.fromRow = '8' - *c;
        else return false;
    }
    // A pawn is named by its file alone: "e2e4" is coordinates, not SAN.
    return san.piece != PAWN || san.fromRow < 0;
}

}  // namespace

bool san_syntax(const char* text) {
    SanText san;
    return read_san(text, san);
}

// Needs a list generated for p as it stands. With the history full no candidate can be tried, so
// nothing is found.
int parse_san(Position& p, MoveRange list, const char* text, Move& m) {
    SanText san;
    if (!read_san(text, san)) return 0;
    const int piece = san.piece, castle = san.castle, fromFile = san.fromFile, fromRow = san.fromRow,
              to = san.to;
    const char promotion = san.promotion;
    int found = 0;
    for (const Move* e = list.begin; e < list.end; ++e) {
        if (castle >= 0) {
            if (e->type != castle) continue;
        } else {
            if (e->to != to || p.board[e->from].type != piece) continue;
            // Otherwise a king move to g1 written "Kg1" could also match castling, which is
            // accepted only in its own notation.
            if (e->type == CASTLE_KINGSIDE || e->type == CASTLE_QUEENSIDE) continue;
            if (fromFile >= 0 && file_of(e->from) != fromFile) continue;
            if (fromRow >= 0 && row_of(e->from) != fromRow) continue;
            if (is_promotion(e->type) ? !promotion_matches(promotion, e->type) : promotion != 0) continue;
        }
        // Only legal moves count, as SAN's disambiguation does.
        if (p.historyCount >= HISTORY_SIZE - 1 || !make_move(p, *e)) continue;
        // Must follow each accepted make_move before the next candidate is looked at; a refused
        // one has left nothing to take back.
        unmake_move(p);
        // A second legal match makes the text ambiguous. By then m already holds the first match,
        // so callers must go by the result.
        if (++found > 1) return 0;
        m = *e;
        m.score = 0;
    }
    return found;
}

// The text grows from left to right in buffer: piece, disambiguation, capture mark, target,
// promotion. A pawn starts with its file and target rank, already complete for a push such as e4.
int move_to_san(const Position& p, MoveRange list, const Move& m, char* buffer) {
    buffer[0] = 0;
    if (!on_board(m.from) || !on_board(m.to)) return 0;
    const int piece = p.board[m.from].type;
    char* out = buffer;
    if (piece == PAWN) {
        *out++ = file_letter(m.from);
        *out++ = rank_digit(m.to);
    } else {
        *out++ = PieceLetters[piece];
    }
    // One pass both confirms that m is listed and looks for rivals, pieces of the same type with
    // the same target. With knights on b1 and f3 and the move b1 to d2, the files differ and 'b'
    // is added.
    bool found = false;
    for (const Move* e = list.begin; e < list.end; ++e) {
        if (same_move(*e, m)) {
            found = true;
        } else if (piece != PAWN && e->to == m.to && p.board[e->from].type == piece) {
            *out++ = file_of(e->from) != file_of(m.from) ? file_letter(m.from) : rank_digit(m.from);
        }
    }
    // The piece letter is already in the buffer, so it has to be emptied again.
    if (!found) {
        buffer[0] = 0;
        return 0;
    }
    // Overwrites the king's letter written at the start.
    if (m.type == CASTLE_KINGSIDE || m.type == CASTLE_QUEENSIDE) {
        std::strcpy(buffer, m.type == CASTLE_KINGSIDE ? "O-O" : "O-O-O");
        return 1;
    }
    if (is_capture(m.type)) {
        // For e4xd5 the buffer holds "e5"; dropping the 5 and adding the rest gives "exd5".
        if (piece == PAWN) --out;  // the rank digit gives way to the capture mark
        *out++ = 'x';
        *out++ = file_letter(m.to);
        *out++ = rank_digit(m.to);
    } else if (piece != PAWN) {
        *out++ = file_letter(m.to);
        *out++ = rank_digit(m.to);
    }
    if (is_promotion(m.type)) {
        *out++ = '=';
        *out++ = PieceLetters[promoted_type(m.type)];
    }
    *out = 0;
    return 1;
}

bool san_listed(const char* list, const char* san) {
    const auto is_mark = [](char c) { return c == '+' || c == '#' || c == '!' || c == '?'; };
    const auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    std::size_t wanted = std::strlen(san);
    while (wanted > 0 && is_mark(san[wanted - 1])) --wanted;
    // Blanks at the end of list yield an empty word, which an empty san would otherwise match.
    if (wanted == 0) return false;
    for (const char* c = list; *c;) {
        while (*c && is_space(*c)) ++c;
        const char* start = c;
        while (*c && !is_space(*c)) ++c;
        const char* end = c;
        while (end > start && is_mark(end[-1])) --end;
        // The lengths must agree as well, since strncmp looks only at the first characters: "e8"
        // would otherwise be found in "e8=Q".
        if (std::size_t(end - start) == wanted && std::strncmp(start, san, wanted) == 0) return true;
    }
    return false;
}

// For a move that is not in the list only the blank is printed.
void print_san(const Position& p, MoveRange list, const Move& m) {
    char text[16];
    move_to_san(p, list, m, text);
    std::printf(" %s", text);
}

// A move with a square off the board becomes "0000". The longest text is five characters, as
// e7e8q, plus the terminator.
void move_to_coord(const Move& m, char* buffer) {
    if (!on_board(m.from) || !on_board(m.to)) {
        std::strcpy(buffer, "0000");
        return;
    }
    buffer[0] = file_letter(m.from);
    buffer[1] = rank_digit(m.from);
    buffer[2] = file_letter(m.to);
    buffer[3] = rank_digit(m.to);
    int n = 4;
    if (is_promotion(m.type)) buffer[n++] = promotion_letter(m.type);
    buffer[n] = 0;
}
