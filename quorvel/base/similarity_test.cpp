#include "similarity.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace quorvel::similarity {
namespace {

struct Case {
    std::string a, b;
    double expected;
};

// Expected values from python3-levenshtein: 100 * Levenshtein.ratio(a, b), which is the
// normalised indel similarity.
TEST(Ratio, MatchesNormalisedIndelSimilarity) {
    const std::vector<Case> cases = {
        {"this is a test", "this is a test!", 96.55172413793103},
        {"fuzzy wuzzy was a bear", "wuzzy fuzzy was a bear", 90.9090909090909},
        {"kitten", "sitting", 61.53846153846154},
        {"", "abc", 0.0},
        {"", "", 100.0},
        {"abc", "abc", 100.0},
        {"Müller", "Mueller", 76.92307692307693},
        {"Straße", "Strasse", 76.92307692307693},
        {"日本語テキスト", "日本テキスト", 92.3076923076923},
        {"Order ID", "order_id", 50.0},
        {"Amount", "Amnt", 80.0},
        // Across the 64-bit word boundary and over several words.
        {std::string(64, 'x'), std::string(63, 'x') + "y", 98.4375},
        {std::string(70, 'a') + std::string(10, 'b'), std::string(10, 'b') + std::string(70, 'a'),
         87.5},
        {[] {
             std::string s;
             for (int i = 0; i < 13; ++i) s += "abcdefghij";
             return s;
         }(),
         [] {
             std::string s;
             for (int i = 0; i < 12; ++i) s += "abcdefghij";
             return s + "xyz";
         }(),
         94.86166007905138},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(ratio(c.a, c.b), c.expected, 1e-9) << c.a << " / " << c.b;
        EXPECT_NEAR(ratio(c.b, c.a), c.expected, 1e-9) << c.b << " / " << c.a;
    }
}

TEST(Ratio, ScoreBelowCutoffIsZero) {
    EXPECT_EQ(ratio("kitten", "sitting", 61.6), 0);
    EXPECT_NEAR(ratio("kitten", "sitting", 61.5), 61.53846153846154, 1e-9);
    EXPECT_EQ(ratio("abc", "abc", 100), 100);
}

// The bit-parallel LCS against the textbook dynamic programme, on random texts of a small
// alphabet so that there are many matches, with lengths around and past 64 and 128.
TEST(LcsLength, AgreesWithDynamicProgramme) {
    std::mt19937 rng(7);
    auto random_text = [&](size_t n) {
        std::u32string s;
        for (size_t i = 0; i < n; ++i) s += char32_t(U'a' + rng() % 4 + (rng() % 9 == 0 ? 900 : 0));
        return s;
    };
    for (int round = 0; round < 300; ++round) {
        std::u32string a = random_text(rng() % 200), b = random_text(rng() % 200);
        std::vector<std::vector<size_t>> dp(a.size() + 1, std::vector<size_t>(b.size() + 1));
        for (size_t i = 1; i <= a.size(); ++i) {
            for (size_t j = 1; j <= b.size(); ++j) {
                dp[i][j] = a[i - 1] == b[j - 1] ? dp[i - 1][j - 1] + 1
                                                : std::max(dp[i - 1][j], dp[i][j - 1]);
            }
        }
        ASSERT_EQ(lcs_length(a, b), dp[a.size()][b.size()]) << "round " << round;
    }
}

TEST(Decode, CodePointsAndInvalidBytes) {
    EXPECT_EQ(decode("aé€😀"), U"aé€😀");
    // A stray continuation byte, a truncated sequence and an overlong slash each stand
    // for themselves and never for a real character.
    EXPECT_EQ(decode("a\x80"), std::u32string(U"a") + char32_t(0xDC80 + 0x80));
    EXPECT_EQ(decode("\xC3"), std::u32string(1, char32_t(0xDC80 + 0xC3)));
    EXPECT_EQ(decode("\xC0\xAF").size(), 2u);
    EXPECT_NE(ratio("\xC3", "\xC4"), 100);
}

// Worked by hand: the best of every window as long as the shorter text, and of the
// shorter prefixes and suffixes.
TEST(PartialRatio, WindowsPrefixesAndSuffixes) {
    const std::vector<Case> cases = {
        {"this is a test", "this is a test!", 100},  // RapidFuzz's documented example
        {"abcd", "cdxxxxxx", 200.0 * 2 / 6},         // best is the prefix "cd"
        {"abcd", "xxxxxxab", 200.0 * 2 / 6},         // best is the suffix "ab"
        {"abcd", "xxabcdxx", 100},
        {"", "", 100},
        {"", "abc", 0},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(partial_ratio(c.a, c.b), c.expected, 1e-9) << c.a << " / " << c.b;
        EXPECT_NEAR(partial_ratio(c.b, c.a), c.expected, 1e-9) << c.b << " / " << c.a;
    }
}

TEST(TokenRatios, DocumentedExamples) {
    EXPECT_EQ(token_sort_ratio("fuzzy wuzzy was a bear", "wuzzy fuzzy was a bear"), 100);
    EXPECT_EQ(token_set_ratio("fuzzy was a bear", "fuzzy fuzzy was a bear"), 100);
    // No shared word: "Amount" against "amount", lcs 5 of 12 characters.
    EXPECT_NEAR(token_set_ratio("Amount", "amount"), 100.0 * 10 / 12, 1e-9);
    // Shared "paid" (4): "paid date" against "paid total" differ only in "date" and
    // "total" (lcs 1, distance 7 of 19) -> 63.16, above "paid" against "paid date"
    // (distance 5 of 13 -> 61.54) and "paid" against "paid total" (6 of 14).
    EXPECT_NEAR(token_set_ratio("date paid", "paid total"), 100.0 - 100.0 * 7 / 19, 1e-9);
    EXPECT_EQ(partial_token_ratio("a b", "b c"), 100);
}

// Each expected value is worked out in its comment from the parts WRatio combines.
TEST(WRatio, WorkedCases) {
    const std::vector<Case> cases = {
        // Documented example: lengths 14 and 21 (ratio 1.5, so the partial branch with
        // scale 0.9); the shared words make partial_token_ratio 100: 100 * 0.95 * 0.9.
        {"this is a test", "this is a new test!!!", 85.5},
        // Length ratio 1: token_sort_ratio is 100, scaled by 0.95, beats ratio 90.9.
        {"fuzzy wuzzy was a bear", "wuzzy fuzzy was a bear", 95},
        // Length ratio 1, no shared word: ratio 83.33 beats every token score * 0.95.
        {"Amount", "amount", 100.0 * 10 / 12},
        // Lengths 8 and 24 (ratio 3, scale 0.9): "Order ID" is a window: 100 * 0.9.
        {"Order ID", "Customer Order ID Number", 90},
        // Lengths 2 and 31 (ratio 15.5, scale 0.6): "id" is a window: 100 * 0.6, above
        // partial_token_ratio's 100 * 0.95 * 0.6 = 57 and ratio 12.1.
        {"id", "customer identification number", 60},
        // Lengths 4 and 5: ratio = 2*4/9; token scores are the same ratio * 0.95.
        {"date", "dates", 800.0 / 9},
        {"", "abc", 0},
        {"", "", 0},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(wratio(c.a, c.b), c.expected, 1e-9) << c.a << " / " << c.b;
        EXPECT_NEAR(wratio(c.b, c.a), c.expected, 1e-9) << c.b << " / " << c.a;
    }
}

TEST(WRatio, ScoreBelowCutoffIsZero) {
    EXPECT_EQ(wratio("Amount", "amount", 84), 0);
    EXPECT_NEAR(wratio("Amount", "amount", 83), 100.0 * 10 / 12, 1e-9);
    EXPECT_EQ(wratio("this is a test", "this is a new test!!!", 86), 0);
}

}  // namespace
}  // namespace quorvel::similarity
