// The tuner of the modern evaluation (Texel's method). Each labelled
// position is scored by the quiescence search; positions where that score
// is not the static one, or where a rule instead of the weights scored
// it, are left out. The rest are kept as their traces, so that the
// evaluation becomes a linear model: per position, the sum over its
// features of (middlegame weight x phase + endgame weight x (1 - phase) x
// scale) x count. The scale K of the logistic win probability
// 1 / (1 + exp(-K x score)) is fitted first, with the weights as they are;
// then the weights, by Adam over the mean squared error against the
// results.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "eval/modern.h"

struct TuneFeature {
    uint16_t param;
    int16_t count;
};

struct TunePosition {
    uint32_t first;      // index of its first feature
    uint16_t features;
    float mgFactor;      // phase / 24
    float egFactor;      // (1 - phase / 24) x scale / 64
    float result;        // for White: 1, 0.5, 0
    int32_t score;       // White's view, by the weights it was loaded with
};

struct TuneSet {
    std::vector<TuneFeature> features;
    std::vector<TunePosition> positions;
    long lines = 0;      // read, blank and comment lines included
    long unreadable = 0; // no result, or a FEN the engine refuses
    long notQuiet = 0;   // in check, or the quiescence score differs
    long byRule = 0;     // scored by a rule, not by the weights
};

// Reads the file into the set with the weights in force; false with a
// message when it cannot be opened.
bool load_tune_set(const char* path, TuneSet& set, std::string& error);

// Moves the last n-th of the positions (n >= 2) into a set of its own, to
// check the fit on positions it was not fitted to. The generator writes a
// game's positions together, so these come from other games.
TuneSet split_off(TuneSet& set, int n);

// Weights as the tuner holds them: middlegame then endgame of each param.
std::vector<double> weights_from(const ModernWeight* w);
void weights_to(const std::vector<double>& v, ModernWeight* w);

// Mean squared error of the set under the weights, on up to `threads`
// threads.
double tune_error(const TuneSet& set, const std::vector<double>& weights, double k, int threads);
// The K that minimises the error with the weights as loaded.
double fit_scale(const TuneSet& set, int threads);
struct FitSettings {
    int epochs = 1000;
    int threads = 1;
    double rate = 0.1;
    // Weight of a penalty on the squared distance of every weight from
    // where the fit started: with few games behind many weights, it keeps
    // the rarely seen ones near their sensible starting values.
    double ridge = 0;
    bool verbose = false;
    // With a held-out set, the weights returned are those of the epoch (a
    // multiple of 50) where its error was lowest.
    const TuneSet* held = nullptr;
};

// Adam over the whole set; returns the fitted set's error at the weights
// it leaves.
double fit_weights(const TuneSet& set, std::vector<double>& weights, double k, const FitSettings& how);

// The weights as the source file the build compiles in, with a header
// saying where they came from. False when the file cannot be written.
bool write_weights(const char* path, const ModernWeight* w, const std::string& note);

// The command: ixo tune DATAFILE [OUTFILE] [--epochs N] [--threads N]
// [--rate R] [--ridge L].
int tune_command(int argc, char** argv);
