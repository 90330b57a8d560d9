/*
 * Checks the review by building the state a reconciliation leaves, running `review::build` over it
 * and comparing the mapping it returns. The `Review` fixture fills two prepared tables and
 * `__pairs` row by row, while each test supplies its own summary, so counts and bridge can be set
 * apart from the rows. Patterns and repeated keys come from the tables; verdict, titles, amounts
 * and remainder are driven by the summary. Tests that run several cases on one fixture must clear
 * the tables and reset the row counters between cases. The last two tests run `engine::reconcile`
 * first, so that its real tables and summary are reviewed too.
 */
#include "review.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "decimal.h"
#include "engine.h"
#include "i18n.h"
#include "load.h"

namespace quorvel::review {
namespace {

// The parse result is dereferenced unchecked, so pass only well-formed decimal literals. Text
// rather than double keeps values such as 3.545 exact.
Decimal dec(const char* text) {
    return *Decimal::parse(text);
}

// "K" and 3 -> "K3" (appended, since GCC 12 warns wrongly about "K" + std::to_string).
std::string numbered(const char* prefix, int64_t n) {
    // An empty prefix gives the bare number, which the reconciliation test uses to make amounts.
    std::string out(prefix);
    out.append(std::to_string(n));
    return out;
}

// Keeps the list's order, so comparing the result pins the ranking as well as the set. Every entry
// must carry a string `id`: `operator[]` on a const Json doesn't add a missing key.
std::vector<std::string> ids(const Json& list) {
    std::vector<std::string> out;
    for (const Json& item : list) out.push_back(item["id"]);
    return out;
}

// With the defaults, a difference up to and including 0.01 counts as agreeing. Tests about smaller
// differences have to pass "0", or their rows drop out before a pattern is looked for.
recipe::Compare amount_compare(const char* tolerance = "0.01", const char* pct = "0") {
    recipe::Compare c;
    c.left = "Amount";
    c.right = "Betrag";
    c.type = recipe::CompareType::amount;
    c.tolerance = dec(tolerance);
    c.tolerance_pct = dec(pct);
    return c;
}

// Only the day tolerance matters here; the amount tolerance is set to zero.
recipe::Compare date_compare(int64_t days) {
    recipe::Compare c;
    c.left = "Date";
    c.right = "Datum";
    c.type = recipe::CompareType::date;
    c.tolerance = dec("0");
    c.tolerance_days = days;
    return c;
}

// Two prepared tables and the pairs between them, filled row by row; the summary is
// written by each test, so that the review is pinned against what it is handed.
class Review : public ::testing::Test {
  protected:
    // The columns follow the layout described at `Side::prepared`. Amounts and dates are numbered
    // separately: a date comparison that comes second in the recipe, after an amount, still reads
    // `__d0`. Four decimals hold test values such as 0.485 and 1.004 without rounding.
    void SetUp() override {
        con_.exec(
            "CREATE TABLE __prep_left_raw (__row BIGINT, __k VARCHAR, __a0 DECIMAL(18,4), "
            "__d0 DATE);"
            "CREATE TABLE __prep_right_raw (__row BIGINT, __k VARCHAR, __a0 DECIMAL(18,4), "
            "__d0 DATE);"
            "CREATE TABLE __pairs (lrow BIGINT, rrow BIGINT, method VARCHAR, score DOUBLE);");
        // The starting recipe compares one amount and nothing else. Tests that need dates, another
        // tolerance or no comparison replace the whole list.
        recipe_.compare = {amount_compare()};
    }

    // `nullopt` becomes SQL NULL, which stands for a cell without a usable value. Everything else
    // goes in as quoted text and is cast by the database, so no binary floating point touches the
    // amounts.
    static std::string value(const std::optional<std::string>& v, const char* type) {
        return v ? "CAST(" + lit(*v) + " AS " + type + ")" : "NULL";
    }

    // Raises the caller's counter before inserting, so row numbers start at 1 in each table.
    // Expected texts rely on that: the pair added after twelve others is reported as Shop row 13.
    // The number is returned so that `pair` can link the rows.
    int64_t add(const char* table, const std::string& key, std::optional<std::string> amount,
                std::optional<std::string> date, int64_t& rows) {
        ++rows;
        con_.exec("INSERT INTO " + std::string(table) + " VALUES (" + std::to_string(rows) + ", " +
                  lit(key) + ", " + value(amount, "DECIMAL(18,4)") + ", " + value(date, "DATE") +
                  ")");
        return rows;
    }
    int64_t add_left(const std::string& key, std::optional<std::string> amount,
                     std::optional<std::string> date = std::nullopt) {
        return add("__prep_left_raw", key, std::move(amount), std::move(date), left_rows_);
    }
    int64_t add_right(const std::string& key, std::optional<std::string> amount,
                      std::optional<std::string> date = std::nullopt) {
        return add("__prep_right_raw", key, std::move(amount), std::move(date), right_rows_);
    }

    // One left and one right row under a fresh key, paired by key.
    void pair(std::optional<std::string> a, std::optional<std::string> b,
              std::optional<std::string> left_date = std::nullopt,
              std::optional<std::string> right_date = std::nullopt) {
        // `keys_` serves twice: it makes the key unique, so no repeated keys arise by accident,
        // and it counts the pairs, which `patterns` reports as the size of the different pile.
        const std::string key = numbered("K", ++keys_);
        const int64_t l = add_left(key, std::move(a), std::move(left_date));
        const int64_t r = add_right(key, std::move(b), std::move(right_date));
        // Pairs hold row numbers, not keys, so both rows must be inserted first to know theirs.
        con_.exec("INSERT INTO __pairs VALUES (" + std::to_string(l) + ", " + std::to_string(r) +
                  ", 'key', 100)");
    }

    // The rows paired by similar names are written under both `similar_names` and
    // `matched_by_name`, so the two always agree in these tests.
    static Json counts(int64_t matched, int64_t different, int64_t similar, int64_t left_only,
                       int64_t right_only) {
        return {{"matched", matched},     {"different", different},   {"similar_names", similar},
                {"left_only", left_only}, {"right_only", right_only}, {"matched_by_name", similar},
                {"left_label", "Shop"},   {"right_label", "Bank"}};
    }

    // A bridge that adds up: the gap is the differences plus the one-side totals.
    static Json bridge(const char* left_only_total, const char* right_only_total,
                       const char* in_different, const char* on_matched = nullptr,
                       int64_t within_rows = 0, const char* within_max = nullptr) {
        // Without `on_matched`, the different pile holds all the differences on matched rows, and
        // nothing is left to explain as within tolerance.
        const Decimal matched = dec(on_matched ? on_matched : in_different);
        // The right-only total is passed as a positive number and subtracted. For "1000.00", "0"
        // and "234.504" the gap is 234.504 + 1000.00 - 0 = 1234.504.
        const Decimal gap = matched + dec(left_only_total) - dec(right_only_total);
        Json b;
        b["differences_in_different"] = in_different;
        b["differences_in_similar"] = "0.0000";
        b["within_tolerance_rows"] = within_rows;
        // With no largest difference given, the field is present but null.
        b["within_tolerance_max"] = within_max ? Json(within_max) : Json(nullptr);
        b["column"] = "Amount vs Betrag";
        b["left_column"] = "Amount";
        b["right_column"] = "Betrag";
        // The right total is fixed at 1000 and the left one is set from it, so left minus right is
        // the gap: a gap of 1234.504 gives a left total of 2234.504.
        b["left_total"] = (gap + dec("1000")).to_string();
        b["right_total"] = dec("1000").to_string();
        b["differences_on_matched"] = matched.to_string();
        b["left_only_total"] = left_only_total;
        b["right_only_total"] = right_only_total;
        b["check"] = "0.0000";
        return b;
    }

    // The last field of each side, `repeated`, is empty, so the review counts repeated keys from
    // the prepared tables itself. Unreadable cells are all booked on the left side.
    Json build(const Json& summary, int64_t unreadable = 0) {
        Side left{"Shop", "__prep_left_raw", false, true, unreadable, ""};
        Side right{"Bank", "__prep_right_raw", false, true, 0, ""};
        return review::build(con_, recipe_, left, right, summary);
    }

    // The patterns of the different finding, after the differing pairs were added.
    Json patterns() {
        // Every pair made by `pair` is declared different, whatever its values. Which of them
        // really differ, given the tolerance, is left to the review's reading of the tables.
        Json s = counts(0, keys_, 0, 0, 0);
        // An all-zero bridge, so the pattern amounts the tests expect can't have come from the
        // summary and must be added up from the rows.
        s["bridge"] = bridge("0", "0", "0");
        const Json review = build(s);
        for (const Json& f : review["findings"])
            if (f["id"] == "different") return f["patterns"];
        // Without a different finding the result is null, which `empty()` also reports as true.
        return nullptr;
    }

    // Holds the language at English while a test runs, since whole sentences are compared.
    i18n::LangOverride english_{std::string("en")};
    Database db_;
    // Declared after the database it connects to, so that it is opened after it and closed before
    // it.
    Connection con_{db_};
    recipe::Recipe recipe_;
    // Kept in step with the tables by hand: whoever deletes the rows between cases must set these
    // back to zero too.
    int64_t left_rows_ = 0, right_rows_ = 0, keys_ = 0;
};

// Half away from zero, as every number shown to people is rounded: a review amount and the
// bridge row beside it never round the same value two ways.
TEST(Money, RoundsHalfAwayFromZeroToTwoDecimals) {
    // 2.675 has no exact binary form and would round down to 2.67 as a double; as a decimal it
    // gives 2.68. -0.004 must lose its sign and show as 0.00, and the longest value checks that a
    // carry runs through all its digits.
    const std::pair<const char*, const char*> cases[] = {
        {"0.125", "0.13"},     {"0.135", "0.14"},
        {"2.675", "2.68"},     {"0.005", "0.01"},
        {"0.0049", "0.00"},    {"0.015", "0.02"},
        {"0.0051", "0.01"},    {"-0.125", "-0.13"},
        {"-0.004", "0.00"},    {"-12.3", "-12.30"},
        {"1234.5", "1234.50"}, {"7", "7.00"},
        {"0", "0.00"},         {"-0.0050", "-0.01"},
        {"3.545", "3.55"},     {"99999999999999.9950", "100000000000000.00"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(money(dec(in)), out) << in;
}

TEST_F(Review, TwelvePairsShortByTheSameAmountAreAFixedFee) {
    for (int i = 0; i < 12; ++i)
        pair(std::to_string(10 + i) + ".00", std::to_string(10 + i) + ".00");
    // The pairs go in equal and all right amounts are then lowered at once. The pattern's amount
    // is left minus right added up, 12 x 0.35 = 4.20, and so positive.
    con_.exec("UPDATE __prep_right_raw SET __a0 = __a0 - 0.35");
    const Json p = patterns();
    ASSERT_EQ(p.size(), 1u) << p.dump();
    // Comparing the dumped text pins the order of the fields as well, because Json keeps insertion
    // order.
    EXPECT_EQ(p[0].dump(),
              Json({{"id", "constant_difference"},
                    {"kind", "pattern"},
                    {"rows", 12},
                    {"amount", "4.20"},
                    {"value", "0.35"},
                    {"text",
                     "On 12 of them, Bank is exactly 0.35 lower than Shop: this looks like a fixed "
                     "fee or charge per row, not separate errors."},
                    {"hint", "If that's expected, allow a difference of 0.35 next time."}})
                  .dump());
}

// One case of the pattern test: the pairs to insert and the entries expected from them, in order.
// In a pair, `nullptr` means a blank amount; in `value` or `text_part` it means that this check is
// skipped.
struct PatternCase {
    const char* name;
    std::vector<std::pair<const char*, const char*>> pairs;  // left and right amount
    const char* tolerance;
    std::vector<std::string> ids;
    const char* value;  // of the last pattern, when there is one that has a value
    const char* text_part;
};

// `n` is the number of pairs wanted, not of repetitions: three pairs repeated to 10 come out as 4,
// 3 and 3. The pattern must not be empty, or the remainder would divide by zero.
std::vector<std::pair<const char*, const char*>> repeat(
    std::vector<std::pair<const char*, const char*>> pattern, size_t n) {
    std::vector<std::pair<const char*, const char*>> out;
    for (size_t i = 0; i < n; ++i) out.push_back(pattern[i % pattern.size()]);
    return out;
}

// The second list goes after the first, which fixes its row numbers: one pair joined to twelve
// becomes row 13.
std::vector<std::pair<const char*, const char*>> join(
    std::vector<std::pair<const char*, const char*>> a,
    const std::vector<std::pair<const char*, const char*>>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Each case sets up rows that could fit several descriptions, or just miss one, and pins which
// entries are reported and in what order.
TEST_F(Review, DifferencePatternsInTheirPriority) {
    // The amounts vary so that the differences do as well, from 0.30 to 30.00, and only the 3% is
    // shared. Equal amounts would make this a constant difference instead.
    const std::vector<std::pair<const char*, const char*>> three_percent_below = {
        {"100.00", "97.00"},  {"200.00", "194.00"}, {"50.00", "48.50"},   {"10.00", "9.70"},
        {"300.00", "291.00"}, {"20.00", "19.40"},   {"400.00", "388.00"}, {"1000.00", "970.00"},
        {"30.00", "29.10"},   {"60.00", "58.20"}};
    // The share is counted against the 80% limit: 12 fee rows beside 4 others are 75% and no
    // pattern, beside 3 sign flips 12 of 15 is exactly 80% and enough. Sign flips are a fact, so
    // three rows suffice and two don't. Differences equal to the tolerance (0.35 at 0.35) count as
    // agreeing. `other_differences` appears only beside another entry: where no pattern or fact is
    // found, the list stays empty.
    const PatternCase cases[] = {
        {"a fixed charge on top",
         repeat({{"10.00", "11.50"}}, 12),
         "0.01",
         {"constant_difference"},
         "1.50",
         "Bank is exactly 1.50 higher than Shop"},
        {"ten amounts 3% lower",
         three_percent_below,
         "0.01",
         {"constant_percent"},
         "3.0",
         "Bank is 3.0% lower than Shop: this looks like a commission or a percentage fee."},
        {"ten amounts 2.5% higher",
         {{"100.00", "102.50"},
          {"200.00", "205.00"},
          {"40.00", "41.00"},
          {"10.00", "10.25"},
          {"80.00", "82.00"},
          {"20.00", "20.50"},
          {"400.00", "410.00"},
          {"1000.00", "1025.00"},
          {"12.00", "12.30"},
          {"60.00", "61.50"}},
         "0.01",
         {"constant_percent"},
         "2.5",
         "Bank is 2.5% higher than Shop: this looks like a surcharge or a percentage fee."},
        {"small mixed differences",
         repeat({{"1.00", "1.02"}, {"2.00", "1.97"}, {"3.00", "3.04"}}, 10),
         "0",
         {"rounding"},
         "0.04",
         "the amounts differ by 0.04 at most: this looks like rounding."},
        // Every one of these is also 3% and at most 0.05: rounding comes first.
        {"rounding before a percentage",
         repeat({{"1.00", "0.97"}, {"0.50", "0.485"}, {"1.50", "1.455"}}, 10),
         "0",
         {"rounding"},
         "0.05",
         "differ by 0.05 at most"},  // the worst, 0.045, shown half up
        // A constant 0.02 is rounding too, but a constant difference says more.
        {"a constant difference before rounding",
         repeat({{"5.00", "4.98"}}, 12),
         "0",
         {"constant_difference"},
         "0.02",
         "exactly 0.02 lower"},
        {"nine rows are too few for a pattern",
         join(repeat({{"10.00", "9.65"}}, 6),
              {{"5.00", "-5.00"}, {"7.00", "-7.00"}, {"9.00", "-9.00"}}),
         "0.01",
         {"sign_flip", "other_differences"},
         nullptr,
         "3 of them have the same amount with the opposite sign: check whether refunds or credits "
         "are recorded the other way round in one file."},
        // A pattern of a few cents must not hide the one row that makes most of the gap.
        {"one large difference beside a fixed fee",
         join(repeat({{"10.00", "9.65"}}, 12), {{"2442.23", "-2442.23"}}),
         "0.01",
         {"constant_difference", "other_differences"},
         "0.35",
         "Other differences: 1 row(s), 4,884.46 in total, that no pattern explains (largest "
         "first: Shop rows 13)."},
        {"sign flips beside a fixed fee",
         join(repeat({{"10.00", "9.65"}}, 12),
              {{"5.00", "-5.00"}, {"7.00", "-7.00"}, {"9.00", "-9.00"}}),
         "0.01",
         {"sign_flip", "constant_difference"},
         "0.35",
         "exactly 0.35 lower"},
        {"two sign flips are no fact",
         {{"5.00", "-5.00"}, {"7.00", "-7.00"}},
         "0.01",
         {},
         nullptr,
         nullptr},
        {"a fee on fewer than 80% of the rows",
         join(repeat({{"10.00", "9.65"}}, 12),
              {{"10.00", "3.00"}, {"20.00", "1.00"}, {"30.00", "2.00"}, {"40.00", "4.00"}}),
         "0.01",
         {},
         nullptr,
         nullptr},
        {"differences inside the tolerance are no rows",
         repeat({{"10.00", "9.65"}}, 12),
         "0.35",
         {},
         nullptr,
         nullptr},
        // ... of the patterns; what they leave, by its whole amount, is another difference.
        {"blank amounts are left out",
         join(repeat({{"10.00", "9.65"}}, 10), {{"10.00", nullptr}, {nullptr, "3.00"}}),
         "0.01",
         {"constant_difference", "other_differences"},
         "0.35",
         "On 10 of them"},
    };
    for (const PatternCase& c : cases) {
        SCOPED_TRACE(c.name);
        // `SetUp` runs once per test, not per case, so rows of the previous case would otherwise
        // be counted in this one.
        con_.exec("DELETE FROM __prep_left_raw; DELETE FROM __prep_right_raw; DELETE FROM __pairs");
        // Row numbers have to restart because expected texts name them, and `keys_` because
        // `patterns` hands it over as the number of differing pairs.
        left_rows_ = right_rows_ = keys_ = 0;
        recipe_.compare = {amount_compare(c.tolerance)};
        // A null pointer is turned into `nullopt` here, before a string is made of it; building a
        // std::string from null is undefined.
        for (const auto& [a, b] : c.pairs)
            pair(a ? std::optional<std::string>(a) : std::nullopt,
                 b ? std::optional<std::string>(b) : std::nullopt);
        const Json p = patterns();
        EXPECT_EQ(ids(p), c.ids) << p.dump();
        // The id check above doesn't stop the test, so a wrong list skips the detail checks, which
        // would only repeat the failure, and the next case still runs.
        if (p.empty() || ids(p) != c.ids) continue;
        // The value is the last "looks like" pattern's; the text may be any entry's.
        if (c.value) {
            // Searched from the back because entries without a value can follow the pattern: in
            // the fee case with one large difference, `other_differences` comes last and the 0.35
            // belongs to the entry before it.
            for (auto it = p.rbegin(); it != p.rend(); ++it) {
                if (!it->contains("value")) continue;
                EXPECT_EQ((*it)["value"], c.value);
                break;
            }
        }
        if (c.text_part) {
            // Looks through all the entries, since in some cases the text belongs to the rest or
            // to a fact rather than to the pattern.
            EXPECT_TRUE(std::any_of(p.begin(), p.end(), [&](const Json& entry) {
                return entry["text"].get<std::string>().find(c.text_part) != std::string::npos;
            })) << p.dump();
        }
    }
}

TEST_F(Review, PatternAmountsAreTheSumsOfTheDifferencesTheyCover) {
    // These twelve are 12 of 15 rows, exactly the 80% a pattern needs.
    for (int i = 0; i < 12; ++i) pair("1.004", "1.00");  // 0.004 each
    pair("8.00", "-8.00");
    pair("6.00", "-6.00");
    pair("4.00", "-4.00");
    // With the usual 0.01 the 0.004 differences would count as agreeing, and only the sign flips
    // would be left.
    recipe_.compare = {amount_compare("0")};
    const Json p = patterns();
    // Stops the test on a mismatch, because the checks below index the first two entries.
    ASSERT_EQ(ids(p), (std::vector<std::string>{"sign_flip", "constant_difference"})) << p.dump();
    EXPECT_EQ(p[0]["rows"], 3);
    // A flipped sign counts double: 8 - (-8) = 16, and with 12 and 8 from the other two that makes
    // 36.00.
    EXPECT_EQ(p[0]["amount"], "36.00");
    EXPECT_EQ(p[0]["kind"], "fact");
    EXPECT_FALSE(p[0].contains("value"));
    // 12 x 0.004 = 0.048; the fee itself is shown as 0.00.
    EXPECT_EQ(p[1]["amount"], "0.05");
    // The pattern is found on the exact differences and rounded only for display, so it can report
    // a value of 0.00 while its amount shows 0.05.
    EXPECT_EQ(p[1]["value"], "0.00");
}

// The lag is right date minus left date, compared with the tolerance without its sign: 3 days
// earlier exceeds a tolerance of 1, while 2 days later at a tolerance of 2 is still inside.
TEST_F(Review, DateLag) {
    struct Case {
        const char* name;
        int pairs;
        int lag;
        int64_t tolerance;
        bool found;
        const char* text;
    } cases[] = {
        {"two days later", 11, 2, 0, true,
         "On 11 rows, the Bank date is 2 days later than the Shop date: this looks like booking "
         "or transfer time."},
        {"three days earlier", 10, -3, 1, true,
         "On 10 rows, the Bank date is 3 days earlier than the Shop date."},
        {"nine pairs are too few", 9, 2, 0, false, nullptr},
        {"inside the tolerance", 11, 2, 2, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        con_.exec("DELETE FROM __prep_left_raw; DELETE FROM __prep_right_raw; DELETE FROM __pairs");
        left_rows_ = right_rows_ = keys_ = 0;
        recipe_.compare = {date_compare(c.tolerance)};
        for (int i = 0; i < c.pairs; ++i) {
            // Starting at the 10th keeps the day at two digits without padding; eleven pairs end
            // on the 20th, so the dates stay valid in both directions of the lag.
            const std::string day = "2024-03-" + std::to_string(10 + i);
            // The amounts are blank because this recipe compares dates only.
            pair(std::nullopt, std::nullopt, day, day);
        }
        // Adding an integer to a DATE moves it by that many days; a negative lag moves it back.
        con_.exec("UPDATE __prep_right_raw SET __d0 = __d0 + " + std::to_string(c.lag));
        // No bridge is added, as there is no amount comparison. The pattern still carries an
        // amount, "0.00", rather than null.
        Json s = counts(0, c.pairs, 0, 0, 0);
        const Json review = build(s);
        // Piles with a count of zero give no finding, so only the different one is left.
        ASSERT_EQ(review["findings"].size(), 1u);
        const Json& p = review["findings"][0]["patterns"];
        if (!c.found) {
            EXPECT_TRUE(p.empty()) << p.dump();
            continue;
        }
        ASSERT_EQ(p.size(), 1u) << p.dump();
        // The value and the hint give the lag without its sign; only the sentence says whether it
        // is later or earlier.
        const std::string days = std::to_string(std::abs(c.lag));
        EXPECT_EQ(
            p[0].dump(),
            Json({{"id", "date_lag"},
                  {"kind", "pattern"},
                  {"rows", c.pairs},
                  {"amount", "0.00"},
                  {"value", days},
                  {"text", c.text},
                  {"hint", "If that's expected, allow dates " + days + " days apart next time."}})
                .dump());
    }
}

TEST_F(Review, AmountPatternsComeBeforeTheDatePattern) {
    recipe_.compare = {amount_compare(), date_compare(0)};
    // The same twelve rows carry both a 0.35 difference and a two-day lag, so both patterns cover
    // all of them and only the order is in question.
    for (int i = 0; i < 12; ++i) pair("10.00", "9.65", "2024-01-01", "2024-01-03");
    EXPECT_EQ(ids(patterns()), (std::vector<std::string>{"constant_difference", "date_lag"}));
}

// A key is split when its rows on one side add up to a single row on the other, within the amount
// tolerance: 30.00 + 12.50 = 42.50 against 42.505. The minimum counts keys, not rows, so two split
// keys give no note though they make four rows. Splits need 80% of the repeated keys: 4 of 5 is
// enough, 3 of 5 (60%) makes them all duplicates.
TEST_F(Review, RepeatedKeys) {
    struct Case {
        const char* name;
        int split_keys;      // left keys in two rows that add up to one right row
        int duplicate_keys;  // left keys in two rows that do not
        bool summed;
        std::vector<std::string> ids;
        int64_t rows;
        int right_twice = 0;  // split keys whose right row is there twice: no single row
    } cases[] = {
        {"three split payments", 3, 0, false, {"split_left"}, 6},
        {"two split payments are no fact", 2, 0, false, {}, 0},
        {"plain duplicates", 0, 3, false, {"duplicates_left"}, 6},
        // 4 of 5 repeated keys add up: exactly the share a split needs.
        {"mostly split", 4, 1, false, {"split_left"}, 10},
        {"too few add up", 3, 2, false, {"duplicates_left"}, 10},
        {"a summed side has no repeats to report", 3, 0, true, {}, 0},
        // Left S0 is split, but right S0 is in two rows: only S1 and S2 add up.
        {"a key the other file repeats is no split", 3, 0, false, {"duplicates_left"}, 6, 1},
    };
    // The review counts repeated keys itself, or reads them from the tables the
    // reconciliation made of them; both ways must find the same.
    for (const bool counted : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (counted ? ", counted before" : ""));
            con_.exec(
                "DELETE FROM __prep_left_raw; DELETE FROM __prep_right_raw; DELETE FROM __pairs");
            // `keys_` isn't reset because these rows are added directly, not through `pair`.
            left_rows_ = right_rows_ = 0;
            for (int i = 0; i < c.split_keys + c.duplicate_keys; ++i) {
                const std::string key = numbered("S", i);
                add_left(key, "30.00");
                add_left(key, "12.50");
                add_right(key, i < c.split_keys ? "42.505" : "50.00");
                // With two right rows for S0 there is no single amount to add up to. Only 2 of 3
                // keys are then split, about 67%, so the note falls back to duplicates.
                if (i < c.right_twice) add_right(key, "42.505");
            }
            // Built by hand instead of through the fixture's `build`, which can't set `summed` or
            // `repeated`.
            Side left{"Shop", "__prep_left_raw", c.summed, true, 0, ""};
            Side right{"Bank", "__prep_right_raw", false, true, 0, ""};
            if (counted) {
                for (Side* side : {&left, &right}) {
                    side->repeated = side->prepared + "_repeated";
                    // Gives the columns `Side::repeated` asks for. Rows without a key are excluded
                    // because GROUP BY would put them all in one group and report that as a
                    // repeated key. The table is replaced for each case, since its name stays the
                    // same.
                    con_.exec("CREATE OR REPLACE TEMP TABLE " + q(side->repeated) +
                              " AS SELECT __k, count(*) AS n, sum(__a0) AS total FROM " +
                              q(side->prepared) +
                              " WHERE __k IS NOT NULL GROUP BY __k HAVING count(*) > 1");
                }
            }
            const Json notes =
                review::build(con_, recipe_, left, right, counts(0, 0, 0, 0, 0))["notes"];
            ASSERT_EQ(ids(notes), c.ids) << notes.dump();
            if (c.ids.empty()) continue;
            // Counts the rows behind the keys, while the sentence leads with the keys: three keys
            // in two rows each give 6.
            EXPECT_EQ(notes[0]["rows"], c.rows);
            // Repeated keys are a note about the data. They belong to no pile and explain none of
            // the gap, hence the null pile and an amount of 0.00.
            EXPECT_EQ(notes[0]["pile"], nullptr);
            EXPECT_EQ(notes[0]["amount"], "0.00");
            if (c.ids[0] == "split_left") {
                EXPECT_EQ(notes[0]["text"],
                          std::to_string(c.split_keys) +
                              " IDs in Shop are split across several rows that add up to the other "
                              "file's amount: these look like payments made in parts.");
                EXPECT_EQ(notes[0]["hint"], "Add up rows with the same ID in Shop next time.");
            } else {
                EXPECT_EQ(
                    notes[0]["text"],
                    std::to_string(c.split_keys + c.duplicate_keys) +
                        " IDs appear more than once in Shop (" + std::to_string(c.rows) +
                        " rows); rows with the same values were paired first, the rest in file "
                        "order.");
                EXPECT_FALSE(notes[0].contains("hint"));
            }
        }
}

TEST_F(Review, RightSideRepeatsAreReportedAfterTheLeftOnes) {
    // D keys are split on the left (1.00 + 2.00 = 3.00) and P keys on the right (4.00 + 5.00 =
    // 9.00), three of each, so both sides reach the minimum on their own.
    for (int i = 0; i < 3; ++i) {
        const std::string key = numbered("D", i);
        add_left(key, "1.00");
        add_left(key, "2.00");
        add_right(key, "3.00");
        const std::string split = numbered("P", i);
        add_left(split, "9.00");
        add_right(split, "4.00");
        add_right(split, "5.00");
    }
    const Json notes = build(counts(0, 0, 0, 0, 0))["notes"];
    EXPECT_EQ(ids(notes), (std::vector<std::string>{"split_left", "split_right"}));
    EXPECT_EQ(notes[1]["hint"], "Add up rows with the same ID in Bank next time.");
}

TEST_F(Review, SplitPaymentsNeedAnAmountComparison) {
    // The amounts below do add up, but without an amount comparison there is nothing to add, so
    // the same rows are reported as plain duplicates.
    recipe_.compare = {};
    for (int i = 0; i < 3; ++i) {
        const std::string key = numbered("S", i);
        add_left(key, "1.00");
        add_left(key, "2.00");
        add_right(key, "3.00");
    }
    EXPECT_EQ(ids(build(counts(0, 0, 0, 0, 0))["notes"]),
              (std::vector<std::string>{"duplicates_left"}));
}

// The gap is left minus right, while the sentence speaks about the right side: a positive gap
// reads "Bank is ... lower" and a negative one "higher". Whether the totals are equal is decided
// on the rounded gap.
TEST_F(Review, VerdictWithABridge) {
    struct Case {
        const char* name;
        Json counts;
        Json bridge;
        int64_t unreadable;
        const char* verdict;
        const char* gap;
    } cases[] = {
        {"everything matches", counts(7, 0, 0, 0, 0), bridge("0", "0", "0"), 0,
         "Everything matches: 7 rows agree and the totals are equal.", "0.00"},
        {"unreadable cells", counts(7, 0, 0, 0, 0), bridge("0", "0", "0"), 2,
         "7 rows agree, but 2 value(s) couldn't be read, so not everything was compared.", "0.00"},
        {"equal totals, rows to look at", counts(3, 0, 0, 5, 5), bridge("50.00", "50.00", "0"), 0,
         "The totals are equal, but 10 rows need a look.", "0.00"},
        {"right lower", counts(3, 1, 0, 1, 0), bridge("1000.00", "0", "234.504"), 0,
         "Bank is 1,234.50 lower than Shop in total.", "1234.50"},
        {"right higher", counts(3, 0, 0, 0, 2), bridge("0", "12.3", "0"), 0,
         "Bank is 12.30 higher than Shop in total.", "-12.30"},
        // The sentence rounds as the bridge and every other number shown: half up.
        {"a gap on the half cent", counts(3, 1, 0, 0, 0), bridge("0", "0", "3.545"), 0,
         "Bank is 3.55 lower than Shop in total.", "3.55"},
        {"a negative gap on the half cent", counts(3, 1, 0, 0, 0), bridge("0", "0", "-0.005"), 0,
         "Bank is 0.01 higher than Shop in total.", "-0.01"},
        // A gap that shows as 0.00 is equal totals, not "0.00 higher".
        {"a gap below half a cent", counts(3, 0, 0, 0, 1), bridge("0", "0.004", "0"), 0,
         "The totals are equal, but 1 rows need a look.", "0.00"},
        {"a gap below half a cent, nothing to look at", counts(3, 0, 0, 0, 0),
         bridge("0", "0", "0", "0.0049", 1, "0.0049"), 0,
         "Everything matches: 3 rows agree and the totals are equal.", "0.00"},
    };
    // The tables stay empty throughout: verdict and gap follow from the summary, the unreadable
    // count and the recipe.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Json s = c.counts;
        s["bridge"] = c.bridge;
        const Json review = build(s, c.unreadable);
        EXPECT_EQ(review["verdict"], c.verdict);
        EXPECT_EQ(review["gap"], c.gap);
        // The helper's bridge adds up exactly, so nothing may be left unexplained, not even where
        // the gap itself rounds to 0.00.
        EXPECT_EQ(review["remainder"], nullptr);
    }
}

// Rows to look at come before unreadable cells: the first case has three of each, and its verdict
// speaks only of the rows (2 different + 1 only on the left).
TEST_F(Review, VerdictWithoutABridge) {
    struct Case {
        const char* name;
        Json counts;
        bool comparisons;
        int64_t unreadable;
        const char* verdict;
    } cases[] = {
        {"rows to look at", counts(4, 2, 0, 1, 0), true, 3, "3 rows need a look."},
        {"unreadable cells", counts(4, 0, 0, 0, 0), true, 3,
         "4 rows agree, but 3 value(s) couldn't be read, so not everything was compared."},
        {"nothing compared", counts(4, 0, 0, 0, 0), false, 0,
         "The keys pair up: 4 rows have a partner. No values were compared, because no "
         "comparison column was chosen."},
        {"everything matches", counts(1234, 0, 0, 0, 0), true, 0,
         "Everything matches: 1,234 rows agree."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A date comparison stands for "something was compared", because an amount comparison
        // would bring a bridge with it.
        recipe_.compare =
            c.comparisons ? std::vector{date_compare(0)} : std::vector<recipe::Compare>{};
        const Json review = build(c.counts, c.unreadable);
        EXPECT_EQ(review["verdict"], c.verdict);
        // Without a bridge, gap and amounts are null, not "0.00", which would claim that totals
        // were compared and found equal.
        EXPECT_EQ(review["gap"], nullptr);
        EXPECT_EQ(review["remainder"], nullptr);
        for (const Json& f : review["findings"]) EXPECT_EQ(f["amount"], nullptr);
    }
}

TEST_F(Review, FindingsAreRankedByTheirShareOfTheGap) {
    Json s = counts(0, 3, 0, 2, 1);
    // The right-only 100.00 counts against the gap and shows as -100.00. Findings are ranked by
    // size without the sign, so -250.00 comes first.
    s["bridge"] = bridge("99.995", "100.00", "-250.00");
    const Json review = build(s);
    EXPECT_EQ(ids(review["findings"]),
              (std::vector<std::string>{"different", "left_only", "right_only"}));
    // 99.995 (shown as 100.00) and -100.00 are the same size as shown: the pile order decides.
    EXPECT_EQ(review["findings"][1]["amount"], "100.00");
    EXPECT_EQ(review["findings"][2]["amount"], "-100.00");
    EXPECT_EQ(review["findings"][0].dump(),
              Json({{"id", "different"},
                    {"kind", "pile"},
                    {"pile", "different"},
                    {"rows", 3},
                    {"amount", "-250.00"},
                    {"title", "3 rows are in both files, but the values differ"},
                    {"patterns", Json::array()}})
                  .dump());
}

// The titles also pin the fixed pile order that applies when no amounts can rank the findings:
// only left, different, similar names, only right. A count of one has its own wording, and larger
// counts get a thousands separator.
TEST_F(Review, FindingTitles) {
    struct Case {
        Json counts;
        std::vector<std::string> titles;
    } cases[] = {
        {counts(0, 1, 1, 1, 1),
         {"1 row in Shop has no match in Bank", "1 row is in both files, but the values differ",
          "1 row was paired with a row in Bank only because their names are similar: check it",
          "1 row in Bank has no match in Shop"}},
        {counts(0, 2, 3, 4, 1005),
         {"4 rows in Shop have no match in Bank", "2 rows are in both files, but the values differ",
          "3 rows were paired with rows in Bank only because their names are similar: check each",
          "1,005 rows in Bank have no match in Shop"}},
    };
    // Nothing is compared and no bridge is given, so the findings carry no amounts and keep their
    // pile order.
    recipe_.compare = {};
    for (const Case& c : cases) {
        std::vector<std::string> titles;
        const Json review = build(c.counts);
        for (const Json& f : review["findings"]) titles.push_back(f["title"]);
        EXPECT_EQ(titles, c.titles);
    }
}

TEST_F(Review, DifferentFallsBackToTheDifferencesOnMatchedRows) {
    Json s = counts(0, 2, 1, 0, 0);
    s["bridge"] = bridge("0", "0", "5.00");
    // Takes away the split between different and similar rows. The whole of
    // `differences_on_matched`, 5.00, then goes to the different pile and the similar one gets
    // 0.00, so the parts still add up to the gap.
    s["bridge"].erase("differences_in_different");
    s["bridge"].erase("differences_in_similar");
    const Json review = build(s);
    EXPECT_EQ(review["findings"][0]["amount"], "5.00");
    EXPECT_EQ(review["findings"][1]["amount"], "0.00");
    EXPECT_EQ(review["remainder"], nullptr);
}

TEST_F(Review, MatchedRowsInsideTheToleranceExplainTheirPartOfTheGap) {
    Json s = counts(5, 1, 0, 0, 0);
    // Of the 10.03 on matched rows, 10.00 is in the different pile. The other 0.03 lies in two
    // rows of at most 0.02 each and is explained by the note, which is why no remainder is left.
    s["bridge"] = bridge("0", "0", "10.00", "10.03", 2, "0.0200");
    const Json review = build(s);
    ASSERT_EQ(ids(review["notes"]), (std::vector<std::string>{"within_tolerance"}));
    EXPECT_EQ(review["notes"][0].dump(),
              Json({{"id", "within_tolerance"},
                    {"kind", "fact"},
                    {"pile", nullptr},
                    {"rows", 2},
                    {"amount", "0.03"},
                    {"text",
                     "2 matched row(s) differ by up to 0.02, 0.03 in total, which is inside your "
                     "tolerance."}})
                  .dump());
    EXPECT_EQ(review["gap"], "10.03");
    EXPECT_EQ(review["remainder"], nullptr);
}

// The note's amount is the gap as shown minus the parts as shown: 0.01 - 0.00 = 0.01 in the first
// case, 0.03 - 0.04 = -0.01 in the third.
TEST_F(Review, RoundingNoteWhenThePartsShownMissTheGapShown) {
    struct Case {
        const char* name;
        const char* left_only;
        const char* in_different;
        const char* note_amount;  // nullptr: no note
    } cases[] = {
        // 0.004 + 0.004 = 0.008, shown as 0.01, but each part shows as 0.00.
        {"two parts below half a cent", "0.004", "0.004", "0.01"},
        // 0.005 + 0.005 = 0.01; the parts show as 0.01 + 0.01.
        {"two half cents", "0.005", "0.005", "-0.01"},
        // 0.015 + 0.015 = 0.03; the parts show as 0.02 + 0.02.
        {"parts rounded up", "0.015", "0.015", "-0.01"},
        {"parts that add up as shown", "0.25", "0.75", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One row in each of the two piles, so both parts appear as findings with an amount of
        // their own.
        Json s = counts(0, 1, 0, 1, 0);
        s["bridge"] = bridge(c.left_only, "0", c.in_different);
        const Json review = build(s);
        // The exact parts equal the gap, so the cent is a matter of display and belongs in a note,
        // not in the remainder.
        EXPECT_EQ(review["remainder"], nullptr);
        if (!c.note_amount) {
            EXPECT_TRUE(review["notes"].empty()) << review["notes"].dump();
            continue;
        }
        ASSERT_EQ(ids(review["notes"]), (std::vector<std::string>{"rounding"}));
        // The note is about the figures shown, not about certain rows, so it has no row count.
        EXPECT_EQ(review["notes"][0]["rows"], nullptr);
        EXPECT_EQ(review["notes"][0]["amount"], c.note_amount);
        EXPECT_EQ(review["notes"][0]["text"],
                  "Amounts are shown to 2 decimals, but the files hold more digits, so the parts "
                  "shown can differ from the total shown by a cent. Added up exactly, the parts "
                  "equal the gap.");
    }
}

TEST_F(Review, RemainderOfABridgeThatDoesNotAddUp) {
    Json s = counts(0, 0, 0, 1, 0);
    s["bridge"] = bridge("40.00", "0", "0");
    // The gap becomes 1052.50 - 1000 = 52.50, of which the left-only pile explains 40.00. The
    // bridge's `check` is still "0.0000", so the remainder has to come from the totals and the
    // parts.
    s["bridge"]["left_total"] = "1052.5000";  // 12.50 more than the piles explain
    const Json review = build(s);
    EXPECT_EQ(review["gap"], "52.50");
    EXPECT_EQ(
        review["remainder"].dump(),
        Json({{"amount", "12.50"},
              {"text", "12.50 of the gap comes from amounts that couldn't be read or converted."}})
            .dump());
    // A real shortfall is told once, as the remainder, and not again as a rounding note.
    EXPECT_TRUE(review["notes"].empty());
}

TEST_F(Review, MappingKeysAndCurrency) {
    Json s = counts(2, 0, 0, 1, 0);
    s["bridge"] = bridge("3.00", "0", "0");
    s["bridge"]["currency"] = "EUR";
    Json review = build(s);
    std::vector<std::string> keys;
    // Json iterates in insertion order, so this pins the order of the top-level keys.
    for (const auto& [key, value] : review.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"version", "verdict", "currency", "gap", "findings",
                                              "notes", "remainder"}));
    EXPECT_EQ(review["version"], 1);
    EXPECT_EQ(review["currency"], "EUR");
    s["bridge"].erase("currency");
    // The key stays in the mapping with a null value when the bridge names no currency.
    EXPECT_EQ(build(s)["currency"], nullptr);
}

TEST_F(Review, SentencesFollowTheActiveLanguage) {
    Json s = counts(3, 1, 0, 0, 0);
    s["bridge"] = bridge("0", "0", "1234.5");
    // Overrides the fixture's English for the rest of this test and, as a local, ends before it.
    i18n::LangOverride german(std::string("de"));
    EXPECT_EQ(build(s)["verdict"], "Bank ist insgesamt 1.234,50 niedriger als Shop.");
    // The amount strings stay plain, whatever the language.
    EXPECT_EQ(build(s)["gap"], "1234.50");
}

TEST_F(Review, LabelsAndKeysReachSqlOnlyAsQuotedText) {
    // The table is really called it's "left". The doubled quotes are SQL's way of writing a quote
    // inside a quoted name, so the name holds both kinds of quote.
    con_.exec("ALTER TABLE __prep_left_raw RENAME TO \"it's \"\"left\"\"\"");
    for (int i = 0; i < 3; ++i) {
        // Each round adds one row under the key that contains SQL and two under k0, k1 or k2. That
        // makes 4 repeated keys in 3 + 3 x 2 = 9 rows, with no row number used twice.
        con_.exec("INSERT INTO \"it's \"\"left\"\"\" VALUES (" + std::to_string(2 * i + 1) +
                  ", 'x''; DROP TABLE __pairs; --', 1.00, NULL), (" + std::to_string(2 * i + 2) +
                  ", 'k" + std::to_string(i) + "', 1.00, NULL), (" + std::to_string(2 * i + 100) +
                  ", 'k" + std::to_string(i) + "', 2.00, NULL)");
    }
    // The name is given here unescaped; whoever puts it into a statement has to quote it.
    Side left{"Sh'op \"1\"", "it's \"left\"", false, true, 0, ""};
    Side right{"Bank", "__prep_right_raw", false, true, 0, ""};
    const Json review = review::build(con_, recipe_, left, right, counts(0, 0, 0, 0, 0));
    // The right table is empty, so no key has a row to add up to and the repeats are duplicates,
    // not splits.
    ASSERT_EQ(ids(review["notes"]), (std::vector<std::string>{"duplicates_left"}));
    EXPECT_EQ(review["notes"][0]["text"],
              "4 IDs appear more than once in Sh'op \"1\" (9 rows); rows with the same values "
              "were paired first, the rest in file order.");
    // The key text contains a DROP of this very table, so a query on it fails if the key was ever
    // run as SQL.
    EXPECT_NO_THROW(con_.exec("SELECT * FROM __pairs"));
}

}  // namespace
}  // namespace quorvel::review

namespace quorvel::review {
namespace {

// The review over what a real reconciliation leaves behind: its prepared tables, pairs
// and summary with the bridge.
TEST(ReviewOfAReconciliation, ExplainsTheWholeGap) {
    i18n::LangOverride english(std::string("en"));
    Database db;
    Connection con(db);
    // Creates a table of text columns only, so that reading the amounts, including the one that
    // isn't a number, is left to the reconciliation. The returned info is filled by hand and has
    // to match the table.
    auto table = [&](const std::string& name,
                     const std::vector<std::pair<std::string, std::string>>& rows) {
        con.exec("CREATE TABLE " + q(name) + " (id VARCHAR, amt VARCHAR)");
        for (const auto& [id, amt] : rows)
            con.exec("INSERT INTO " + q(name) + " VALUES (" + lit(id) + ", " + lit(amt) + ")");
        load::TableInfo info;
        info.name = name;
        info.columns = {"id", "amt"};
        info.rows = static_cast<int64_t>(rows.size());
        return info;
    };
    std::vector<std::pair<std::string, std::string>> shop, bank;
    // Twelve pairs from 20.00 against 19.65 up to 31.00 against 30.65, each 0.35 apart.
    for (int i = 0; i < 12; ++i) {
        shop.push_back({numbered("A", i), numbered("", 20 + i) + ".00"});
        bank.push_back({numbered("A", i), numbered("", 19 + i) + ".65"});
    }
    // A difference of 0.01 is exactly the recipe's tolerance, so this pair is matched and shows up
    // only in the note.
    shop.push_back({"M1", "10.00"});
    bank.push_back({"M1", "10.01"});
    shop.push_back({"L1", "100.00"});
    // The last of 12 + 3 left rows, so its row number is 15, which the check on `left_rows` below
    // expects.
    shop.push_back({"X1", "n/a"});
    bank.push_back({"X1", "5.00"});
    const load::TableInfo left = table("shop", shop), right = table("bank", bank);
    const recipe::Recipe recipe = recipe::Recipe::from_dict(
        {{"name", "test"},
         {"keys", {{{"left", "id"}, {"right", "id"}, {"normalize", "alnum"}}}},
         {"compare",
          {{{"left", "amt"}, {"right", "amt"}, {"type", "amount"}, {"tolerance", 0.01}}}},
         {"left_label", "Shop"},
         {"right_label", "Bank"}});
    const engine::Result result = engine::reconcile(con, left, right, recipe);
    // This overload takes sides, recipe and summary from the result itself and reads the tables
    // still on `con`.
    const Json review = build(result);

    // 12 x 0.35 + 100.00 - 0.01 - 5.00 (the unreadable left amount adds nothing).
    EXPECT_EQ(review["gap"], "99.19");
    EXPECT_EQ(review["verdict"], "Bank is 99.19 lower than Shop in total.");
    EXPECT_EQ(ids(review["findings"]), (std::vector<std::string>{"left_only", "different"}));
    // Twelve fee rows and the pair with the unreadable amount, which counts as different although
    // only one side has a value.
    EXPECT_EQ(review["findings"][1]["rows"], 13);
    // 12 x 0.35 - 5.00 = -0.80. Fee and rest pull in opposite directions, so the finding is
    // smaller than either of its parts and ranks below the 100.00 of the left-only row.
    EXPECT_EQ(review["findings"][1]["amount"], "-0.80");
    // The fee explains 4.20; the unreadable amount's pair, -5.00, is named as the rest, so
    // the parts of the finding add up to it.
    const Json& patterns = review["findings"][1]["patterns"];
    EXPECT_EQ(ids(patterns),
              (std::vector<std::string>{"constant_difference", "other_differences"}));
    EXPECT_EQ(patterns[0]["amount"], "4.20");
    EXPECT_EQ(patterns[1]["amount"], "-5.00");
    EXPECT_EQ(patterns[1]["rows"], 1);
    EXPECT_EQ(patterns[1]["left_rows"], Json::parse("[15]"));
    EXPECT_EQ(ids(review["notes"]), (std::vector<std::string>{"within_tolerance"}));
    EXPECT_EQ(review["notes"][0]["amount"], "-0.01");
    EXPECT_EQ(review["remainder"], nullptr);
}

// The review of a reconciliation reads the pairs' values from the joined table; it must
// find exactly what joining the pairs back to both prepared tables finds, also on a
// converted side and when a compared column's header is also another column's.
TEST(ReviewOfAReconciliation, ReadsThePairsFromTheJoinedTableAsFromThePreparedTables) {
    i18n::LangOverride english(std::string("en"));
    // `recipe_extra` is merged into the recipe's top level, and `from_joined` says which way the
    // reading is expected to go, so that a case can't quietly compare the prepared tables with
    // themselves.
    struct Case {
        const char* name;
        Json recipe_extra;
        const char* left_amount_column;  // the left side's compared amount column
        bool from_joined;                // whether the joined table serves
    } cases[] = {
        {"amounts and dates", Json::object(), "amt", true},
        {"a converted left side",
         {{"fx_left", {{"to_currency", "USD"}, {"from_currency", "EUR"}, {"rate", 2}}}},
         "amt",
         true},
        // "Shop: id" is then both the key as written and the amount; DuckDB names the
        // second one "Shop: id_1", which is found by its place.
        {"the key compared as the amount", Json::object(), "id", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own database, since `reconcile` leaves its tables on the connection.
        Database db;
        Connection con(db);
        con.exec("CREATE TABLE shop (id VARCHAR, amt VARCHAR, day VARCHAR)");
        con.exec("CREATE TABLE bank (id VARCHAR, amt VARCHAR, day VARCHAR)");
        for (int i = 0; i < 12; ++i) {
            // The ids are plain numbers because the last case compares this column as an amount.
            const std::string id = std::to_string(100 + i);
            con.exec("INSERT INTO shop VALUES (" + lit(id) + ", '" + std::to_string(20 + i) +
                     ".00', '2024-01-10')");
            con.exec("INSERT INTO bank VALUES (" + lit(id) + ", '" + std::to_string(19 + i) +
                     ".65', '2024-01-12')");
        }
        // Both sides get cells without a usable value: amount and date of 200 on the left, amount
        // and date of 201 on the right. The two ways of reading must treat those alike too.
        con.exec("INSERT INTO shop VALUES ('200', 'n/a', ''), ('201', '7.00', '2024-02-01')");
        con.exec("INSERT INTO bank VALUES ('200', '5.00', '2024-02-01'), ('201', '', '')");
        load::TableInfo left, right;
        left.name = "shop";
        right.name = "bank";
        left.columns = right.columns = {"id", "amt", "day"};
        // Twelve generated rows and the two special ones on each side.
        left.rows = right.rows = 14;
        Json dict = {{"name", "test"},
                     {"keys", {{{"left", "id"}, {"right", "id"}}}},
                     {"compare",
                      {{{"left", c.left_amount_column}, {"right", "amt"}, {"type", "amount"}},
                       {{"left", "day"}, {"right", "day"}, {"type", "date"}}}},
                     {"left_label", "Shop"},
                     {"right_label", "Bank"}};
        for (const auto& [key, value] : c.recipe_extra.items()) dict[key] = value;
        const recipe::Recipe recipe = recipe::Recipe::from_dict(dict);
        const engine::Result result = engine::reconcile(con, left, right, recipe);
        // A filled `left_amount` shows that the joined table is the source for the review below.
        EXPECT_EQ(!result.joined.left_amount.empty(), c.from_joined) << result.joined.left_amount;
        const Json review = build(result);
        // Built by hand and without `repeated`, so this second review takes everything from the
        // prepared tables and `__pairs`.
        Side l{"Shop", result.left.prepared, false, true, 0, ""};
        Side r{"Bank", result.right.prepared, false, true, 0, ""};
        // The result counts unreadable cells per column, while a side holds one number for all its
        // columns.
        for (const auto& [column, n] : result.left.unreadable) l.unreadable += n;
        for (const auto& [column, n] : result.right.unreadable) r.unreadable += n;
        // Compares the whole mapping as text, including the order of findings, patterns and notes.
        EXPECT_EQ(review.dump(), build(con, recipe, l, r, result.summary).dump());
        // Two empty reviews would be equal as well; this makes sure there was something to
        // compare.
        EXPECT_FALSE(review["findings"].empty());
    }
}

}  // namespace
}  // namespace quorvel::review
