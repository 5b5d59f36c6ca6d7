// The network trainer: the float form of the network in nnue/network.h,
// fitted by AdamW to packed positions (train/packed.h). Each position's
// target blends the search score, as a win chance sigmoid(score / S), with
// the game's result by lambda; the loss is the squared distance of the
// network's win chance from it. The last part of the data (other games)
// is held out and its loss printed each epoch; after each epoch a
// checkpoint (the floats and the optimiser's state) and the quantised
// network are written, and a run started again from its checkpoint goes
// on from the next epoch.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "train/packed.h"

struct TrainSettings {
    std::vector<std::string> data;
    std::string output;        // the quantised network
    std::string name = "ixo";  // stored in the network
    int epochs = 20;
    int threads = 1;
    int batch = 16384;
    double rate = 0.001;       // at the start; cosine down to rate * finalRate
    double finalRate = 0.05;
    double decay = 0.01;       // AdamW's weight decay
    double lambda = 0.75;      // weight of the score in the target
    double scale = 0;          // S; 0 fits it to the results
    double heldOut = 0.02;     // the part of the data held out
    uint32_t seed = 1;
    bool resume = true;        // go on from OUTPUT.ckpt when it fits
    bool mirror = true;        // half the positions read with the files turned round
};

struct TrainReport {
    long trained = 0, held = 0, refused = 0;
    double scale = 0;
    std::vector<double> trainLoss, heldLoss;  // per epoch run
};

// False with a message when the data cannot be read, no position is
// usable, or a file cannot be written.
bool train_network(const TrainSettings& settings, TrainReport& report, std::string& error);

// ixo train OUT.nnue DATA.bin... [--epochs N] [--threads N] [--batch N]
// [--rate R] [--lambda L] [--scale S] [--decay D] [--held F] [--seed N]
// [--name TEXT] [--fresh] [--no-mirror].
int train_command(int argc, char** argv);
