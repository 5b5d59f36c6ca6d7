// The static evaluation over a file of positions, one score per position
// from White's view, so that evaluation changes can be compared position by
// position.
#pragma once

// Reads tests/NAME.epd and writes the scores to tests/evals.epd, one line
// for each line that is neither a comment nor blank: a position that is
// too long or that read_fen refuses gets "?" in place of its score.
void run_eval_suite(const char* name);
