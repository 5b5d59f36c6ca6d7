/*
 * Checks how a personality file is read into the global personality: 43 values taken by position,
 * each behind a label that is ignored, then style values found by label. A typical test builds the
 * file's text from a list of numbers, writes it to the temporary directory, calls read_personality
 * and compares the global, flattened to a list again, with the expected list. The fixture puts the
 * defaults in place before each test, so a value the reading did not reach shows up as its
 * default. The return value tells only whether the file could be opened; a bad value or an early
 * end still gives true.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "eval/personality.h"
#include "search/style.h"

namespace {

// The values as the file holds them, 1 to 43.
std::vector<long long> as_values(const Personality& p) {
    // Elements are long long because the first value goes up to 4294967295 while others can be
    // negative. The first two fields are listed directly, as they do not share the int32_t type of
    // the member pointers below.
    std::vector<long long> v = {p.mainHashSize, p.pawnHashSize};
    // The order here is the file's order: entry 0 is value 3, so value n lands at index n - 1 of
    // the result. A field moved in this list would make the tests compare the wrong positions.
    const int32_t Personality::*rest[] = {
        &Personality::spare3, &Personality::spare4, &Personality::spare5, &Personality::spare6,
        &Personality::spare7, &Personality::spare8, &Personality::spare9, &Personality::spare10,
        &Personality::futilityMargin, &Personality::spare12, &Personality::multiThreatWeight,
        &Personality::singleThreatPenalty, &Personality::earlyQueenPenalty,
        &Personality::rookBlockedPenalty, &Personality::trappedRookPenalty,
        &Personality::rookOnSeventhBonus, &Personality::rookSupportBonus,
        &Personality::rookOpenFileBonus, &Personality::rookHalfOpenFileBonus,
        &Personality::rookBehindPasserBonus, &Personality::trappedBishopPenalty,
        &Personality::bishopHemmedPenalty, &Personality::bishopPairBonus, &Personality::spare26,
        &Personality::isolatedPawnPenalty, &Personality::doubledPawnPenalty,
        &Personality::blockedPawnPenalty, &Personality::unprotectedPawnPenalty,
        &Personality::pawnNeighbourFilePenalty, &Personality::undevelopedMinorPenalty,
        &Personality::kingEndgameWeight, &Personality::shieldBesidePenalty,
        &Personality::shieldTwoAheadPenalty, &Personality::shieldThreeAheadPenalty,
        &Personality::shieldMissingPenalty, &Personality::shieldSideFilePenalty,
        &Personality::shieldOpenFilePenalty, &Personality::shieldKingFileOpenPenalty,
        &Personality::spare41, &Personality::spare42, &Personality::kingFlightPenalty,
    };
    for (auto field : rest)
        v.push_back(p.*field);
    return v;
}

std::vector<long long> default_values() { return as_values(DEFAULT_PERSONALITY); }

// Distinct values, none equal to its default.
std::vector<long long> marked_values(int base) {
    std::vector<long long> v;
    // With base 1 this gives 1024, 256, 1003, 1004 and so on to 1043; with base 2 it gives 1025,
    // 257, 2003 up to 2043. Two bases share no value at the same position, and bases as small as
    // those used here stay below the 32767 limit of the weights.
    for (int i = 1; i <= PERSONALITY_VALUES; ++i)
        v.push_back(i == 1 ? 1023 + base : i == 2 ? 255 + base : 1000 * base + i);
    return v;
}

class PersonalityTest : public testing::Test {
protected:
    void SetUp() override {
        // personality is global, so whatever was in force before the test is kept for TearDown.
        saved = personality;
        personality = DEFAULT_PERSONALITY;
    }
    void TearDown() override {
        personality = saved;
        // GoogleTest runs this after a failed ASSERT too, so the files go away in either case. A
        // path listed twice is harmless: the second removal fails and its result is not looked at.
        for (const std::string& p : written)
            std::remove(p.c_str());
    }

    // Other test processes may share the temporary directory.
    static std::string path(const std::string& name) {
        return testing::TempDir() + "ixo_personality_" + std::to_string(getpid()) + "_" + name;
    }

    std::string write_file(const std::string& name, const std::string& text) {
        const std::string p = path(name);
        // Opening truncates, so a test may write the same name again and again. The temporary
        // stream is closed at the end of the statement, before a caller can read the file.
        std::ofstream(p) << text;
        written.push_back(p);
        return p;
    }

    // label/value lines, the value tokens given as text.
    static std::string pairs(const std::vector<std::string>& tokens, const std::string& label = "x") {
        std::string text;
        for (const std::string& t : tokens)
            text += label + " " + t + "\n";
        return text;
    }

    static std::vector<std::string> texts(const std::vector<long long>& values) {
        std::vector<std::string> out;
        for (long long v : values)
            out.push_back(std::to_string(v));
        return out;
    }

    Personality saved{};
    std::vector<std::string> written;
};

TEST_F(PersonalityTest, DefaultsMatchTheTable) {
    // Written out as numbers rather than taken from DEFAULT_PERSONALITY, so that a changed default
    // or a changed field order is noticed.
    const std::vector<long long> expected = {
        4194303, 65535, 32, 3, 48, 64, 48, 48, 48, 32, 500, 100, 40, 20, 4,
        15, 40, 30, 5, 15, 10, 30, 100, 15, 40, 3, 30, 10, 4, 4,
        4, 7, 4, 6, 9, 18, 20, 21, 24, 28, 20, 10, 8,
    };
    EXPECT_EQ(default_values(), expected);
    EXPECT_EQ(as_values(personality), expected);
}

TEST_F(PersonalityTest, ShippedDefaultIniHoldsTheDefaults) {
    // SetUp has already loaded the defaults, so a reading that did nothing would pass. Spoiling
    // values 11 and 43 shows that the file is read, and to its end.
    personality.futilityMargin = 1;
    personality.kingFlightPenalty = 1;
    ASSERT_TRUE(read_personality(IXO_SOURCE_DIR "/default.ini"));
    EXPECT_EQ(as_values(personality), default_values());
}

TEST_F(PersonalityTest, MissingFileKeepsValuesAndSaysSo) {
    personality.spare4 = 99;
    testing::internal::CaptureStdout();
    const bool opened = read_personality(path("does_not_exist.ini").c_str());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "couldnt open ini file!\n");
    EXPECT_FALSE(opened);
    std::vector<long long> expected = default_values();
    // Index 3 is spare4, the fourth value. The 99 must survive, so a missing file neither changes
    // the values nor resets them to the defaults.
    expected[3] = 99;
    EXPECT_EQ(as_values(personality), expected);
}

TEST_F(PersonalityTest, LabelsAreIgnoredAndWhiteSpaceIsFree) {
    const std::vector<long long> values = marked_values(1);
    const std::string file = write_file("labels_x.ini", pairs(texts(values)));
    testing::internal::CaptureStdout();
    EXPECT_TRUE(read_personality(file.c_str()));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(as_values(personality), values);

    // Any white space between tokens, and nothing read after value 43.
    std::string text;
    for (long long v : marked_values(2))
        text += "\t label-" + std::to_string(v) + "\n\n  " + std::to_string(v) + "   ";
    // A pair behind the 43 whose label names no style value is passed over.
    text += "extra 5\n";
    personality = DEFAULT_PERSONALITY;
    EXPECT_TRUE(read_personality(write_file("spaces.ini", text).c_str()));
    EXPECT_EQ(as_values(personality), marked_values(2));
}

// The style values follow the 43 by their labels, in any order, with
// other labels passed over; a value out of its range ends the reading.
// A file without them leaves the style as it was.
TEST_F(PersonalityTest, StyleValuesAreReadByTheirLabels) {
    // The fixture restores personality alone, so style and evalStyle are put back at the end of
    // this test. The checks in between are EXPECT, since a failing ASSERT would return before the
    // restoring lines.
    const StyleValues savedStyle = style;
    const EvalStyle savedEval = evalStyle;
    select_style("classic");
    const std::string values = pairs(texts(default_values()));
    EXPECT_TRUE(read_personality(write_file("plain.ini", values).c_str()));
    EXPECT_STREQ(style_name(), "classic");
    EXPECT_TRUE(read_personality(
        write_file("style.ini", values + "lateMoveReductionDivisor 300\nnoSuchValue 7\nlateMoveReductionMoves 4\n"
                                         "evaluationNetwork 1\nlateMoveReductionDepth 65\nlateMoveReductionBase 10\n")
            .c_str()));
    EXPECT_EQ(style.lmrDivisor, 300);
    EXPECT_EQ(style.lmrMoves, 4);
    EXPECT_EQ(evalStyle.networkEval, 1);
    EXPECT_EQ(style.lmrDepth, CLASSIC_STYLE.lmrDepth);  // 65 is out of range: the reading ends there
    EXPECT_EQ(style.lmrBase, CLASSIC_STYLE.lmrBase);
    // Values read from a file turn the style's name to "custom", even though the reading ended
    // early.
    EXPECT_STREQ(style_name(), "custom");
    EXPECT_TRUE(select_style("modern"));
    EXPECT_STREQ(style_name(), "modern");
    // Style names are matched with their case.
    EXPECT_FALSE(select_style("Modern"));
    style = savedStyle;
    evalStyle = savedEval;
}

TEST_F(PersonalityTest, BadValueStopsTheReadingThere) {
    std::vector<std::string> tokens = texts(marked_values(1));
    // Index 19 is value 20. Values 1 to 19 are taken from the file, while 20 to 43 keep their
    // defaults although the tokens after "abc" are good.
    tokens[19] = "abc";
    EXPECT_TRUE(read_personality(write_file("abc20.ini", pairs(tokens)).c_str()));
    std::vector<long long> expected = marked_values(1);
    for (int i = 19; i < PERSONALITY_VALUES; ++i)
        expected[i] = default_values()[i];
    EXPECT_EQ(as_values(personality), expected);
}

TEST_F(PersonalityTest, ValueRangesFollowTheFieldTypes) {
    struct Case {
        int index;  // 0-based; 0 is unsigned, 2 a signed spare, 10 on signed weights
        const char* token;
        // The marker can stand for a refusal because no case expects -1 as an accepted value.
        long long value;  // -1 when the token must stop the reading
    };
    // The unsigned value takes a plus sign but no minus, so "-0" is refused there and accepted for
    // the signed spare. Limits are tried on both sides, such as 4294967295 and 4294967296. Weights
    // are held to -32768 to 32767 although their fields are int32_t. A token must be a number to
    // its last character, so "12abc" is refused whole and not read as 12.
    const Case cases[] = {
        {0, "4294967295", 4294967295LL}, {0, "+7", 7},  {0, "0", 0},
        {0, "4294967296", -1},           {0, "-1", -1}, {0, "-0", -1},
        {0, "99999999999999999999999", -1},
        {2, "2147483647", 2147483647LL}, {2, "-2147483648", -2147483648LL},
        {2, "+12", 12},                  {2, "-0", 0},
        {2, "2147483648", -1},           {2, "-2147483649", -1},
        {2, "12abc", -1},                {2, "-", -1},  {2, "+", -1},
        {2, "1e3", -1},                  {2, "0x10", -1}, {2, "--5", -1},
        // A weight the engine reads (a spare like value 3 is read by nothing).
        {10, "32767", 32767},            {10, "-32768", -32768},
        {10, "32768", -1},               {10, "-32769", -1},
        {42, "2147483647", -1},          {12, "-2147483648", -1},
    };
    for (const Case& c : cases) {
        personality = DEFAULT_PERSONALITY;
        std::vector<std::string> tokens = texts(marked_values(1));
        tokens[c.index] = c.token;
        EXPECT_TRUE(read_personality(write_file("range.ini", pairs(tokens)).c_str()));
        std::vector<long long> expected = marked_values(1);
        if (c.value == -1) {
            // Everything from the refused token on stays default. With "32768" at index 10, values
            // 1 to 10 are the marked ones and 11 to 43 the defaults; a refusal at index 0 leaves
            // nothing but defaults.
            for (int i = c.index; i < PERSONALITY_VALUES; ++i)
                expected[i] = default_values()[i];
        } else {
            expected[c.index] = c.value;
        }
        EXPECT_EQ(as_values(personality), expected) << c.token;
    }
}

TEST_F(PersonalityTest, ShortFileSetsWhatItHolds) {
    const std::vector<long long> values = marked_values(1);
    const std::vector<std::string> all = texts(values);
    std::string text = pairs(std::vector<std::string>(all.begin(), all.begin() + 5));
    // A last label without a value sets nothing: the five pairs before it count and value 6 keeps
    // its default.
    text += "dangling-label";
    EXPECT_TRUE(read_personality(write_file("short.ini", text).c_str()));
    std::vector<long long> expected = default_values();
    for (int i = 0; i < 5; ++i)
        expected[i] = values[i];
    EXPECT_EQ(as_values(personality), expected);

    // An empty file can be opened, so the reading reports true and changes nothing.
    personality = DEFAULT_PERSONALITY;
    EXPECT_TRUE(read_personality(write_file("empty.ini", "").c_str()));
    EXPECT_EQ(as_values(personality), default_values());
}

TEST_F(PersonalityTest, SecondFileOverridesOnlyWhatItReaches) {
    const std::vector<long long> first = marked_values(1);
    const std::vector<long long> second = marked_values(2);
    const std::vector<std::string> secondTexts = texts(second);
    ASSERT_TRUE(read_personality(write_file("first.ini", pairs(texts(first))).c_str()));
    ASSERT_TRUE(read_personality(
        write_file("second.ini", pairs(std::vector<std::string>(secondTexts.begin(), secondTexts.begin() + 12))).c_str()));
    // Reading does not reset to the defaults first. The second file ends after 12 pairs, so value
    // 12 becomes 2012 while value 13 stays 1013 from the first.
    std::vector<long long> expected = first;
    for (int i = 0; i < 12; ++i)
        expected[i] = second[i];
    EXPECT_EQ(as_values(personality), expected);
}

TEST_F(PersonalityTest, VeryLongLabelIsOneToken) {
    const std::vector<long long> values = marked_values(3);
    std::string text;
    for (std::size_t i = 0; i < values.size(); ++i) {
        // The long labels stand before value 3 and the last value, 43. A reader that cut a label
        // into pieces would take a piece for the value, which stops the reading there.
        const std::string label = i == 2 || i == 42 ? std::string(100000, 'L') : "x";
        text += label + " " + std::to_string(values[i]) + "\n";
    }
    EXPECT_TRUE(read_personality(write_file("long_label.ini", text).c_str()));
    EXPECT_EQ(as_values(personality), values);
}

}  // namespace
