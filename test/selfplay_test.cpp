// Self-play into games.pgn: the file is read back with a small PGN reader
// (tags, move numbers, line breaks, result tokens) and every move is
// replayed on the board. Each test runs in a scratch folder of its own.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "driver/loop.h"
#include "engine_process.h"
#include "eval/personality.h"
#include "movegen/movegen.h"
#include "movegen/movestack.h"
#include "platform/output.h"
#include "position/makemove.h"
#include "position/position.h"
#include "position/tables.h"
#include "scratch_folder.h"
#include "tools/selfplay.h"
#include "search/threads.h"

namespace {

namespace fs = std::filesystem;

const char* const INITIAL = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";

struct PgnGame {
    std::vector<std::string> tags;   // the tag lines as written
    std::vector<std::string> lines;  // the move text lines
    std::vector<std::string> moves;  // SAN, in order
    std::string result;
    int firstSide = WHITE;
};

bool is_result(const std::string& t) { return t == "1-0" || t == "0-1" || t == "1/2-1/2" || t == "*"; }

// Reads games laid out as self-play writes them: tag lines, one empty line,
// the move text ending in the result token, two empty lines. Move numbers
// must run on from 1, and a line may end only after Black's 4th, 8th, ...
// move, with a blank.
std::vector<PgnGame> read_pgn(const std::string& text) {
    std::vector<PgnGame> games;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        PgnGame g;
        while (!line.empty() && line[0] == '[') {
            g.tags.push_back(line);
            if (!std::getline(in, line)) break;
        }
        EXPECT_EQ(line, "") << "no empty line after the tags";
        int number = 1;
        int side = -1;  // the side of the next move, known after the first token
        bool done = false;
        while (!done && std::getline(in, line)) {
            g.lines.push_back(line);
            EXPECT_LT(line.size(), 80u) << line;
            std::istringstream words(line);
            std::string w, last;
            while (!done && words >> w) {
                last = w;
                if (is_result(w)) {
                    g.result = w;
                    done = true;
                } else if (std::isdigit(static_cast<unsigned char>(w[0]))) {
                    const bool black = w.size() > 3 && w.compare(w.size() - 3, 3, "...") == 0;
                    EXPECT_EQ(w, std::to_string(number) + (black ? "..." : ".")) << line;
                    if (black) {
                        EXPECT_EQ(side, -1) << "only the first move may be Black's with dots";
                        g.firstSide = BLACK;
                    }
                    side = black ? BLACK : WHITE;
                } else {
                    if (side == -1) side = WHITE;
                    EXPECT_NE(w.find_first_of("abcdefghO"), std::string::npos) << w;
                    g.moves.push_back(w);
                    if (side == BLACK) ++number;
                    side ^= 1;
                }
            }
            if (!done) {
                EXPECT_EQ(line.back(), ' ') << line;
                // The line ended after a Black move of a move number divisible by 4.
                EXPECT_EQ(side, WHITE) << line;
                EXPECT_EQ((number - 1) % 4, 0) << line;
            } else {
                EXPECT_EQ(last, g.result) << "text after the result";
            }
        }
        EXPECT_TRUE(done) << "game without a result";
        std::getline(in, line);
        EXPECT_EQ(line, "");
        std::getline(in, line);
        EXPECT_EQ(line, "");
        games.push_back(g);
    }
    return games;
}

Square square_at(char file, char rank) { return make_square('8' - rank, file - 'a'); }

// The one legal move a SAN token names, as a PGN reader resolves it
// (extra disambiguation allowed); false when none or several match.
bool resolve_san(std::string san, Move& found) {
    main_searcher().ply = 1;
    generate_moves(main_searcher());
    std::vector<Move> legal;
    for (const Move* m = ply_begin(main_searcher()); m < ply_end(main_searcher()); ++m) {
        if (make_move(main_searcher(), *m)) {
            unmake_move(main_searcher());
            legal.push_back(*m);
        }
    }
    int matches = 0;
    const auto take = [&](const Move& m) {
        found = m;
        ++matches;
    };
    if (san == "O-O" || san == "O-O-O") {
        for (const Move& m : legal)
            if (m.type == (san == "O-O" ? CASTLE_KINGSIDE : CASTLE_QUEENSIDE)) take(m);
        return matches == 1;
    }
    int promotion = EMPTY;
    if (const auto eq = san.find('='); eq != std::string::npos) {
        promotion = int(std::string("KQRBN").find(san[eq + 1]));
        san.resize(eq);
    }
    int piece = PAWN;
    std::size_t at = 0;
    if (const auto p = std::string("KQRBN").find(san[0]); p != std::string::npos) {
        piece = int(p);
        at = 1;
    }
    std::string qualifier;
    for (; at + 2 < san.size(); ++at)
        if (san[at] != 'x') qualifier += san[at];
    if (san.size() < 2) return false;
    const Square to = square_at(san[san.size() - 2], san[san.size() - 1]);
    for (const Move& m : legal) {
        if (m.to != to || main_searcher().pos.board[m.from].type != piece) continue;
        if (is_promotion(m.type) ? promoted_type(m.type) != promotion : promotion != EMPTY) continue;
        bool fits = true;
        for (char c : qualifier)
            fits = fits && (c >= 'a' && c <= 'h' ? file_of(m.from) == c - 'a' : row_of(m.from) == '8' - c);
        if (fits) take(m);
    }
    return matches == 1;
}

// Plays the game's moves from its start position; the side to move after.
int replay(const PgnGame& g, const std::string& startFen) {
    EXPECT_TRUE(set_up(main_searcher(), startFen.c_str()));
    for (const std::string& san : g.moves) {
        Move m;
        if (!resolve_san(san, m)) {
            ADD_FAILURE() << "not one legal move: " << san;
            break;
        }
        make_move(main_searcher(), m);
    }
    return main_searcher().pos.sideToMove;
}

std::vector<std::string> header(const std::string& result) {
    return {"[Event \"Self Play Test\"]", "[Site \"IXO self-play\"]", "[Date \"????.??.??\"]",
            "[Round \"?\"]",              "[White \"IXO\"]",          "[Black \"IXO\"]",
            "[Result \"" + result + "\"]", "[ECO \"\"]"};
}

class SelfPlayTest : public ScratchFolderTest {
protected:
    // Plays and returns what was printed; the games are in games.pgn.
    static std::string play(int games, int depth, const char* fen = nullptr) {
        testing::internal::CaptureStdout();
        self_play(games, 600000, depth, fen);
        std::fflush(stdout);
        return testing::internal::GetCapturedStdout();
    }

    static std::string pgn() {
        std::ifstream in("games.pgn", std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

};

TEST_F(SelfPlayTest, TwoGamesReplaceTheFileAndReadBack) {
    std::ofstream("games.pgn") << "[Event \"an earlier run\"]\n\n1. e4 *\n\n\n";
    const std::string out = play(2, 1);
    const std::vector<PgnGame> games = read_pgn(pgn());
    ASSERT_EQ(games.size(), 2u) << pgn();
    for (const PgnGame& g : games) {
        EXPECT_NE(g.result, "*");
        EXPECT_EQ(g.tags, header(g.result));
        EXPECT_EQ(g.firstSide, WHITE);
        EXPECT_EQ(g.lines.front().rfind("1. ", 0), 0u) << g.lines.front();
        EXPECT_FALSE(g.moves.empty());
        replay(g, INITIAL);
    }
    // The board is shown before every move; the console is not cleared
    // when the output is no terminal.
    EXPECT_NE(out.find("\n"), std::string::npos);
    EXPECT_EQ(out.find("\033["), std::string::npos);
}

struct Ending {
    const char* fen;
    const char* result;
    std::size_t halfMoves;  // written before the end
};

TEST_F(SelfPlayTest, GamesEndAndAreJudgedFromTheSideToMove) {
    const Ending endings[] = {
        // A mate score ends the game before the mating move is written.
        {"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - -", "1-0", 0},
        {"3r2k1/5ppp/8/8/8/8/5PPP/6K1 b - -", "0-1", 0},
        // No move at all: mate or stalemate on the board.
        {"6k1/5ppp/8/8/8/8/5PPP/3r2K1 w - -", "0-1", 0},
        {"7k/5Q2/6K1/8/8/8/8/8 b - -", "1/2-1/2", 0},
        // Bare kings score 0: settled at the 20th move, a draw.
        {"4k3/8/8/8/8/8/8/4K3 w - -", "1/2-1/2", 39},
        {"4k3/8/8/8/8/8/8/4K3 b - -", "1/2-1/2", 39},
    };
    for (const Ending& e : endings) {
        SCOPED_TRACE(e.fen);
        play(1, 2, e.fen);
        const std::vector<PgnGame> games = read_pgn(pgn());
        ASSERT_EQ(games.size(), 1u) << pgn();
        const PgnGame& g = games[0];
        std::vector<std::string> tags = header(e.result);
        tags.push_back("[SetUp \"1\"]");
        tags.push_back(std::string("[FEN \"") + e.fen + " 0 1\"]");
        EXPECT_EQ(g.tags, tags);
        EXPECT_EQ(g.result, e.result);
        EXPECT_EQ(g.moves.size(), e.halfMoves) << pgn();
        replay(g, e.fen);
    }
}

// Chess960: each game from a start position of its own, tagged so that a
// reader knows the castling rules, and read back move by move.
TEST_F(SelfPlayTest, Chess960GamesStartFromTheirOwnStartPositions) {
    chess960 = true;
    play(2, 1);
    const std::vector<PgnGame> games = read_pgn(pgn());
    ASSERT_EQ(games.size(), 2u) << pgn();
    for (const PgnGame& g : games) {
        std::vector<std::string> tags = header(g.result);
        tags.push_back("[Variant \"Chess960\"]");
        tags.push_back("[SetUp \"1\"]");
        ASSERT_EQ(g.tags.size(), tags.size() + 1) << pgn();
        EXPECT_TRUE(std::equal(tags.begin(), tags.end(), g.tags.begin()));
        const std::string& fenTag = g.tags.back();
        ASSERT_EQ(fenTag.rfind("[FEN \"", 0), 0u);
        EXPECT_NE(fenTag.find("/pppppppp/8/8/8/8/PPPPPPPP/"), std::string::npos) << fenTag;
        EXPECT_NE(fenTag.find(" w KQkq - 0 1\"]"), std::string::npos) << fenTag;
        replay(g, fenTag.substr(6, fenTag.size() - 8));
    }
    chess960 = false;
}

TEST_F(SelfPlayTest, CountsOutsideTheRangeDoNothing) {
    std::ofstream("games.pgn") << "kept\n";
    play(0, 1);
    play(256, 1);
    EXPECT_EQ(pgn(), "kept\n");
}

// A run killed in mid-game keeps the moves played so far, each in the file
// as soon as it is made, under a Result tag still open.
TEST(SelfPlayEngineTest, KilledRunKeepsTheMovesPlayed) {
    Engine e;
    e.send("play 1");
    // The book plays the first moves at once; the search then takes seconds
    // a move, so the game is still going when the engine is killed.
    const fs::path file = e.folder() / "games.pgn";
    const std::regex twoMoves(R"(\n\n1\. \S+ \S+ 2\. )");
    std::string text;
    for (int i = 0; i < 1000 && !std::regex_search(text, twoMoves); ++i) {
        usleep(20000);
        text = read_file(file);
    }
    e.kill_now();
    text = read_file(file);
    const std::size_t body = text.find("\n\n");
    ASSERT_NE(body, std::string::npos) << text;
    std::vector<std::string> tags;
    std::istringstream head(text.substr(0, body));
    for (std::string t; std::getline(head, t);) tags.push_back(t);
    EXPECT_EQ(tags, header("*"));
    // Move numbers and moves, every move legal in turn, and no result yet.
    init_tables();
    ASSERT_TRUE(set_up(main_searcher(), INITIAL));
    std::istringstream words(text.substr(body + 2));
    int moves = 0;
    for (std::string w; words >> w;) {
        if (std::isdigit(static_cast<unsigned char>(w[0]))) {
            EXPECT_EQ(w, std::to_string(moves / 2 + 1) + ".") << text;
            continue;
        }
        Move m;
        ASSERT_TRUE(resolve_san(w, m)) << w << "\n" << text;
        make_move(main_searcher(), m);
        ++moves;
    }
    EXPECT_GE(moves, 3) << text;
    main_searcher().ply = 1;
}

}  // namespace
