/*
 * Holds the search's style values and changes them by preset name, by label or from a personality
 * file. style_settings turns each row of the two style lists into a pointer into the global style
 * or evalStyle, so a write through a setting changes that global at once. The preset in force is
 * not stored: style_name finds it by comparing values.
 */
#include "search/style.h"

#include <strings.h>

#include <cstdio>
#include <fstream>
#include <string>

StyleValues style = CLASSIC_STYLE;

namespace {

template <typename Values, std::size_t N>
bool same_values(const Values& a, const Values& b, const StyleRow<Values> (&rows)[N]) {
    for (const StyleRow<Values>& r : rows)
        if (a.*r.field != b.*r.field) return false;
    return true;
}

// After the positional values: "label value" pairs, each setting the style
// value it names. A pair of another label is passed over; a bad value ends
// the reading, as in the positional part.
void read_style_values(std::istream& in) {
    const auto settings = style_settings();
    std::string label, token;
    while (in >> label >> token) {
        for (const StyleSetting& s : settings) {
            if (label != s.label) continue;
            int32_t value;
            // Pairs set before a bad one stay set: "lateMoveReductionDepth 0" is below its minimum
            // of 1 and ends the reading there.
            if (!parse_int32(token, value) || value < s.min || value > s.max) return;
            *s.value = value;
        }
    }
}

}  // namespace

std::array<StyleSetting, STYLE_SETTINGS> style_settings() {
    std::array<StyleSetting, STYLE_SETTINGS> settings{};
    // Runs on through both loops, so the evaluation's rows land after the search's and fill the
    // array exactly.
    int i = 0;
    for (const StyleRow<StyleValues>& r : SEARCH_STYLE_ROWS) settings[i++] = {r.label, &(style.*r.field), r.min, r.max};
    for (const StyleRow<EvalStyle>& r : EVAL_STYLE_ROWS) settings[i++] = {r.label, &(evalStyle.*r.field), r.min, r.max};
    return settings;
}

bool find_style_setting(const char* label, StyleSetting& setting) {
    for (const StyleSetting& s : style_settings())
        if (strcasecmp(s.label, label) == 0) {
            // The copy outlives the temporary array, as its value pointer leads to a global.
            setting = s;
            return true;
        }
    return false;
}

bool select_style(const char* name) {
    const std::string n = name;
    if (n == "classic") {
        style = CLASSIC_STYLE;
        evalStyle = CLASSIC_EVAL;
    } else if (n == "modern") {
        style = MODERN_STYLE;
        evalStyle = MODERN_EVAL;
    } else {
        return false;
    }
    return true;
}

const char* style_name() {
    // Both parts must match: classic with only lmrMoves raised to 3 is "custom".
    if (same_values(style, CLASSIC_STYLE, SEARCH_STYLE_ROWS) && same_values(evalStyle, CLASSIC_EVAL, EVAL_STYLE_ROWS))
        return "classic";
    if (same_values(style, MODERN_STYLE, SEARCH_STYLE_ROWS) && same_values(evalStyle, MODERN_EVAL, EVAL_STYLE_ROWS))
        return "modern";
    return "custom";
}

bool read_personality(const char* fileName) {
    std::ifstream in(fileName);
    if (!in) {
        std::printf("couldnt open ini file!\n");
        return false;
    }
    if (read_personality_values(in)) read_style_values(in);
    return true;
}
