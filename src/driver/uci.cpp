#include "driver/uci.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "book/book.h"
#include "driver/loop.h"
#include "driver/options.h"
#include "nnue/network.h"
#include "driver/timecontrol.h"
#include "driver/watch.h"
#include "eval/pawnhash.h"
#include "eval/personality.h"
#include "movegen/movegen.h"
#include "movegen/movestack.h"
#include "platform/output.h"
#include "platform/platform.h"
#include "position/makemove.h"
#include "position/movetext.h"
#include "position/position.h"
#include "search/search.h"
#include "search/skill.h"
#include "search/style.h"
#include "search/threads.h"
#include "search/tt.h"
#include "tablebase/syzygy.h"

namespace {

bool ownBook = true;

std::vector<std::string> split(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

std::string lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

long to_long(const std::string& s, long fallback) {
    char* end = nullptr;
    const long v = std::strtol(s.c_str(), &end, 10);
    if (end == s.c_str()) return fallback;
    // Past the range of long it reads as the nearest value, never as the
    // "not given" mark: a clock of twenty digits is still a clock.
    return v < -LONG_MAX ? -LONG_MAX : v;
}

int hash_megabytes() {
    const unsigned long long bytes = (static_cast<unsigned long long>(transTable.mask) + 1) * sizeof(HashSlot);
    return int(bytes >> 20) > 0 ? int(bytes >> 20) : 1;
}

void answer_uci() {
    std::printf("id name IXO\n");
    std::printf("id author the IXO developers\n");
    std::printf("option name Hash type spin default %d min 1 max %ld\n", hash_megabytes(), MAX_HASH_MB);
    std::printf("option name Clear Hash type button\n");
    std::printf("option name OwnBook type check default true\n");
    std::printf("option name Personality type string default <empty>\n");
    std::printf("option name Ponder type check default false\n");
    std::printf("option name Move Overhead type spin default %d min 0 max %d\n", DEFAULT_MOVE_OVERHEAD,
                MAX_MOVE_OVERHEAD);
    std::printf("option name UCI_ShowWDL type check default false\n");
    // One searcher: the option is there for the interfaces that always set it.
    std::printf("option name Threads type spin default 1 min 1 max %d\n", max_search_threads());
    std::printf("option name MultiPV type spin default 1 min 1 max %d\n", MAX_MULTI_PV);
    std::printf("option name Skill Level type spin default %d min 0 max %d\n", FULL_SKILL, FULL_SKILL);
    std::printf("option name UCI_LimitStrength type check default false\n");
    std::printf("option name UCI_Elo type spin default %d min %d max %d\n", MAX_LEVEL_ELO, MIN_LEVEL_ELO,
                MAX_LEVEL_ELO);
    std::printf("option name EvalFile type string default %s\n", eval_file_name().c_str());
    std::printf("option name Use NNUE type check default %s\n", evalStyle.networkEval ? "true" : "false");
    std::printf("option name Style type combo default %s var classic var modern\n",
                std::strcmp(style_name(), "modern") ? "classic" : "modern");
    // Offered by every build; one without the probing library says so
    // when given a path.
    std::printf("option name UCI_Chess960 type check default false\n");
    std::printf("option name SyzygyPath type string default <empty>\n");
    std::printf("option name SyzygyProbeDepth type spin default 1 min 1 max 100\n");
    std::printf("option name Syzygy50MoveRule type check default true\n");
    std::printf("option name SyzygyProbeLimit type spin default 7 min 0 max 7\n");
    std::printf("uciok\n");
}

// setoption name NAME [value VALUE]: the name and the value may hold blanks.
void set_option(const std::vector<std::string>& w) {
    std::string name, value;
    std::string* into = nullptr;
    bool hasValue = false;
    for (std::size_t i = 1; i < w.size(); ++i) {
        if (w[i] == "name" && !into) {
            into = &name;
        } else if (w[i] == "value" && into == &name) {
            into = &value;
            hasValue = true;
        } else if (into) {
            if (!into->empty()) *into += ' ';
            *into += w[i];
        }
    }
    const std::string key = lower(name);
    if (const NumberOption* o = find_number_option(key)) {
        if (!set_number_option(*o, hasValue ? value : std::string()))
            std::printf("info string %s must be from %d to %d\n", o->uciName, o->min, o->max);
    } else if (const SwitchOption* s = find_switch_option(key)) {
        *s->value = lower(value) == "true";
    } else if (key == "hash") {
        if (!tt_resize_megabytes(hasValue ? to_long(value, -1) : -1))
            std::printf("info string Hash must be from 1 to %ld\n", MAX_HASH_MB);
    } else if (key == "clear hash") {
        clear_search_memory(main_searcher());
    } else if (key == "ownbook") {
        ownBook = lower(value) == "true";
    } else if (key == "ponder") {
        // Only tells that go ponder may come; nothing to set.
    } else if (key == "threads") {
        const long n = hasValue ? to_long(value, -1) : -1;
        if (n < 1 || n > max_search_threads())
            std::printf("info string Threads must be from 1 to %d\n", max_search_threads());
        else
            searchThreads = int(n);
    } else if (key == "style") {
        if (!select_style(lower(value).c_str())) std::printf("info string Style must be classic or modern\n");
    } else if (key == "evalfile") {
        std::string error;
        if (!set_eval_file(value, error))
            std::printf("info string cannot load network, %s kept: %s\n", nnue::active_network_name(), error.c_str());
    } else if (key == "use nnue") {
        evalStyle.networkEval = lower(value) == "true";
    } else if (key == "syzygypath") {
        set_syzygy_path(value, "info string ");
    } else if (key == "personality") {
        if (!load_personality_file(value)) std::printf("info string cannot read personality file %s\n", value.c_str());
    } else if (StyleSetting l; find_style_setting(name.c_str(), l)) {
        // Each style value, by its label, for tuners; no option list shows
        // them.
        const long v = hasValue ? to_long(value, LONG_MIN) : LONG_MIN;
        if (v < l.min || v > l.max)
            std::printf("info string %s must be from %d to %d\n", l.label, l.min, l.max);
        else
            *l.value = int32_t(v);
    } else {
        std::printf("info string unknown option %s\n", name.c_str());
    }
}

void new_game() {
    lag_forget_move();
    set_up(main_searcher(), START_FEN);
    clear_ordering_moves(main_searcher());
}

// A game longer than the record holds starts its record again from the
// last capture or pawn move (at most half the record back): no position
// before it can come again, so repetitions still count, and the search
// sees the game's true position.
bool restart_record(Searcher& s) {
    Position& p = s.pos;
    const int back = std::min({p.fiftyCount, p.historyCount, HISTORY_SIZE / 2});
    Move moves[HISTORY_SIZE / 2];
    for (int k = 0; k < back; ++k) moves[back - 1 - k] = p.history[p.historyCount - 1 - k].move;
    for (int k = 0; k < back; ++k) unmake_move(p);
    char fen[FEN_BUFFER_SIZE];
    write_fen(p, fen);
    if (!set_up(s, fen, SearchMemory::KEEP)) return false;
    for (int k = 0; k < back; ++k)
        if (!make_move(s.pos, moves[k])) return false;
    return true;
}

// position startpos | fen FEN [moves m1 m2 ...]
void set_position(const std::vector<std::string>& w) {
    std::size_t i = 1;
    std::string fen;
    if (i < w.size() && w[i] == "startpos") {
        fen = START_FEN;
        ++i;
    } else if (i < w.size() && w[i] == "fen") {
        for (++i; i < w.size() && w[i] != "moves"; ++i) fen += w[i] + ' ';
    } else {
        std::printf("info string position needs startpos or fen\n");
        return;
    }
    // Interfaces send the whole game before every move: what the search
    // learnt stays until ucinewgame or Clear Hash.
    if (!set_up(main_searcher(), fen.c_str(), SearchMemory::KEEP)) return;
    if (i < w.size() && w[i] == "moves") ++i;
    for (; i < w.size(); ++i) {
        main_searcher().ply = 1;
        generate_moves(main_searcher());
        Move m = NO_MOVE_FILLER;
        if (main_searcher().pos.historyCount >= HISTORY_SIZE - MAX_PLY && !restart_record(main_searcher())) {
            std::printf("info string game too long, moves from %s on are left out\n", w[i].c_str());
            break;
        }
        const bool coordinate = w[i].size() >= 4 && w[i].size() <= 5 && parse_move(main_searcher(), w[i].c_str(), m);
        if ((!coordinate && !parse_san(main_searcher(), w[i].c_str(), m)) || !make_move(main_searcher(), m)) {
            std::printf("info string illegal move %s, the position stops before it\n", w[i].c_str());
            break;
        }
    }
    main_searcher().ply = 1;
    generate_moves(main_searcher());
}

constexpr long NOT_GIVEN = LONG_MIN;

struct GoLimits {
    long wtime = NOT_GIVEN, btime = NOT_GIVEN, winc = 0, binc = 0, movestogo = 0, movetime = NOT_GIVEN;
    long depth = 0, nodes = 0;
    bool infinite = false, ponder = false;
};

// A clock or an increment, kept within what a clock holds.
long clock_range(long v) { return v > NO_TIME_LIMIT ? NO_TIME_LIMIT : v < 0 ? 0 : v; }

// The time the clocks of a go give the side to move; no limit when none
// is given, or for a search that only stop (or ponderhit) may end.
TimeAllowance allocate(const GoLimits& g) {
    const bool white = main_searcher().pos.sideToMove == WHITE;
    const long own = white ? g.wtime : g.btime;
    const long other = white ? g.btime : g.wtime;
    const long inc = white ? g.winc : g.binc;
    if (g.movetime != NOT_GIVEN) return fixed_time(clock_range(g.movetime));
    if (own == NOT_GIVEN) return TimeAllowance{NO_TIME_LIMIT, 0};
    return share_of_clock(own, other == NOT_GIVEN ? own : other, inc, g.movestogo > 0 ? g.movestogo : 0);
}

// UCI skips words it does not know and reads the rest of the line.
std::vector<std::string> from_known_word(const std::vector<std::string>& w) {
    static const char* const Known[] = {"uci",      "isready", "setoption", "ucinewgame", "position",
                                        "go",       "stop",    "ponderhit", "quit",       "debug",
                                        "register", nullptr};
    for (std::size_t i = 0; i < w.size(); ++i)
        for (const char* const* k = Known; *k; ++k)
            if (w[i] == *k) return std::vector<std::string>(w.begin() + long(i), w.end());
    return {};
}

// A ponder search runs without a limit until ponderhit, which gives it the
// time the clocks of its go allowed, counted from the go: the thinking so
// far counts, and the clock has only run since the hit.
bool pondering = false;
TimeAllowance timeOnHit{0, 0};
// stop or quit came while the search ran: no wait for it after the search.
bool stopCommanded = false;

void ponder_hit() {
    if (!pondering) return;
    pondering = false;
    ask_search_clock(main_searcher(), timeOnHit.regular, timeOnHit.overtime);
}

// While a search runs: isready is answered at once, ponderhit turns a
// ponder search into a timed one, stop and quit end it; any other line
// waits for the bestmove.
PendingLine judge_uci_line(const char* text, std::size_t length) {
    // The loop refuses it once the bestmove is out.
    if (length > LINE_KEEP) return PendingLine::WAITS;
    const std::vector<std::string> w = from_known_word(split(std::string(text, length)));
    if (w.empty()) return PendingLine::WAITS;
    if (w[0] == "isready") {
        std::printf("readyok\n");
        std::fflush(stdout);
        return PendingLine::DONE;
    }
    if (w[0] == "ponderhit" && pondering) {
        ponder_hit();
        return PendingLine::DONE;
    }
    if (w[0] == "stop" || w[0] == "quit") {
        stopCommanded = true;
        return PendingLine::STOPS;
    }
    return PendingLine::WAITS;
}

void go(const std::vector<std::string>& w) {
    GoLimits g;
    for (std::size_t i = 1; i < w.size(); ++i) {
        const std::string& t = w[i];
        auto next = [&](long fallback) { return i + 1 < w.size() ? to_long(w[++i], fallback) : fallback; };
        if (t == "wtime") g.wtime = next(NOT_GIVEN);
        else if (t == "btime") g.btime = next(NOT_GIVEN);
        else if (t == "winc") g.winc = next(0);
        else if (t == "binc") g.binc = next(0);
        else if (t == "movestogo") g.movestogo = next(0);
        else if (t == "movetime") g.movetime = next(NOT_GIVEN);
        else if (t == "depth") g.depth = next(0);
        else if (t == "nodes") g.nodes = next(0);
        else if (t == "infinite") g.infinite = true;
        else if (t == "ponder") g.ponder = true;
    }
    // Increments are added to a clock share.
    g.winc = clock_range(g.winc);
    g.binc = clock_range(g.binc);
    // A clock told is a reading of the interface's lag; a timed move of the
    // engine's makes the next.
    const long ownClock = main_searcher().pos.sideToMove == WHITE ? g.wtime : g.btime;
    const long ownIncrement = main_searcher().pos.sideToMove == WHITE ? g.winc : g.binc;
    if (ownClock != NOT_GIVEN) lag_clock_told(clock_range(ownClock));
    const bool timedMove = ownClock != NOT_GIVEN && g.movetime == NOT_GIVEN && !g.infinite && !g.ponder;
    if (timedMove) lag_move_begins(ownClock);

    main_searcher().ply = 1;
    generate_moves(main_searcher());
    if (ownBook && main_searcher().pos.historyCount < 40 && !g.infinite && !g.ponder) {
        Move m = NO_MOVE_FILLER;
        const char* text = bookMove(main_searcher().pos);
        std::snprintf(scratchText, sizeof scratchText, "%s", text);
        if (std::strlen(scratchText) >= 4 && parse_move(main_searcher(), scratchText, m)) {
            char coord[8];
            move_to_coord(m, coord);
            std::printf("bestmove %s\n", coord);
            std::fflush(stdout);
            if (timedMove) lag_move_sent(ownIncrement);
            return;
        }
    }

    // Depth and node limits combine with the clocks; an infinite search
    // (or a ponder search) must outlast them all.
    TimeAllowance time = allocate(g);
    pondering = g.ponder;
    timeOnHit = time;
    if (g.infinite || g.ponder) time = TimeAllowance{NO_TIME_LIMIT, 0};
    int depthLimit = 60;
    if (g.depth > 0) depthLimit = int(g.depth > 60 ? 60 : g.depth) - 1;
    // A limit set from outside (the fuzz targets) stays the upper bound.
    const long outerLimit = main_searcher().nodeLimit;
    if (g.nodes > 0 && (outerLimit == 0 || g.nodes < outerLimit)) main_searcher().nodeLimit = g.nodes;
    logFile << "uci time: reg_time = " << time.regular << " ovr_time = " << time.overtime << "\n";
    stopCommanded = false;
    const Move best = think_watching_input(main_searcher(), time.regular, time.overtime, depthLimit);
    main_searcher().nodeLimit = outerLimit;
    // Such a search never ends by itself, whatever limit it stopped at: its
    // bestmove waits for stop (or ponderhit). The lines that come meanwhile
    // wait in turn, and are carried out after it.
    auto waiting = [&] { return (g.infinite || pondering) && !stopCommanded; };
    while (waiting() && !input_pending() && waiting()) wait_for_input();
    pondering = false;
    char coord[8] = "0000";
    if (best.to != NO_SQUARE) move_to_coord(best, coord);
    const Move reply = expected_reply(main_searcher(), best);
    if (reply.to != NO_SQUARE) {
        char text[8];
        move_to_coord(reply, text);
        std::printf("bestmove %s ponder %s\n", coord, text);
    } else {
        std::printf("bestmove %s\n", coord);
    }
    std::fflush(stdout);
    if (timedMove) lag_move_sent(ownIncrement);
}

}  // namespace

void uci_start() {
    uciMode = true;
    illegalPositionMessage = "info string Illegal position";
    set_pending_line_judge(judge_uci_line);
    answer_uci();
    say_held_notices();
}

bool uci_execute_line(const std::string& line) {
    const std::vector<std::string> w = from_known_word(split(line));
    if (w.empty()) return true;
    const std::string& c = w[0];
    if (c == "uci") answer_uci();
    else if (c == "isready") std::printf("readyok\n");
    else if (c == "setoption") set_option(w);
    else if (c == "ucinewgame") new_game();
    else if (c == "position") set_position(w);
    else if (c == "go") go(w);
    else if (c == "quit") return false;
    // stop and ponderhit with no search running, debug, register: nothing to do.
    return true;
}

void uci_loop() {
    uci_start();
    std::string line;
    std::size_t length = 0;
    for (;;) {
        std::fflush(stdout);
        if (!read_line(line, length)) break;
        if (length > LINE_KEEP) {
            std::printf("info string line too long, ignored\n");
            continue;
        }
        if (!uci_execute_line(line)) break;
    }
    std::fflush(stdout);
    logFile.close();
    std::exit(0);
}
