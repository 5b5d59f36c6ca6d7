/*
 * Plays the engine against itself from varied openings and stores the positions met, as labelled
 * text for the tuner or as packed records. generate_data prepares the searcher and output, then
 * shares the game numbers among one or more workers; for each game play_game alternates think and
 * play_move on the one main_searcher. Samples are collected during the game but get their result
 * only after it ends. Workers are forked processes, each with its own copy of the searcher, and
 * write part files that the parent joins. Packed runs can go on from their files, while text runs
 * start afresh.
 */
#include "tools/gendata.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "book/book.h"
#include "eval/evaluate.h"
#include "movegen/movegen.h"
#include "movegen/movestack.h"
#include "platform/output.h"
#include "platform/platform.h"
#include "position/makemove.h"
#include "position/movetext.h"
#include "position/position.h"
#include "search/search.h"
#include "search/tt.h"
#include "tools/labelled.h"
#include "search/threads.h"
#include "train/packed.h"

namespace {

// Counts searched plies only, as the opening is played before the count starts. A game stopped
// here is a draw.
constexpr int MAX_GAME_PLIES = 400;
// A score beyond this, seen by both sides for this many plies in a row,
// ends the game as won.
constexpr int WIN_SCORE = 1000;
constexpr int WIN_PLIES = 6;
constexpr int DRAW_SCORE = 10;
// Counted in plies, one per pass of the game loop: with every score near zero from ply 80 on, the
// game ends at ply 91.
constexpr int DRAW_MOVES = 12;
constexpr int DRAW_FROM_PLY = 80;
// A position is kept with this chance (in 256ths): neighbours in one game
// say much the same.
constexpr unsigned KEEP_CHANCE = 128;

// The generated list may hold illegal moves, so each is tried on the board. A refused move is
// skipped without unmake_move; only an accepted one has to be taken back.
std::vector<Move> legal_moves() {
    main_searcher().ply = 1;
    generate_moves(main_searcher());
    std::vector<Move> legal;
    for (const Move* m = ply_begin(main_searcher()); m < ply_end(main_searcher()); ++m) {
        if (!make_move(main_searcher(), *m)) continue;
        unmake_move(main_searcher());
        legal.push_back(*m);
    }
    return legal;
}

// Each side is tested by itself: 325 against 325 ends the game, 326 against nothing does not. The
// caller scores it as a draw.
bool insufficient_material() {
    const Position& p = main_searcher().pos;
    return p.menCount[WHITE][PAWN] + p.menCount[BLACK][PAWN] == 0 && p.material[WHITE] <= 325 &&
           p.material[BLACK] <= 325;
}

// Leaves ply at 1 and a fresh move list for the position reached, which is the state the game loop
// calls think in. The list is rebuilt even when the move was refused.
bool play_move(const Move& m) {
    main_searcher().ply = 1;
    const bool ok = make_move(main_searcher(), m) != 0;
    main_searcher().ply = 1;
    generate_moves(main_searcher());
    return ok;
}

// One game. Text: its sampled quiet positions with the result, for the
// tuner. Packed: every position not in check whose best move is quiet and
// whose score is no mate, with the search score and the result.
int play_game(uint32_t gameSeed, long nodes, std::vector<std::string>* lines,
              std::vector<PackedPosition>* records) {
    // Opening length, random moves and text sampling all draw from this generator in turn, so an
    // added or moved draw changes everything after it.
    std::mt19937 rng(gameSeed);
    std::srand(gameSeed);  // the book's draw
    if (!set_up(main_searcher(), START_FEN)) return 0;
    Position& p = main_searcher().pos;

    // The opening: book moves for a while, then a few random ones.
    const int bookPlies = 2 + int(rng() % 12);
    // historyCount - 1 serves as the number of plies played, and the target lies between 2 and 13.
    // The book phase ends early when the book has no move or its move cannot be parsed or played.
    while (p.historyCount - 1 < bookPlies) {
        const char* text = bookMove(p);
        Move m;
        main_searcher().ply = 1;
        if (text[0] == '\0' || !parse_move(main_searcher(), text, m) || !play_move(m)) break;
    }
    const int randomPlies = 1 + int(rng() % 4);
    for (int i = 0; i < randomPlies; ++i) {
        const std::vector<Move> legal = legal_moves();
        // Mate or stalemate within the random moves: the game is dropped and yields no positions.
        if (legal.empty()) return 0;
        play_move(legal[rng() % legal.size()]);
    }

    std::vector<std::string> samples;
    std::vector<PackedPosition> packed;
    double result = 0.5;
    int whiteRun = 0, blackRun = 0, drawRun = 0;
    for (int gamePly = 0;; ++gamePly) {
        // Each of these endings leaves result at 0.5, a draw.
        if (gamePly >= MAX_GAME_PLIES || insufficient_material() || p.fiftyCount >= 100 || is_repetition(main_searcher())) break;
        const bool check = in_check(main_searcher());
        bool sampled = false;
        PackedPosition pending{};
        if (records) {
            sampled = !check;
            // Packed before the search, so score and result are placeholders: the score is filled
            // in after think, the result after the game.
            if (sampled) pending = pack_position(p, 0, 1, p.historyCount - 1);
        } else if (!check && (rng() & 255) < KEEP_CHANCE) {
            // The position is quiet when quiescence search ends on exactly the static score,
            // meaning no capture line changes the verdict. The 0.0 label is a placeholder of the
            // right width.
            const int staticScore = below_mates(evaluate(p, main_searcher().pawns));
            if (quiescence_score() == staticScore) samples.push_back(format_labelled_line(p, 0.0));
            // Puts ply and the root move list back after quiescence_score, before think uses them.
            main_searcher().ply = 1;
            generate_moves(main_searcher());
        }
        // Under 100 s a move the clock and the node count are looked at
        // every 1024 nodes, so the limit holds to that.
        main_searcher().nodeLimit = nodes;
        // The time stays just below the 100 s mentioned above and 60 caps the depth, leaving
        // nodeLimit to bound the work. It is cleared straight after so that no later search
        // inherits it.
        const Move m = think(main_searcher(), 99999, 0, 60, nullptr);
        main_searcher().nodeLimit = 0;
        // Results are from White's view: in check with White to move gives 0.0, with Black to move
        // 1.0, and stalemate keeps 0.5.
        if (!on_board(m.to)) {
            // No move: mate or stalemate.
            if (check) result = p.sideToMove == WHITE ? 0.0 : 1.0;
            break;
        }
        const int s = m.score;
        // The search scores for the side to move. Turned to White's view, scores of successive
        // plies can be compared: 1200 for White, then -1150 for Black, count as 1200 and 1150 and
        // extend the same run.
        const int forWhite = p.sideToMove == WHITE ? s : -s;
        if (sampled && is_quiet(m) && s > -MATE_SCORE_BOUND && s < MATE_SCORE_BOUND) {
            pending.score = int16_t(forWhite);
            packed.push_back(pending);
        }
        whiteRun = forWhite >= WIN_SCORE ? whiteRun + 1 : 0;
        blackRun = forWhite <= -WIN_SCORE ? blackRun + 1 : 0;
        if (whiteRun >= WIN_PLIES || blackRun >= WIN_PLIES) {
            // One score cannot feed both runs, and each resets the other, so a non-zero whiteRun
            // means White won.
            result = whiteRun > 0 ? 1.0 : 0.0;
            break;
        }
        drawRun = gamePly >= DRAW_FROM_PLY && s >= -DRAW_SCORE && s <= DRAW_SCORE ? drawRun + 1 : 0;
        if (drawRun >= DRAW_MOVES) break;
        if (!play_move(m)) break;
    }
    if (records) {
        // Loss, draw and win for White become 0, 1 and 2.
        for (PackedPosition& r : packed) r.result = uint8_t(result * 2);
        records->insert(records->end(), packed.begin(), packed.end());
        return int(packed.size());
    }
    const char* label = result == 1.0 ? "[1.0]" : result == 0.0 ? "[0.0]" : "[0.5]";
    for (std::string& line : samples) {
        // Relies on the line ending in a five-character label, which the real result overwrites.
        line.replace(line.size() - 5, 5, label);
        lines->push_back(line);
    }
    return int(samples.size());
}

// Depends on the run seed and game number only, not on the worker. The sum wraps at 32 bits, and
// the odd factor keeps the seeds of one run distinct. Seed 1 gives 2654435762 for game 0 and
// 2654476265 for game 1.
uint32_t game_seed(const GenDataOptions& o, int g) { return o.seed * 2654435761u + uint32_t(g) * 40503u + 1u; }

// Every workers-th game from the first, into out.
bool play_games(const GenDataOptions& o, int first, std::FILE* out) {
    long positions = 0;
    std::vector<std::string> lines;
    // With three workers, worker 1 plays games 1, 4, 7 and so on.
    for (int g = first; g < o.games; g += o.workers) {
        lines.clear();
        positions += play_game(game_seed(o, g), o.nodes, &lines, nullptr);
        for (const std::string& line : lines) std::fprintf(out, "%s\n", line.c_str());
        if (std::ferror(out)) return false;
        // The division drops the worker's offset: game 28 of worker 1 among three is 28 / 3 + 1 =
        // its tenth.
        if ((g / o.workers + 1) % 10 == 0)
            std::fprintf(stderr, "worker %d: %d games, %ld positions\n", first, g / o.workers + 1, positions);
    }
    return std::fflush(out) == 0;
}

// The packed form: the file is written game by game, and a file left by a
// stopped run goes on from its last whole game.
bool play_packed_games(const GenDataOptions& o, int first, const std::string& path) {
    PackedWriter writer;
    std::string error;
    if (!writer.open(path, o.seed, uint32_t(o.nodes), uint32_t(first), uint32_t(o.workers), error)) {
        std::fprintf(stderr, "gendata: %s\n", error.c_str());
        return false;
    }
    const long done = long(writer.header().games);
    if (done > 0) std::fprintf(stderr, "worker %d: going on after %ld games\n", first, done);
    const auto start = std::chrono::steady_clock::now();
    long games = 0, positions = 0;
    std::vector<PackedPosition> batch;
    // The file's game count gives the place to go on from: worker 1 of four with 5 games done
    // resumes at game 1 + 5 * 4 = 21. This holds only while the number of workers stays the same.
    for (long g = first + done * o.workers; g < o.games; g += o.workers) {
        batch.clear();
        positions += play_game(game_seed(o, int(g)), o.nodes, nullptr, &batch);
        // Called for an empty batch too, since resuming counts games, not positions.
        if (!writer.append(batch)) {
            std::fprintf(stderr, "gendata: %s: write failed\n", path.c_str());
            return false;
        }
        if (++games % 20 == 0) {
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            // The totals cover the whole file, but the rate covers this run only.
            std::fprintf(stderr, "worker %d: %llu games, %llu positions in the file, %.0f positions/s\n", first,
                         (unsigned long long)writer.header().games, (unsigned long long)writer.header().count,
                         positions / (seconds > 0 ? seconds : 1));
        }
    }
    return writer.close();
}

// Runs work(w) for each worker in a process of its own; true when every
// one of them succeeded.
bool in_worker_processes(int workers, const std::function<bool(int)>& work) {
    bool ok = true;
    std::vector<pid_t> children;
    for (int w = 0; w < workers; ++w) {
        const pid_t pid = fork();
        if (pid == 0) {
            const bool done = work(w);
            std::fflush(stdout);
            // _exit skips the exit handlers and the stdio buffers copied from the parent, so work
            // must have flushed or closed its own files by now.
            _exit(done ? 0 : 1);
        }
        if (pid < 0) ok = false;
        else children.push_back(pid);
    }
    // Every started child is awaited even after a failure, so none is still writing when the
    // caller merges or removes the parts. Death by a signal counts as failure.
    for (pid_t pid : children) {
        int status = 0;
        if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) ok = false;
    }
    return ok;
}

std::string part_name(const GenDataOptions& o, int w) { return std::string(o.outFile) + ".part" + std::to_string(w); }

bool append_file(const std::string& from, std::FILE* to) {
    std::FILE* in = std::fopen(from.c_str(), "r");
    if (!in) return false;
    char buffer[1 << 16];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) std::fwrite(buffer, 1, n, to);
    std::fclose(in);
    // The stream's error flag stays set, so one test at the end covers all the writes.
    return !std::ferror(to);
}

bool generate_packed_data(const GenDataOptions& o) {
    // A single worker writes the output itself and can resume from it. With several, progress
    // lives in the part files, so an existing output is refused.
    if (o.workers <= 1) return play_packed_games(o, 0, o.outFile);
    if (FILE* existing = std::fopen(o.outFile, "rb")) {
        std::fclose(existing);
        std::fprintf(stderr, "gendata: %s exists; a run with workers goes on from its part files only\n",
                     o.outFile);
        return false;
    }
    // The parts stay when anything failed: a second run goes on from them.
    if (!in_worker_processes(o.workers, [&](int w) { return play_packed_games(o, w, part_name(o, w)); }))
        return false;
    std::vector<std::string> parts;
    for (int w = 0; w < o.workers; ++w) parts.push_back(part_name(o, w));
    std::string error;
    if (!merge_packed_files(o.outFile, parts, error)) {
        std::fprintf(stderr, "gendata: %s\n", error.c_str());
        return false;
    }
    // Reached only after a successful merge, as the parts hold the only other copy of the games.
    for (const std::string& part : parts) std::remove(part.c_str());
    return true;
}

}  // namespace

bool generate_data(const GenDataOptions& o) {
    const bool packed = is_packed_name(o.outFile);
    std::FILE* out = packed ? nullptr : std::fopen(o.outFile, "w");
    if (!packed && !out) {
        std::fprintf(stderr, "gendata: cannot write %s\n", o.outFile);
        return false;
    }
    const SilencedOutput silence;
    // A search record for every move would only fill the log.
    const bool logging = logFile.is_open();
    if (logging) logFile.close();
    const bool savedPoll = main_searcher().pollInput;
    main_searcher().pollInput = false;
    // Polling, log and table are settled before any fork, so each worker inherits them.
    tt_resize(65535);

    bool ok = true;
    if (packed) {
        ok = generate_packed_data(o);
    } else if (o.workers <= 1) {
        ok = play_games(o, 0, out);
    } else {
        ok = in_worker_processes(o.workers, [&](int w) {
            std::FILE* partFile = std::fopen(part_name(o, w).c_str(), "w");
            // Buffered data may fail to reach the disk only at the close, so its result counts as
            // well.
            return partFile && play_games(o, w, partFile) && std::fclose(partFile) == 0;
        });
        // Text parts are joined in worker order, not game order, and removed even on failure, as a
        // text run cannot resume.
        for (int w = 0; w < o.workers; ++w) {
            const std::string part = part_name(o, w);
            if (ok && !append_file(part, out)) ok = false;
            std::remove(part.c_str());
        }
    }

    main_searcher().pollInput = savedPoll;
    // Opened for appending, so the earlier log survives.
    if (logging) logFile.open("log.txt", std::ios::app);
    if (out && std::fclose(out) != 0) ok = false;
    if (!ok) std::fprintf(stderr, "gendata: failed writing %s\n", o.outFile);
    return ok;
}

// Returns 0 on success, 1 when the work failed and 2 for wrong arguments.
int gendata_command(int argc, char** argv) {
    // argv[0] is "gendata".
    if (argc >= 2 && std::strcmp(argv[1], "merge") == 0) {
        if (argc < 4) {
            std::fprintf(stderr, "usage: ixo gendata merge OUT.bin IN.bin...\n");
            return 2;
        }
        std::vector<std::string> inputs(argv + 3, argv + argc);
        for (const std::string& in : inputs)
            if (in == argv[2]) {
                std::fprintf(stderr, "gendata: %s is both an input and the output\n", argv[2]);
                return 2;
            }
        std::string error;
        if (!merge_packed_files(argv[2], inputs, error)) {
            std::fprintf(stderr, "gendata: %s\n", error.c_str());
            return 1;
        }
        return 0;
    }
    GenDataOptions o;
    // parse_bounded fills longs; the narrowing below comes after the range checks. An argument
    // left out keeps its default from GenDataOptions.
    long games = 0, nodes = o.nodes, seed = o.seed, workers = o.workers;
    const bool ok = argc >= 3 && argc <= 6 && parse_bounded(argv[2], 1, GENDATA_MAX_GAMES, games) &&
                    (argc < 4 || parse_bounded(argv[3], 1, GENDATA_MAX_NODES, nodes)) &&
                    (argc < 5 || parse_bounded(argv[4], 0, 0xFFFFFFFFL, seed)) &&
                    (argc < 6 || parse_bounded(argv[5], 1, GENDATA_MAX_WORKERS, workers));
    if (!ok) {
        std::fprintf(stderr, "usage: ixo gendata FILE GAMES [NODES [SEED [WORKERS]]]\n"
                             "       ixo gendata merge OUT.bin IN.bin...\n"
                             "  GAMES 1..%d, NODES a move 1..%ld (5000), SEED (1), WORKERS 1..%d (1)\n"
                             "  FILE ending in .bin: packed training positions with score and result,\n"
                             "  continued where a stopped run left it; otherwise text for the tuner\n",
                     GENDATA_MAX_GAMES, GENDATA_MAX_NODES, GENDATA_MAX_WORKERS);
        return 2;
    }
    o.outFile = argv[1];
    o.games = int(games);
    o.nodes = nodes;
    o.seed = uint32_t(seed);
    o.workers = int(workers);
    return generate_data(o) ? 0 : 1;
}
