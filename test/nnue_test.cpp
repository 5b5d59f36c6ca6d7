// The network evaluation: the accumulators brought up move by move give
// what a computation from the board gives, in every position of random
// games and on both the vector and the portable path; network files are
// read back exactly and broken ones refused without touching the net in
// use.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <random>

#include "movegen/movegen.h"
#include "nnue/accumulator.h"
#include "nnue/network.h"
#include "eval/personality.h"
#include "platform/output.h"
#include "position/movetext.h"
#include "search/search.h"
#include "search/style.h"
#include "search/threads.h"
#include "position/tables.h"
#include "random_games.h"

namespace {

using namespace nnue;

std::unique_ptr<Network> random_network(uint32_t seed) {
    auto net = std::make_unique<Network>();
    std::mt19937 rng(seed);
    // Weights large enough that the clipping bites on both sides.
    for (int16_t& w : net->featureWeights) w = int16_t(int(rng() % 161) - 80);
    for (int16_t& b : net->featureBias) b = int16_t(int(rng() % 201) - 60);
    for (auto& bucket : net->outputWeights)
        for (int16_t& w : bucket) w = int16_t(int(rng() % (2 * MAX_OUTPUT_WEIGHT + 1)) - MAX_OUTPUT_WEIGHT);
    for (int32_t& b : net->outputBias) b = int32_t(rng() % 200001) - 100000;
    std::snprintf(net->name, NAME_SIZE, "random-%u", seed);
    return net;
}

class NetworkTest : public testing::Test {
protected:
    static void SetUpTestSuite() { init_tables(); }
};

TEST_F(NetworkTest, IncrementalEqualsFreshOnBothPaths) {
    const auto net = random_network(3);
    const auto other = random_network(8);
    auto wide = std::make_unique<AccumulatorStack>();
    auto narrow = std::make_unique<AccumulatorStack>();
    // Evaluates with either network in turn: nothing computed for one
    // (sums of entries, of views whose king changed place, of boards kept
    // for a king's place) may be taken for the other.
    auto mixed = std::make_unique<AccumulatorStack>();
    wide->set_wide(has_avx2());
    narrow->set_wide(false);
    std::mt19937 rng(17);
    long checked = 0;
    for (int game = 0; game < 40; ++game) {
        ASSERT_TRUE(set_up(main_searcher(), START_FEN));
        wide->reset(main_searcher().pos, *net);
        narrow->reset(main_searcher().pos, *net);
        mixed->reset(main_searcher().pos, *net);
        for (int move = 0; move < 200; ++move) {
            // Evaluate only now and then, so that the changes of several
            // moves are brought up at once.
            if (rng() % 3 == 0) {
                const int fresh = AccumulatorStack::evaluate_fresh(main_searcher().pos, *net, false);
                ASSERT_EQ(fresh, AccumulatorStack::evaluate_fresh(main_searcher().pos, *net, has_avx2()));
                ASSERT_EQ(wide->evaluate(main_searcher().pos, *net), fresh) << fen_of(main_searcher().pos);
                ASSERT_EQ(narrow->evaluate(main_searcher().pos, *net), fresh) << fen_of(main_searcher().pos);
                const Network& either = rng() % 2 ? *net : *other;
                ASSERT_EQ(mixed->evaluate(main_searcher().pos, either),
                          AccumulatorStack::evaluate_fresh(main_searcher().pos, either))
                    << fen_of(main_searcher().pos);
                ++checked;
            }
            if (main_searcher().pos.historyCount > 2 && rng() % 4 == 0) {
                unmake_move(main_searcher());
                wide->pop();
                narrow->pop();
                mixed->pop();
                continue;
            }
            if (!play_random_move(rng)) break;
            wide->push(main_searcher().pos);
            narrow->push(main_searcher().pos);
            mixed->push(main_searcher().pos);
        }
    }
    EXPECT_GT(checked, 1000);
}

// Castling both ways, en passant and promotions with and without capture.
TEST_F(NetworkTest, SpecialMovesUpdateLikeFresh) {
    const auto net = random_network(4);
    const char* cases[][2] = {
        {"r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq -", "e1g1"},
        {"r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq -", "e1c1"},
        {"r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R b KQkq -", "e8g8"},
        {"r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R b KQkq -", "e8c8"},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6", "e5d6"},
        {"4k3/8/8/8/3Pp3/8/8/4K3 b - d3", "e4d3"},
        {"1n2k3/P7/8/8/8/8/8/4K3 w - -", "a7b8q"},
        {"1n2k3/P7/8/8/8/8/8/4K3 w - -", "a7a8n"},
        {"4k3/8/8/8/8/8/p7/1N2K3 b - -", "a2b1r"},
    };
    auto stack = std::make_unique<AccumulatorStack>();
    for (const auto& c : cases) {
        ASSERT_TRUE(set_up(main_searcher(), c[0]));
        stack->reset(main_searcher().pos, *net);
        Move m;
        main_searcher().ply = 1;
        generate_moves(main_searcher());
        ASSERT_TRUE(parse_move(main_searcher(), c[1], m)) << c[1];
        ASSERT_TRUE(make_move(main_searcher(), m));
        stack->push(main_searcher().pos);
        EXPECT_EQ(stack->evaluate(main_searcher().pos, *net), AccumulatorStack::evaluate_fresh(main_searcher().pos, *net)) << c[0];
    }
}

// Chess960 castles from the set-up's rook files, the king and the rook
// possibly standing still or on each other's targets.
TEST_F(NetworkTest, Chess960CastlingUpdatesLikeFresh) {
    const auto net = random_network(7);
    auto stack = std::make_unique<AccumulatorStack>();
    std::mt19937 rng(11);
    Searcher& s = main_searcher();
    chess960 = true;
    int castles = 0;
    for (int n = 0; n < 960; n += 7) {
        char fen[FEN_BUFFER_SIZE];
        chess960_start_fen(n, fen);
        ASSERT_TRUE(set_up(s, fen)) << fen;
        stack->reset(s.pos, *net);
        for (int move = 0; move < 40; ++move) {
            s.ply = 1;
            generate_moves(s);
            const std::vector<Move> moves(ply_begin(s), ply_end(s));
            for (const Move& m : moves) {
                if (m.type != CASTLE_KINGSIDE && m.type != CASTLE_QUEENSIDE) continue;
                s.ply = 1;
                if (!make_move(s, m)) continue;
                stack->push(s.pos);
                EXPECT_EQ(stack->evaluate(s.pos, *net), AccumulatorStack::evaluate_fresh(s.pos, *net)) << fen;
                ++castles;
                stack->pop();
                unmake_move(s);
            }
            if (!play_random_move(rng)) break;
            stack->push(s.pos);
        }
    }
    chess960 = false;
    ASSERT_TRUE(set_up(s, START_FEN));
    EXPECT_GT(castles, 30);
}

TEST_F(NetworkTest, DeeperThanTheStackStillRight) {
    const auto net = random_network(5);
    auto stack = std::make_unique<AccumulatorStack>();
    std::mt19937 rng(8);
    ASSERT_TRUE(set_up(main_searcher(), "4k3/8/8/8/8/8/8/R3K2R w - -"));
    stack->reset(main_searcher().pos, *net);
    int pushed = 0;
    for (; pushed < AccumulatorStack::DEPTH + 20 && play_random_move(rng); ++pushed) {
        stack->push(main_searcher().pos);
        ASSERT_EQ(stack->evaluate(main_searcher().pos, *net), AccumulatorStack::evaluate_fresh(main_searcher().pos, *net));
    }
    ASSERT_EQ(pushed, AccumulatorStack::DEPTH + 20);
    for (int i = 0; i < pushed; ++i) {
        unmake_move(main_searcher());
        stack->pop();
        ASSERT_EQ(stack->evaluate(main_searcher().pos, *net), AccumulatorStack::evaluate_fresh(main_searcher().pos, *net)) << i;
    }
}

// The search with the network: every evaluation it asks of its stack (in
// the interior, quiescence and root searches, under null moves and
// singular tests) equals the board's, and none had to fall back to it.
TEST_F(NetworkTest, SearchKeepsTheStackInStepWithTheBoard) {
    const auto net = random_network(9);
    const std::string path = testing::TempDir() + "ixo_search_net.nnue";
    std::ofstream(path, std::ios::binary) << network_bytes(*net);
    std::string error;
    ASSERT_TRUE(use_network_file(path, error)) << error;
    ASSERT_TRUE(select_style("modern"));
    evalStyle.networkEval = 1;
    nnue::AccumulatorStack& stack = *main_searcher().accumulators;
    stack.verify = true;
    stack.mismatches = stack.evaluations = stack.fromBoard = 0;
    for (const char* fen : {"r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq -",
                            "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
                            "8/2P5/8/8/8/6k1/1p6/4K3 w - -", "4k3/8/8/3pP3/8/8/8/4K2R w K d6"}) {
        ASSERT_TRUE(set_up(main_searcher(), fen));
        testing::internal::CaptureStdout();
        think(main_searcher(), 100000000, 0, 7, nullptr);
        testing::internal::GetCapturedStdout();
    }
    EXPECT_EQ(stack.mismatches, 0);
    EXPECT_EQ(stack.fromBoard, 0);
    EXPECT_GT(stack.evaluations, 1000);
    stack.verify = false;
    ASSERT_TRUE(select_style("classic"));
    use_builtin_network();
    std::remove(path.c_str());
}

TEST_F(NetworkTest, FilesReadBackAndBrokenOnesAreRefused) {
    const auto net = random_network(6);
    const std::string bytes = network_bytes(*net);
    ASSERT_EQ(bytes.size(), FILE_SIZE);
    auto back = std::make_unique<Network>();
    std::string error;
    ASSERT_TRUE(load_network(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), *back, error));
    EXPECT_EQ(network_bytes(*back), bytes);

    struct Damage {
        std::size_t offset;  // a byte flipped there, or the size changed when npos
        long resize;
        const char* message;
        int flip = 0x20;
    };
    const Damage damages[] = {
        {0, 0, "not a network file"},
        {12, 0, "shape"},
        {17, 0, "hidden a view; this build takes"},
        // 768 and 3072 inputs differ by these bits: the other layout.
        {13, 0, "inputs; this build takes", 0x0F},
        {FILE_HEADER_SIZE + 1000, 0, "checksum"},
        {std::string::npos, -1, "wrong size"},
        {std::string::npos, 5, "wrong size"},
    };
    const std::string path = testing::TempDir() + "ixo_net_test.nnue";
    for (const Damage& d : damages) {
        std::string broken = bytes;
        if (d.offset != std::string::npos) broken[d.offset] ^= char(d.flip);
        else broken.resize(broken.size() + d.resize, 'x');
        std::ofstream(path, std::ios::binary) << broken;
        auto kept = std::make_unique<Network>(*back);
        EXPECT_FALSE(load_network_file(path, *kept, error)) << d.message;
        EXPECT_NE(error.find(d.message), std::string::npos) << error;
        EXPECT_EQ(network_bytes(*kept), bytes) << d.message;
    }
    // An output weight beyond the range the vector path multiplies safely.
    auto wild = std::make_unique<Network>(*net);
    wild->outputWeights[2][7] = MAX_OUTPUT_WEIGHT + 1;
    const std::string wildBytes = network_bytes(*wild);
    EXPECT_FALSE(load_network(reinterpret_cast<const unsigned char*>(wildBytes.data()), wildBytes.size(), *back,
                              error));
    EXPECT_NE(error.find("range"), std::string::npos);

    // The active network changes only on a good file.
    const std::string builtin = active_network_name();
    std::ofstream(path, std::ios::binary) << bytes;
    ASSERT_TRUE(use_network_file(path, error)) << error;
    EXPECT_STREQ(active_network_name(), "random-6");
    EXPECT_FALSE(use_network_file(path + ".none", error));
    EXPECT_STREQ(active_network_name(), "random-6");
    use_builtin_network();
    EXPECT_EQ(active_network_name(), builtin);
    std::remove(path.c_str());
}

}  // namespace
