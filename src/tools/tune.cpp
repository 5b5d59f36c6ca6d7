/*
 * Fits the evaluation's weights to game results. load_tune_set reduces each usable position to the
 * counts of the weights behind its score, so that a score under other weights is a short sum and
 * needs no board. fit_scale then finds the K with which sigmoid(K * score) best predicts the
 * results, and fit_weights moves the weights by gradient descent with that K fixed, using a
 * held-out part to pick the epoch. Loading works on the shared main searcher and the global
 * evalStyle and stays on one thread; the later passes only read the set and are spread over
 * threads by split.
 */
#include "tools/tune.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include "eval/personality.h"
#include "movegen/movegen.h"
#include "platform/platform.h"
#include "search/search.h"
#include "search/style.h"
#include "tools/labelled.h"
#include "search/threads.h"

namespace {

constexpr std::size_t MAX_LINE = 1000;
constexpr int MAX_THREADS = 256;
constexpr int MAX_EPOCHS = 1000000;

double sigmoid(double x) { return 1.0 / (1.0 + std::exp(-x)); }

// Scores a position as a weighted sum, in the same White's view as the results. Parameter i has
// its middlegame weight at w[2 * i] and its endgame weight right after it. Counts of 2 and -1 on
// middlegame weights 10 and 30 give mg = 20 - 30 = -10, which mgFactor then scales.
double linear_score(const TuneSet& set, const TunePosition& p, const std::vector<double>& w) {
    double mg = 0, eg = 0;
    const TuneFeature* f = &set.features[p.first];
    for (int i = 0; i < p.features; ++i) {
        mg += w[2 * f[i].param] * f[i].count;
        eg += w[2 * f[i].param + 1] * f[i].count;
    }
    return mg * p.mgFactor + eg * p.egFactor;
}

// Runs work(begin, end, slot) over the positions split into slots.
template <class Work>
void split(std::size_t count, int threads, Work work) {
    if (threads < 1) threads = 1;
    // Ten positions on three threads become the ranges 0-3, 3-6 and 6-10, ends excluded, without
    // gap or overlap. An empty set still gets one call, with an empty range. The calling thread
    // does slot 0 itself.
    if (std::size_t(threads) > count) threads = count > 0 ? int(count) : 1;
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t)
        pool.emplace_back(work, count * t / threads, count * (t + 1) / threads, t);
    work(std::size_t(0), count / threads, 0);
    for (std::thread& th : pool) th.join();
}

double error_of_scores(const TuneSet& set, double k, int threads) {
    // One sum for each slot, so the threads need no lock. split may use fewer slots than asked
    // for; the spare sums stay 0.
    std::vector<double> sums(threads > 0 ? threads : 1, 0.0);
    split(set.positions.size(), threads, [&](std::size_t b, std::size_t e, int slot) {
        double s = 0;
        for (std::size_t i = b; i < e; ++i) {
            const double d = set.positions[i].result - sigmoid(k * set.positions[i].score);
            s += d * d;
        }
        sums[slot] = s;
    });
    double total = 0;
    for (double s : sums) total += s;
    return set.positions.empty() ? 0 : total / double(set.positions.size());
}

}  // namespace

bool load_tune_set(const char* path, TuneSet& set, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = std::string("cannot read ") + path;
        return false;
    }
    // The quiescence search must stand on the modern evaluation.
    const EvalStyle savedStyle = evalStyle;
    evalStyle.modernEval = 1;
    const SilencedOutput silence;
    std::string line, fen;
    ModernTrace trace;
    while (std::getline(in, line)) {
        ++set.lines;
        double result;
        if (line.size() > MAX_LINE || !parse_labelled_line(line, fen, result)) {
            // Blank lines and comments count in lines alone; an overlong line, or text that does
            // not parse, is unreadable.
            const std::size_t first = line.find_first_not_of(" \t\r");
            if (line.size() > MAX_LINE || (first != std::string::npos && line[first] != '#')) ++set.unreadable;
            continue;
        }
        if (!set_up(main_searcher(), fen.c_str(), SearchMemory::KEEP)) {
            ++set.unreadable;
            continue;
        }
        if (in_check(main_searcher())) {
            ++set.notQuiet;
            continue;
        }
        const int score = evaluate_modern(main_searcher().pos, main_searcher().pawns, &trace);
        // The fit can only stand in for scores that are sums of weighted counts. For other scores
        // the trace would credit weights that did not make the score.
        if (!trace.linear) {
            ++set.byRule;
            continue;
        }
        // Kept only when the quiescence search ends on the static score itself; otherwise the
        // result would be set against a score that pending captures are about to change.
        if (quiescence_score() != below_mates(score)) {
            ++set.notQuiet;
            continue;
        }
        TunePosition p;
        p.first = uint32_t(set.features.size());
        p.features = 0;
        for (int i = 0; i < MODERN_PARAMS; ++i)
            if (trace.count[i] != 0) {
                set.features.push_back({uint16_t(i), trace.count[i]});
                ++p.features;
            }
        // At half of MODERN_PHASE_MAX and normal scale both factors are 0.5. With the scale at
        // half of MODERN_SCALE_NORMAL the endgame factor falls to 0.25 and the middlegame factor
        // stays.
        p.mgFactor = float(trace.phase) / MODERN_PHASE_MAX;
        p.egFactor = float(MODERN_PHASE_MAX - trace.phase) / MODERN_PHASE_MAX * float(trace.scale) /
                     MODERN_SCALE_NORMAL;
        p.result = float(result);
        // Results are White's view, so a score of 50 with Black to move is stored as -50.
        p.score = main_searcher().pos.sideToMove == WHITE ? score : -score;
        set.positions.push_back(p);
    }
    evalStyle = savedStyle;
    return true;
}

// Moves the last n-th of the positions out of set, keeping their order: of 95 positions with n =
// 10, 9 go and 86 stay. n must not be 0. The line counters remain with set.
TuneSet split_off(TuneSet& set, int n) {
    TuneSet part, rest;
    const std::size_t kept = set.positions.size() - set.positions.size() / std::size_t(n);
    for (std::size_t i = 0; i < set.positions.size(); ++i) {
        TuneSet& to = i >= kept ? part : rest;
        TunePosition p = set.positions[i];
        // first is an index into the features of the set that owns the position, so it has to be
        // set anew for the copied run.
        const uint32_t first = uint32_t(to.features.size());
        to.features.insert(to.features.end(), set.features.begin() + p.first,
                           set.features.begin() + p.first + p.features);
        p.first = first;
        to.positions.push_back(p);
    }
    set.features = std::move(rest.features);
    set.positions = std::move(rest.positions);
    return part;
}

std::vector<double> weights_from(const ModernWeight* w) {
    std::vector<double> v(2 * MODERN_PARAMS);
    for (int i = 0; i < MODERN_PARAMS; ++i) {
        v[2 * i] = w[i].mg;
        v[2 * i + 1] = w[i].eg;
    }
    return v;
}

void weights_to(const std::vector<double>& v, ModernWeight* w) {
    // Rounds to the nearest whole number and stops at the ends of int16_t: 12.6 becomes 13, and
    // 40000 becomes 32767 instead of wrapping.
    auto clamp16 = [](double x) {
        const long r = std::lround(x);
        return int16_t(r > 32767 ? 32767 : r < -32768 ? -32768 : r);
    };
    for (int i = 0; i < MODERN_PARAMS; ++i) w[i] = {clamp16(v[2 * i]), clamp16(v[2 * i + 1])};
}

// The mean squared error, as in error_of_scores, but with each score worked out from the given
// weights, so that it follows the fit. An empty set gives 0.
double tune_error(const TuneSet& set, const std::vector<double>& weights, double k, int threads) {
    std::vector<double> sums(threads > 0 ? threads : 1, 0.0);
    split(set.positions.size(), threads, [&](std::size_t b, std::size_t e, int slot) {
        double s = 0;
        for (std::size_t i = b; i < e; ++i) {
            const TunePosition& p = set.positions[i];
            const double d = p.result - sigmoid(k * linear_score(set, p, weights));
            s += d * d;
        }
        sums[slot] = s;
    });
    double total = 0;
    for (double s : sums) total += s;
    return set.positions.empty() ? 0 : total / double(set.positions.size());
}

double fit_scale(const TuneSet& set, int threads) {
    // Golden-section search: the error is unimodal in K.
    double lo = 0.0001, hi = 0.05;
    // The golden ratio's inverse, about 0.618. It places a and b so that after each cut one of
    // them is again a probe point of the smaller interval, and only one new error is needed. At
    // first a is about 0.0192 and b 0.0309; if a is better, hi becomes 0.0309, b takes over 0.0192
    // with its error, and a moves to 0.0119. Sixty cuts leave far less than the six decimals that
    // tune_command prints.
    const double g = (std::sqrt(5.0) - 1) / 2;
    double a = hi - g * (hi - lo), b = lo + g * (hi - lo);
    double ea = error_of_scores(set, a, threads), eb = error_of_scores(set, b, threads);
    for (int i = 0; i < 60; ++i) {
        if (ea < eb) {
            hi = b;
            b = a;
            eb = ea;
            a = hi - g * (hi - lo);
            ea = error_of_scores(set, a, threads);
        } else {
            lo = a;
            a = b;
            ea = eb;
            b = lo + g * (hi - lo);
            eb = error_of_scores(set, b, threads);
        }
    }
    return (lo + hi) / 2;
}

double fit_weights(const TuneSet& set, std::vector<double>& weights, double k, const FitSettings& how) {
    const int threads = how.threads;
    const TuneSet* held = how.held;
    const std::vector<double> start = weights;
    const std::size_t n = weights.size();
    const int slots = threads > 0 ? threads : 1;
    std::vector<double> m(n, 0.0), v(n, 0.0);
    std::vector<std::vector<double>> partial(slots, std::vector<double>(n));
    const double scale = set.positions.empty() ? 0 : 2.0 * k / double(set.positions.size());
    const double beta1 = 0.9, beta2 = 0.999, epsilon = 1e-8;
    double power1 = 1, power2 = 1;
    std::vector<double> best = weights;
    double bestHeld = held ? tune_error(*held, weights, k, threads) : 0;
    int bestEpoch = 0;
    for (int epoch = 1; epoch <= how.epochs; ++epoch) {
        // The workers read weights while they run, and these change only after split has joined
        // the threads. Each worker clears and fills the gradient of its own slot.
        split(set.positions.size(), threads, [&](std::size_t b, std::size_t e, int slot) {
            std::vector<double>& grad = partial[slot];
            std::fill(grad.begin(), grad.end(), 0.0);
            for (std::size_t i = b; i < e; ++i) {
                const TunePosition& p = set.positions[i];
                const double s = sigmoid(k * linear_score(set, p, weights));
                // The squared error's derivative by the score, with 2 * k / N folded into scale. A
                // prediction of 0.6 for a game White won gives (0.6 - 1) * 0.6 * 0.4 = -0.096
                // before scale; being negative, it raises weights with positive counts.
                const double d = (s - p.result) * s * (1 - s) * scale;
                const TuneFeature* f = &set.features[p.first];
                for (int j = 0; j < p.features; ++j) {
                    grad[2 * f[j].param] += d * f[j].count * p.mgFactor;
                    grad[2 * f[j].param + 1] += d * f[j].count * p.egFactor;
                }
            }
        });
        power1 *= beta1;
        power2 *= beta2;
        for (std::size_t i = 0; i < n; ++i) {
            double g = 0;
            for (int t = 0; t < slots; ++t) g += partial[t][i];
            // Pulls toward the starting weights, not toward zero, so a weight the data says little
            // about stays near its old value.
            g += 2 * how.ridge * (weights[i] - start[i]);
            m[i] = beta1 * m[i] + (1 - beta1) * g;
            v[i] = beta2 * v[i] + (1 - beta2) * g * g;
            // Adam's correction for averages that start at 0. In the first epoch m is 0.1 * g and
            // v is 0.001 * g * g; dividing by 0.1 and 0.001 restores g and its square, so the
            // first step is about rate in size whatever the gradient. epsilon prevents 0 / 0 for a
            // weight without a gradient, which then stays put.
            const double mHat = m[i] / (1 - power1), vHat = v[i] / (1 - power2);
            weights[i] -= how.rate * mHat / (std::sqrt(vHat) + epsilon);
        }
        // best begins as the weights passed in, so a reported epoch 0 means that no checked epoch
        // beat them on the held-out set.
        if (held && (epoch % 50 == 0 || epoch == how.epochs)) {
            const double e = tune_error(*held, weights, k, threads);
            if (e < bestHeld) {
                bestHeld = e;
                best = weights;
                bestEpoch = epoch;
            }
        }
        if (how.verbose && (epoch % 100 == 0 || epoch == how.epochs)) {
            std::printf("epoch %d error %.7f", epoch, tune_error(set, weights, k, threads));
            if (held) std::printf(", held out %.7f", tune_error(*held, weights, k, threads));
            std::printf("\n");
            std::fflush(stdout);
        }
    }
    if (held) {
        weights = best;
        if (how.verbose) std::printf("the weights of epoch %d, where the held-out error was lowest\n", bestEpoch);
    }
    return tune_error(set, weights, k, threads);
}

bool write_weights(const char* path, const ModernWeight* w, const std::string& note) {
    std::FILE* out = std::fopen(path, "w");
    if (!out) return false;
    std::fprintf(out,
                 "// The modern evaluation's weights as {middlegame, endgame} pairs, in the\n"
                 "// order of ModernParam. Written by `ixo tune`:\n// %s\n",
                 note.c_str());
    for (int b = 0; b < MODERN_BLOCK_COUNT; ++b) {
        const ModernBlock& block = MODERN_BLOCKS[b];
        std::fprintf(out, "// %s\n", block.name);
        const int perLine = block.count == 32 ? 4 : 8;
        for (int i = 0; i < block.count; ++i) {
            const ModernWeight& x = w[block.first + i];
            std::fprintf(out, "{%d, %d},%s", x.mg, x.eg, (i + 1) % perLine == 0 || i + 1 == block.count ? "\n" : " ");
        }
    }
    // Buffered text may first meet a full disk here, so the close has to succeed before the file
    // counts as written.
    return std::fclose(out) == 0;
}

int tune_command(int argc, char** argv) {
    // argv[0] is "tune".
    const char* data = nullptr;
    const char* outFile = "modern_weights.inc";
    long epochs = 1000, threads = long(std::thread::hardware_concurrency());
    if (threads < 1) threads = 1;
    double rate = 0.1, ridge = 1e-7;
    bool ok = true;
    int positional = 0;
    for (int i = 1; i < argc && ok; ++i) {
        const std::string a = argv[i];
        // An option that comes last, without its value, fails this test and ends in the "--"
        // branch, which refuses it.
        if (a == "--epochs" && i + 1 < argc)
            ok = parse_bounded(argv[++i], 0, MAX_EPOCHS, epochs);
        else if (a == "--threads" && i + 1 < argc)
            ok = parse_bounded(argv[++i], 1, MAX_THREADS, threads);
        else if (a == "--rate" && i + 1 < argc) {
            char* end = nullptr;
            rate = std::strtod(argv[++i], &end);
            // Refuses an empty value and one with trailing text such as "0.1x"; a NaN fails the
            // comparisons.
            ok = end != argv[i] && *end == '\0' && rate > 0 && rate <= 100;
        } else if (a == "--ridge" && i + 1 < argc) {
            char* end = nullptr;
            ridge = std::strtod(argv[++i], &end);
            ok = end != argv[i] && *end == '\0' && ridge >= 0 && ridge <= 1;
        } else if (a.rfind("--", 0) == 0)
            ok = false;
        else if (positional == 0)
            data = argv[i], ++positional;
        else if (positional == 1)
            outFile = argv[i], ++positional;
        else
            ok = false;
    }
    if (!ok || data == nullptr) {
        std::fprintf(stderr, "usage: ixo tune DATAFILE [OUTFILE] [--epochs N] [--threads N] [--rate R] [--ridge L]\n"
                             "  OUTFILE modern_weights.inc, epochs 1000, threads all cores, rate 0.1, ridge 1e-7\n");
        return 2;
    }
    TuneSet set;
    std::string error;
    if (!load_tune_set(data, set, error)) {
        std::fprintf(stderr, "tune: %s\n", error.c_str());
        return 1;
    }
    std::printf("%ld lines: %zu positions, %ld unreadable, %ld not quiet, %ld scored by rule\n", set.lines,
                set.positions.size(), set.unreadable, set.notQuiet, set.byRule);
    if (set.positions.empty()) {
        std::fprintf(stderr, "tune: no position to fit\n");
        return 1;
    }
    const int t = int(threads);
    // K has to be settled before the weights move: doubling the weights and halving K gives the
    // same predictions, so the two cannot be told apart if both are free.
    const double k = fit_scale(set, t);
    // The last tenth is held out: the fit is judged on games it did not see.
    const TuneSet held = split_off(set, 10);
    std::vector<double> weights = weights_from(modernWeights);
    const double before = tune_error(set, weights, k, t), heldBefore = tune_error(held, weights, k, t);
    std::printf("K %.6f; error before: %.7f fitted set (%zu), %.7f held out (%zu)\n", k, before,
                set.positions.size(), heldBefore, held.positions.size());
    std::fflush(stdout);
    FitSettings how;
    how.epochs = int(epochs);
    how.threads = t;
    how.rate = rate;
    how.ridge = ridge;
    how.verbose = true;
    how.held = &held;
    fit_weights(set, weights, k, how);
    ModernWeight rounded[MODERN_PARAMS];
    weights_to(weights, rounded);
    // Measured on the rounded weights turned back into doubles, because those whole numbers are
    // what the file will hold.
    const double after = tune_error(set, weights_from(rounded), k, t);
    const double heldAfter = tune_error(held, weights_from(rounded), k, t);
    std::printf("error after (rounded weights): %.7f fitted set, %.7f held out\n", after, heldAfter);
    char note[320];
    // The line break inside the note brings its own comment mark, since write_weights puts one
    // only before the note's first line.
    std::snprintf(note, sizeof note,
                  "%zu positions fitted, %zu held out, K %.6f, %ld epochs, rate %g, ridge %g;\n"
                  "// error before %.7f (held out %.7f), after %.7f (%.7f).",
                  set.positions.size(), held.positions.size(), k, epochs, rate, ridge, before, heldBefore, after,
                  heldAfter);
    if (!write_weights(outFile, rounded, note)) {
        std::fprintf(stderr, "tune: cannot write %s\n", outFile);
        return 1;
    }
    std::printf("weights written to %s\n", outFile);
    return 0;
}
