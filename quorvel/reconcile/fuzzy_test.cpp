/*
 * Checks the name matcher, the pairing of leftover rows and the step that reads those leftovers
 * from database tables. The random tests send generated rows through run() to match_arrays() and
 * compare the result, sorted by triples(), with brute_force(), a slow second implementation of the
 * same rules; scores must be exactly equal. The other tests use small inputs worked out by hand
 * and also pin the wording of errors and warnings. Limits come from environment variables, so a
 * ScopedEnv has to be alive while the matcher runs.
 */
#include "fuzzy.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <tuple>

#include "errors.h"
#include "similarity.h"

namespace quorvel::fuzzy {
namespace {

using ::testing::HasSubstr;

// Sets an environment variable for the life of the object.
class ScopedEnv {
  public:
    // Keeps the name as a bare pointer, so the text must outlive the object; the tests pass
    // literals. The old value is copied before setenv() runs, because the pointer from getenv()
    // may not survive a change of the environment.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        setenv(name, value, 1);
    }
    // Runs also when an ASSERT returns early or an exception leaves the test, so a limit does not
    // leak into the next test. An empty old_ means the variable was not set, which is different
    // from set to an empty text.
    ~ScopedEnv() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

  private:
    const char* name_;
    std::optional<std::string> old_;
};

// The digits after the point give the scale and the text without the point gives the whole number:
// "0.01" has 4 - 1 - 1 = 2 decimals and leaves "001", so the result is Decimal(1, 2).
Decimal dec(const char* text) {
    // Only the small tolerances the tests use: "0", "0.01", "1.5" and so on.
    std::string s(text);
    size_t point = s.find('.');
    int scale = point == std::string::npos ? 0 : int(s.size() - point - 1);
    if (point != std::string::npos) s.erase(point, 1);
    return Decimal(std::stoll(s), scale);
}

struct Row {
    int64_t row;
    std::string name;
    int64_t amount = 0;  // ten-thousandths
};

// Splits each side into parallel arrays, where one index stands for the same row in the row, name
// and amount array. Amounts are ten-thousandths, while the tolerances arrive as text and go
// through dec().
std::vector<NamePair> run(const std::vector<Row>& left, const std::vector<Row>& right,
                          double threshold, const char* tol, const char* pct, bool use_amount,
                          SearchStats* stats = nullptr) {
    std::vector<int64_t> lr, la, rr, ra;
    std::vector<std::string> ln, rn;
    for (const Row& r : left) lr.push_back(r.row), ln.push_back(r.name), la.push_back(r.amount);
    for (const Row& r : right) rr.push_back(r.row), rn.push_back(r.name), ra.push_back(r.amount);
    return match_arrays(lr, ln, la, rr, rn, ra, threshold, dec(tol), dec(pct), use_amount, stats);
}

using Triple = std::tuple<int64_t, int64_t, double>;

std::vector<Triple> triples(std::vector<NamePair> pairs) {
    std::vector<Triple> out;
    for (const NamePair& p : pairs) out.emplace_back(p.left_row, p.right_row, p.score);
    std::sort(out.begin(), out.end());
    return out;
}

// Brute force: every left row against every right row, one at a time, with the scorer
// of the similarity module on the normalised names.
std::vector<Triple> brute_force(const std::vector<Row>& left, const std::vector<Row>& right,
                                double threshold, int64_t tol_units, int64_t pct_whole,
                                bool use_amount) {
    struct C {
        int64_t l, r;
        double s;
        int64_t bucket;
        int rank;
    };
    // A bucket is at least 100 units (0.01) wide, so a tolerance of 0 does not end in a division
    // by zero further down.
    int64_t width = std::max<int64_t>(tol_units, 100);
    std::vector<C> kept;
    for (const Row& l : left) {
        std::vector<C> mine;
        // The allowance depends on the left amount: 5000 units and 2 percent of 40,000 give 5000 +
        // 800 = 5800. The integer division is exact here because random_rows() makes multiples of
        // 100.
        int64_t own = tol_units + pct_whole * std::llabs(l.amount) / 100;
        for (const Row& r : right) {
            if (use_amount && std::llabs(r.amount - l.amount) > own) continue;
            double s = similarity::ratio(normalize_name(l.name), normalize_name(r.name));
            // A score equal to the threshold stays in: smith against smyth has 4 letters in
            // common, 2 * 4 / 10 = 80, and 80 is one of the thresholds drawn.
            if (s < threshold) continue;
            mine.push_back({l.row, r.row, s, use_amount ? r.amount / width : 0, 0});
        }
        std::sort(mine.begin(), mine.end(), [](const C& a, const C& b) {
            return std::tie(b.s, a.bucket, a.r) < std::tie(a.s, b.bucket, b.r);
        });
        // Only the best three candidates of a left row go on. If other left rows take all three,
        // this row stays unpaired even if a fourth would have matched, and the matcher has to do
        // the same.
        for (size_t i = 0; i < mine.size() && i < 3; ++i) {
            mine[i].rank = int(i);
            kept.push_back(mine[i]);
        }
    }
    // Best score first, then the lower left row, then the candidate's rank. No two candidates tie
    // on all three, so the greedy pass below has one possible result.
    std::sort(kept.begin(), kept.end(), [](const C& a, const C& b) {
        return std::tie(b.s, a.l, a.rank) < std::tie(a.s, b.l, b.rank);
    });
    std::set<int64_t> lt, rt;
    std::vector<Triple> out;
    for (const C& c : kept) {
        if (lt.count(c.l) || rt.count(c.r)) continue;
        lt.insert(c.l);
        rt.insert(c.r);
        out.emplace_back(c.l, c.r, c.s);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Row numbers rise by 1 to 3, so they have gaps and differ from array positions; mixing up the two
// would show. Near twins in the word list, such as acme and acne, give scores close to each other.
std::vector<Row> random_rows(std::mt19937& rng, size_t n, int64_t first_row) {
    static const std::vector<std::string> words = {"acme",   "acne",    "smith", "smyth", "ltd",
                                                   "gmbh",   "john",    "jon",   "shop",  "a",
                                                   "bäcker", "baecker", "co",    "müller"};
    std::vector<Row> rows;
    int64_t row = first_row;
    for (size_t i = 0; i < n; ++i) {
        std::string name;
        size_t count = 1 + rng() % 3;
        for (size_t w = 0; w < count; ++w) {
            if (w) name += rng() % 4 ? " " : "-";
            std::string word = words[rng() % words.size()];
            if (rng() % 3 == 0) word[0] = char(std::toupper(static_cast<unsigned char>(word[0])));
            name += word;
        }
        // A few amounts only, so that ties and tolerance edges are common.
        int64_t amount = (int64_t(rng() % 5) * 100 + int64_t(rng() % 3) - 1) * 100;
        // The amount is k * 10,000 units, with k from 0 to 4, plus -100, 0 or 100. Amounts around
        // the same k therefore differ by 0, 100 or 200, on both sides of a tolerance of 100.
        rows.push_back({row, name, amount});
        row += 1 + int64_t(rng() % 3);
    }
    return rows;
}

TEST(MatchArrays, EqualsBruteForceOnRandomInputs) {
    std::mt19937 rng(2024);
    // The tolerance is stated twice, as text for the matcher and in ten-thousandths for
    // brute_force(): "0.5" goes with 5000. Change both together, and likewise pct and pct_whole.
    struct Setting {
        const char* tol;
        int64_t tol_units;
        const char* pct;
        int64_t pct_whole;
        bool use_amount;
    };
    const std::vector<Setting> settings = {
        {"0", 0, "0", 0, false},     {"0.01", 100, "0", 0, true}, {"0", 0, "1", 1, true},
        {"0.5", 5000, "2", 2, true}, {"0", 0, "0", 0, true},
    };
    for (int round = 0; round < 120; ++round) {
        std::vector<Row> left = random_rows(rng, 1 + rng() % 40, 1);
        std::vector<Row> right = random_rows(rng, 1 + rng() % 40, 1);
        const Setting& s = settings[round % settings.size()];
        double threshold = std::vector<double>{0, 50, 66.66666666666667, 80, 100}[rng() % 5];
        auto expected = brute_force(left, right, threshold, s.tol_units, s.pct_whole, s.use_amount);
        ASSERT_EQ(triples(run(left, right, threshold, s.tol, s.pct, s.use_amount)), expected)
            << "round " << round;
    }
}

// More rows than one block holds, so that blocks, tasks and several threads take part.
TEST(MatchArrays, EqualsBruteForceAcrossManyBlocks) {
    std::mt19937 rng(99);
    std::vector<Row> left = random_rows(rng, 700, 1);
    std::vector<Row> right = random_rows(rng, 900, 1);
    SearchStats stats;
    auto got = triples(run(left, right, 70, "0", "0", false, &stats));
    EXPECT_FALSE(stats.indexed);
    EXPECT_GE(stats.comparisons, 700 * 900);
    EXPECT_EQ(got, brute_force(left, right, 70, 0, 0, false));
}

// The portable kernels are what an arm64 build scores with; on this processor they must
// give every pair the very score the vector kernels give it, also for names longer than
// one 64-character word and with two texts scored at a time.
TEST(MatchArrays, PortableKernelsScoreLikeTheVectorOnes) {
    std::mt19937 rng(7);
    std::vector<Row> left = random_rows(rng, 600, 1);
    std::vector<Row> right = random_rows(rng, 800, 1);
    // Forty names on each side get a tail of one repeated letter, 60 to 99 characters on the left
    // and 58 to 97 on the right. Tails with the same i share their letter, so these pairs score
    // above 60 too. The largest indexes, 273 and 429, stay inside the 600 and 800 rows.
    for (size_t i = 0; i < 40; ++i) {
        left[i * 7].name.append(1, ' ').append(60 + i, char('a' + i % 26));
        right[i * 11].name.append(1, ' ').append(58 + i, char('a' + i % 26));
    }
    for (double threshold : {0.0, 60.0}) {
        const auto vector_pairs = run(left, right, threshold, "0", "0", false);
        // The choice of kernels outlasts the call, so it is put back before the first ASSERT. A
        // failing ASSERT returns from the test and would otherwise leave later tests on the
        // portable kernels.
        detail::use_kernels(detail::Kernels::portable);
        const auto portable_pairs = run(left, right, threshold, "0", "0", false);
        detail::use_kernels(detail::Kernels::fastest);
        ASSERT_FALSE(vector_pairs.empty());
        ASSERT_EQ(portable_pairs.size(), vector_pairs.size()) << threshold;
        // Compared in the order returned, without triples(), so both kernels must also agree on
        // the order of the pairs.
        for (size_t i = 0; i < vector_pairs.size(); ++i) {
            EXPECT_EQ(portable_pairs[i].left_row, vector_pairs[i].left_row);
            EXPECT_EQ(portable_pairs[i].right_row, vector_pairs[i].right_row);
            EXPECT_EQ(portable_pairs[i].score, vector_pairs[i].score);
        }
    }
}

// Punctuation separates words and the words are sorted, so "O'Brien & Co" splits into o, brien and
// co and becomes "brien co o". A name of punctuation alone ends up empty.
TEST(NormalizeName, PunctuationCaseAndWordOrder) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"ACME Ltd.", "acme ltd"},
        {"Smith John", "john smith"},
        {"  Müller-GMBH  ", "gmbh müller"},
        {"O'Brien & Co", "brien co o"},
        {"---", ""},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(normalize_name(name), expected) << name;
    auto pairs = run({{1, "ACME Ltd."}, {2, "Smith John"}}, {{7, "acme ltd"}, {8, "John Smith"}},
                     100, "0", "0", false);
    EXPECT_EQ(triples(pairs), (std::vector<Triple>{{1, 7, 100}, {2, 8, 100}}));
}

TEST(MatchArrays, NoRowsOnEitherSide) {
    EXPECT_TRUE(run({}, {{1, "acme"}}, 0, "0", "0", false).empty());
    EXPECT_TRUE(run({{1, "acme"}}, {}, 0, "0", "0", false).empty());
}

TEST(MatchArrays, TiesWithinALeftRow) {
    // Equal scores: the lower amount bucket first (0.01 tolerance: buckets of 100 units),
    // then the lower right row.
    auto by_bucket = run({{1, "acme", 1'000'000}}, {{5, "acme", 1'000'100}, {9, "acme", 999'900}},
                         90, "0.01", "0", true);
    // 999,900 / 100 is bucket 9999 and 1,000,100 / 100 is bucket 10001, so row 9 wins despite its
    // higher row number.
    EXPECT_EQ(triples(by_bucket), (std::vector<Triple>{{1, 9, 100}}));
    auto by_row = run({{1, "acme"}}, {{9, "acme"}, {5, "acme"}}, 90, "0", "0", false);
    EXPECT_EQ(triples(by_row), (std::vector<Triple>{{1, 5, 100}}));
}

TEST(MatchArrays, TwoLeftRowsWantingOneRightRow) {
    // The higher score wins.
    auto higher = run({{1, "acme ltd"}, {2, "acme ltd."}, {3, "acme limited"}}, {{7, "acme ltd"}},
                      50, "0", "0", false);
    // Rows 1 and 2 are the same once normalised and both score 100, so the lower row wins; "acme
    // limited" reaches 2 * 8 / 20 = 80.
    EXPECT_EQ(triples(higher), (std::vector<Triple>{{1, 7, 100}}));
    // Equal scores: the earlier left row keeps it, even though the later one has no other
    // candidate and the earlier one had a second.
    auto earlier = run({{1, "acme"}, {2, "acme"}}, {{7, "acme"}, {8, "acmx"}}, 70, "0", "0", false);
    // Row 2 loses row 7 and falls back to its second candidate, with 3 letters in common: 2 * 3 /
    // 8 = 75.
    EXPECT_EQ(triples(earlier), (std::vector<Triple>{{1, 7, 100}, {2, 8, 75}}));
    auto no_second = run({{1, "acme"}, {2, "acme"}}, {{7, "acme"}}, 70, "0", "0", false);
    EXPECT_EQ(triples(no_second), (std::vector<Triple>{{1, 7, 100}}));
}

TEST(MatchArrays, AmountTolerance) {
    struct Case {
        const char* tol;
        const char* pct;
        int64_t right_amount;
        bool paired;
    };
    // A left amount of 100.00.
    const std::vector<Case> cases = {
        {"0.01", "0", 999'900, true},     {"0.01", "0", 1'000'100, true},
        {"0.01", "0", 999'899, false},    {"0.01", "0", 1'000'101, false},
        {"0", "1", 990'000, true},        {"0", "1", 1'010'000, true},
        {"0", "1", 989'999, false},       {"0", "1", 1'010'001, false},
        {"0", "0", 1'000'000, true},      {"0", "0", 1'000'001, false},
        {"0.01", "0.5", 1'005'100, true}, {"0.01", "0.5", 1'005'101, false},
    };
    for (const Case& c : cases) {
        auto pairs =
            run({{1, "acme", 1'000'000}}, {{2, "acme", c.right_amount}}, 90, c.tol, c.pct, true);
        EXPECT_EQ(pairs.size(), c.paired ? 1u : 0u)
            << c.tol << " " << c.pct << " " << c.right_amount;
    }
    // Without amounts the amounts do not matter.
    EXPECT_EQ(run({{1, "acme", 0}}, {{2, "acme", 5'000'000}}, 90, "0", "0", false).size(), 1u);
}

TEST(MatchArrays, ExhaustiveLimitStopsWithSentence) {
    // The message speaks of a limit of 10, so the fraction is cut off and not rounded up.
    ScopedEnv limit("QUORVEL_FUZZY_MAX_CELLS", "10.9");
    std::vector<Row> five = {{1, "a"}, {2, "b"}, {3, "c"}, {4, "d"}, {5, "e"}};
    try {
        run(five, five, 60, "0", "0", false);
        FAIL() << "no error";
    } catch (const LoadError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Name matching would need 25 comparisons (5 unmatched rows against 5), more "
                  "than the limit of 10. A threshold below 70 is too loose for the faster name "
                  "index (names with almost nothing in common would still count as similar): "
                  "raise it to 70 or more. Without a tolerance on the amount, every name is "
                  "compared with every other name. Drop --fuzzy-any-amount so that amounts narrow "
                  "the search, add a key column, or raise the limit with the "
                  "QUORVEL_FUZZY_MAX_CELLS environment variable.");
    }
    // Amounts are compared now, but they are all 0 and narrow nothing, so 25 comparisons remain
    // and the advice in the message changes.
    try {
        run(five, five, 80, "1", "0", true);
        FAIL() << "no error";
    } catch (const LoadError& e) {
        EXPECT_THAT(e.what(),
                    HasSubstr("limit of 10. Too many rows share nearly the same amount."));
    }
}

TEST(MatchArrays, IndexFindsTyposAndMissingLetters) {
    // A size of 0 turns the index on even for four rows against four.
    ScopedEnv index("QUORVEL_FUZZY_INDEX_CELLS", "0");
    std::vector<Row> left = {
        {1, "Jonathan Smith"}, {2, "Acme Holdings"}, {3, "Bäckerei Müller"}, {4, "Zed"}};
    std::vector<Row> right = {{10, "Smith Jonathon"},
                              {11, "Acme Holdngs"},
                              {12, "Baeckerei Mueller"},
                              {13, "Bäckerei Müler"}};
    SearchStats stats;
    auto got = triples(run(left, right, 70, "0", "0", false, &stats));
    EXPECT_TRUE(stats.indexed);
    EXPECT_EQ(got, brute_force(left, right, 70, 0, 0, false));
    // Zed resembles nothing on the right, and rows 12 and 13 both resemble row 3, which can take
    // just one of them.
    EXPECT_EQ(got.size(), 3u);
    // Below 70 the index is never used.
    run(left, right, 69, "0", "0", false, &stats);
    // stats still held true from the run before, so this also shows that a run without the index
    // resets the field.
    EXPECT_FALSE(stats.indexed);
}

TEST(MatchArrays, IndexWithAmountsAndRepeatedNames) {
    ScopedEnv index("QUORVEL_FUZZY_INDEX_CELLS", "0");
    std::vector<Row> left = {{1, "acme", 100}, {2, "acme", 200}, {3, "acme", 300}};
    std::vector<Row> right = {{5, "acme", 300}, {6, "acme", 100}, {7, "acme", 900}};
    auto got = triples(run(left, right, 90, "0", "0", true));
    // The names are all equal, so the amounts decide: 100 meets 100 and 300 meets 300, while 200
    // and 900 have no partner at a tolerance of 0.
    EXPECT_EQ(got, (std::vector<Triple>{{1, 6, 100}, {3, 5, 100}}));
    // Without amounts a left row meets only the first three right rows of a name.
    std::vector<Row> many = {{1, "acme"}, {2, "acme"}, {3, "acme"}, {4, "acme"}};
    std::vector<Row> four = {{5, "acme"}, {6, "acme"}, {7, "acme"}, {8, "acme"}};
    // Each left row has rows 5, 6 and 7 as candidates, so row 4 finds them taken and stays
    // unpaired although row 8 is free.
    EXPECT_EQ(run(many, four, 90, "0", "0", false).size(), 3u);
}

// The limit here counts row pairs behind equal names, not comparisons of names: two left rows
// times two right rows with the same amount make 4, one more than allowed.
TEST(MatchArrays, IndexRowPairLimit) {
    ScopedEnv index("QUORVEL_FUZZY_INDEX_CELLS", "0");
    ScopedEnv limit("QUORVEL_FUZZY_MAX_CELLS", "3");
    try {
        run({{1, "acme"}, {2, "acme"}}, {{5, "acme"}, {6, "acme"}}, 90, "0", "0", true);
        FAIL() << "no error";
    } catch (const LoadError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Name matching found 4 row pairs among rows that share the same few names, more "
                  "than the limit of 3. Use a tighter amount tolerance or a key column, or raise "
                  "the limit with the QUORVEL_FUZZY_MAX_CELLS environment variable.");
    }
}

// Leading zeros are dropped, but a run of zeros alone keeps one, so 000 becomes 0. Anything that
// is not a digit ends a run, which is why "12 3" differs from "123".
TEST(DigitRuns, LeadingZerosAndOrder) {
    EXPECT_EQ(digit_runs("Shop 007"), digit_runs("Shop 7"));
    EXPECT_EQ(digit_runs("A 000 b 0120x3"), (std::vector<std::string>{"0", "120", "3"}));
    EXPECT_NE(digit_runs("12 3"), digit_runs("123"));
    EXPECT_TRUE(digit_runs("no digits").empty());
}

TEST(PairLeftovers, DigitRuleDropsPairsAndWarns) {
    // On score alone the invoice names would pair: normalised they have 18 characters each and 17
    // in common, 2 * 17 / 36 = 94.4. The digit rule is what keeps 1023 and 1024 apart.
    Rule rule{80, false, std::nullopt};
    std::vector<Leftover> left = {
        {1, "Invoice 1023 Smith", {}}, {2, "Shop 007", {}}, {3, "Invoice 1024 Smith", {}}};
    std::vector<Leftover> right = {{7, "Invoice 1024 Smith", {}}, {8, "Shop 7", {}}};
    std::vector<std::string> warnings;
    auto pairs = pair_leftovers(left, right, rule, "Left", warnings);
    // Row 3 takes row 7 (100) before row 1 could; "007 shop" against "7 shop" scores
    // 2 * 6 / 14 and passes the digit rule.
    const double shop = similarity::indel_score(6, 8, 6);
    EXPECT_EQ(triples(pairs), (std::vector<Triple>{{2, 8, shop}, {3, 7, 100}}));
    EXPECT_TRUE(warnings.empty());

    // Without row 3, row 7 is free and row 1 is its closest name. The digit rule now rejects that
    // pair, and the warning reports it.
    left.pop_back();
    pairs = pair_leftovers(left, right, rule, "Left", warnings);
    EXPECT_EQ(triples(pairs), (std::vector<Triple>{{2, 8, shop}}));
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0],
              "Name matching did not pair 1 name(s) that are similar but differ in a number (for "
              "example 'Invoice 1023 Smith' and 'Invoice 1024 Smith'): a different number "
              "usually means a different customer, invoice or branch.");
}

TEST(PairLeftovers, AmountsOnlyWhenRequiredAndCompared) {
    std::vector<Leftover> left = {{1, "acme", 1'000'000}, {2, "beta", std::nullopt}};
    std::vector<Leftover> right = {{7, "acme", 2'000'000}, {8, "beta", 5}};
    std::vector<std::string> warnings;
    AmountTolerance tol{dec("0.01"), dec("0")};
    // Amounts differ and one is missing: nothing pairs.
    EXPECT_TRUE(pair_leftovers(left, right, Rule{90, true, tol}, "L", warnings).empty());
    // Not required, or no amount comparison: names alone.
    EXPECT_EQ(pair_leftovers(left, right, Rule{90, false, tol}, "L", warnings).size(), 2u);
    // Requiring an amount has no effect when the rule holds no tolerance to compare with.
    EXPECT_EQ(pair_leftovers(left, right, Rule{90, true, std::nullopt}, "L", warnings).size(), 2u);
}

// "acme" has five keys: the word and its four one-letter deletions (the whole name is the
// same key as its one word); a budget of 0 drops all five lookups.
TEST(PairLeftovers, BudgetWarning) {
    ScopedEnv index("QUORVEL_FUZZY_INDEX_CELLS", "0");
    ScopedEnv budget("QUORVEL_FUZZY_CANDIDATES", "0");
    // beta and its deletions eta, bta, bea and bet share no key with acme, so beta had no
    // comparison to lose; the one name in the warning is acme.
    std::vector<Leftover> left = {{1, "acme", {}}, {2, "beta", {}}};
    std::vector<Leftover> right = {{7, "acme", {}}};
    std::vector<std::string> warnings;
    EXPECT_TRUE(
        pair_leftovers(left, right, Rule{90, false, std::nullopt}, "Payouts", warnings).empty());
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_THAT(warnings[0], HasSubstr("and 5 very common ones were skipped"));
    EXPECT_THAT(warnings[0], HasSubstr("(1 distinct names in Payouts have no comparison left)"));
}

TEST(FuzzyPairs, ReadsLeftoversOfPreparedTables) {
    Database db;
    Connection con(db);
    // Left rows 3 and 4 have a blank and a NULL name, and left row 5 has no amount. The cast in
    // the first VALUES row gives the whole __a0 column the type DECIMAL(18,4).
    con.exec(
        "CREATE TABLE \"__prep_l\" AS SELECT * FROM (VALUES (1, 'Acme Ltd', 10.00::DECIMAL(18,4)), "
        "(2, 'Beta GmbH', 20.00), (3, '   ', 30.00), (4, NULL, 40.00), (5, 'Gamma AG', NULL)) "
        "t(__row, __f, __a0)");
    con.exec(
        "CREATE TABLE \"__prep_r\" AS SELECT * FROM (VALUES (1, 'ACME LTD.', "
        "10.00::DECIMAL(18,4)), "
        "(2, 'Beta GmbH', 20.00), (3, 'x', 30.00), (4, 'y', 40.00), (5, 'Gamma AG', 50.00)) "
        "t(__row, __f, __a0)");
    con.exec("CREATE TABLE __pairs (lrow BIGINT, rrow BIGINT, method VARCHAR, score DOUBLE)");
    // Row 2 is already paired by key on both sides, so it is no leftover and must not come back
    // although the names are equal.
    con.exec("INSERT INTO __pairs VALUES (2, 2, 'key', 100)");
    std::vector<std::string> warnings;
    Rule rule{90, true, AmountTolerance{dec("0"), dec("0")}};
    auto pairs = fuzzy_pairs(con, rule, {"__prep_l", "Left"}, {"__prep_r", "Right"}, warnings);
    EXPECT_EQ(triples(pairs), (std::vector<Triple>{{1, 1, 100}}));
    // Without the requirement row 5 pairs on its name. Pair (1, 1) appears again because
    // fuzzy_pairs() returns its pairs without adding them to __pairs.
    rule.require_amount = false;
    pairs = fuzzy_pairs(con, rule, {"__prep_l", "Left"}, {"__prep_r", "Right"}, warnings);
    EXPECT_EQ(triples(pairs), (std::vector<Triple>{{1, 1, 100}, {5, 5, 100}}));
    EXPECT_TRUE(warnings.empty());
}

}  // namespace
}  // namespace quorvel::fuzzy
