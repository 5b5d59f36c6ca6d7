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
#include "book/book.h"
#include "driver/platform.h"
#include "driver/uci.h"
#include "eval/evaluate.h"
#include "eval/pawnhash.h"
#include "movegen/movegen.h"
#include "movegen/movestack.h"
#include "position/makemove.h"
#include "position/movetext.h"
#include "position/position.h"
#include "position/tables.h"
#include "search/search.h"
#include "search/stats.h"
#include "search/tt.h"
#include "tools/bench.h"
#include "tools/evalsuite.h"
#include "tools/selfplay.h"
#include "tools/testsuite.h"

LoopState loop;
int verbose = 0;
char scratchText[256];
bool uciMode = false;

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

}  // namespace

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

namespace {

// The formatted scan "word %d": a value that cannot be read leaves the
// variable as it was; values beyond int are clamped rather than overflowed.
void scan_int(const char* line, int& value, int wordIndex = 1) {
    std::string w = word_at(line, wordIndex);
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

// Returns false, changing nothing, when handing the move over would leave
// the side that just had it in check: its king could then be taken.
bool set_side(int side) {
    if (position.sideToMove != side && in_check()) {
        std::printf("tellusererror Illegal position\n");
        return false;
    }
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
    return true;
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
    if (set_side(WHITE)) loop.engineSide = BLACK;
}
void cmd_black(const char*) {
    if (set_side(BLACK)) loop.engineSide = WHITE;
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

// Clock values arrive in centiseconds and seconds; kept in milliseconds
// without overflowing.
int clamp_times(long value, long factor) {
    long v = value * factor;
    if (v > 1073741823L) v = 1073741823L;
    if (v < -1073741823L) v = -1073741823L;
    return int(v);
}

bool analyzing = false;
bool analysisPending = false;

void cmd_xboard(const char*) { std::printf("feature done=0\n\n"); }
void cmd_protover(const char*) {
    std::printf(
        "feature setboard=1\n"
        "feature reuse=0\n"
        "feature colors=1\n"
        "feature pause=0\n"
        "feature sigint=0\n"
        "feature sigterm=0\n"
        "feature time=1\n"
        "feature analyze=1\n"
        "feature myname=\"IXO\"\n"
        "feature ping=1\n"
        "feature done=1\n");
}
void cmd_st(const char* line) {
    int seconds = loop.clockTime / 1000;
    scan_int(line, seconds);
    loop.clockTime = clamp_times(seconds, 1000);
    loop.levelBase = 0;
    loop.depthLimit = 60;
}
// level MPS BASE INC, BASE in minutes or minutes:seconds.
void cmd_level(const char* line) {
    scan_int(line, loop.levelMoves, 1);
    const std::string base = word_at(line, 2);
    if (!base.empty() && (std::isdigit(static_cast<unsigned char>(base[0])) || base[0] == '-' || base[0] == '+')) {
        char* end = nullptr;
        long minutes = std::strtol(base.c_str(), &end, 10);
        long secs = 0;
        if (*end == ':') secs = std::strtol(end + 1, nullptr, 10);
        if (minutes > 100000) minutes = 100000;
        if (minutes < 0) minutes = 0;
        if (secs < 0 || secs > 100000) secs = 0;
        loop.levelBase = int(minutes * 60 + secs);
    }
    scan_int(line, loop.levelIncrement, 3);
    if (loop.levelMoves < 0) loop.levelMoves = 0;
    if (loop.levelMoves > 10000) loop.levelMoves = 10000;
    loop.depthLimit = 60;
    if (loop.levelBase) loop.movesToGo = 2 * loop.levelMoves;
}
void cmd_sd(const char* line) {
    scan_int(line, loop.depthLimit);
    // Deeper than the full-depth default would only overrun the table's
    // depth byte; below 1 still searches one iteration.
    if (loop.depthLimit > 61) loop.depthLimit = 61;
    if (loop.depthLimit < 0) loop.depthLimit = 0;
    loop.depthLimit -= 1;
    loop.clockTime = 1073741823;
    loop.levelBase = 0;
}
void cmd_time(const char* line) {
    int centis = loop.clockTime / 10;
    scan_int(line, centis);
    loop.clockTime = clamp_times(centis, 10);
    loop.depthLimit = 60;
}
void cmd_otim(const char* line) {
    int centis = loop.opponentTime / 10;
    scan_int(line, centis);
    loop.opponentTime = clamp_times(centis, 10);
}
void cmd_go(const char*) { loop.engineSide = position.sideToMove; }

// The regular time and the overtime the engine's turn would give the side
// to move now, and the clock value that remains after it.
void allocate_time(int& regular, int& overtime, int& remaining) {
    if (!loop.levelBase) {
        regular = loop.clockTime;
        overtime = 0;
        remaining = loop.clockTime;
        return;
    }
    // Wide arithmetic: clocks far apart (a huge clock against a negative
    // one) would overflow, and the results are kept within the clock range.
    long base, divisor;
    if (loop.levelMoves) {
        divisor = (loop.movesToGo + position.sideToMove) / 2;
        base = loop.clockTime;
    } else {
        base = loop.clockTime + (long(loop.clockTime) - loop.opponentTime) / 3;
        divisor = 30;
    }
    if (divisor < 1) divisor = 1;
    regular = clamp_times(base / divisor, 1);
    remaining = clamp_times(base - base / divisor, 1);
    overtime = clamp_times((base - base / divisor) / 2, 1);
}

void cmd_hint(const char*) {
    int regular, overtime, remaining;
    allocate_time(regular, overtime, remaining);
    loop.result = think(regular, 0, loop.depthLimit, nullptr);
    if (loop.result.to == NO_SQUARE) return;
    char text[8];
    move_to_coord(loop.result, text);
    std::printf("Hint: %s\n", text);
}
void cmd_analyze(const char*) {
    analyzing = true;
    analysisPending = true;
}
void cmd_exit(const char* line) {
    if (analyzing) {
        analyzing = false;
        return;
    }
    cmd_quit(line);
}
void cmd_eval(const char*) { std::printf("%d\n", evaluate(position)); }
void cmd_search(const char* line) {
    int depth = 1;
    scan_int(line, depth);
    if (depth < 1) depth = 1;
    if (depth > 60) depth = 60;
    ply = 1;
    stopSearch = 0;
    iteration = depth;
    stats.selDepth = 0;
    timeLimit = read_clock() + 10000;
    const int v = search(-10000, 10000, depth, 0);
    std::printf("%d\n%ld\n", v, stats.selDepth);
    regenerate();
}
void cmd_runsuite(const char* line) {
    const std::string name = word_at(line, 1);
    if (name.empty()) return;
    const std::string path = "tests/" + name + ".epd";
    std::snprintf(scratchText, sizeof scratchText, "%s", path.c_str());
    run_test_suite(path.c_str(), loop.clockTime, loop.depthLimit);
    regenerate();
}
void cmd_evalsuite(const char* line) {
    const std::string name = word_at(line, 1);
    if (name.empty()) return;
    run_eval_suite(name.c_str());
}
void cmd_bench(const char* line) {
    int depth = 0;
    scan_int(line, depth);
    run_bench(depth);
}
void cmd_play(const char* line) {
    int count = 0;
    scan_int(line, count);
    if (count < 1 || count > 255) return;
    self_play(count);
    // The last game's position is on the board; the engine waits for go.
    loop.engineSide = 2;
}
void cmd_ping(const char* line) { std::printf("pong %s\n", word_at(line, 1).c_str()); }
void cmd_result(const char*) { loop.engineSide = 2; }

struct Command {
    const char* name;
    void (*run)(const char* line);
};

// Comparison order; the first equal word is carried out.
const Command Commands[] = {
    {"analyze", cmd_analyze},   {"xboard", cmd_xboard},     {"protover", cmd_protover},
    {"new", cmd_new},           {"quit", cmd_quit},         {"exit", cmd_exit},
    {"force", cmd_force},       {"white", cmd_white},       {"black", cmd_black},
    {"st", cmd_st},             {"level", cmd_level},       {"sd", cmd_sd},
    {"help", cmd_help},         {"time", cmd_time},         {"otim", cmd_otim},
    {"go", cmd_go},             {"hint", cmd_hint},         {"undo", cmd_undo},
    {"remove", cmd_remove},     {"post", cmd_nothing},      {"nopost", cmd_nothing},
    {"say", cmd_say},           {"nosay", cmd_nosay},       {"book", cmd_book},
    {"nobook", cmd_nobook},     {"setboard", cmd_setboard}, {"fen", cmd_fen},
    {"flip", cmd_flip},         {"eval", cmd_eval},         {"list", cmd_list},
    {"perft", cmd_perft},       {"search", cmd_search},     {"runsuite", cmd_runsuite},
    {"evalsuite", cmd_evalsuite}, {"display", cmd_display}, {"zobrist", cmd_zobrist},
    {"hash", cmd_hash},         {"phash", cmd_phash},       {"computer", cmd_nothing},
    {"hard", cmd_nothing},      {"easy", cmd_nothing},      {"random", cmd_nothing},
    {"play", cmd_play},         {"phist", cmd_phist},       {"bench", cmd_bench},       {"ping", cmd_ping},
    {"result", cmd_result},
    // The interface's housekeeping, taken without a reply.
    {"accepted", cmd_nothing},  {"rejected", cmd_nothing},  {"name", cmd_nothing},
    {"rating", cmd_nothing},    {"ics", cmd_nothing},       {"draw", cmd_nothing},
    {"?", cmd_nothing},         {".", cmd_nothing},         {"memory", cmd_nothing},
    {"cores", cmd_nothing},     {"egtpath", cmd_nothing},
};

// A file letter, a rank digit, a file letter, a rank digit, and maybe a
// promotion letter: a move the interface means, even when it is not legal.
bool looks_like_move(const std::string& w) {
    if (w.size() != 4 && w.size() != 5) return false;
    auto file = [](char c) { return c >= 'a' && c <= 'h'; };
    auto rank = [](char c) { return c >= '1' && c <= '8'; };
    if (!file(w[0]) || !rank(w[1]) || !file(w[2]) || !rank(w[3])) return false;
    return w.size() == 4 || std::strchr("qrbnQRBN", w[4]) != nullptr;
}

void typed_move(const char* line) {
    const std::string word = word_at(line, 0);
    Move m = NO_MOVE_FILLER;
    if (std::strlen(line) > MAX_LINE || !parse_move(line, m)) {
        if (looks_like_move(word))
            std::printf("Illegal move: %s\n", word.c_str());
        else
            std::printf("unkown command\n");
        return;
    }
    if (position.historyCount >= GAME_RECORD_LIMIT) {
        std::printf("Illegal move (game too long): %s\n", word.c_str());
        return;
    }
    if (!make_move(position, m)) {
        // Answered as illegal, so the interface takes it back: not counted.
        std::printf("Illegal move: %s\n", word.c_str());
        return;
    }
    regenerate();
    if (loop.levelBase) count_down_moves();
}

void write_move(const Move& m) {
    char text[8];
    move_to_coord(m, text);
    std::printf("move %s\n", text);
    std::fflush(stdout);
}

void end_turn() {
    ply = 1;
    stats.selDepth = 1;
    generate_moves();
}

// The engine's turn: a book move, or the time allocation, a search, the
// announcements and the move. False when the loop must end.
bool engine_turn() {
    if (position.historyCount >= GAME_RECORD_LIMIT) {
        std::printf("1/2-1/2 {Game too long}\n");
        loop.engineSide = 6;
        return true;
    }
    if (loop.bookEnabled && position.historyCount < 40) {
        Move m = NO_MOVE_FILLER;
        const char* text = bookMove(position);
        std::snprintf(scratchText, sizeof scratchText, "%s", text);
        if (std::strlen(scratchText) >= 4 && parse_move(scratchText, m)) {
            make_move(position, m);
            if (loop.levelBase) count_down_moves();
            write_move(m);
            end_turn();
            return true;
        }
    }

    int regular, overtime, remaining;
    allocate_time(regular, overtime, remaining);
    loop.clockTime = remaining;
    logFile << "max_time = " << loop.clockTime << " reg_time = " << regular
            << " ovr_time = " << overtime << " opponents time = " << loop.opponentTime
            << " moves_remaining = " << loop.movesToGo << "\n";
    logFile.flush();

    loop.result = think(regular, overtime, loop.depthLimit, nullptr);
    const Move result = loop.result;
    if (result.to == NO_SQUARE) {
        if (in_check())
            std::printf(position.sideToMove == WHITE ? "0-1 {Black mates}" : "1-0 {White mates}");
        else
            std::printf("1/2-1/2 {Stalemate}");
        std::printf("\n");
        loop.engineSide = 6;
        return true;
    }

    const int score = result.score;
    if (score < -700) {
        if (loop.movesToGo * 10 < loop.opponentTime) {
            std::printf(position.sideToMove == WHITE ? "0-1 {White resigns}\n" : "1-0 {Black resigns}\n");
            loop.engineSide = 6;
            return true;
        }
    } else if (score < 500 && loop.movesToGo * 10 < loop.opponentTime && position.historyCount > 80 &&
               score_stability(score) < 11) {
        std::printf("offer draw\n");
        std::fflush(stdout);
    }

    write_move(result);
    if (!make_move(position, result)) {
        std::printf("error - bad move from search ... aborting\n");
        std::fflush(stdout);
        logFile << "bad move recieved from think()\n";
        return false;
    }
    if (position.fiftyCount >= drawHalfMoves) {
        std::printf("1/2-1/2 {Draw by 50 move rule}\n");
        loop.engineSide = 6;
        return true;
    }
    const int n = position.historyCount;
    int seen = 0;
    for (int i = n - 4; i >= n - position.fiftyCount && i >= 1; i -= 2) {
        if (key_equal(position.history[i].key, position.key) && ++seen == 2) {
            std::printf("1/2-1/2 {Draw by repetition}\n");
            loop.engineSide = 6;
            return true;
        }
    }
    if (loop.levelBase) count_down_moves();
    end_turn();
    return true;
}

// One analysis search on the position on the board, until a line arrives.
void analyse() {
    think(1000000000, 0, 60, nullptr);
    ply = 1;
    generate_moves();
    // A search that ended by itself waits for the next line.
    if (!input_pending()) analysisPending = false;
}

}  // namespace

int score_stability(int score) {
    const int n = position.historyCount;
    int sum = 0, previous = score;
    for (int k = 2; k <= 18; k += 2) {
        const int sk = position.history[n - k].move.score;
        sum += std::abs(previous - sk);
        previous = sk;
    }
    return sum;
}

bool take_engine_turn_if_due() {
    if (analyzing || position.sideToMove != loop.engineSide) return true;
    return engine_turn();
}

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
    const HashKey keyBefore = position.key;
    const int countBefore = position.historyCount;
    bool known = false;
    for (const Command& c : Commands) {
        if (word == c.name) {
            c.run(line);
            known = true;
            break;
        }
    }
    if (!known) typed_move(line);
    if (analyzing && (!key_equal(keyBefore, position.key) || countBefore != position.historyCount || word == "new"))
        analysisPending = true;
    return true;
}

void start_loop_state() {
    loop = LoopState{2, 1, 60, 0, 60, 0, 0, 0, 0, NO_MOVE_FILLER};
    analyzing = analysisPending = false;
    read_fen(position, START_FEN);
}

void command_loop() {
    std::signal(SIGINT, SIG_IGN);
    start_loop_state();
    std::string line;
    std::size_t length = 0;
    bool firstLine = true;
    for (;;) {
        std::fflush(stdout);
        if (verbose) display_board(position);
        if (analyzing) {
            if (analysisPending && !input_pending()) {
                analyse();
                continue;
            }
        } else if (position.sideToMove == loop.engineSide) {
            if (!take_engine_turn_if_due()) return;
            continue;
        }
        if (!read_line(line, length)) end_process();
        if (length > MAX_LINE) {
            std::printf("unkown command\n");
            continue;
        }
        if (line.empty()) continue;
        if (firstLine && word_at(line.c_str(), 0) == "uci") uci_loop();
        firstLine = false;
        if (!execute_line(line.c_str())) return;
    }
}
