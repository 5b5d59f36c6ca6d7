// The one record of the game in progress. Beside the board and the piece
// lists it keeps an attack word per square (which pieces of either side hit
// it), so checks and legality are single word tests, and the stack of undo
// records that takes moves back. make_move/unmake_move keep it up to date;
// read_fen sets it from text and resets the game state around it.
#pragma once

#include "position/types.h"

struct SquareInfo {
    int32_t side;
    int32_t type;
    int32_t slot;
};

constexpr SquareInfo EMPTY_SQUARE = {NO_SIDE, EMPTY, NO_SLOT};

// King in slot 0, pawns from slot 1 up, other men from slot 15 down; a slot
// without a man holds NO_SQUARE. Slot numbers are the AttackMap bit numbers.
struct PieceList {
    Square squares[16];
};

struct UndoRecord {
    Move move;
    int32_t capturedSide;
    int32_t capturedType;
    int32_t capturedSlot;
    int32_t fiftyCount;
    HashKey key;
    int32_t castling;
    int32_t epSquare;
    int32_t materialBalance;
};

constexpr int HISTORY_SIZE = 640;

struct Position {
    UndoRecord history[HISTORY_SIZE];
    int32_t historyCount;
    SquareInfo board[128];
    // Line-aligned: make and unmake copy the board's words in blocks.
    alignas(64) AttackMap attacks[128];
    // 1 where the board holds a man, else 0: the ray walks that keep the
    // attack words read it at the words' own index, which the 12-byte
    // square records do not allow.
    uint8_t occupied[128];
    PieceList pieces[2];
    int32_t material[2];
    HashKey key;
    int32_t sideToMove;
    int32_t opponent;
    int32_t fiftyCount;
    Square epSquare;
    int32_t castling;
    // Where the rook of each castling right (White's king side, White's
    // queen side, Black's king side, Black's queen side) started, and the
    // rights that a move from or to a square keeps: h1, a1, h8, a8 and the
    // kings on e1 and e8 in normal chess, any files in Chess960.
    uint8_t castleRook[4];
    uint8_t castleKeep[128];
    // The game is Chess960: castling is king takes own rook in UCI text,
    // and FEN writes rook files where KQkq would not tell.
    bool chess960;
    int32_t phase[2];
    // The men of slots 1 to 15 by type (their AttackMap bits) and how many
    // there are, and the pawn key of the pawns in slots 1 to 8 (White's
    // view): kept by make_move so that the evaluation need not walk the
    // lists for them.
    AttackMap men[2][7];
    int32_t menCount[2][7];
    uint32_t pawnKey;

    // Evaluation scratch: written and read only by the evaluation. The
    // evaluation reads men and menCount for the piece counts and masks;
    // pieceCount and typeMask hold only the kings' start values that
    // init_tables gives them.
    int32_t pieceCount[2][7];
    AttackMap typeMask[2][7];
    int32_t scoreFor[2];
    int32_t scoreAgainst[2];
    int32_t fileWhiteRear[10];
    int32_t fileBlackRear[10];
    int32_t fileWhiteFront[10];
    int32_t fileBlackFront[10];
    uint8_t passedFiles[2];
    int32_t kingXray[2];
    int32_t tropismEnemy[2];
    int32_t tropismOwn[2];
    // The two largest threats, found for the side to move only.
    int32_t maxThreat[2];
    int32_t secondThreat[2];

    // The 64 board words of the attack maps as they stood before each move
    // of the history, for unmake_move to put back. Kept in the Position so
    // that a copy of it carries them along and they always fit its records.
    alignas(64) AttackMap attackCopies[HISTORY_SIZE][8][8];
};

// The men bits of the pawns the pawn key covers, slots 1 to 8 of each side;
// a set-up position may hold pawns beyond them.
constexpr AttackMap KEYED_PAWN_BITS = piece_bit(WHITE, 1) * 0xFF | piece_bit(BLACK, 1) * 0xFF;

// Castling rights and has-castled marks.
constexpr int WHITE_KINGSIDE = 1, WHITE_QUEENSIDE = 2, BLACK_KINGSIDE = 4, BLACK_QUEENSIDE = 8;
constexpr int WHITE_CASTLED_KINGSIDE = 16, WHITE_CASTLED_QUEENSIDE = 32;
constexpr int BLACK_CASTLED_KINGSIDE = 64, BLACK_CASTLED_QUEENSIDE = 128;

constexpr const char* START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";

// The right of a castling move: 0 White king side, 1 White queen side, 2
// Black king side, 3 Black queen side.
constexpr int castle_index(int side, int type) { return 2 * side + (type == CASTLE_QUEENSIDE ? 1 : 0); }
// Where king and rook end up, by right: g1, c1, g8, c8 and f1, d1, f8, d8.
constexpr Square CastleKingTo[4] = {118, 114, 6, 2};
constexpr Square CastleRookTo[4] = {117, 115, 5, 3};

// Chess960 is played: read_fen takes castling rights of rooks on any file
// (X-FEN and Shredder-FEN) and a king on any file of the back rank. Set by
// the protocols (UCI_Chess960, xboard's variant fischerandom).
extern bool chess960;
// The FEN text of Chess960 start position number n, 0 to 959 (518 is the
// normal one); castling as KQkq.
void chess960_start_fen(int n, char* buffer);
constexpr int FEN_BUFFER_SIZE = 82;

// An empty board with no history, its evaluation scratch preset: what a
// position is before its first set-up.
void init_position(Position& p);

// What read_fen answers to a position it refuses; the UCI mode has its own.
extern const char* illegalPositionMessage;

// The side to move's king is attacked.
inline bool side_in_check(const Position& p, int side) {
    constexpr AttackMap mask[2] = {0xFFFF0000u, 0x0000FFFFu};
    return (p.attacks[p.pieces[side].squares[0]] & mask[side]) != 0;
}

// Sets the whole position from FEN text, its history emptied; nothing
// beyond the board (the searcher that owns it readies its lists and memory,
// see set_up). Characters without a meaning in their field are skipped. A
// position the engine cannot play (see position_is_playable) is refused
// with "tellusererror Illegal position" and leaves p exactly as it was.
bool read_fen(Position& p, const char* text);

// Four-field FEN, zero terminated; at most FEN_BUFFER_SIZE bytes.
void write_fen(const Position& p, char* buffer);

// The key computed from scratch from board, side, castling and en passant.
HashKey compute_key(const Position& p);
// Sets men, menCount and pawnKey from the lists and the board.
void count_men(Position& p);

// How much the scores of the side to move's last nine moves (the records
// 2, 4, ... 18 half-moves back) moved: the sum of their nine absolute
// differences, starting from score. Needs 19 records behind.
int score_stability(const Position& p, int score);

// Full consistency check against a rebuild: lists, attack maps, key,
// material, phase; both kings present and the side that just moved not in
// check. Used by tests, fuzzers and debugging.
bool position_is_ok(const Position& p);

// Mirror the board top to bottom and exchange colours, then set the result
// up again through FEN (which empties the history as read_fen does).
void flip_position(Position& p);
