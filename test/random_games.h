// What the evaluation's property tests share: the positions of the suites
// kept in test/data, and random games that run down into the endings.
#pragma once

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "movegen/movegen.h"
#include "movegen/movestack.h"
#include "position/makemove.h"
#include "position/position.h"
#include "search/threads.h"

inline const char* const SUITES[] = {"wac", "wac_classic", "bk", "ecm", "ecm_gcp", "sts", "arasan2024"};

inline std::string fen_of(const Position& p) {
    char buffer[FEN_BUFFER_SIZE];
    write_fen(p, buffer);
    return buffer;
}

// The placement, side, castling and en passant fields of every line.
inline std::vector<std::string> read_suite(const std::string& name) {
    std::ifstream in(std::string(IXO_SOURCE_DIR) + "/test/data/" + name + ".epd");
    std::vector<std::string> fens;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string placement, side, castling, ep;
        if (fields >> placement >> side >> castling >> ep)
            fens.push_back(placement + " " + side + " " + castling + " " + ep);
    }
    return fens;
}

// Plays a random legal move in the position in force, a capture half the
// time when there is one, so that games reach the endings; false when
// there is no legal move.
inline bool play_random_move(std::mt19937& rng) {
    main_searcher().ply = 1;
    generate_moves(main_searcher());
    const std::vector<Move> moves(ply_begin(main_searcher()), ply_end(main_searcher()));
    std::vector<Move> legal, captures;
    for (const Move& m : moves) {
        const bool capture = main_searcher().pos.board[m.to].type != EMPTY;
        main_searcher().ply = 1;
        if (!make_move(main_searcher(), m)) continue;
        unmake_move(main_searcher());
        legal.push_back(m);
        if (capture) captures.push_back(m);
    }
    if (legal.empty()) return false;
    const std::vector<Move>& pool = !captures.empty() && rng() % 2 ? captures : legal;
    main_searcher().ply = 1;
    return make_move(main_searcher(), pool[rng() % pool.size()]) == 1;
}
