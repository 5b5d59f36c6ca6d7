// Evaluations per second of the classic and the modern evaluation over the
// positions of an EPD file, each evaluated many times in turn: the pawn
// caches are warm after the first round, as in a search.
//
//   build/ixo_evalspeed [FILE [ROUNDS]]   (default bench/eval_positions.epd, 20000)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "eval/evaluate.h"
#include "eval/pawnhash.h"
#include "eval/personality.h"
#include "position/position.h"
#include "position/tables.h"
#include "search/style.h"

namespace {

double evaluations_per_second(const std::vector<std::string>& fens, int rounds, PawnCaches& caches, long& checksum) {
    std::vector<Position> positions(fens.size());
    for (size_t i = 0; i < fens.size(); ++i) read_fen(positions[i], fens[i].c_str());
    const auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; ++r)
        for (Position& p : positions) checksum += evaluate(p, caches);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return double(rounds) * double(positions.size()) / took.count();
}

}  // namespace

int main(int argc, char** argv) {
    const char* file = argc > 1 ? argv[1] : "bench/eval_positions.epd";
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 20000;
    std::ifstream in(file);
    if (!in || rounds <= 0) {
        std::fprintf(stderr, "usage: ixo_evalspeed [EPD file [rounds > 0]]\n");
        return 2;
    }
    std::vector<std::string> fens;
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) fens.push_back(line.substr(0, line.find(';')));
    init_tables();
    static PawnCaches caches;
    pawn_hash_create(caches, personality.pawnHashSize);
    long checksum = 0;
    for (int modern = 0; modern <= 1; ++modern) {
        // The hand-written evaluations, not the network of the preset.
        select_style("modern");
        evalStyle.modernEval = modern;
        evalStyle.networkEval = 0;
        const double rate = evaluations_per_second(fens, rounds, caches, checksum);
        std::printf("%-8s evaluation: %.2f M evaluations/s over %zu positions\n", modern ? "modern" : "classic",
                    rate / 1e6, fens.size());
    }
    // Keeps the loops from being optimised away.
    std::printf("checksum %ld\n", checksum);
    return 0;
}
