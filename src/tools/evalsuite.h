// The static evaluation over a file of positions, one score per position
// from White's view, so that evaluation changes can be compared position by
// position.
#pragma once

// Reads tests/NAME.epd and writes the scores to tests/evals.epd.
void run_eval_suite(const char* name);
