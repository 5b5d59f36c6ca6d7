// The command loop shared by the console and the xboard protocol. One table
// lists every command word in comparison order; a line whose first word is
// none of them is tried as a coordinate move.
#include <cctype>
#include <cerrno>
#include <csignal>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "driver/log.h"
#include "driver/loop.h"
#include "driver/platform.h"
#include "eval/pawnhash.h"
#include "movegen/movegen.h"
#include "movegen/movestack.h"
#include "position/makemove.h"
#include "position/movetext.h"
#include "position/position.h"
#include "position/tables.h"
#include "search/stats.h"
#include "search/tt.h"

LoopState loop;
int verbose = 0;
char scratchText[256];

namespace {

constexpr std::size_t MAX_LINE = 255;
// Room kept above the game for the deepest line a search can add.
constexpr int GAME_RECORD_LIMIT = HISTORY_SIZE - MAX_PLY;

const char* const HelpLines[] = {
    "black - computer plays black",
    "bye",
    "display - board",
    "fen - display fen string",
    "flip - exchange positions",
    "force - computer off",
    "go - computer plays side to move",
    "hash kbytes - set hash size",
    "help",
    "hint - gives computers idea of side's best move",
    "list - legal moves",
    "new - game",
    "nosay - stop output of extra info",
    "phash kbytes - set pawn hash",
    "quit",
    "remove - back 1 full turn [2 moves]",
    "say - displays board after each turn with extra search info",
    "sd - set depth",
    "setboard fen - set board to FEN string",
    "st seconds",
    "undo - take back one move",
    "white - computer plays white",
    nullptr,
};

bool is_blank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// The n-th blank-delimited word of the line (0 is the command word), or an
// empty text when the line has fewer words.
std::string word_at(const char* line, int n) {
    const char* c = line;
    for (int i = 0;; ++i) {
        while (*c && is_blank(*c)) ++c;
        const char* start = c;
        while (*c && !is_blank(*c)) ++c;
        if (start == c) return std::string();
        if (i == n) return std::string(start, c);
    }
}

// The formatted scan "word %d": a value that cannot be read leaves the
// variable as it was; values beyond int are clamped rather than overflowed.
void scan_int(const char* line, int& value) {
    std::string w = word_at(line, 1);
    if (w.empty()) return;
    const char* s = w.c_str();
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(s, &end, 10);
    if (end == s) return;
    if (v > INT_MAX) v = INT_MAX;
    if (v < INT_MIN) v = INT_MIN;
    value = int(v);
}

void regenerate() {
    ply = 1;
    generate_moves();
}

[[noreturn]] void end_process() {
    std::fflush(stdout);
    logFile.close();
    std::exit(0);
}

void set_side(int side) {
    if (position.sideToMove != side) {
        position.key.low = ~position.key.low;
        position.key.high = ~position.key.high;
        // An en-passant square belongs to the side that was to move; kept for
        // the other side it would let a pawn "capture" its own man.
        if (position.epSquare) {
            key_xor(position.key, EnPassantKeys[position.epSquare]);
            key_xor(position.key, EnPassantKeys[0]);
            position.epSquare = 0;
        }
    }
    position.sideToMove = side;
    position.opponent = side ^ 1;
    regenerate();
}

void print_history() {
    for (int i = 1; i < position.historyCount; ++i) {
        const UndoRecord& r = position.history[i];
        std::printf("%d\t%llu\t%d\t%d\t%d\n", i, static_cast<unsigned long long>(key_value(r.key)),
                    r.fiftyCount, r.castling, r.epSquare);
    }
}

void resize_hash(const char* line, bool mainTable) {
    int kbytes = 0;
    scan_int(line, kbytes);
    long entries = hash_entries_for_kbytes(kbytes);
    if (entries < 0) {
        std::printf("enter size in Kbytes from 16 to 262144\n");
        return;
    }
    std::printf(mainTable ? "main hash set to %ld entries\n" : "pawn hash set to %ld entries\n", entries);
    if (mainTable)
        tt_resize(uint32_t(entries));
    else
        pawn_hash_create(uint32_t(entries));
}

void cmd_new(const char*) {
    read_fen(position, START_FEN);
    regenerate();
    loop.engineSide = BLACK;
    logFile << "\n**** NEW GAME ****\n";
    logFile.flush();
}

void cmd_quit(const char*) { end_process(); }
void cmd_force(const char*) { loop.engineSide = 2; }
void cmd_white(const char*) {
    set_side(WHITE);
    loop.engineSide = BLACK;
}
void cmd_black(const char*) {
    set_side(BLACK);
    loop.engineSide = WHITE;
}
void cmd_help(const char*) {
    for (const char* const* l = HelpLines; *l; ++l) std::printf("%s\n", *l);
}
void cmd_undo(const char*) {
    if (position.historyCount < 2) return;
    unmake_move(position);
    regenerate();
}
void cmd_remove(const char*) {
    if (position.historyCount < 3) return;
    unmake_move(position);
    unmake_move(position);
    regenerate();
}
void cmd_nothing(const char*) {}
void cmd_say(const char*) { verbose = 2; }
void cmd_nosay(const char*) { verbose = 0; }
void cmd_book(const char*) { loop.bookEnabled = 1; }
void cmd_nobook(const char*) { loop.bookEnabled = 0; }
void cmd_setboard(const char* line) {
    std::string fen = word_at(line, 1) + ' ' + word_at(line, 2) + ' ' + word_at(line, 3) + ' ' +
                      word_at(line, 4);
    read_fen(position, fen.c_str());
}
void cmd_fen(const char*) {
    char fen[FEN_BUFFER_SIZE];
    write_fen(position, fen);
    std::printf("%s\n", fen);
}
void cmd_flip(const char*) { flip_position(position); }
void cmd_list(const char*) { list_moves(); }
void cmd_perft(const char* line) {
    int depth = 0;
    scan_int(line, depth);
    // Deeper than the move stack would run past its plies.
    if (depth < 0) depth = 0;
    if (depth > MAX_PLY - 4) depth = MAX_PLY - 4;
    int start = read_clock();
    int64_t n = perft(depth);
    stats.nodes = long(n);
    int elapsed = read_clock() - start;
    std::printf("%lld %d %lld\n", static_cast<long long>(n), elapsed,
                static_cast<long long>(elapsed > 0 ? n / elapsed : 0));
}
void cmd_display(const char*) { display_board(position); }
void cmd_zobrist(const char*) {
    std::printf("%llu\n", static_cast<unsigned long long>(key_value(position.key)));
}
void cmd_hash(const char* line) { resize_hash(line, true); }
void cmd_phash(const char* line) { resize_hash(line, false); }
void cmd_phist(const char*) { print_history(); }

struct Command {
    const char* name;
    void (*run)(const char* line);
};

const Command Commands[] = {
    {"new", cmd_new},         {"quit", cmd_quit},       {"exit", cmd_quit},
    {"force", cmd_force},     {"white", cmd_white},     {"black", cmd_black},
    {"help", cmd_help},       {"undo", cmd_undo},       {"remove", cmd_remove},
    {"post", cmd_nothing},    {"nopost", cmd_nothing},  {"say", cmd_say},
    {"nosay", cmd_nosay},     {"book", cmd_book},       {"nobook", cmd_nobook},
    {"setboard", cmd_setboard}, {"fen", cmd_fen},       {"flip", cmd_flip},
    {"list", cmd_list},       {"perft", cmd_perft},     {"display", cmd_display},
    {"zobrist", cmd_zobrist}, {"hash", cmd_hash},       {"phash", cmd_phash},
    {"computer", cmd_nothing}, {"hard", cmd_nothing},   {"easy", cmd_nothing},
    {"random", cmd_nothing},  {"phist", cmd_phist},
};

void typed_move(const char* line) {
    Move m = NO_MOVE_FILLER;
    if (std::strlen(line) > MAX_LINE || !parse_move(line, m)) {
        std::printf("unkown command\n");
        return;
    }
    if (position.historyCount >= GAME_RECORD_LIMIT) {
        std::printf("Illegal move (game too long): %s\n", word_at(line, 0).c_str());
        return;
    }
    make_move(position, m);
    regenerate();
    if (loop.levelBase) count_down_moves();
}

}  // namespace

void count_down_moves() {
    if (--loop.movesToGo <= 0) loop.movesToGo = 2 * loop.levelMoves;
}

bool execute_line(const char* line) {
    if (std::strlen(line) > MAX_LINE) {
        std::printf("unkown command\n");
        return true;
    }
    const std::string word = word_at(line, 0);
    if (word.empty()) return true;
    if (word == "bye") return false;
    for (const Command& c : Commands) {
        if (word == c.name) {
            c.run(line);
            return true;
        }
    }
    typed_move(line);
    return true;
}

void command_loop() {
    loop = LoopState{2, 1, 60, 0, 60, 0, 0, 0, 0, NO_MOVE_FILLER};
    std::signal(SIGINT, SIG_IGN);
    read_fen(position, START_FEN);
    std::string line;
    std::size_t length = 0;
    for (;;) {
        std::fflush(stdout);
        if (verbose) display_board(position);
        if (!read_line(line, length)) end_process();
        if (length > MAX_LINE) {
            std::printf("unkown command\n");
            continue;
        }
        if (line.empty()) continue;
        if (!execute_line(line.c_str())) return;
    }
}
