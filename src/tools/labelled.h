// Labelled positions, the tuner's food: one position a line, its FEN and
// the result of the game it came from (White's view), as the data
// generator writes them and the tuner reads them.
#pragma once

#include <string>

#include "position/position.h"

// "FEN [1.0]": the FEN's first four fields, then the result in brackets.
std::string format_labelled_line(const Position& p, double whiteResult);

// Splits a line into its FEN and its result, the last token: [1.0], [0.5]
// or [0.0] (brackets optional), 1-0, 1/2-1/2 or 0-1. False for a blank
// line, a comment (#), a line without a FEN or without a result.
bool parse_labelled_line(const std::string& line, std::string& fen, double& whiteResult);

// The quiescence score of the position on the board for the side to move,
// searched from an empty private table, so that no deeper result stored by
// an earlier search stands in for it. Leaves the main table as it was.
int quiescence_score();

// While one lives, standard output goes nowhere: the search's thinking
// lines and read_fen's refusals would swamp the terminal.
class SilencedOutput {
public:
    SilencedOutput();
    ~SilencedOutput();
    SilencedOutput(const SilencedOutput&) = delete;
    SilencedOutput& operator=(const SilencedOutput&) = delete;

private:
    int savedOut;
    int devNull;
};
