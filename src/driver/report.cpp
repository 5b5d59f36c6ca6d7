/*
 * Turns what the search reports into text, as UCI info lines or xboard thinking lines on standard
 * output and as a record in the log file. The search calls in through the SearchReporter
 * interface: pass for thinking lines, root_move for the move being tried, finished at the end,
 * notice for messages. Each of these holds the output lock for its whole text, while the free
 * helpers take no lock themselves and count on the caller holding it. The protocol is looked up in
 * uciMode at the time of printing, so one stateless reporter serves both.
 */
#include "driver/report.h"

#include <cstdio>
#include <string>

#include "movegen/movegen.h"
#include "platform/output.h"
#include "platform/platform.h"
#include "position/movetext.h"
#include "search/search.h"
#include "search/tt.h"
#include "tablebase/syzygy.h"

namespace {

// The helpers' nodes count with the main thread's.
long all_nodes(const Searcher& s) { return s.stats.nodes + s.stats.qnodes + helper_nodes(s); }
unsigned table_usage(const Searcher& s) { return tt_usage(s.table.slotsMade + helper_slots_made(s)); }

// xboard's form of a score: a mate in N moves is 100000 + N, being mated
// in N is -100000 - N, which interfaces show as #N and #-N.
int xboard_score(int score) {
    // Scores count plies, so they are halved to moves: 9998 gives (10001 - 9998 + 1) / 2 = 2 and
    // reads 100002.
    if (score > MATE_SCORE_BOUND) return 100000 + (10001 - score + 1) / 2;
    // For the side being mated, -9997 gives (10001 - 9997) / 2 = 2 and reads -100002.
    if (score < -MATE_SCORE_BOUND) return -100000 - (10001 + score) / 2;
    return score;
}

// Leaves the line open for the caller to finish. The iteration counts from 0, hence the + 1, and
// the milliseconds become xboard's hundredths of a second.
void print_line_start(const Searcher& s, int score) {
    std::printf("%2d %5d %6d %9ld ", s.iteration + 1, xboard_score(score), s.elapsedTime / 10, all_nodes(s));
}

// The UCI form of a thinking line up to its variation: mate scores in
// moves, the table's fill in permille.
void print_uci_info(const Searcher& s, int score, const char* bound) {
    // Taken once, so that the node count and the speed on one line rest on the same figure.
    const long nodes = all_nodes(s);
    const long time = s.elapsedTime > 0 ? s.elapsedTime : 0;
    std::printf("info depth %d seldepth %ld ", s.iteration + 1, s.stats.selDepth);
    if (s.lineNumber > 0) std::printf("multipv %d ", s.lineNumber);
    if (score > MATE_SCORE_BOUND)
        std::printf("score mate %d", (10001 - score + 1) / 2);
    else if (score < -MATE_SCORE_BOUND)
        std::printf("score mate %d", -((10001 + score) / 2));
    else
        std::printf("score cp %d", score);
    // The bound word belongs directly behind the score; it brings its own leading blank and is
    // empty for an exact score.
    std::printf("%s", bound);
    if (showWinDrawLoss) {
        const WinDrawLoss w = win_draw_loss(score);
        std::printf(" wdl %d %d %d", w.win, w.draw, w.loss);
    }
    const unsigned usage = table_usage(s);
    // A time of 0 divides as 1 ms. The usage is in percent, so 37 becomes 370 permille, and
    // anything above 100 is held at 1000.
    std::printf(" time %ld nodes %ld nps %ld hashfull %u", time, nodes, nodes * 1000 / (time > 0 ? time : 1),
                usage > 100 ? 1000u : usage * 10);
    if (syzygyMen > 0) std::printf(" tbhits %ld", syzygyHits.load(std::memory_order_relaxed));
}

// Nodes per millisecond are thousands per second. Setting the lowest bit keeps the divisor from
// being 0 and adds at most 1 ms: 2000 becomes 2001.
long knps(const Searcher& s) { return all_nodes(s) / ((read_clock() - s.searchStartTime) | 1); }
long quiescence_percent(const Searcher& s) { return s.stats.qnodes * 100 / all_nodes(s); }
long first_move_percent(const Searcher& s) { return s.stats.failHighsFirst * 100 / s.stats.failHighs; }

void print_statistics(const Searcher& s) {
    // Knps includes the helpers' nodes, whereas r and q are this searcher's own counters, so the
    // two need not match when helpers run.
    std::printf("Knps: %ld[r=%ld q=%ld(%ld%%)]\nfh=%ld%% bf=%.2f\n"
                "ext: ck=%ld p7=%ld mt=%ld 1r=%ld re=%ld delay=%ld good=%ld \n"
                "red: nm=%ld fc=%ld zg=%ld \nht=%u%%\n",
                knps(s), s.stats.nodes, s.stats.qnodes, quiescence_percent(s), first_move_percent(s),
                double(s.stats.branchFactor), s.stats.extCheck, s.stats.extSeventh, s.stats.extMateThreat,
                s.stats.extSingleReply, s.stats.extRecapture, s.stats.extDelay, s.stats.extGood, s.stats.redNull,
                s.stats.redFutile, s.stats.redZg, table_usage(s));
}

// The log's own short move text: piece letter (file letter for a pawn),
// capture mark, to-square, promotion letter; no disambiguation, no check
// mark, castling as the king's move.
std::string log_move_text(const Searcher& s, const Move& m) {
    // Indexed by piece type, so the letters must keep the order of the type numbers; the question
    // mark stands for an empty or missing from-square.
    static const char* const PieceLetters = "KQRBN?";
    std::string text;
    // The piece is read from the board, so the position must be the one before the move. An
    // off-board from-square counts as EMPTY instead of indexing outside the board.
    const int piece = on_board(m.from) ? s.pos.board[m.from].type : EMPTY;
    const bool capture = is_capture(m.type);
    if (piece == PAWN) {
        if (capture) text += char('a' + file_of(m.from));
    } else {
        text += PieceLetters[piece == EMPTY ? 5 : piece];
    }
    if (capture) text += 'x';
    if (on_board(m.to)) {
        text += char('a' + file_of(m.to));
        // Rows count down from the eighth rank: row 0 gives 8, row 7 gives 1.
        text += char('8' - row_of(m.to));
    }
    // Relies on queen, rook, bishop and knight having consecutive type numbers in that order.
    if (is_promotion(m.type)) text += "QRBN"[promoted_type(m.type) - QUEEN];
    return text;
}

void write_log_record(const Searcher& s, const Move& result, int lastDone) {
    char fen[FEN_BUFFER_SIZE];
    write_fen(s.pos, fen);
    logFile << fen << '\n';
    // The score is logged raw, without the mate conversion of the thinking lines.
    logFile << log_move_text(s, result) << ' ' << s.rootScore << '\n';
    logFile << "Knps: " << knps(s) << " nodes: " << s.stats.nodes << " qnodes: " << s.stats.qnodes << "("
            << quiescence_percent(s) << "%)"
            << "\ndepth: " << lastDone << "(" << s.stats.selDepth << ")"
            << "\nfail-high 1: " << first_move_percent(s) << " branch factor: " << s.stats.branchFactor
            << "\nextensions: check: " << s.stats.extCheck << " p7: " << s.stats.extSeventh
            << " mate: " << s.stats.extMateThreat << " 1reply: " << s.stats.extSingleReply
            << " recap: " << s.stats.extRecapture << " delay: " << s.stats.extDelay << "(" << s.stats.extGood
            << ")"
            << "\nreductions: null: " << s.stats.redNull << " futile: " << s.stats.redFutile
            << "\nhash usage: " << table_usage(s) << "%\n\n";
    // Flushed after each record, so that a later crash does not lose it in the buffer.
    logFile.flush();
}

// The lock guards a std::mutex, which a thread must not lock twice, so these methods must not call
// one another.
class ProtocolReporter final : public SearchReporter {
public:
    void pass(const Searcher& s, PassKind kind, int score, const ReportedLine& line) override {
        const std::lock_guard<std::mutex> lock(output_lock());
        switch (kind) {
        case PassKind::FAIL_HIGH:
            if (uciMode) {
                print_uci_info(s, score, " lowerbound");
                char text[8];
                move_to_coord(s.passMove, text);
                std::printf(" pv %s\n", text);
            } else {
                print_line_start(s, score);
                print_san(s, s.passMove);
                std::printf(" <+>\n");
            }
            break;
        // No move is printed here, since a fail low only shows that the score is at most this.
        case PassKind::FAIL_LOW:
            if (uciMode) {
                print_uci_info(s, score, " upperbound");
                std::printf("\n");
            } else {
                std::printf("%2d %5d %6d %9ld  <->\n", s.iteration + 1, xboard_score(score), s.elapsedTime / 10,
                            all_nodes(s));
            }
            break;
        case PassKind::RESULT:
            if (uciMode) {
                print_uci_info(s, score, "");
                std::printf(" pv");
            } else {
                print_line_start(s, score);
            }
            for (int i = 0; i < line.length; ++i) {
                if (uciMode) {
                    char text[8];
                    move_to_coord(line.moves[i], text);
                    std::printf(" %s", text);
                } else {
                    // The console text comes ready made with the line; a mark of 0 means none.
                    std::printf(" %s", line.san[i]);
                    if (line.mark[i]) std::putchar(line.mark[i]);
                }
            }
            std::printf("\n");
            break;
        }
        // Output to a pipe is block buffered, so without this the interface would see the line
        // late.
        std::fflush(stdout);
    }

    void root_move(const Searcher& s, const Move& m, int index, int count) override {
        const std::lock_guard<std::mutex> lock(output_lock());
        std::printf("%2d[%2ld]   %6d %3d/%3d ", s.iteration + 1, s.stats.selDepth, s.elapsedTime / 10, index, count);
        print_san(s, m);
        // The carriage return lets the next output overwrite this line, and the blanks cover the
        // tail of a slightly longer move.
        std::printf("  \r");
    }

    void finished(const Searcher& s, const Move& result, int lastDone) override {
        const std::lock_guard<std::mutex> lock(output_lock());
        if (verbose) print_statistics(s);
        write_log_record(s, result, lastDone);
    }

    void notice(const char* text) override {
        const std::lock_guard<std::mutex> lock(output_lock());
        std::printf("%s%s\n", uciMode ? "info string " : "telluser ", text);
        std::fflush(stdout);
    }
};

}  // namespace

// Built on the first call and kept until the program exits, so the reference stays valid for the
// search to hold.
SearchReporter& protocol_reporter() {
    static ProtocolReporter reporter;
    return reporter;
}
