/*
 * Puts the engine through a file of test positions and scores its moves. run_test_suite takes each
 * line through read_line and parse_test_line, sets the position up on the shared main searcher,
 * lets think choose a move and compares its SAN with the listed moves. The line then goes to the
 * solved or the unsolved file, while Totals gathers the search's counters for the closing summary.
 * Table and history are emptied before each search, so that one position does not lend its results
 * to the next.
 */
#include "tools/testsuite.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>

#include "movegen/movegen.h"
#include "movegen/movestack.h"
#include "platform/platform.h"
#include "position/movetext.h"
#include "position/position.h"
#include "position/tables.h"
#include "search/search.h"
#include "search/tt.h"
#include "search/threads.h"

namespace {

// Longest line taken, without its line end. read_line stores up to 384 characters, so 383 and a
// carriage return still pass, while 384 without one are TOO_LONG.
constexpr std::size_t MAX_LINE = 383;
const char* const RIGHT_FILE = "tests/right.epd";
const char* const WRONG_FILE = "tests/wrong.epd";
const char* const NO_ID = "i dunno";
const char* const BLANKS = " \t\r\n";

enum class LineRead { LINE, TOO_LONG, END };

// One line without its end. An overlong line is read to its end, so that
// the next read starts on the next line; a last line without a line end
// still counts.
LineRead read_line(std::FILE* file, std::string& line) {
    line.clear();
    bool any = false, tooLong = false;
    int c;
    while ((c = std::fgetc(file)) != EOF && c != '\n') {
        any = true;
        // One character beyond the limit is kept for a carriage return.
        if (line.size() <= MAX_LINE)
            line += char(c);
        else
            tooLong = true;
    }
    // A blank line stores nothing either, but it ended on a line feed and counts as a LINE; only
    // meeting the end of the file at once is END.
    if (!any && c == EOF) return LineRead::END;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return tooLong || line.size() > MAX_LINE ? LineRead::TOO_LONG : LineRead::LINE;
}

std::string_view trim(std::string_view s) {
    const auto first = s.find_first_not_of(BLANKS);
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(BLANKS) - first + 1);
}

}  // namespace

std::string find_suite(const std::string& name) {
    if (name.empty()) return std::string();
    // The first candidate that is a file wins, so a suite in tests/ hides one of the same name in
    // test/data/. The error_code form makes a failed lookup count as no file instead of throwing.
    for (const std::string& p : {"tests/" + name + ".epd", "test/data/" + name + ".epd", name}) {
        std::error_code ignored;
        if (std::filesystem::is_regular_file(p, ignored)) return p;
    }
    return std::string();
}

// Operations are found wherever they stand: each is an opcode and its
// operands up to the next ";". The first of each opcode counts.
bool parse_test_line(std::string_view line, TestLine& t) {
    std::size_t at = 0;
    std::size_t start = std::string_view::npos;
    // Walks over the four position fields and leaves at just behind the fourth, where the
    // operations begin.
    for (int field = 0; field < 4; ++field) {
        const std::size_t begin = line.find_first_not_of(BLANKS, at);
        if (begin == std::string_view::npos) return false;
        if (field == 0) start = begin;
        at = line.find_first_of(BLANKS, begin);
        if (at == std::string_view::npos) at = line.size();
    }
    t.position = std::string(line.substr(start, at - start)) + " ";
    t.best.clear();
    t.avoid.clear();
    t.id = NO_ID;
    t.moveOps.clear();
    bool haveBest = false, haveAvoid = false, haveId = false;
    std::string_view rest = line.substr(at);
    while (!rest.empty()) {
        const std::size_t end = rest.find(';');
        const std::string_view op = trim(rest.substr(0, end));
        // The last operation may lack its ";". The check is needed because npos + 1 is 0: substr
        // would hand back the same text and the loop would not end.
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        const std::size_t split = op.find_first_of(BLANKS);
        if (split == std::string_view::npos) continue;  // no operands
        const std::string_view opcode = op.substr(0, split);
        // Not empty, since op was trimmed and still holds a blank. An empty best therefore means
        // that the line had no bm operation.
        const std::string_view operands = trim(op.substr(split));
        if (opcode == "bm" && !haveBest) {
            haveBest = true;
            t.best = operands;
        } else if (opcode == "am" && !haveAvoid) {
            haveAvoid = true;
            t.avoid = operands;
        } else if (opcode == "id" && !haveId) {
            haveId = true;
            t.id = "id " + std::string(operands);
            continue;
        } else {
            continue;
        }
        // Only bm and am get this far. From "bm Nf3; id "x";" moveOps becomes "bm Nf3; " and id
        // becomes "id "x"", the pieces from which run_test_suite writes the line out again.
        t.moveOps += std::string(opcode) + " " + std::string(operands) + "; ";
    }
    return haveBest || haveAvoid;
}

namespace {

// The SAN of think's move against the list it leaves at the root.
void result_san(const Move& m, char (&san)[16]) {
    // An empty san tells the caller that there is no move to compare, which counts as unsolved
    // even for an am position.
    san[0] = '\0';
    if (!on_board(m.from) || !on_board(m.to)) return;
    main_searcher().ply = 1;
    if (!move_to_san(main_searcher(), m, san)) {
        generate_moves(main_searcher());
        move_to_san(main_searcher(), m, san);
    }
}

// Sums over the whole run. nodes and qnodes are in thousands, cut down for each position on its
// own: a search of 1999 nodes adds 1.
struct Totals {
    int positions = 0, solved = 0;
    long iterations = 0;
    double branchFactors = 0;
    // Started at 1, so the ratios of an empty run still divide.
    int64_t nodes = 1, qnodes = 1, failHighs = 1, failHighsFirst = 1;
};

// From the node total through the fail-high percentage (without its "%").
std::string node_fields(const Totals& t) {
    // With nodes at 300 and qnodes at 100 the text begins "400K [300K 100K (25%)]"; the
    // percentages are whole numbers, rounded down.
    const int64_t all = t.nodes + t.qnodes;
    std::ostringstream out;
    out << all << "K [" << t.nodes << "K " << t.qnodes << "K (" << t.qnodes * 100 / all << "%)] "
        << t.failHighsFirst * 100 / t.failHighs;
    return out.str();
}

double average(double sum, int n) { return n == 0 ? 0.0 : sum / n; }

}  // namespace

bool run_test_suite(const char* path, int timeBudget, int depthLimit) {
    std::FILE* in = std::fopen(path, "r");
    if (in == nullptr) {
        std::fputs("couldnt open file!\n", stdout);
        return false;
    }
    std::error_code ignored;
    std::filesystem::create_directories("tests", ignored);
    std::FILE* wrong = std::fopen(WRONG_FILE, "w");
    if (wrong == nullptr) std::fputs("/a/a/a", stdout);
    std::FILE* right = std::fopen(RIGHT_FILE, "w");
    const int startTime = read_clock();

    // Lines queued behind the command (or the end of a closed input) must
    // not cut every search short.
    const bool savedPoll = main_searcher().pollInput;
    main_searcher().pollInput = false;

    Totals totals;
    std::string line;
    TestLine test;
    for (LineRead r; (r = read_line(in, line)) != LineRead::END;) {
        if (r == LineRead::TOO_LONG || line[0] == '#') continue;
        if (!parse_test_line(line, test)) continue;
        // A position the engine cannot play is reported by read_fen and skipped.
        if (!set_up(main_searcher(), test.position.c_str())) continue;
        tt_clear();
        main_searcher().table.slotsMade = 0;
        std::memset(main_searcher().history, 0, sizeof main_searcher().history);
        main_searcher().historyShift[WHITE] = main_searcher().historyShift[BLACK] = 0;

        ++totals.positions;
        const std::string shown = test.best.empty() ? "am " + test.avoid : test.best;
        std::printf("%d %s %s %s\n", totals.positions, test.position.c_str(), shown.c_str(),
                    test.id.c_str());
        std::fflush(stdout);

        const Move result =
            think(main_searcher(), timeBudget, 0, depthLimit, test.best.empty() ? nullptr : test.best.c_str());
        totals.iterations += main_searcher().iteration;
        totals.branchFactors += main_searcher().stats.branchFactor;
        totals.nodes += main_searcher().stats.nodes / 1000;
        totals.qnodes += main_searcher().stats.qnodes / 1000;
        totals.failHighs += main_searcher().stats.failHighs;
        totals.failHighsFirst += main_searcher().stats.failHighsFirst;

        char san[16];
        result_san(result, san);
        std::printf("%s\n", san);
        // A bm position is solved when the move is in its list, an am position when it is not:
        // after "am Qxb2" any other move will do. If a line has both, bm alone decides.
        const bool solved =
            san[0] != '\0' && (test.best.empty() ? !san_listed(test.avoid.c_str(), san) : san_listed(test.best.c_str(), san));
        if (solved) ++totals.solved;
        if (!solved) std::fputc('\a', stdout);
        std::fflush(stdout);
        // Either file is nullptr if it could not be opened; the run then goes on without it.
        if (std::FILE* out = solved ? right : wrong)
            std::fprintf(out, "%s%s%s;\n", test.position.c_str(), test.moveOps.c_str(), test.id.c_str());
    }
    main_searcher().pollInput = savedPoll;

    const double depth = average(double(totals.iterations), totals.positions);
    std::ostringstream summary;
    summary << depth << " " << node_fields(totals) << "%\n"
            << "solved " << totals.solved << " of " << totals.positions << "\n";
    std::fputs(summary.str().c_str(), stdout);
    std::fflush(stdout);
    if (wrong != nullptr) {
        std::ostringstream tail;
        // The leading "#" makes the statistics a comment to a later reading by the loop above.
        tail << "#" << depth << " " << double(read_clock() - startTime) << " " << node_fields(totals)
             << "%  " << average(totals.branchFactors, totals.positions);
        std::fputs(tail.str().c_str(), wrong);
        std::fclose(wrong);
    }
    if (right != nullptr) std::fclose(right);
    std::fclose(in);
    main_searcher().ply = 1;
    generate_moves(main_searcher());
    return true;
}
