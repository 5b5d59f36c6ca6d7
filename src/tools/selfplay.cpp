#include "tools/selfplay.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "book/book.h"
#include "movegen/movegen.h"
#include "movegen/movestack.h"
#include "platform/platform.h"
#include "position/makemove.h"
#include "position/movetext.h"
#include "position/position.h"
#include "search/search.h"
#include "search/threads.h"

namespace {

constexpr int BOOK_PLIES = 40;      // the book is asked only this early
constexpr int DECISIVE_SCORE = 600;
constexpr int ZERO_SCORE_RUN = 10;  // more zero scores in a row: a draw
constexpr int SETTLED = 11;         // score_stability below this: a draw
// The search stacks its own plies on top of the game record.
constexpr int GAME_LIMIT = HISTORY_SIZE - MAX_PLY;
const char* const INITIAL_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq";
const char* const SITE = "IXO self-play";

bool has_legal_move() {
    main_searcher().ply = 1;
    generate_moves(main_searcher());
    for (const Move* m = ply_begin(main_searcher()); m < ply_end(main_searcher()); ++m) {
        if (make_move(main_searcher(), *m)) {
            unmake_move(main_searcher());
            return true;
        }
    }
    return false;
}

// The result for score s, seen from the side to move.
const char* result_for(int s) {
    if (s == 0) return "1/2-1/2";
    return (s > 0) == (main_searcher().pos.sideToMove == WHITE) ? "1-0" : "0-1";
}

// A game as it goes into games.pgn. Each move is written and flushed as it
// is played, so a run cut short keeps its moves; the result, known only at
// the end, is put in by writing the game again from its start, over a first
// version that is never longer (its Result tag holds "*").
struct Game {
    std::FILE* out = nullptr;        // nullptr when the file could not be made
    long start = 0;                  // where the game begins in the file
    const char* setUpFen = nullptr;  // the start position when not the initial one
    bool chess960 = false;
    std::string moves;               // the move text so far
    const char* result = "*";        // "*" while the game is unfinished
};

void write_header(const Game& game, const char* result) {
    std::fprintf(game.out,
                 "[Event \"Self Play Test\"]\n[Site \"%s\"]\n[Date \"????.??.??\"]\n[Round \"?\"]\n"
                 "[White \"IXO\"]\n[Black \"IXO\"]\n[Result \"%s\"]\n[ECO \"\"]\n",
                 SITE, result);
    if (game.chess960) std::fprintf(game.out, "[Variant \"Chess960\"]\n");
    if (game.setUpFen != nullptr) std::fprintf(game.out, "[SetUp \"1\"]\n[FEN \"%s 0 1\"]\n", game.setUpFen);
    std::fputc('\n', game.out);
}

void begin_game(Game& game) {
    game.moves.clear();
    game.result = "*";
    if (game.out == nullptr) return;
    game.start = std::ftell(game.out);
    write_header(game, "*");
    std::fflush(game.out);
}

void add_move_text(Game& game, const std::string& text) {
    game.moves += text;
    if (game.out == nullptr) return;
    std::fputs(text.c_str(), game.out);
    std::fflush(game.out);
}

void finish_game(const Game& game) {
    if (game.out == nullptr) return;
    std::fseek(game.out, game.start, SEEK_SET);
    write_header(game, game.result);
    std::fprintf(game.out, "%s%s\n\n\n", game.moves.c_str(), game.result);
    std::fflush(game.out);
}

// Plays one game from the position on the board. False when self-play must
// stop altogether; the game then stays unfinished.
bool play_game(int timeAllowance, int depthLimit, Game& game) {
    Position& p = main_searcher().pos;
    int b = 3 + p.sideToMove;  // half-move counter: b / 2 is the move number, odd for White
    int zeroScores = 0;
    begin_game(game);
    for (;;) {
        if (p.historyCount >= GAME_LIMIT) {
            game.result = result_for(0);
            return true;
        }
        clear_console();
        display_board(p);

        Move m = NO_MOVE_FILLER;
        bool fromBook = false;
        if (p.historyCount < BOOK_PLIES) {
            const char* text = bookMove(p);
            if (text[0] != '\0') {
                if (!parse_move(main_searcher(), text, m)) {
                    std::printf("\aBad Book Move! %s\n", text);
                    return false;
                }
                fromBook = true;
            }
        }
        if (!fromBook) m = think(main_searcher(), timeAllowance, 0, depthLimit, nullptr);
        if (!on_board(m.from) || !on_board(m.to)) {
            // No move because there is none: the game has ended on the board.
            if (!has_legal_move()) {
                game.result = in_check(main_searcher()) ? result_for(-1) : result_for(0);
                return true;
            }
            std::fputs("\aBad move from think ", stdout);
            print_san(main_searcher(), m);
            return false;
        }

        int s = m.score;
        if (s < -DECISIVE_SCORE || s > DECISIVE_SCORE) {
            game.result = result_for(s);
            return true;
        }
        if (p.historyCount >= BOOK_PLIES) {
            zeroScores = s == 0 ? zeroScores + 1 : 0;
            if (zeroScores > ZERO_SCORE_RUN || score_stability(main_searcher().pos, s) < SETTLED) {
                game.result = result_for(0);
                return true;
            }
        }

        char san[16];
        main_searcher().ply = 1;
        if (!move_to_san(main_searcher(), m, san)) {
            generate_moves(main_searcher());
            move_to_san(main_searcher(), m, san);
        }
        std::string text;
        if (b % 2 == 1)
            text = std::to_string(b / 2) + ". ";
        else if (game.moves.empty())
            text = std::to_string((b - 1) / 2) + "... ";
        text += san;
        text += ' ';
        if (b % 8 == 2) text += '\n';
        add_move_text(game, text);

        if (!make_move(main_searcher(), m)) {
            game.result = result_for(s);
            return true;
        }
        main_searcher().ply = 1;
        generate_moves(main_searcher());
        ++b;
    }
}

}  // namespace

void self_play(int games, int timeAllowance, int depthLimit, const char* startFen) {
    if (games < 1 || games > SELF_PLAY_MAX_GAMES) return;
    std::FILE* out = std::fopen("games.pgn", "w");
    // Input waiting behind the command must not cut every search short.
    const bool savedPoll = main_searcher().pollInput;
    main_searcher().pollInput = false;

    Game game;
    game.out = out;
    char setUp[FEN_BUFFER_SIZE] = "";
    for (int g = 0; g < games; ++g) {
        // Chess960 games without a given start begin from a start position
        // drawn at random, one for each game.
        char drawn[FEN_BUFFER_SIZE];
        if (chess960 && startFen == nullptr) chess960_start_fen(std::rand() % 960, drawn);
        const char* fen = startFen != nullptr ? startFen : chess960 ? drawn : INITIAL_FEN;
        if (!set_up(main_searcher(), fen)) break;
        if (fen != INITIAL_FEN) write_fen(main_searcher().pos, setUp);
        game.setUpFen = fen != INITIAL_FEN ? setUp : nullptr;
        game.chess960 = chess960;
        const bool finished = play_game(timeAllowance, depthLimit, game);
        finish_game(game);
        if (!finished) break;
    }

    main_searcher().pollInput = savedPoll;
    if (out != nullptr) std::fclose(out);
    main_searcher().ply = 1;
    generate_moves(main_searcher());
}
