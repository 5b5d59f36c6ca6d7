// Network files of any content. Raw bytes are refused without harm; and
// the input repeated into a network of the right size, header and checksum
// is either refused for a weight out of range or loaded, and then the
// vector and portable paths, incremental and from the board, give the same
// score in every position of a short game.
#include <cstdlib>
#include <memory>
#include <string>

#include "fuzz_common.h"
#include "movegen/movegen.h"
#include "nnue/accumulator.h"
#include "nnue/network.h"
#include "position/makemove.h"

namespace {

uint64_t fnv1a(const std::string& s) {
    uint64_t h = 14695981039346656037ull;
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
    return h;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    fuzz_start_up();
    static auto net = std::make_unique<nnue::Network>();
    std::string error;
    if (nnue::load_network(data, size, *net, error)) std::abort();  // never the right size and checksum
    if (size == 0) return 0;

    // A well-formed file whose weights are the input, over and over.
    std::string bytes = nnue::network_bytes(*net);
    for (std::size_t i = nnue::FILE_HEADER_SIZE; i + 8 < bytes.size(); ++i)
        bytes[i] = char(data[(i - nnue::FILE_HEADER_SIZE) % size]);
    // Output weights beyond the range are refused (a test of its own);
    // here they are brought into it, so that most inputs get played.
    const std::size_t outputs = nnue::FILE_HEADER_SIZE + 2 * std::size_t(nnue::INPUTS * nnue::HIDDEN + nnue::HIDDEN);
    for (std::size_t k = 0; k < std::size_t(nnue::BUCKETS * 2 * nnue::HIDDEN); ++k) {
        int v = static_cast<signed char>(bytes[outputs + 2 * k]);
        if (v < -nnue::MAX_OUTPUT_WEIGHT) v = -nnue::MAX_OUTPUT_WEIGHT;
        bytes[outputs + 2 * k] = char(v & 255);
        bytes[outputs + 2 * k + 1] = char(v < 0 ? 255 : 0);
    }
    bytes.resize(bytes.size() - 8);
    const uint64_t h = fnv1a(bytes);
    for (int i = 0; i < 8; ++i) bytes += char((h >> (8 * i)) & 255);
    if (!nnue::load_network(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), *net, error))
        return 0;

    static auto wide = std::make_unique<nnue::AccumulatorStack>();
    static auto narrow = std::make_unique<nnue::AccumulatorStack>();
    wide->set_wide(nnue::has_avx2());
    narrow->set_wide(false);
    Searcher& s = main_searcher();
    set_up(s, "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -");
    wide->reset(s.pos, *net);
    narrow->reset(s.pos, *net);
    for (int move = 0; move < 24; ++move) {
        const int fresh = nnue::AccumulatorStack::evaluate_fresh(s.pos, *net, false);
        if (fresh != nnue::AccumulatorStack::evaluate_fresh(s.pos, *net, nnue::has_avx2()) ||
            fresh != wide->evaluate(s.pos, *net) || fresh != narrow->evaluate(s.pos, *net))
            std::abort();
        // The input picks the moves too.
        s.ply = 1;
        generate_moves(s);
        const int count = int(ply_end(s) - ply_begin(s));
        if (count == 0) break;
        const Move m = ply_begin(s)[data[move % size] % count];
        s.ply = 1;
        if (!make_move(s, m)) continue;
        wide->push(s.pos);
        narrow->push(s.pos);
    }
    return 0;
}
