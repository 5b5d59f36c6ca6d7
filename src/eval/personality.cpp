#include "eval/personality.h"

#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>

namespace {

// Kept as a constant expression so that both records below are filled
// before any other start-up code can read them.
constexpr Personality DEFAULTS = {
    4194303, 65535,                      // mainHashSize, pawnHashSize
    32, 3, 48, 64, 48, 48, 48, 32,       // spare3 .. spare10
    500,                                 // futilityMargin
    100,                                 // spare12
    40, 20, 4,                           // threats, early queen
    15, 40, 30, 5, 15, 10, 30,           // rooks
    100, 15, 40,                         // bishops
    3,                                   // spare26
    30, 10, 4, 4, 4,                     // pawns
    7, 4,                                // development, king in the ending
    6, 9, 18, 20, 21, 24, 28,            // king shield
    20, 10,                              // spare41, spare42
    8,                                   // kingFlightPenalty
};

// The file is positional: values 1 and 2 are unsigned, the rest signed,
// in the order of the record.
constexpr uint32_t Personality::*UNSIGNED_FIELDS[] = {
    &Personality::mainHashSize,
    &Personality::pawnHashSize,
};

constexpr int32_t Personality::*SIGNED_FIELDS[] = {
    &Personality::spare3,
    &Personality::spare4,
    &Personality::spare5,
    &Personality::spare6,
    &Personality::spare7,
    &Personality::spare8,
    &Personality::spare9,
    &Personality::spare10,
    &Personality::futilityMargin,
    &Personality::spare12,
    &Personality::multiThreatWeight,
    &Personality::singleThreatPenalty,
    &Personality::earlyQueenPenalty,
    &Personality::rookBlockedPenalty,
    &Personality::trappedRookPenalty,
    &Personality::rookOnSeventhBonus,
    &Personality::rookSupportBonus,
    &Personality::rookOpenFileBonus,
    &Personality::rookHalfOpenFileBonus,
    &Personality::rookBehindPasserBonus,
    &Personality::trappedBishopPenalty,
    &Personality::bishopHemmedPenalty,
    &Personality::bishopPairBonus,
    &Personality::spare26,
    &Personality::isolatedPawnPenalty,
    &Personality::doubledPawnPenalty,
    &Personality::blockedPawnPenalty,
    &Personality::unprotectedPawnPenalty,
    &Personality::pawnNeighbourFilePenalty,
    &Personality::undevelopedMinorPenalty,
    &Personality::kingEndgameWeight,
    &Personality::shieldBesidePenalty,
    &Personality::shieldTwoAheadPenalty,
    &Personality::shieldThreeAheadPenalty,
    &Personality::shieldMissingPenalty,
    &Personality::shieldSideFilePenalty,
    &Personality::shieldOpenFilePenalty,
    &Personality::shieldKingFileOpenPenalty,
    &Personality::spare41,
    &Personality::spare42,
    &Personality::kingFlightPenalty,
};

static_assert(std::size(UNSIGNED_FIELDS) + std::size(SIGNED_FIELDS) == PERSONALITY_VALUES);

constexpr int32_t Personality::*SPARE_FIELDS[] = {
    &Personality::spare3, &Personality::spare4,  &Personality::spare5,  &Personality::spare6,
    &Personality::spare7, &Personality::spare8,  &Personality::spare9,  &Personality::spare10,
    &Personality::spare12, &Personality::spare26, &Personality::spare41, &Personality::spare42,
};

// Nothing reads the spares, so they may hold any 32-bit value; a weight the
// engine uses is summed and multiplied in plain int and must stay small.
bool within_use(int32_t Personality::*field, int32_t value) {
    for (auto spare : SPARE_FIELDS)
        if (field == spare) return true;
    return value >= -PERSONALITY_WEIGHT_LIMIT - 1 && value <= PERSONALITY_WEIGHT_LIMIT;
}

// A whole token of decimal digits with an optional sign, whose magnitude
// is at most the limit for its sign. Accumulation stops at the limit, so
// no intermediate value can overflow.
bool parse_decimal(const std::string& text, bool allowMinus, uint64_t positiveLimit,
                   uint64_t negativeLimit, bool& negative, uint64_t& magnitude) {
    std::size_t i = 0;
    negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (negative && !allowMinus)
        return false;
    if (i == text.size())
        return false;
    const uint64_t limit = negative ? negativeLimit : positiveLimit;
    magnitude = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return false;
        magnitude = magnitude * 10 + uint64_t(c - '0');
        if (magnitude > limit)
            return false;
    }
    return true;
}

bool parse_unsigned(const std::string& text, uint32_t& value) {
    bool negative;
    uint64_t magnitude;
    if (!parse_decimal(text, false, UINT32_MAX, 0, negative, magnitude))
        return false;
    value = static_cast<uint32_t>(magnitude);
    return true;
}

bool parse_signed(const std::string& text, int32_t& value) {
    bool negative;
    uint64_t magnitude;
    if (!parse_decimal(text, true, uint64_t(INT32_MAX), uint64_t(INT32_MAX) + 1, negative, magnitude))
        return false;
    value = negative ? static_cast<int32_t>(-static_cast<int64_t>(magnitude)) : static_cast<int32_t>(magnitude);
    return true;
}

// The label is one token of any length; its text carries no meaning.
bool read_pair(std::istream& in, std::string& value) {
    std::string label;
    return static_cast<bool>(in >> label >> value);
}

}  // namespace

const Personality DEFAULT_PERSONALITY = DEFAULTS;
Personality personality = DEFAULTS;
EvalStyle evalStyle = CLASSIC_EVAL;

bool parse_int32(const std::string& text, int32_t& value) { return parse_signed(text, value); }

bool read_personality_values(std::istream& in) {
    // Values are taken one at a time, so a bad one leaves it and all that
    // follow as they were.
    std::string token;
    for (auto field : UNSIGNED_FIELDS) {
        uint32_t value;
        if (!read_pair(in, token) || !parse_unsigned(token, value)) return false;
        personality.*field = value;
    }
    for (auto field : SIGNED_FIELDS) {
        int32_t value;
        if (!read_pair(in, token) || !parse_signed(token, value) || !within_use(field, value)) return false;
        personality.*field = value;
    }
    return true;
}
