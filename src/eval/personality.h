// The 43 tunable integers that shape the engine's play: hash sizes, the
// futility margin and the evaluation weights. Read from "default.ini" and
// an optional second file, positionally; labels are ignored. The style
// values that may follow them are read by their labels: the evaluation's
// two here, the search's in search/style.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>

struct Personality {
    uint32_t mainHashSize;
    uint32_t pawnHashSize;
    int32_t spare3, spare4, spare5, spare6, spare7, spare8, spare9, spare10;
    int32_t futilityMargin;
    int32_t spare12;
    int32_t multiThreatWeight;
    int32_t singleThreatPenalty;
    int32_t earlyQueenPenalty;
    int32_t rookBlockedPenalty;
    int32_t trappedRookPenalty;
    int32_t rookOnSeventhBonus;
    int32_t rookSupportBonus;
    int32_t rookOpenFileBonus;
    int32_t rookHalfOpenFileBonus;
    int32_t rookBehindPasserBonus;
    int32_t trappedBishopPenalty;
    int32_t bishopHemmedPenalty;
    int32_t bishopPairBonus;
    int32_t spare26;
    int32_t isolatedPawnPenalty;
    int32_t doubledPawnPenalty;
    int32_t blockedPawnPenalty;
    int32_t unprotectedPawnPenalty;
    int32_t pawnNeighbourFilePenalty;
    int32_t undevelopedMinorPenalty;
    int32_t kingEndgameWeight;
    int32_t shieldBesidePenalty;
    int32_t shieldTwoAheadPenalty;
    int32_t shieldThreeAheadPenalty;
    int32_t shieldMissingPenalty;
    int32_t shieldSideFilePenalty;
    int32_t shieldOpenFilePenalty;
    int32_t shieldKingFileOpenPenalty;
    int32_t spare41;
    int32_t spare42;
    int32_t kingFlightPenalty;
};
static_assert(sizeof(Personality) == 43 * 4);

constexpr int PERSONALITY_VALUES = 43;
// A signed value the engine reads lies in -32768..32767 (a spare may hold
// any 32-bit value); beyond it the evaluation's arithmetic could overflow.
constexpr int32_t PERSONALITY_WEIGHT_LIMIT = 32767;

extern Personality personality;
extern const Personality DEFAULT_PERSONALITY;

// Reads the positional values of a personality file, each with the label
// before it. A value that is not a number (or out of range) stops the
// reading there, leaving it and all that follow as they were (false).
// After all of them (true) the stream stands where the labelled style
// values begin.
bool read_personality_values(std::istream& in);
// A whole token of decimal digits with an optional sign, within int32_t.
bool parse_int32(const std::string& text, int32_t& value);

// A style value's row: its label (in personality files and as a hidden
// UCI option), its field, its range and its value in the classic and the
// modern preset. The evaluation's style values below and the search's are
// each one list of rows, from which their presets and checks come.
template <typename Values>
struct StyleRow {
    const char* label;
    int32_t Values::*field;
    int32_t min, max;
    int32_t classic, modern;
};

template <typename Values, std::size_t N>
constexpr Values style_preset(const StyleRow<Values> (&rows)[N], bool modern) {
    Values v{};
    for (const StyleRow<Values>& r : rows) v.*r.field = modern ? r.modern : r.classic;
    return v;
}

// Every field has exactly one row, and both presets lie in their ranges.
template <typename Values, std::size_t N>
constexpr bool style_rows_are_whole(const StyleRow<Values> (&rows)[N]) {
    if (N * sizeof(int32_t) != sizeof(Values)) return false;
    for (std::size_t i = 0; i < N; ++i) {
        const StyleRow<Values>& r = rows[i];
        if (r.min > r.max || r.classic < r.min || r.classic > r.max || r.modern < r.min || r.modern > r.max)
            return false;
        for (std::size_t j = 0; j < i; ++j)
            if (rows[j].field == r.field) return false;
    }
    return true;
}

// The evaluation's part of the playing style.
struct EvalStyle {
    // 0 the classic evaluation, 1 the modern one (eval/modern.h).
    int32_t modernEval;
    // The network (nnue/network.h) evaluates in place of the hand-written
    // evaluation of either style (1 on).
    int32_t networkEval;
};
constexpr StyleRow<EvalStyle> EVAL_STYLE_ROWS[] = {
    // label, field, min, max, classic, modern
    {"modernEvaluation",                 &EvalStyle::modernEval,              0, 1, 0, 1},
    {"evaluationNetwork",                &EvalStyle::networkEval,             0, 1, 0, 1},
};
static_assert(style_rows_are_whole(EVAL_STYLE_ROWS), "each evaluation style value needs one row, in range");
constexpr EvalStyle CLASSIC_EVAL = style_preset(EVAL_STYLE_ROWS, false);
constexpr EvalStyle MODERN_EVAL = style_preset(EVAL_STYLE_ROWS, true);

extern EvalStyle evalStyle;
