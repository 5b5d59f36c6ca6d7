#include "tablebase/syzygy.h"

#include <sys/stat.h>

#include <cstdint>
#include <mutex>

#ifdef IXO_SYZYGY
#include <tbprobe.h>
#endif

int syzygyProbeDepth = 1;
bool syzygyFiftyMoveRule = true;
int syzygyProbeLimit = 7;
int syzygyMen = 0;
std::atomic<long> syzygyHits{0};

namespace {

#ifdef IXO_SYZYGY

// The tables' verdict as a score: a win or loss the fifty-move rule spoils
// is a hair from a draw, so that the search still prefers the better side.
int wdl_score(unsigned wdl, int ply) {
    const bool rule = syzygyFiftyMoveRule;
    switch (wdl) {
    case 4: return TABLEBASE_WIN - ply;
    case 3: return rule ? 1 : TABLEBASE_WIN - ply;
    case 1: return rule ? -1 : ply - TABLEBASE_WIN;
    case 0: return ply - TABLEBASE_WIN;
    default: return 0;
    }
}

bool folder_exists(const std::string& path) {
    struct stat s;
    return stat(path.c_str(), &s) == 0 && S_ISDIR(s.st_mode);
}

// The library as Debian builds it keeps no locks: the first probe of a
// table maps and sets it up, and two threads at it at once would race. One
// probe at a time, then; a searcher that finds another probing does not
// wait, its probe just misses.
std::mutex probing;

// The loaded tables' own size, before the limit, and their folders.
int largestLoaded = 0;
std::string loadedFolders;

std::string found_text(const std::string& folders) {
    if (folders.empty()) return "";
    return largestLoaded > 0 ? "Syzygy tables found for up to " + std::to_string(largestLoaded) + " men\n"
                             : "no Syzygy tables found\n";
}

// The probing library numbers squares a1 = 0 to h8 = 63.
constexpr int bit_square(Square sq) { return (7 - row_of(sq)) * 8 + file_of(sq); }
constexpr Square board_square(unsigned bit) { return make_square(7 - int(bit >> 3), int(bit & 7)); }

struct Boards {
    uint64_t side[2] = {0, 0};
    uint64_t type[7] = {0, 0, 0, 0, 0, 0, 0};
    unsigned ep = 0;
    bool white = true;
};

Boards boards_of(const Position& p) {
    Boards b;
    for (int side = WHITE; side <= BLACK; ++side) {
        for (const Square sq : p.pieces[side].squares) {
            if (sq == NO_SQUARE) continue;
            const uint64_t bit = uint64_t(1) << bit_square(sq);
            b.side[side] |= bit;
            b.type[p.board[sq].type] |= bit;
        }
    }
    b.ep = p.epSquare != 0 ? unsigned(bit_square(p.epSquare)) : 0;
    b.white = p.sideToMove == WHITE;
    return b;
}

// A repetition since the last capture or pawn move: a won game must then
// take the shortest way, or it might go round in circles.
bool has_repeated(const Position& p) {
    const int oldest = p.historyCount - p.fiftyCount < 0 ? 0 : p.historyCount - p.fiftyCount;
    for (int j = p.historyCount; j >= oldest; --j) {
        const HashKey k = j == p.historyCount ? p.key : p.history[j].key;
        for (int i = j - 4; i >= oldest; i -= 2)
            if (key_equal(k, p.history[i].key)) return true;
    }
    return false;
}

int promotion_code(int type) {
    if (!is_promotion(type)) return TB_PROMOTES_NONE;
    switch (promoted_type(type)) {
    case QUEEN: return TB_PROMOTES_QUEEN;
    case ROOK: return TB_PROMOTES_ROOK;
    case BISHOP: return TB_PROMOTES_BISHOP;
    default: return TB_PROMOTES_KNIGHT;
    }
}

#endif

}  // namespace

#ifdef IXO_SYZYGY

bool syzygy_available() { return true; }

void syzygy_new_search() {
    syzygyMen = largestLoaded < syzygyProbeLimit ? largestLoaded : syzygyProbeLimit;
    syzygyHits.store(0, std::memory_order_relaxed);
}

std::string syzygy_set_path(const std::string& path) {
    std::string answer;
    std::string folders;
    if (path != "<empty>") {
        std::size_t start = 0;
        while (start <= path.size()) {
            std::size_t end = path.find(':', start);
            if (end == std::string::npos) end = path.size();
            const std::string folder = path.substr(start, end - start);
            if (!folder.empty()) {
                if (folder_exists(folder)) {
                    if (!folders.empty()) folders += ':';
                    folders += folder;
                } else {
                    answer += "no such folder: " + folder + "\n";
                }
            }
            start = end + 1;
        }
    }
    // The same folders again are already loaded: a reload would only cost
    // the mapped files.
    if (folders == loadedFolders && (largestLoaded > 0 || folders.empty())) return answer + found_text(folders);
    const std::lock_guard<std::mutex> lock(probing);
    syzygyMen = 0;
    largestLoaded = 0;
    loadedFolders.clear();
    // The library takes "" for no tables; it frees what it held either way.
    if (!tb_init(folders.c_str())) {
        answer += "the Syzygy tables could not be loaded\n";
        return answer;
    }
    largestLoaded = int(TB_LARGEST);
    loadedFolders = folders;
    return answer + found_text(folders);
}

bool syzygy_probe_wdl(const Position& p, int ply, int& score) {
    const std::unique_lock<std::mutex> lock(probing, std::try_to_lock);
    if (!lock.owns_lock()) return false;
    const Boards b = boards_of(p);
    const unsigned wdl = tb_probe_wdl(b.side[WHITE], b.side[BLACK], b.type[KING], b.type[QUEEN], b.type[ROOK],
                                      b.type[BISHOP], b.type[KNIGHT], b.type[PAWN], 0, 0, b.ep, b.white);
    if (wdl == TB_RESULT_FAILED) return false;
    syzygyHits.fetch_add(1, std::memory_order_relaxed);
    score = wdl_score(wdl, ply);
    return true;
}

Move* syzygy_filter_root(Position& p, Move* begin, Move* end) {
    if (syzygyMen == 0 || p.castling % 16 != 0 || men_on_board(p) > syzygyMen) return end;
    const std::lock_guard<std::mutex> lock(probing);
    const Boards b = boards_of(p);
    // Too large for the stack of a helper thread's caller; think runs on one
    // thread at a time.
    static TbRootMoves ranked;
    ranked.size = 0;
    const bool repeated = has_repeated(p);
    int ok = tb_probe_root_dtz(b.side[WHITE], b.side[BLACK], b.type[KING], b.type[QUEEN], b.type[ROOK],
                               b.type[BISHOP], b.type[KNIGHT], b.type[PAWN], unsigned(p.fiftyCount), 0, b.ep,
                               b.white, repeated, syzygyFiftyMoveRule, &ranked);
    if (!ok) {
        ranked.size = 0;
        ok = tb_probe_root_wdl(b.side[WHITE], b.side[BLACK], b.type[KING], b.type[QUEEN], b.type[ROOK],
                               b.type[BISHOP], b.type[KNIGHT], b.type[PAWN], unsigned(p.fiftyCount), 0, b.ep,
                               b.white, syzygyFiftyMoveRule, &ranked);
    }
    if (!ok || ranked.size == 0) return end;
    syzygyHits.fetch_add(1, std::memory_order_relaxed);
    int best = ranked.moves[0].tbRank;
    for (unsigned i = 1; i < ranked.size; ++i)
        if (ranked.moves[i].tbRank > best) best = ranked.moves[i].tbRank;
    Move* kept = begin;
    for (Move* m = begin; m < end; ++m) {
        for (unsigned i = 0; i < ranked.size; ++i) {
            const TbMove t = ranked.moves[i].move;
            if (ranked.moves[i].tbRank != best || board_square(TB_MOVE_FROM(t)) != m->from ||
                board_square(TB_MOVE_TO(t)) != m->to || int(TB_MOVE_PROMOTES(t)) != promotion_code(m->type))
                continue;
            *kept++ = *m;
            break;
        }
    }
    // Should the two lists not meet, the search keeps its own.
    return kept == begin ? end : kept;
}

#else

bool syzygy_available() { return false; }

void syzygy_new_search() {}

std::string syzygy_set_path(const std::string& path) {
    if (path.empty() || path == "<empty>") return "";
    return "this build of IXO reads no Syzygy tables\n";
}

bool syzygy_probe_wdl(const Position&, int, int&) { return false; }

Move* syzygy_filter_root(Position&, Move*, Move* end) { return end; }

#endif
