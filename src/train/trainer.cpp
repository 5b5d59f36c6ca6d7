/*
 * Trains a small network on packed positions and exports it in integer form. Records become
 * samples seen from both sides, step_sample computes the error and its gradients, and
 * train_network applies Adam batch by batch. Model, gradients and both Adam moments use one flat
 * layout of parameters, so a single index means the same parameter in all of them. Threads share
 * the model while gradients are gathered and change it only after every one has finished. After
 * each epoch the held-out error is measured, and the quantised network and a checkpoint are
 * written, from which a later run can go on.
 */
#include "train/trainer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <numeric>
#include <random>
#include <thread>

#include "nnue/accumulator.h"
#include "nnue/network.h"
#include "platform/platform.h"

namespace {

using namespace nnue;

constexpr int H = HIDDEN;
// Where each block lives in the flat parameter vector.
constexpr std::size_t W1 = 0;
// Hidden weights take a row of H values per input, output weights 2 * H values per bucket.
// is_weight, initialise and the limits in the update test index ranges, so they depend on this
// order of blocks.
constexpr std::size_t B1 = W1 + std::size_t(INPUTS) * H;
constexpr std::size_t W2 = B1 + H;
constexpr std::size_t B2 = W2 + std::size_t(BUCKETS) * 2 * H;
// With king places, each input also reads a row shared by all places,
// learnt from every position: a place seen in few positions starts from
// what the others know. The export adds the shared row to each place's.
constexpr bool SHARED_ROWS = KING_BUCKETS > 1;
constexpr std::size_t WS = B2 + BUCKETS;
constexpr std::size_t PARAMS = WS + (SHARED_ROWS ? std::size_t(PLACE_INPUTS) * H : 0);

// True for the three weight blocks and false for the hidden and output biases, which are thereby
// spared the weight decay.
inline bool is_weight(std::size_t i) { return i < B1 || (i >= W2 && i < B2) || i >= WS; }

// Kept within what the integer form holds: 33 hidden weights at QA stay
// inside 16 bits, and an output weight at QB within MAX_OUTPUT_WEIGHT.
constexpr float HIDDEN_LIMIT = 1.98f;
// Times QB this is exactly MAX_OUTPUT_WEIGHT, so rounding in quantise does not have to cut an
// output weight.
constexpr float OUTPUT_LIMIT = float(MAX_OUTPUT_WEIGHT) / QB;

constexpr char CHECKPOINT_MAGIC[8] = {'I', 'X', 'O', 'C', 'K', 'P', 'T', '1'};

float sigmoid(float x) { return 1.0f / (1.0f + std::exp(-x)); }

// A position as the trainer reads it: features from the side to move's
// view and the other side's, and the target's two parts for the side to
// move.
struct Sample {
    // Only the first count entries are set. 32 places are enough because unpack_position refuses
    // more men, and feature numbers must fit in 16 bits.
    uint16_t us[32], them[32];
    int count;
    int bucket;
    float score;   // centipawns, side to move
    float result;  // 1 won, 0.5 drawn, 0 lost, side to move
};

// Mirrored, the board is read with the files turned round: without the
// castling rights, which the network does not see, the position is worth
// the same, and the data count twice.
bool to_sample(const PackedPosition& r, Sample& s, bool mirrored = false) {
    PackedBoard b;
    // A refused record leaves the sample as it was, so callers must skip it rather than use the
    // old contents.
    if (!unpack_position(r, b)) return false;
    const int stm = b.sideToMove;
    // Xor with 7 turns the file and keeps the rank: e4 is 28, and 28 ^ 7 = 27 is d4.
    const int turn = mirrored ? 7 : 0;
    // Both kings are found first, since every feature number depends on where its own side's king
    // stands. The kings are turned like the other men, so that places and features agree.
    int kings[2] = {0, 0};
    for (int from = 0; from < 64; ++from)
        if (b.square[from] != PACKED_NONE && b.square[from] % 6 == 0) kings[b.square[from] / 6] = from ^ turn;
    const KingPlace ours = king_place(stm, kings[stm]), theirs = king_place(stm ^ 1, kings[stm ^ 1]);
    s.count = 0;
    for (int from = 0; from < 64; ++from) {
        const int code = b.square[from];
        if (code == PACKED_NONE) continue;
        const int sq = from ^ turn;
        // Entry k of both lists is the same man, seen once from each side.
        s.us[s.count] = uint16_t(feature(stm, code / 6, code % 6, sq, ours));
        s.them[s.count++] = uint16_t(feature(stm ^ 1, code / 6, code % 6, sq, theirs));
    }
    s.bucket = output_bucket(s.count);
    // The stored score and result are White's. With Black to move a score of 30 becomes -30, and a
    // White win (2, hence 1.0) becomes 0.
    s.score = float(stm == 0 ? b.score : -b.score);
    const float white = b.result * 0.5f;
    s.result = stm == 0 ? white : 1.0f - white;
    return true;
}

struct Model {
    std::vector<float> p = std::vector<float>(PARAMS);
};

// One position forward, and backward into grad when it is given; returns
// the squared error.
struct Scratch {
    // acc holds the sums before clipping, which the backward pass needs to tell whether a neuron
    // was clipped; act holds them after it, and dacc the derivative of the error by acc. Each
    // thread needs its own.
    float acc[2][H];
    float act[2][H];
    float dacc[2][H];
};

// The model is only read, and writes go to grad and w alone, so threads may run this at once if
// each brings its own pair. Gradients are added to grad, not set, so the caller clears it before a
// batch.
float step_sample(const Model& m, const Sample& s, float scale, float lambda, float* grad, Scratch& w) {
    const float* p = m.p.data();
    for (int side = 0; side < 2; ++side) {
        float* acc = w.acc[side];
        // Both sides start from the same biases and use the same rows; only their lists of
        // features differ.
        std::memcpy(acc, p + B1, sizeof(float) * H);
        const uint16_t* f = side == 0 ? s.us : s.them;
        for (int k = 0; k < s.count; ++k) {
            const float* row = p + W1 + std::size_t(f[k]) * H;
            for (int j = 0; j < H; ++j) acc[j] += row[j];
            if (SHARED_ROWS) {
                // The remainder drops the king place from the feature number, so the same man on
                // the same square finds one shared row whatever the place.
                const float* shared = p + WS + std::size_t(f[k] % PLACE_INPUTS) * H;
                for (int j = 0; j < H; ++j) acc[j] += shared[j];
            }
        }
        for (int j = 0; j < H; ++j) {
            const float a = acc[j] < 0 ? 0 : acc[j] > 1 ? 1 : acc[j];
            w.act[side][j] = a;
        }
    }
    // The first H output weights belong to the side to move, the next H to the other side.
    const float* out = p + W2 + std::size_t(s.bucket) * 2 * H;
    float sum = p[B2 + s.bucket];
    for (int side = 0; side < 2; ++side)
        for (int j = 0; j < H; ++j) sum += w.act[side][j] * w.act[side][j] * out[side * H + j];
    // SCALE brings the raw output to the unit of the score, so prediction and search score pass
    // through the same curve.
    const float predicted = sigmoid(sum * SCALE / scale);
    // A blend of search score and game result. With lambda 0.75, a score of 0 in a game that was
    // won gives 0.75 * 0.5 + 0.25 * 1 = 0.625.
    const float target = lambda * sigmoid(s.score / scale) + (1 - lambda) * s.result;
    const float diff = predicted - target;
    if (!grad) return diff * diff;

    // The derivative of the squared error by the raw output: 2 * diff from the square, predicted *
    // (1 - predicted) from the sigmoid, and the factor inside it. With predicted 0.5 and target
    // 0.625 this is 2 * -0.125 * 0.25 = -0.0625, times SCALE / scale.
    const float g = 2 * diff * predicted * (1 - predicted) * SCALE / scale;
    grad[B2 + s.bucket] += g;
    float* gout = grad + W2 + std::size_t(s.bucket) * 2 * H;
    for (int side = 0; side < 2; ++side)
        for (int j = 0; j < H; ++j) {
            const float a = w.act[side][j];
            gout[side * H + j] += g * a * a;
            // The clip is flat at and beyond 0 and 1, so a neuron there passes nothing back to its
            // inputs for this position. Inside, the squared activation contributes the factor 2 *
            // a.
            const float inside = w.acc[side][j] > 0 && w.acc[side][j] < 1 ? 1.0f : 0.0f;
            w.dacc[side][j] = g * out[side * H + j] * 2 * a * inside;
        }
    for (int side = 0; side < 2; ++side) {
        const float* d = w.dacc[side];
        // The biases entered both sides' sums, so they collect the derivatives of both.
        for (int j = 0; j < H; ++j) grad[B1 + j] += d[j];
        const uint16_t* f = side == 0 ? s.us : s.them;
        for (int k = 0; k < s.count; ++k) {
            float* row = grad + W1 + std::size_t(f[k]) * H;
            for (int j = 0; j < H; ++j) row[j] += d[j];
            if (SHARED_ROWS) {
                // The shared row was simply added to the place's own, so it receives the same
                // derivative.
                float* shared = grad + WS + std::size_t(f[k] % PLACE_INPUTS) * H;
                for (int j = 0; j < H; ++j) shared[j] += d[j];
            }
        }
    }
    return diff * diff;
}

template <class Work>
void in_parallel(int threads, Work work) {
    // The calling thread does part 0 itself, so threads must be at least 1. All others are joined
    // before the return, which is why the work may capture the caller's locals by reference. The
    // parts must write to separate places, as nothing here locks.
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t) pool.emplace_back(work, t);
    work(0);
    for (std::thread& th : pool) th.join();
}

double mean_loss(const Model& m, const std::vector<PackedPosition>& data, std::size_t from, std::size_t to,
                 float scale, float lambda, int threads) {
    std::vector<double> sums(threads, 0.0);
    in_parallel(threads, [&](int t) {
        Scratch w;
        Sample s;
        const std::size_t n = to - from;
        // Consecutive bounds meet without gap or overlap even when n does not divide evenly: 10
        // positions on 3 threads give 0 to 3, 3 to 6 and 6 to 10.
        for (std::size_t i = from + n * t / threads; i < from + n * (t + 1) / threads; ++i)
            if (to_sample(data[i], s)) sums[t] += step_sample(m, s, scale, lambda, nullptr, w);
    });
    const double total = std::accumulate(sums.begin(), sums.end(), 0.0);
    // An empty range gives 0 instead of a division by zero.
    return to > from ? total / double(to - from) : 0.0;
}

// The S for which sigmoid(score / S) best predicts the results.
double fit_scale(const std::vector<PackedPosition>& data, std::size_t count) {
    std::vector<std::pair<float, float>> points;
    // Thins large sets evenly: a million positions give a stride of 5 and 200000 points. Below
    // 400000 every position is taken.
    const std::size_t stride = std::max<std::size_t>(1, count / 200000);
    for (std::size_t i = 0; i < count; i += stride) {
        Sample s;
        if (to_sample(data[i], s)) points.emplace_back(s.score, s.result);
    }
    // The same curve as in step_sample, but set against the result alone, without the blend.
    auto error = [&](double scale) {
        double e = 0;
        for (const auto& [score, result] : points) {
            const double d = 1.0 / (1.0 + std::exp(-score / scale)) - result;
            e += d * d;
        }
        return e;
    };
    // Narrows the interval around the minimum, which takes the error to have a single dip. The
    // first round compares 603.9 with 946.1 and drops the outer part next to the worse one. Each
    // round keeps 0.618 of the width, so 60 rounds leave far less than any useful precision, and
    // the answer always lies between 50 and 1500.
    double lo = 50, hi = 1500;
    for (int i = 0; i < 60; ++i) {
        const double a = lo + (hi - lo) * 0.382, b = lo + (hi - lo) * 0.618;
        if (error(a) < error(b)) hi = b;
        else lo = a;
    }
    return (lo + hi) / 2;
}

void initialise(Model& m, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> hidden(-0.15f, 0.15f), output(-0.05f, 0.05f);
    // With shared rows, those start at random and each place's own at
    // nought: an input of a place seen seldom keeps what all places learnt,
    // not noise.
    for (std::size_t i = W1; i < B1; ++i) m.p[i] = SHARED_ROWS ? 0.0f : hidden(rng);
    // A small positive bias centres the first sums inside the clip's open range, where gradients
    // can pass.
    for (std::size_t i = B1; i < W2; ++i) m.p[i] = 0.1f;
    // These must not all start at nought: the gradient of the hidden layer is multiplied by them
    // and would vanish.
    for (std::size_t i = W2; i < B2; ++i) m.p[i] = output(rng);
    for (std::size_t i = B2; i < WS; ++i) m.p[i] = 0;
    for (std::size_t i = WS; i < PARAMS; ++i) m.p[i] = hidden(rng);
}

Network quantise(const Model& m, const std::string& name) {
    // Rounds to the nearest integer and clamps before narrowing, so a value out of range stops at
    // the limit and does not wrap.
    auto round16 = [](float v, float q, int limit) {
        const long r = std::lround(v * q);
        return int16_t(std::clamp<long>(r, -limit, limit));
    };
    Network net{};
    for (std::size_t i = 0; i < std::size_t(INPUTS) * H; ++i) {
        // A sum of two rows is held within the limit of one, for which the
        // engine's 16-bit sums are safe.
        const float shared = SHARED_ROWS ? m.p[WS + i % (std::size_t(PLACE_INPUTS) * H)] : 0.0f;
        // The two parts are each limited in training but their sum is not: 1.5 + 1.0 is exported
        // as 1.98. Such cuts are one reason why the quantised loss can differ from that of the
        // floats.
        net.featureWeights[i] = round16(std::clamp(m.p[W1 + i] + shared, -HIDDEN_LIMIT, HIDDEN_LIMIT), QA, 32767);
    }
    for (int j = 0; j < H; ++j) net.featureBias[j] = round16(m.p[B1 + j], QA, 32767);
    for (int b = 0; b < BUCKETS; ++b) {
        for (int j = 0; j < 2 * H; ++j)
            net.outputWeights[b][j] = round16(m.p[W2 + std::size_t(b) * 2 * H + j], QB, MAX_OUTPUT_WEIGHT);
        // Computed in double, because the product can need more digits than a float holds.
        net.outputBias[b] = int32_t(std::lround(double(m.p[B2 + b]) * QA * QB));
    }
    std::snprintf(net.name, NAME_SIZE, "%s", name.c_str());
    return net;
}

// Stored as raw bytes, so a change to these fields changes the file format and calls for a new
// magic. epochs counts finished epochs and is also the next one to run; steps is what Adam's
// correction needs; scale is kept so that a continued run aims at the same targets.
struct Checkpoint {
    uint32_t epochs = 0;
    uint64_t steps = 0;
    uint64_t dataKey = 0;
    double scale = 0;
};

bool write_checkpoint(const std::string& path, const Checkpoint& c, const Model& m, const std::vector<float>& mean,
                      const std::vector<float>& var) {
    const std::string temp = path + ".new";
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) return false;
    const uint32_t shape[2] = {uint32_t(H), uint32_t(BUCKETS)};
    // read_checkpoint takes the blocks in this same order: magic, shape, the struct, the
    // parameters and the two moments.
    bool ok = std::fwrite(CHECKPOINT_MAGIC, 8, 1, f) == 1 && std::fwrite(shape, sizeof shape, 1, f) == 1 &&
              std::fwrite(&c, sizeof c, 1, f) == 1 && std::fwrite(m.p.data(), sizeof(float), PARAMS, f) == PARAMS &&
              std::fwrite(mean.data(), sizeof(float), PARAMS, f) == PARAMS &&
              std::fwrite(var.data(), sizeof(float), PARAMS, f) == PARAMS;
    // The close stands first so that the file is closed even after a failed write, and its own
    // failure counts too.
    ok = std::fclose(f) == 0 && ok;
    // Renamed into place, so that a stop while writing keeps the last one.
    return ok && std::rename(temp.c_str(), path.c_str()) == 0;
}

bool read_checkpoint(const std::string& path, Checkpoint& c, Model& m, std::vector<float>& mean,
                     std::vector<float>& var) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    char magic[8];
    uint32_t shape[2];
    // The chain stops at the first mismatch or short read, so another shape is refused before any
    // parameter is touched. A later failure can leave the arguments partly overwritten.
    bool ok = std::fread(magic, 8, 1, f) == 1 && std::memcmp(magic, CHECKPOINT_MAGIC, 8) == 0 &&
              std::fread(shape, sizeof shape, 1, f) == 1 && shape[0] == uint32_t(H) && shape[1] == uint32_t(BUCKETS) &&
              std::fread(&c, sizeof c, 1, f) == 1 && std::fread(m.p.data(), sizeof(float), PARAMS, f) == PARAMS &&
              std::fread(mean.data(), sizeof(float), PARAMS, f) == PARAMS &&
              std::fread(var.data(), sizeof(float), PARAMS, f) == PARAMS;
    std::fclose(f);
    return ok;
}

// The held-out loss of the integer network as the engine computes it, on
// up to a few thousand positions: the check that the export keeps what
// the floats learnt.
double quantised_loss(const Network& net, const std::vector<PackedPosition>& data, std::size_t from, float scale,
                      float lambda) {
    double sum = 0;
    long n = 0;
    // 100000 held-out positions give a stride of 25 and 4000 evaluations. The caller must leave at
    // least one position after from.
    const std::size_t stride = std::max<std::size_t>(1, (data.size() - from) / 4000);
    // A board of its own, on the heap for its size; only its men are read.
    const auto position = std::make_unique<Position>();
    init_position(*position);
    for (std::size_t i = from; i < data.size(); i += stride) {
        PackedBoard b;
        Sample s;
        // The board is needed for the FEN and the sample for the target, so the record is unpacked
        // for both.
        if (!unpack_position(data[i], b) || !to_sample(data[i], s)) continue;
        if (!read_fen(*position, packed_fen(b).c_str())) continue;
        const int cp = AccumulatorStack::evaluate_fresh(*position, net, false);
        // cp is set against a target for the side to move, so the evaluation has to be from that
        // side's view as well. With the same scale and lambda, the figure is comparable to the
        // held-out loss of the floats.
        const float predicted = sigmoid(float(cp) / scale);
        const float target = lambda * sigmoid(s.score / scale) + (1 - lambda) * s.result;
        sum += (predicted - target) * (predicted - target);
        ++n;
    }
    return n ? sum / double(n) : 0.0;
}

bool write_network(const std::string& path, const Network& net) {
    const std::string bytes = network_bytes(net);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace

bool train_network(const TrainSettings& o, TrainReport& report, std::string& error) {
    std::vector<PackedPosition> data;
    // The hash runs on through all files, so the key depends on their order too: the same files
    // named in another order count as other data.
    uint64_t dataKey = 14695981039346656037ull;
    for (const std::string& path : o.data) {
        const std::size_t before = data.size();
        if (!read_packed_file(path, data, error)) return false;
        dataKey = fnv1a(data.data() + before, (data.size() - before) * sizeof(PackedPosition), dataKey);
    }
    if (data.size() < 2) {
        error = "fewer than two positions";
        return false;
    }
    std::size_t held = std::size_t(double(data.size()) * o.heldOut);
    // At least one position is left on either side, even with a fraction of 0. A million records
    // at 0.02 hold out the last 20000, and the shuffled order never reaches them.
    held = std::clamp<std::size_t>(held, 1, data.size() - 1);
    const std::size_t trained = data.size() - held;
    // Records no legal position gives are passed over; count them.
    long refused = 0;
    for (const PackedPosition& r : data) {
        PackedBoard b;
        if (!unpack_position(r, b)) ++refused;
    }
    report.trained = long(trained);
    report.held = long(held);
    report.refused = refused;

    auto model = std::make_unique<Model>();
    std::vector<float> mean(PARAMS, 0.0f), var(PARAMS, 0.0f);
    Checkpoint c;
    const std::string checkpointPath = o.output + ".ckpt";
    if (o.resume && read_checkpoint(checkpointPath, c, *model, mean, var)) {
        // Stopping here keeps the checkpoint, which would be overwritten after the first epoch on
        // the new data.
        if (c.dataKey != dataKey) {
            error = checkpointPath + " was trained on other data (--fresh starts anew)";
            return false;
        }
        std::fprintf(stderr, "train: going on from %s after epoch %u\n", checkpointPath.c_str(), c.epochs);
    } else {
        // A checkpoint that could not be read may have been read in part.
        std::fill(mean.begin(), mean.end(), 0.0f);
        std::fill(var.begin(), var.end(), 0.0f);
        initialise(*model, o.seed);
        c = Checkpoint{};
        c.dataKey = dataKey;
        // A scale given by the user wins; otherwise it is fitted on the training part alone, so
        // the held-out positions have no say in it. When going on from a checkpoint, its stored
        // scale is used and this setting is not looked at.
        c.scale = o.scale > 0 ? o.scale : fit_scale(data, trained);
    }
    report.scale = c.scale;
    const float scale = float(c.scale), lambda = float(o.lambda);
    std::fprintf(stderr, "train: %zu positions, %zu held out, %ld refused, scale %.1f, lambda %.2f\n", trained,
                 held, refused, c.scale, o.lambda);

    const int threads = std::max(1, o.threads);
    // A full gradient for each thread avoids locks, at the price of PARAMS floats of memory per
    // thread.
    std::vector<std::vector<float>> grads(threads, std::vector<float>(PARAMS));
    std::vector<uint32_t> order(trained);
    constexpr float BETA1 = 0.9f, BETA2 = 0.999f, EPSILON = 1e-8f;

    for (uint32_t epoch = c.epochs; epoch < uint32_t(o.epochs); ++epoch) {
        const auto start = std::chrono::steady_clock::now();
        // Runs from 0 in the first epoch to 1 in the last. A single epoch counts as the last and
        // uses the final rate, which also avoids dividing by zero.
        const double progress = o.epochs > 1 ? double(epoch) / (o.epochs - 1) : 1.0;
        // Half a cosine wave from the full rate down to finalRate times it. With a rate of 0.001
        // and a finalRate of 0.1, halfway gives 0.1 + 0.9 * 0.5 = 0.55, so 0.00055. The curve
        // follows the number of epochs asked for, so going on with another number changes it.
        const float rate = float(o.rate * (o.finalRate + (1 - o.finalRate) * 0.5 * (1 + std::cos(M_PI * progress))));
        std::iota(order.begin(), order.end(), 0u);
        // Order starts afresh and the generator is seeded from the seed and the epoch, so a
        // continued run shuffles an epoch just as an unbroken one would.
        std::mt19937 rng(o.seed * 7919u + epoch);
        std::shuffle(order.begin(), order.end(), rng);
        double lossSum = 0;
        std::size_t seen = 0;
        std::vector<double> losses(threads);
        for (std::size_t first = 0; first < trained; first += std::size_t(o.batch)) {
            // The last batch may be shorter, and its gradient is divided by its real size n.
            const std::size_t last = std::min(trained, first + std::size_t(o.batch));
            const std::size_t n = last - first;
            in_parallel(threads, [&](int t) {
                std::vector<float>& g = grads[t];
                std::fill(g.begin(), g.end(), 0.0f);
                Scratch w;
                Sample s;
                double loss = 0;
                // Whether a position is mirrored follows from its place in the order and the
                // epoch, through one bit of a product. It needs no random generator shared between
                // threads, does not depend on how many there are, and picks half of any 256
                // consecutive places.
                for (std::size_t i = first + n * t / threads; i < first + n * (t + 1) / threads; ++i)
                    if (to_sample(data[order[i]], s, o.mirror && ((i * 2654435761u + epoch) >> 7 & 1)))
                        loss += step_sample(*model, s, scale, lambda, g.data(), w);
                losses[t] = loss;
            });
            for (double l : losses) lossSum += l;
            seen += n;
            // Counted before the corrections are computed: at step 0 they would be 0 and the
            // update would divide by them. At step 1 correct1 is 0.1, which undoes the 0.1 by
            // which the first gradient entered the mean.
            ++c.steps;
            const float correct1 = 1 - std::pow(BETA1, float(c.steps)), correct2 = 1 - std::pow(BETA2, float(c.steps));
            in_parallel(threads, [&](int t) {
                // Here the parameters are divided among the threads, not the positions: each
                // thread sums all gradients for its own range. The pass before must be finished,
                // and no parameter is written by two threads.
                for (std::size_t i = PARAMS * t / threads; i < PARAMS * (t + 1) / threads; ++i) {
                    float g = 0;
                    for (int k = 0; k < threads; ++k) g += grads[k][i];
                    g /= float(n);
                    mean[i] = BETA1 * mean[i] + (1 - BETA1) * g;
                    var[i] = BETA2 * var[i] + (1 - BETA2) * g * g;
                    float& v = model->p[i];
                    // The decay is added outside the scaled gradient, so it shrinks a weight in
                    // proportion to its size alone: with rate 0.001 and decay 0.01, by a
                    // hundred-thousandth per step.
                    v -= rate * ((mean[i] / correct1) / (std::sqrt(var[i] / correct2) + EPSILON) +
                                 (is_weight(i) ? float(o.decay) * v : 0.0f));
                    // Hidden weights, hidden biases and shared rows get the hidden limit, output
                    // weights their own, and the output biases a bound so wide that it hardly
                    // matters.
                    const float limit = i < W2 || i >= WS ? HIDDEN_LIMIT : i < B2 ? OUTPUT_LIMIT : 1e6f;
                    v = std::clamp(v, -limit, limit);
                }
            });
        }
        // Gathered while the weights were still moving, whereas the held-out loss uses the weights
        // at the end of the epoch, so the two are not measured on the same model.
        const double trainLoss = lossSum / double(std::max<std::size_t>(seen, 1));
        const double heldLoss = mean_loss(*model, data, trained, data.size(), scale, lambda, threads);
        report.trainLoss.push_back(trainLoss);
        report.heldLoss.push_back(heldLoss);
        // Set before the checkpoint is written, so that a continued run starts with the next epoch
        // and does not repeat this one.
        c.epochs = epoch + 1;
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::fprintf(stderr, "epoch %u: loss %.6f, held out %.6f, rate %.6f, %.1f s\n", epoch + 1, trainLoss,
                     heldLoss, rate, seconds);
        const Network net = quantise(*model, o.name);
        std::fprintf(stderr, "  held out, quantised: %.6f\n", quantised_loss(net, data, trained, scale, lambda));
        // Writing after every epoch means a stopped run loses no more than the epoch in progress.
        // If either file fails, training ends with an error.
        if (!write_network(o.output, net) || !write_checkpoint(checkpointPath, c, *model, mean, var)) {
            error = "cannot write " + o.output + " or its checkpoint";
            return false;
        }
    }
    // Reached without an epoch run when the checkpoint already has as many as were asked for.
    if (c.epochs == 0 || report.trainLoss.empty()) {
        // Nothing left to run: the network of the checkpoint, written again.
        if (!write_network(o.output, quantise(*model, o.name))) {
            error = "cannot write " + o.output;
            return false;
        }
    }
    return true;
}

// Returns 2 with the usage text for bad arguments, 1 when training fails and 0 on success. The
// first argument is the output file; later ones without leading dashes are data files, kept in the
// order given.
int train_command(int argc, char** argv) {
    // argv[0] is "train".
    TrainSettings o;
    bool ok = argc >= 3;
    if (ok) o.output = argv[1];
    for (int i = 2; ok && i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        long n = 0;
        // Takes the next argument and steps over it only if all of it is a number in range. The
        // range test is written as a negation so that NaN, which fails every comparison, is
        // refused too.
        auto real = [&](double& out, double min, double max) {
            char* end = nullptr;
            const double v = hasValue ? std::strtod(argv[i + 1], &end) : 0;
            if (!hasValue || end == argv[i + 1] || *end != '\0' || !(v >= min && v <= max)) return false;
            out = v;
            ++i;
            return true;
        };
        auto whole = [&](long min, long max) {
            if (!hasValue || !parse_bounded(argv[i + 1], min, max, n)) return false;
            ++i;
            return true;
        };
        // The comma expression stores the value only after a successful parse and then yields
        // true, so that a valid 0, as for the seed, is not mistaken for a failure.
        if (a == "--epochs") ok = whole(1, 10000) && (o.epochs = int(n), true);
        else if (a == "--threads") ok = whole(1, 256) && (o.threads = int(n), true);
        else if (a == "--batch") ok = whole(1, 1 << 20) && (o.batch = int(n), true);
        else if (a == "--seed") ok = whole(0, 0xFFFFFFFFL) && (o.seed = uint32_t(n), true);
        else if (a == "--rate") ok = real(o.rate, 1e-7, 1);
        else if (a == "--lambda") ok = real(o.lambda, 0, 1);
        else if (a == "--scale") ok = real(o.scale, 1, 100000);
        else if (a == "--decay") ok = real(o.decay, 0, 1);
        else if (a == "--held") ok = real(o.heldOut, 0, 0.5);
        else if (a == "--name") {
            // Strictly shorter than NAME_SIZE, which leaves room for the closing zero, so quantise
            // does not cut the name.
            ok = hasValue && std::strlen(argv[i + 1]) < std::size_t(NAME_SIZE);
            if (ok) o.name = argv[++i];
        } else if (a == "--fresh") o.resume = false;
        else if (a == "--no-mirror") o.mirror = false;
        else if (a.rfind("--", 0) == 0) ok = false;
        else o.data.push_back(a);
    }
    if (!ok || o.data.empty()) {
        std::fprintf(stderr,
                     "usage: ixo train OUT.nnue DATA.bin... [--epochs N (20)] [--threads N (1)] [--batch N (16384)]\n"
                     "       [--rate R (0.001)] [--lambda L (0.75)] [--scale S (fitted)] [--decay D (0.01)]\n"
                     "       [--held F (0.02)] [--seed N (1)] [--name TEXT (ixo)] [--fresh] [--no-mirror]\n");
        return 2;
    }
    TrainReport report;
    std::string error;
    if (!train_network(o, report, error)) {
        std::fprintf(stderr, "train: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
