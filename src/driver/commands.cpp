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
#include <vector>

#include "book/book.h"
#include "driver/loop.h"
#include "driver/options.h"
#include "driver/uci.h"
#include "driver/watch.h"
#include "eval/evaluate.h"
#include "eval/pawnhash.h"
#include "movegen/movegen.h"
#include "movegen/movestack.h"
#include "perft/perft.h"
#include "platform/output.h"
#include "platform/platform.h"
#include "position/makemove.h"
#include "position/movetext.h"
#include "position/position.h"
#include "position/tables.h"
#include "search/search.h"
#include "search/threads.h"
#include "search/tt.h"
#include "stats/stats.h"
#include "tools/bench.h"
#include "tools/evalsuite.h"
#include "tools/selfplay.h"
#include "tools/testsuite.h"

LoopState loop;
char scratchText[256];

namespace {

constexpr std::size_t MAX_LINE = 255;
// Room kept above the game for the deepest line a search can add.
constexpr int GAME_RECORD_LIMIT = HISTORY_SIZE - MAX_PLY;

// One line for every command, grouped as a person at the console needs them.
const char* const HelpLines[] = {
    "Playing (moves as e2e4, e7e8q or SAN: Nf3, exd5, O-O, e8=Q):",
    "  new - new game: you play White, the engine Black",
    "  go - the engine plays the side to move, now",
    "  force - the engine plays neither side (moves you type are only played)",
    "  white - White to move; the engine plays Black",
    "  black - Black to move; the engine plays White",
    "  remove - take back your last move and the engine's (one full turn)",
    "  undo - take back one move (if the engine is then to move, it moves again)",
    "  hint - the engine's idea of the best move",
    "  hard - think on your time; easy - do not (the default)",
    "  book - use the opening book (the default); nobook - do not",
    "  result RESULT - the game is over: the engine plays neither side",
    "Time:",
    "  st S - S seconds a move",
    "  sd D - search at most D plies",
    "  level M B I - M moves in B minutes (or min:sec), I seconds added a move",
    "  time C - the engine's clock, in centiseconds",
    "  otim C - the opponent's clock, in centiseconds",
    "Position:",
    "  setboard FEN - set up a position",
    "  variant 960 [N] - Chess960 from start position N (0-959, random without);",
    "    variant normal - back to normal chess (new does so too)",
    "  fen - the position as FEN",
    "  display - the board",
    "  flip - mirror the board and exchange the colours",
    "  phist - the game's history records",
    "  zobrist - the position's key",
    "Analysis:",
    "  analyze - think on the position until exit (moves, undo, new, setboard follow)",
    "  exit - leave analysis (outside it: quit)",
    "  eval - the static evaluation for the side to move",
    "  list - the moves with their ordering scores",
    "  search D - a bare search of D plies: score and selective depth",
    "  say - show the board and search statistics after each move; nosay - stop",
    "  post, nopost - taken without effect (thinking lines are always shown)",
    "Tools:",
    "  perft N - count the move paths to depth N",
    "  bench [D [N]] - search the bench positions to depth D on N threads",
    "  runsuite NAME - run an EPD suite (tests/NAME.epd, test/data/NAME.epd or a path)",
    "  evalsuite NAME - evaluate every position of a suite into tests/evals.epd",
    "  play N - N games of self-play into games.pgn",
    "Settings:",
    "  hash K - main hash table of K kilobytes; phash K - pawn hash",
    "  memory M - main hash table of M megabytes",
    "  cores N - search on N threads",
    "  option NAME=VALUE - Style, Skill Level, Elo, Limit Strength, MultiPV, ...",
    "Interfaces (xboard): xboard, protover N, ping N, computer, random, name, rating,",
    "  ics, draw, accepted, rejected, egtpath, ?, . ; uci as the first line: UCI",
    "help - this list; quit, bye - end the program",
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

// A person types, no interface: the console's hints are for them only.
bool at_console() { return !xboardMode && !uciMode; }
// Whether anything set the engine's side yet; until then a typed move gets
// the console's hint once.
bool sideChosen = false;

void regenerate() {
    main_searcher().ply = 1;
    generate_moves(main_searcher());
}

[[noreturn]] void end_process() {
    std::fflush(stdout);
    logFile.close();
    std::exit(0);
}

// Returns false, changing nothing, when handing the move over would leave
// the side that just had it in check: its king could then be taken.
bool set_side(int side) {
    if (main_searcher().pos.sideToMove != side && in_check(main_searcher())) {
        std::printf("tellusererror Illegal position\n");
        return false;
    }
    if (main_searcher().pos.sideToMove != side) {
        main_searcher().pos.key.low = ~main_searcher().pos.key.low;
        main_searcher().pos.key.high = ~main_searcher().pos.key.high;
        // An en-passant square belongs to the side that was to move; kept for
        // the other side it would let a pawn "capture" its own man.
        if (main_searcher().pos.epSquare) {
            key_xor(main_searcher().pos.key, EnPassantKeys[main_searcher().pos.epSquare]);
            key_xor(main_searcher().pos.key, EnPassantKeys[0]);
            main_searcher().pos.epSquare = 0;
        }
    }
    main_searcher().pos.sideToMove = side;
    main_searcher().pos.opponent = side ^ 1;
    regenerate();
    return true;
}

void print_history() {
    for (int i = 1; i < main_searcher().pos.historyCount; ++i) {
        const UndoRecord& r = main_searcher().pos.history[i];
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
        pawn_hash_create(main_searcher().pawns, uint32_t(entries));
}

void forget_ponder_move();

void cmd_new(const char*) {
    sideChosen = true;
    lag_forget_move();
    forget_ponder_move();
    // A new game is normal chess until the interface names a variant.
    chess960 = false;
    set_up(main_searcher(), START_FEN);
    loop.levelStart = 1;
    regenerate();
    loop.engineSide = BLACK;
    logFile << "\n**** NEW GAME ****\n";
    logFile.flush();
}

// xboard "variant fischerandom" (after "new", before the set-up) and
// "variant normal"; a console "variant 960 N" also sets up start position
// N (a random one without N).
void cmd_variant(const char* line) {
    char name[32] = "";
    int number = -1;
    const int n = std::sscanf(line, "variant %31s %d", name, &number);
    if (n >= 1 && std::strcmp(name, "normal") == 0) {
        chess960 = false;
        set_up(main_searcher(), START_FEN);
    } else if (n == 2 && (number < 0 || number > 959)) {
        std::printf("Error (start positions are 0 to 959): %s\n", line);
        return;
    } else if (n >= 1 && (std::strcmp(name, "fischerandom") == 0 || std::strcmp(name, "960") == 0)) {
        chess960 = true;
        char fen[FEN_BUFFER_SIZE];
        chess960_start_fen(n == 2 ? number : std::rand() % 960, fen);
        set_up(main_searcher(), n == 2 || std::strcmp(name, "960") == 0 ? fen : START_FEN);
    } else {
        std::printf("Error (unknown variant): %s\n", line);
        return;
    }
    regenerate();
}

void cmd_quit(const char*) { end_process(); }
void cmd_force(const char*) {
    sideChosen = true;
    loop.engineSide = 2;
    forget_ponder_move();
}
void cmd_white(const char*) {
    sideChosen = true;
    if (set_side(WHITE)) loop.engineSide = BLACK;
}
void cmd_black(const char*) {
    sideChosen = true;
    if (set_side(BLACK)) loop.engineSide = WHITE;
}
void cmd_help(const char*) {
    for (const char* const* l = HelpLines; *l; ++l) std::printf("%s\n", *l);
}
void cmd_undo(const char*) {
    lag_forget_move();
    forget_ponder_move();
    if (main_searcher().pos.historyCount < 2) return;
    unmake_move(main_searcher());
    regenerate();
    if (at_console() && main_searcher().pos.sideToMove == loop.engineSide)
        std::printf("(undo took back one move, so the engine moves again: remove takes back a whole turn)\n");
}
void cmd_remove(const char*) {
    lag_forget_move();
    forget_ponder_move();
    if (main_searcher().pos.historyCount < 3) return;
    unmake_move(main_searcher());
    unmake_move(main_searcher());
    regenerate();
}
void cmd_nothing(const char*) {}
void cmd_say(const char*) { verbose = 2; }
void cmd_nosay(const char*) { verbose = 0; }
void cmd_book(const char*) { loop.bookEnabled = 1; }
void cmd_nobook(const char*) { loop.bookEnabled = 0; }
void cmd_setboard(const char* line) {
    lag_forget_move();
    forget_ponder_move();
    std::string fen = word_at(line, 1) + ' ' + word_at(line, 2) + ' ' + word_at(line, 3) + ' ' +
                      word_at(line, 4);
    if (set_up(main_searcher(), fen.c_str())) loop.levelStart = 1;
}
void cmd_fen(const char*) {
    char fen[FEN_BUFFER_SIZE];
    write_fen(main_searcher().pos, fen);
    std::printf("%s\n", fen);
}
void cmd_flip(const char*) {
    flip_position(main_searcher().pos);
    position_changed(main_searcher(), SearchMemory::CLEAR);
}
void cmd_list(const char*) { list_moves(main_searcher()); }
void cmd_perft(const char* line) {
    int depth = 0;
    scan_int(line, depth);
    // Deeper than the move stack would run past its plies.
    if (depth < 0) depth = 0;
    if (depth > MAX_PLY - 4) depth = MAX_PLY - 4;
    int start = read_clock();
    int64_t n = perft(main_searcher(), depth);
    main_searcher().stats.nodes = long(n);
    int elapsed = read_clock() - start;
    std::printf("%lld %d %lld\n", static_cast<long long>(n), elapsed,
                static_cast<long long>(elapsed > 0 ? n / elapsed : 0));
}
void cmd_display(const char*) { display_board(main_searcher().pos); }
void cmd_zobrist(const char*) {
    std::printf("%llu\n", static_cast<unsigned long long>(key_value(main_searcher().pos.key)));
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

// What the search under way is for: lines that arrive meanwhile are judged
// by it (judge_xboard_line).
enum class Thinking { NONE, OWN_MOVE, PONDER, ANALYSIS };
Thinking thinking = Thinking::NONE;
// hard / easy: think on the opponent's time.
bool ponderOn = false;
// The reply expected to the engine's last move, with the position it
// answers (any command that changes the board leaves the reply behind),
// and while pondering on it its coordinate text and whether it came.
Move ponderMove = NO_MOVE_FILLER;
HashKey ponderKey{};
int ponderCount = 0;
char ponderText[8] = "";
bool ponderHit = false;
// The game record's length at the root of the search under way: the
// input side reads it in place of the board, which the search is walking.
int rootRecordCount = 0;

int game_record_count() {
    return thinking == Thinking::NONE ? main_searcher().pos.historyCount : rootRecordCount;
}

// A search of the position on the board, with the input side watching.
Move think_on_board(int timeAllowance, int overtime, int depthLimit) {
    rootRecordCount = main_searcher().pos.historyCount;
    return think_watching_input(main_searcher(), timeAllowance, overtime, depthLimit);
}

void forget_ponder_move() { ponderMove = NO_MOVE_FILLER; }

void cmd_hard(const char*) { ponderOn = true; }
void cmd_easy(const char*) {
    ponderOn = false;
    forget_ponder_move();
}
void cmd_xboard(const char*) {
    xboardMode = true;
    std::printf("feature done=0\n\n");
}
void cmd_protover(const char*) {
    xboardMode = true;
    std::printf(
        "feature setboard=1\n"
        "feature reuse=0\n"
        "feature colors=0\n"
        "feature pause=0\n"
        "feature sigint=0\n"
        "feature sigterm=0\n"
        "feature time=1\n"
        "feature analyze=1\n"
        "feature myname=\"IXO\"\n"
        "feature ping=1\n"
        "feature memory=1\n"
        "feature smp=1\n"
        "feature variants=\"normal,fischerandom\"\n");
    std::printf("feature egt=\"syzygy\"\n");
    print_xboard_options();
    std::printf("feature done=1\n");
}
void cmd_st(const char* line) {
    int seconds = loop.fixedTime / 1000;
    scan_int(line, seconds);
    loop.fixedTime = clamp_times(seconds < 0 ? 0 : seconds, 1000);
    loop.timeMode = FIXED_TIME;
}
// A decimal number of seconds ("0.1", "12") in milliseconds.
int seconds_text_ms(const std::string& text) {
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || !(v > 0)) return 0;
    return v > 1e6 ? NO_TIME_LIMIT : int(v * 1000 + 0.5);
}
// level MPS BASE INC, BASE in minutes or minutes:seconds, INC in seconds.
// The depth cap is left alone: sd and level combine.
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
    const std::string increment = word_at(line, 3);
    if (!increment.empty()) loop.levelIncrement = seconds_text_ms(increment);
    if (loop.levelMoves < 0) loop.levelMoves = 0;
    if (loop.levelMoves > 10000) loop.levelMoves = 10000;
    // Until the first time command, the clock is the control's base.
    loop.clockTime = clamp_times(loop.levelBase, 1000);
    loop.timeMode = LEVEL_TIME;
    loop.levelStart = main_searcher().pos.historyCount;
    loop.movesToGo = 2 * loop.levelMoves;
}
// Only the depth: a time control set before stays in force. Without one,
// the console's default time would cut the depth short.
void cmd_sd(const char* line) {
    scan_int(line, loop.depthLimit);
    // Deeper than the full-depth default would only overrun the table's
    // depth byte; below 1 still searches one iteration.
    if (loop.depthLimit > 61) loop.depthLimit = 61;
    if (loop.depthLimit < 0) loop.depthLimit = 0;
    loop.depthLimit -= 1;
    if (loop.timeMode == DEFAULT_TIME) loop.clockTime = NO_TIME_LIMIT;
}
// A clock from the interface is a game clock, even without a level line
// (the rest of the game in it).
void cmd_time(const char* line) {
    int centis = loop.clockTime / 10;
    scan_int(line, centis);
    loop.clockTime = clamp_times(centis, 10);
    lag_clock_told(loop.clockTime);
    if (loop.timeMode == DEFAULT_TIME) {
        loop.timeMode = LEVEL_TIME;
        loop.levelMoves = 0;
        loop.levelStart = game_record_count();
    }
}
void cmd_otim(const char* line) {
    int centis = loop.opponentTime / 10;
    scan_int(line, centis);
    loop.opponentTime = clamp_times(centis, 10);
}
void cmd_go(const char*) {
    sideChosen = true;
    loop.engineSide = main_searcher().pos.sideToMove;
}

void cmd_hint(const char*) {
    loop.result = think_on_board(allocate_time().regular, 0, loop.depthLimit);
    if (loop.result.to == NO_SQUARE) return;
    char text[8];
    move_to_coord(loop.result, text);
    std::printf("Hint: %s\n", text);
}
// Analysis goes on until a command (or the end of input) ends it.
void cmd_analyze(const char*) {
    analyzing = true;
    analysisPending = true;
}
// Out of analysis the engine plays neither side until told to.
void cmd_exit(const char* line) {
    if (analyzing) {
        analyzing = false;
        loop.engineSide = 2;
        return;
    }
    cmd_quit(line);
}
void cmd_eval(const char*) { std::printf("%d\n", evaluate(main_searcher().pos, main_searcher().pawns)); }
void cmd_search(const char* line) {
    int depth = 1;
    scan_int(line, depth);
    if (depth < 1) depth = 1;
    if (depth > 60) depth = 60;
    main_searcher().ply = 1;
    main_searcher().stopSearch = 0;
    main_searcher().iteration = depth;
    main_searcher().stats.selDepth = 0;
    main_searcher().timeLimit = read_clock() + 10000;
    start_accumulators(main_searcher());
    // No reader watches this bare search: its poll judges typed lines.
    main_searcher().judgeInputAtPoll = true;
    const int v = search(main_searcher(), -10000, 10000, depth, 0);
    main_searcher().judgeInputAtPoll = false;
    std::printf("%d\n%ld\n", v, main_searcher().stats.selDepth);
    regenerate();
}
void cmd_runsuite(const char* line) {
    const std::string name = word_at(line, 1);
    if (name.empty()) return;
    const std::string found = find_suite(name);
    const std::string path = found.empty() ? "tests/" + name + ".epd" : found;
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
    int depth = 0, threads = 1;
    scan_int(line, depth);
    scan_int(line, threads, 2);
    run_bench(depth, threads);
}
void cmd_play(const char* line) {
    int count = 0;
    scan_int(line, count);
    if (count < 1 || count > 255) return;
    self_play(count);
    // The last game's position is on the board; the engine waits for go.
    loop.engineSide = 2;
}
// memory N: megabytes for the tables, given to the main table (the pawn
// hash keeps its small size).
void cmd_memory(const char* line) {
    int mb = 0;
    scan_int(line, mb);
    if (!tt_resize_megabytes(mb)) std::printf("Error (memory must be 1 to %ld): %s\n", MAX_HASH_MB, line);
}
// cores N: the searchers of the next search, within what the machine has.
void cmd_cores(const char* line) {
    int n = 0;
    scan_int(line, n);
    if (n < 1) {
        std::printf("Error (cores must be 1 or more): %s\n", line);
        return;
    }
    searchThreads = n < max_search_threads() ? n : max_search_threads();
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
    {"variant", cmd_variant},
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
    {"hard", cmd_hard},         {"easy", cmd_easy},         {"random", cmd_nothing},
    {"play", cmd_play},         {"phist", cmd_phist},       {"bench", cmd_bench},       {"ping", cmd_ping},
    {"result", cmd_result},
    // The interface's housekeeping, taken without a reply.
    {"accepted", cmd_nothing},  {"rejected", cmd_nothing},  {"name", cmd_nothing},
    {"rating", cmd_nothing},    {"ics", cmd_nothing},       {"draw", cmd_nothing},
    {"?", cmd_nothing},         {".", cmd_nothing},         {"memory", cmd_memory},
    {"cores", cmd_cores},     {"egtpath", xboard_egtpath},   {"option", xboard_option},
};

void typed_move(const char* line);

// A line's command, or the move it is, without the loop's bookkeeping.
void run_command(const std::string& word, const char* line) {
    for (const Command& c : Commands) {
        if (word == c.name) {
            c.run(line);
            return;
        }
    }
    typed_move(line);
}

}  // namespace

std::vector<std::string> command_words() {
    std::vector<std::string> words;
    for (const Command& c : Commands) words.push_back(c.name);
    words.push_back("bye");
    return words;
}

namespace {

// A file letter, a rank digit, a file letter, a rank digit, and maybe a
// fifth letter, or castling: a move the interface means, even when it is
// not legal (a letter that names no promotion of this move makes it illegal).
bool looks_like_move(const std::string& w) {
    if (w == "O-O" || w == "O-O-O" || w == "0-0" || w == "0-0-0") return true;
    if (w.size() != 4 && w.size() != 5) return false;
    auto file = [](char c) { return c >= 'a' && c <= 'h'; };
    auto rank = [](char c) { return c >= '1' && c <= '8'; };
    if (!file(w[0]) || !rank(w[1]) || !file(w[2]) || !rank(w[3])) return false;
    return w.size() == 4 || std::isalpha(static_cast<unsigned char>(w[4]));
}

void typed_move(const char* line) {
    const std::string word = word_at(line, 0);
    Move m = NO_MOVE_FILLER;
    // The move is the first word: blanks around it are no part of it, as
    // they are none of a command's.
    if (std::strlen(line) > MAX_LINE ||
        (!parse_move(main_searcher(), word.c_str(), m) && !parse_san(main_searcher(), word.c_str(), m))) {
        if (looks_like_move(word) || san_syntax(word.c_str()))
            std::printf("Illegal move: %s\n", word.c_str());
        else
            std::printf("Error (unknown command): %s\n", word.c_str());
        return;
    }
    if (main_searcher().pos.historyCount >= GAME_RECORD_LIMIT) {
        std::printf("Illegal move (game too long): %s\n", word.c_str());
        return;
    }
    if (!make_move(main_searcher(), m)) {
        // Answered as illegal, so the interface takes it back: not counted.
        std::printf("Illegal move: %s\n", word.c_str());
        return;
    }
    forget_ponder_move();
    regenerate();
    // At the start the engine plays neither side, as interfaces expect;
    // a person who just typed a move is told how to get a reply.
    if (at_console() && !sideChosen && loop.engineSide == 2) {
        std::printf("(the engine plays neither side: type new to start a game against it, or go to make it play the side to move)\n");
        sideChosen = true;
    }
}

void write_move(const Move& m) {
    char text[8];
    move_to_coord(m, text);
    // xboard writes Chess960 castling as O-O and O-O-O.
    if (main_searcher().pos.chess960 && (m.type == CASTLE_KINGSIDE || m.type == CASTLE_QUEENSIDE))
        std::strcpy(text, m.type == CASTLE_KINGSIDE ? "O-O" : "O-O-O");
    std::printf("move %s\n", text);
    std::fflush(stdout);
    lag_move_sent(loop.levelIncrement);
}

void end_turn() {
    main_searcher().ply = 1;
    main_searcher().stats.selDepth = 1;
    generate_moves(main_searcher());
}

bool finish_turn(const Move& result);

// The time of the engine's move, taken off its own idea of its clock until
// the interface tells it the clock.
TimeAllowance allocate_own_move(int recordCount) {
    if (loop.timeMode == LEVEL_TIME) lag_move_begins(loop.clockTime);
    const TimeAllowance time = allocate_time_at(recordCount);
    if (loop.timeMode == LEVEL_TIME) loop.clockTime -= time.regular;
    return time;
}

// The engine's turn: a book move, or the time allocation, a search, the
// announcements and the move. False when the loop must end.
bool engine_turn() {
    ponderMove = NO_MOVE_FILLER;
    // No rule ends the game here, so no result is claimed: the engine only
    // stops playing, and says why.
    if (main_searcher().pos.historyCount >= GAME_RECORD_LIMIT) {
        std::printf("tellusererror Game too long: IXO cannot play on\n");
        loop.engineSide = 6;
        return true;
    }
    if (loop.bookEnabled && main_searcher().pos.historyCount < 40) {
        Move m = NO_MOVE_FILLER;
        const char* text = bookMove(main_searcher().pos);
        std::snprintf(scratchText, sizeof scratchText, "%s", text);
        if (std::strlen(scratchText) >= 4 && parse_move(main_searcher(), scratchText, m)) {
            make_move(main_searcher(), m);
            write_move(m);
            end_turn();
            return true;
        }
    }

    const TimeAllowance time = allocate_own_move(main_searcher().pos.historyCount);
    logFile << "max_time = " << loop.clockTime << " reg_time = " << time.regular
            << " ovr_time = " << time.overtime << " opponents time = " << loop.opponentTime
            << " moves_remaining = " << loop.movesToGo << "\n";
    logFile.flush();

    thinking = Thinking::OWN_MOVE;
    loop.result = think_on_board(time.regular, time.overtime, loop.depthLimit);
    thinking = Thinking::NONE;
    return finish_turn(loop.result);
}

// The rest of the engine's turn once the search has chosen: the result
// announcements, the move, and the game ends it makes. False when the
// loop must end.
bool finish_turn(const Move& result) {
    if (result.to == NO_SQUARE) {
        if (in_check(main_searcher()))
            std::printf(main_searcher().pos.sideToMove == WHITE ? "0-1 {Black mates}" : "1-0 {White mates}");
        else
            std::printf("1/2-1/2 {Stalemate}");
        std::printf("\n");
        loop.engineSide = 6;
        return true;
    }

    const int score = result.score;
    // The opponent must have a tenth of a second a half-move left, or
    // resigning or offering a draw would throw away a win on time.
    const bool opponentHasTime = long(loop.movesToGo) * 100 < loop.opponentTime;
    if (score < -700) {
        if (opponentHasTime) {
            std::printf(main_searcher().pos.sideToMove == WHITE ? "0-1 {White resigns}\n" : "1-0 {Black resigns}\n");
            loop.engineSide = 6;
            return true;
        }
    } else if (score < 500 && opponentHasTime && main_searcher().pos.historyCount > 80 &&
               score_stability(main_searcher().pos, score) < 11) {
        std::printf("offer draw\n");
        std::fflush(stdout);
    }

    ponderMove = expected_reply(main_searcher(), result);
    write_move(result);
    if (!make_move(main_searcher(), result)) {
        std::printf("error - bad move from search ... aborting\n");
        std::fflush(stdout);
        logFile << "bad move recieved from think()\n";
        return false;
    }
    ponderKey = main_searcher().pos.key;
    ponderCount = main_searcher().pos.historyCount;
    // A mate ends the game even on the hundredth reversible half-move.
    if (in_check(main_searcher()) && is_checkmated(main_searcher())) {
        std::printf(main_searcher().pos.sideToMove == WHITE ? "0-1 {Black mates}\n" : "1-0 {White mates}\n");
        loop.engineSide = 6;
        return true;
    }
    if (main_searcher().pos.fiftyCount >= main_searcher().drawHalfMoves) {
        std::printf("1/2-1/2 {Draw by 50 move rule}\n");
        loop.engineSide = 6;
        return true;
    }
    const int n = main_searcher().pos.historyCount;
    int seen = 0;
    for (int i = n - 4; i >= n - main_searcher().pos.fiftyCount && i >= 1; i -= 2) {
        if (key_equal(main_searcher().pos.history[i].key, main_searcher().pos.key) && ++seen == 2) {
            std::printf("1/2-1/2 {Draw by repetition}\n");
            loop.engineSide = 6;
            return true;
        }
    }
    end_turn();
    return true;
}

// One analysis search on the position on the board, until a line arrives.
void analyse() {
    thinking = Thinking::ANALYSIS;
    think_on_board(NO_TIME_LIMIT, 0, 60);
    main_searcher().ply = 1;
    generate_moves(main_searcher());
    // A search that ended by itself waits for the next line.
    if (!input_pending()) analysisPending = false;
    thinking = Thinking::NONE;
}

// Thinks on the opponent's time with the reply the engine expects already
// played: when that reply comes the search goes on as the engine's own,
// and its move is answered at once; any other line ends the search and
// the reply is taken back. False when the loop must end.
bool ponder() {
    Move expected = ponderMove;
    ponderMove = NO_MOVE_FILLER;
    if (expected.to == NO_SQUARE || main_searcher().pos.historyCount >= GAME_RECORD_LIMIT - 1) return true;
    // Only in the position it was chosen for, and only as a move of its list.
    if (!key_equal(main_searcher().pos.key, ponderKey) || main_searcher().pos.historyCount != ponderCount) return true;
    regenerate();
    bool listed = false;
    for (const Move* m = ply_begin(main_searcher()); m < ply_end(main_searcher()) && !listed; ++m)
        if (same_move(*m, expected)) {
            expected = *m;
            listed = true;
        }
    if (!listed || !make_move(main_searcher(), expected)) return true;
    regenerate();
    move_to_coord(expected, ponderText);
    // The move assumed, for the interface to show.
    std::printf("Hint: %s\n", ponderText);
    std::fflush(stdout);
    ponderHit = false;
    thinking = Thinking::PONDER;
    const Move result = think_on_board(NO_TIME_LIMIT, 0, loop.depthLimit);
    // A search that ended by itself holds its move for the reply, which the
    // judge of the waiting lines notes as it takes it.
    while (!ponderHit && !main_searcher().stopSearch) {
        if (input_pending() || ponderHit) break;
        wait_for_input();
    }
    thinking = Thinking::NONE;
    if (ponderHit) return finish_turn(result);
    unmake_move(main_searcher());
    regenerate();
    return true;
}

// Lines that change nothing the search stands on: carried out on the spot
// while it runs, by the input side's thread, so they touch nothing the
// search reads.
bool done_in_place(const std::string& word) {
    static const char* const Words[] = {"time",     "otim",   "post",  "nopost", "computer", "name",
                                        "rating",   "ics",    "random", "draw",  "hard",     "easy",
                                        "accepted", "rejected", ".",   nullptr};
    for (const char* const* w = Words; *w; ++w)
        if (word == *w) return true;
    return false;
}

// Lines that change what the search runs on (its threads, the tables it
// probes): they wait for the search's end, which they do not bring about.
bool waits_for_search(const std::string& word) { return word == "cores" || word == "egtpath"; }

// The verdict on a line that arrives while a search runs. Housekeeping is
// done in place; ping is answered at once unless the engine's own move is
// due first; the expected reply turns a ponder search into the engine's
// own; "?" moves now; everything else ends the search and is carried out
// by the loop afterwards.
PendingLine judge_xboard_line(const char* text, std::size_t length) {
    if (thinking == Thinking::NONE) return PendingLine::STOPS;
    const std::string line(text, length);
    const std::string word = word_at(line.c_str(), 0);
    if (word.empty()) return PendingLine::DONE;
    if (length > MAX_LINE) return PendingLine::STOPS;
    if (word == "ping" && thinking == Thinking::OWN_MOVE) return PendingLine::WAITS;
    // No more thinking on the opponent's time: the ponder search ends too.
    if (word == "easy" && thinking == Thinking::PONDER) return PendingLine::STOPS;
    if (word == "ping" || done_in_place(word)) {
        // Its command alone: the board the loop's own bookkeeping would
        // read is the search's.
        run_command(word, line.c_str());
        std::fflush(stdout);
        return PendingLine::DONE;
    }
    if (waits_for_search(word)) return PendingLine::WAITS;
    if (word == "?") return thinking == Thinking::OWN_MOVE ? PendingLine::STOPS : PendingLine::DONE;
    if (thinking == Thinking::PONDER && word == ponderText && word_at(line.c_str(), 1).empty()) {
        ponderHit = true;
        thinking = Thinking::OWN_MOVE;
        const TimeAllowance time = allocate_own_move(game_record_count());
        ask_search_clock(main_searcher(), time.regular, time.overtime);
        return PendingLine::DONE;
    }
    return PendingLine::STOPS;
}
}  // namespace

bool take_engine_turn_if_due() {
    if (analyzing || main_searcher().pos.sideToMove != loop.engineSide) return true;
    return engine_turn();
}

TimeAllowance allocate_time() { return allocate_time_at(main_searcher().pos.historyCount); }

TimeAllowance allocate_time_at(int recordCount) {
    switch (loop.timeMode) {
    case FIXED_TIME:
        return fixed_time(loop.fixedTime);
    case LEVEL_TIME: {
        long movesLeft = 0;
        if (loop.levelMoves) {
            // The side's own moves since the control began counting; the
            // game record follows undo and set-up, a counter would not.
            const int played = recordCount - loop.levelStart;
            const int own = played > 0 ? played / 2 : 0;
            movesLeft = loop.levelMoves - own % loop.levelMoves;
        }
        loop.movesToGo = int(2 * movesLeft);
        return share_of_clock(loop.clockTime, loop.opponentTime, loop.levelIncrement, movesLeft);
    }
    default:
        // The console's own time a move, or no limit after sd.
        return TimeAllowance{loop.clockTime, 0};
    }
}

bool execute_line(const char* line) {
    if (std::strlen(line) > MAX_LINE) {
        std::printf("Error (line too long)\n");
        return true;
    }
    const std::string word = word_at(line, 0);
    if (word.empty()) return true;
    if (word == "bye") return false;
    const HashKey keyBefore = main_searcher().pos.key;
    const int countBefore = main_searcher().pos.historyCount;
    run_command(word, line);
    if (analyzing && (!key_equal(keyBefore, main_searcher().pos.key) || countBefore != main_searcher().pos.historyCount || word == "new"))
        analysisPending = true;
    return true;
}

void start_loop_state() {
    loop = LoopState{2, 1, 60, 0, 60, 0, 0, 0, 0, NO_MOVE_FILLER, DEFAULT_TIME, 0, 1};
    analyzing = analysisPending = false;
    sideChosen = false;
    thinking = Thinking::NONE;
    ponderOn = false;
    ponderMove = NO_MOVE_FILLER;
    forget_interface_lag();
    set_pending_line_judge(judge_xboard_line);
    set_up(main_searcher(), START_FEN);
}

void command_loop() {
    std::signal(SIGINT, SIG_IGN);
    start_loop_state();
    std::string line;
    std::size_t length = 0;
    bool firstLine = true;
    for (;;) {
        std::fflush(stdout);
        if (verbose) display_board(main_searcher().pos);
        if (analyzing) {
            if (analysisPending && !input_pending()) {
                analyse();
                continue;
            }
        } else if (main_searcher().pos.sideToMove == loop.engineSide) {
            if (!take_engine_turn_if_due()) return;
            continue;
        } else if (ponderOn && ponderMove.to != NO_SQUARE && loop.engineSide == (main_searcher().pos.sideToMove ^ 1) &&
                   !input_pending()) {
            if (!ponder()) return;
            continue;
        }
        if (!read_line(line, length)) end_process();
        if (length > MAX_LINE) {
            std::printf("Error (line too long)\n");
            continue;
        }
        if (line.empty()) continue;
        if (firstLine) {
            const std::string first = word_at(line.c_str(), 0);
            if (first == "uci") uci_loop();
            if (first == "xboard" || first == "protover") xboardMode = true;
            say_held_notices();
        }
        firstLine = false;
        if (!execute_line(line.c_str())) return;
    }
}
