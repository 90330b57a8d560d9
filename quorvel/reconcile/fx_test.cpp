/*
 * Checks currency conversion end to end: reading the command-line form, loading a rates file,
 * building the parse query, running it in DuckDB and counting the rows left without a rate. Most
 * tests share the FxSide fixture: data() fills a text table, prepare() builds "prep" from it
 * through parse_items() and select_sql(), and converted() reads the result back as text for
 * comparison. For rates files by_file() has to come before prepare(), because the query joins the
 * calendar table that loading creates. The last test drives a whole reconciliation instead, so the
 * pieces are also seen working together. Messages are compared word for word, which is why the
 * language is pinned to English.
 */
#include "fx.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "amount.h"
#include "engine.h"
#include "errors.h"
#include "i18n.h"

namespace {

using namespace quorvel;
using fx::Plan;
using Cell = std::optional<std::string>;
namespace fs = std::filesystem;

// Builds a fixed-rate conversion without a currency column. The rate is read from text straight
// into a Decimal, so no binary floating point comes between the test's digits and the rate used.
recipe::Fx fixed(const std::string& from, const std::string& to, const std::string& rate) {
    recipe::Fx f;
    f.from_currency = from;
    f.to_currency = to;
    f.rate = Decimal::parse(rate);
    return f;
}

// One side's data in a DuckDB table of text columns, converted as a reconciliation's
// parse query converts it.
class FxSide : public ::testing::Test {
  protected:
    // Depends on db_ being declared before con_, since members are built in declaration order. The
    // amount macros are loaded on this connection before a test runs any SQL made by
    // amount::parse_expr.
    FxSide() : con_(db_) { con_.exec(amount::macros()); }

    void SetUp() override {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id and the test name together keep directories apart when several test
        // processes run at once, so one test's rates.csv cannot be overwritten or deleted by
        // another.
        dir_ = fs::temp_directory_path() /
               ("quorvel-fx-test-" + std::to_string(getpid()) + "-" + test->name());
        fs::create_directories(dir_);
    }
    void TearDown() override {
        // With an error_code, remove_all reports a failure through it instead of throwing a
        // filesystem error out of TearDown.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    std::string write(const std::string& name, const std::string& text) {
        const fs::path path = dir_ / name;
        // Binary mode keeps the line ends exactly as the test wrote them. The temporary stream is
        // closed at the end of this statement, so the file is complete before its path is
        // returned. An existing file of that name is truncated, which lets a loop reuse one name.
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }

    // Table "data" with the given text columns and rows ("" is a blank cell).
    void data(const std::vector<std::string>& columns,
              const std::vector<std::vector<std::string>>& rows) {
        // Replacing the table lets a test call data() once per case in a loop without cleaning up
        // in between.
        std::string sql = "CREATE OR REPLACE TABLE data (";
        for (size_t i = 0; i < columns.size(); ++i)
            sql += (i ? ", " : "") + q(columns[i]) + " VARCHAR";
        con_.exec(sql + ")");
        // Rows go in one at a time and in order, so rowid + 1 in the parse query matches the row's
        // position in the test's list. The row numbers expected in warnings rely on this.
        for (const auto& row : rows) {
            std::string values;
            for (const auto& cell : row) values += (values.empty() ? "" : ", ") + lit(cell);
            con_.exec("INSERT INTO data VALUES (" + values + ")");
        }
    }

    // The parse query of a side whose one amount column is "amount", into `table`.
    void prepare(const Plan& plan, const std::string& table = "prep") {
        // The minimum a parse query needs: a 1-based row number, since DuckDB's rowid starts at 0,
        // and the amount as written under the name __o0 that select_sql() expects for the first
        // amount.
        std::vector<std::string> items = {
            "rowid + 1 AS __row",
            amount::parse_expr(amount::DecimalStyle::dot, "amount") + " AS __o0"};
        // The items must come from the same plan that select_sql() gets below, because it refers
        // to __fxc and __fxd wherever that plan needs them.
        for (const auto& item : fx::parse_items(plan)) items.push_back(item);
        con_.exec("CREATE OR REPLACE TABLE " + q(table) + " AS " +
                  fx::select_sql(plan, items, q("data")));
    }

    // (__o0, __a0, __rate, __fxwhy) of every prepared row, in row order, as text.
    std::vector<std::vector<Cell>> converted(const std::string& table = "prep") {
        // Casting to text makes the scale part of the check: an amount shows four decimals and a
        // rate eight, so a change of column type fails the test even when the value is equal. SQL
        // NULL comes back as an empty Cell.
        return con_
            .query(
                "SELECT CAST(__o0 AS VARCHAR), CAST(__a0 AS VARCHAR), CAST(__rate AS VARCHAR), "
                "__fxwhy FROM " +
                q(table) + " ORDER BY __row")
            .rows();
    }

    // Returns the names in table order, so comparing with a list checks both which columns exist
    // and where they stand. An auxiliary column that was not dropped shows up here.
    std::vector<std::string> columns(const std::string& table) {
        std::vector<std::string> names;
        Result r =
            con_.query("SELECT column_name FROM duckdb_columns() WHERE table_name = " + lit(table) +
                       " ORDER BY column_index");
        for (idx_t i = 0; i < r.row_count(); ++i) names.push_back(*r.text(0, i));
        return names;
    }

    // Plan of a side converted by the rates file `path`, dates in column "day".
    Plan by_file(const std::string& path, std::optional<std::string> from,
                 std::optional<std::string> currency_col, std::vector<std::string>& warnings) {
        // Fills in by hand what setup_fx() would resolve, so currency_col is simply the given name
        // and must match the table's column exactly. The date column is always "day", read with
        // the plan's default reading, and the table needs it even if the test is about something
        // else.
        Plan plan;
        plan.fx.to_currency = "USD";
        plan.fx.from_currency = from;
        plan.fx.rates_file = path;
        plan.fx.currency_column = currency_col;
        plan.currency_col = currency_col;
        plan.date_col = "day";
        plan.amounts = 1;
        // Loading comes last because it reads the plan's conversion. A LoadError passes through to
        // the caller, while warnings added before it stay in the caller's vector.
        plan.rates = fx::load_rates(con_, plan.fx, "left", warnings);
        return plan;
    }

    // Returns the sentence of the LoadError, or "" when the file loads. As no expected message is
    // empty, a bad file that is accepted fails the comparison. Other exception types are not
    // caught and fail the test themselves.
    std::string load_error(const std::string& path) {
        recipe::Fx f;
        f.to_currency = "USD";
        f.from_currency = "EUR";
        f.rates_file = path;
        std::vector<std::string> warnings;
        try {
            fx::load_rates(con_, f, "left", warnings);
        } catch (const LoadError& error) {
            return error.what();
        }
        return "";
    }

    // Declared first, so English is in force before the other members are built and until after
    // they are destroyed.
    i18n::LangOverride english_{"en"};
    fs::path dir_;
    // Must stay above con_: the connection is built from the database and, with members destroyed
    // in reverse order, is closed before it.
    Database db_;
    Connection con_;
};

TEST(FxSpec, ReadsTheCommandLineForm) {
    struct Case {
        std::string text;
        std::optional<std::string> from;
        std::string to;
        std::optional<std::string> rate;
    };
    // Beyond the plain form these cover spaces around each part, lower-case codes, a decimal comma
    // (1,5 is 1.5) and the arrow character. Both "*" and an empty source have to give no source
    // currency rather than an empty string.
    const std::vector<Case> cases = {
        {"EUR->USD=1.0870", "EUR", "USD", "1.087"},
        {" eur -> usd = 1,5 ", "EUR", "USD", "1.5"},
        {"EUR->USD", "EUR", "USD", std::nullopt},
        {"*->USD", std::nullopt, "USD", std::nullopt},
        {"->USD", std::nullopt, "USD", std::nullopt},
        {"\u2192USD", std::nullopt, "USD", std::nullopt},
        {"GBP\u2192JPY=161.2345", "GBP", "JPY", "161.2345"},
    };
    for (const auto& c : cases) {
        const fx::Spec spec = fx::parse_spec(c.text);
        EXPECT_EQ(spec.from, c.from) << c.text;
        EXPECT_EQ(spec.to, c.to) << c.text;
        // to_shortest() drops trailing zeros, so the given 1.0870 is expected as 1.087. A spec
        // without "=" has to leave the rate empty, not zero.
        EXPECT_EQ(spec.rate ? std::optional(spec.rate->to_shortest()) : std::nullopt, c.rate)
            << c.text;
    }
}

TEST(FxSpec, RefusesWhatIsNoConversion) {
    // This test does not use the fixture, so it has to pin the language itself before comparing
    // sentences.
    i18n::LangOverride english("en");
    // "EUR->USD=" is an error although "EUR->USD" is not: once the equals sign is there, a number
    // must follow. Zero and -1.5 are readable numbers and are refused for their value, so they get
    // a different sentence from "abc" or "inf".
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"EUR-USD",
         "Currency conversion must look like EUR->USD=1.0870 or EUR->USD, not 'EUR-USD'"},
        {"EURO->USD", "The source currency must be a 3-letter currency code like EUR or USD"},
        {"EUR->", "The target currency must be a 3-letter currency code like EUR or USD"},
        {"EUR->US1=1", "The target currency must be a 3-letter currency code like EUR or USD"},
        {"EUR->USD=abc", "The rate in 'EUR->USD=abc' must be a number like 1.0870"},
        {"EUR->USD=", "The rate in 'EUR->USD=' must be a number like 1.0870"},
        {"EUR->USD=1.2.3", "The rate in 'EUR->USD=1.2.3' must be a number like 1.0870"},
        {"EUR->USD=inf", "The rate in 'EUR->USD=inf' must be a number like 1.0870"},
        {"EUR->USD=0", "The rate in 'EUR->USD=0' must be greater than zero"},
        {"EUR->USD=-1.5", "The rate in 'EUR->USD=-1.5' must be greater than zero"},
    };
    for (const auto& [text, message] : cases) {
        try {
            fx::parse_spec(text);
            // ADD_FAILURE records the problem and lets the loop go on, so one run lists every text
            // that was wrongly accepted.
            ADD_FAILURE() << text << " was accepted";
        } catch (const UsageError& error) {
            EXPECT_EQ(error.what(), message) << text;
        }
    }
}

TEST(FxMinorUnits, FollowTheCurrency) {
    // The lower-case "jpy" shows that the lookup ignores case, and the unlisted ZZZ that an
    // unknown code gets two decimals instead of an error.
    const std::vector<std::pair<std::string, int>> cases = {
        {"JPY", 0}, {"KRW", 0}, {"XPF", 0}, {"KWD", 3}, {"BHD", 3},
        {"TND", 3}, {"EUR", 2}, {"USD", 2}, {"jpy", 0}, {"ZZZ", 2}};
    for (const auto& [code, decimals] : cases) EXPECT_EQ(fx::minor_units(code), decimals) << code;
}

TEST(FxDescribe, OneLinePerKindOfConversion) {
    recipe::Fx per_row = fixed("EUR", "USD", "1.1");
    per_row.currency_column = "Currency";
    recipe::Fx file;
    file.to_currency = "USD";
    file.from_currency = "EUR";
    file.rates_file = "/data/fx/rates.csv";
    recipe::Fx file_per_row = file;
    // Without a source currency the description has to name the column that supplies it, so the
    // last line expected below starts with "each row's currency (Cur)".
    file_per_row.from_currency.reset();
    file_per_row.currency_column = "Cur";

    // The rate is shown without trailing zeros, and a rates file by its name only, without the
    // directory.
    EXPECT_EQ(fx::describe(fixed("EUR", "USD", "1.0870")), "EUR->USD at 1.087");
    EXPECT_EQ(fx::describe(per_row), "EUR->USD at 1.1, rows already in USD unchanged");
    EXPECT_EQ(fx::describe(file), "EUR->USD by date from rates.csv");
    EXPECT_EQ(fx::describe(file_per_row), "each row's currency (Cur)->USD by date from rates.csv");
}

// Every amount is converted and rounded the same way in SQL and in C++: half away from
// zero to the target's minor units, and blank when it does not fit an amount.
TEST_F(FxSide, FixedRateRoundsHalfAwayToTheMinorUnits) {
    struct Case {
        std::string amount, rate, currency;
        Cell expected;
    };
    // Worked examples: 10.00 x 161.2345 is 1612.345, which yen round to 1612; 1.0000 x 1.2345 lies
    // halfway between 1.234 and 1.235 and goes to 1.235. An amount has 14 digits before the point.
    // 99999999999999.9999 fits as written, but rounding it to cents gives 100000000000000.00 with
    // 15 digits, so the limit applies after rounding; 99999999999999.99 is the largest cent amount
    // that still fits.
    const std::vector<Case> cases = {
        {"100.00", "1.0870", "USD", "108.7000"},
        {"0.01", "1.0870", "USD", "0.0100"},
        {"10.00", "161.2345", "JPY", "1612.0000"},
        {"0.5", "1", "JPY", "1.0000"},
        {"-0.5", "1", "JPY", "-1.0000"},
        {"1.0000", "1.2345", "KWD", "1.2350"},
        {"12.3456", "1", "KWD", "12.3460"},
        {"0.125", "1", "USD", "0.1300"},
        {"-0.125", "1", "USD", "-0.1300"},
        {"0.124", "1", "USD", "0.1200"},
        {"2.5", "0.00000001", "USD", "0.0000"},
        {"99999999999999", "1000", "USD", std::nullopt},
        {"99999999999999.9999", "1", "USD", std::nullopt},
        {"99999999999999.99", "1", "USD", "99999999999999.9900"},
    };
    for (const auto& c : cases) {
        data({"amount"}, {{c.amount}});
        Plan plan;
        plan.fx = fixed("EUR", c.currency, c.rate);
        plan.amounts = 1;
        prepare(plan);
        const auto rows = converted();
        // An ASSERT, because the lines below index the first row and must not run on an empty
        // result.
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0][1], c.expected) << c.amount << " x " << c.rate << " " << c.currency;
        // An overflowing row does have a rate, so the missing converted amount needs a reason of
        // its own. Without it the row would look like one with a blank amount.
        EXPECT_EQ(rows[0][3], c.expected ? Cell() : Cell("converted amount is too large to hold"))
            << c.amount;

        const auto in_cpp =
            fx::convert(*Decimal::parse(c.amount), *Decimal::parse(c.rate), c.currency);
        // The C++ result carries the currency's own scale, for example 1612 for yen. Raising it to
        // four decimals gives 1612.0000, the same text the SQL column yields, so both sides are
        // held to one expected value.
        EXPECT_EQ(in_cpp ? std::optional(in_cpp->rescale_up(4).to_string()) : std::nullopt,
                  c.expected)
            << c.amount << " x " << c.rate << " in C++";
    }
}

TEST_F(FxSide, FixedRateConvertsEveryRowAndDropsNoColumnItDoesNotAdd) {
    // The second row has no amount. It still gets the fixed rate, but its converted amount stays
    // NULL and it carries no reason, because nothing failed to convert.
    data({"amount"}, {{"10"}, {""}});
    Plan plan;
    plan.fx = fixed("EUR", "USD", "1.1");
    plan.amounts = 1;
    prepare(plan);
    const std::vector<std::vector<Cell>> expected = {
        {"10.0000", "11.0000", "1.10000000", std::nullopt},
        {std::nullopt, std::nullopt, "1.10000000", std::nullopt},
    };
    EXPECT_EQ(converted(), expected);
    // A fixed rate without a currency column needs neither the source currency nor a date, so no
    // __fxc or __fxd may appear.
    EXPECT_EQ(columns("prep"),
              (std::vector<std::string>{"__row", "__o0", "__rate", "__a0", "__fxwhy"}));
}

TEST_F(FxSide, FixedRateWithACurrencyColumnPassesTheTargetThrough) {
    // The space and the double quotes make the query fail unless the column name is quoted and
    // escaped wherever it is used.
    const std::string column = "Cur \"rency\"";
    // " usd " must be trimmed and upper-cased before it is recognised as the target. "E'R" has
    // three characters but is not a code, and its quote would break SQL that pasted the value in
    // unescaped.
    data({"amount", column}, {{"10.00", "EUR"},
                              {"10.00", " usd "},
                              {"10.00", "GBP"},
                              {"10.00", ""},
                              {"10.00", "EURO"},
                              {"10.00", "E'R"},
                              {"", "GBP"}});
    Plan plan;
    plan.fx = fixed("EUR", "USD", "1.1");
    plan.fx.currency_column = column;
    plan.currency_col = column;
    plan.amounts = 1;
    prepare(plan);
    const Cell none = "no valid currency code in the row";
    // A row already in the target passes at rate 1. A valid code other than EUR is named in its
    // reason, while blank and malformed codes share one general sentence.
    const std::vector<std::vector<Cell>> expected = {
        {"10.0000", "11.0000", "1.10000000", std::nullopt},
        {"10.0000", "10.0000", "1.00000000", std::nullopt},
        {"10.0000", std::nullopt, std::nullopt, "no rate for GBP (only EUR->USD was given)"},
        {"10.0000", std::nullopt, std::nullopt, none},
        {"10.0000", std::nullopt, std::nullopt, none},
        {"10.0000", std::nullopt, std::nullopt, none},
        // Nothing to convert, so nothing to explain.
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    EXPECT_EQ(converted(), expected);
    EXPECT_EQ(columns("prep"),
              (std::vector<std::string>{"__row", "__o0", "__rate", "__a0", "__fxwhy"}));

    std::vector<std::string> warnings;
    const fx::Counts counts = fx::warn_missing(con_, plan, "Bank", "prep", warnings);
    // Two converted and four missing make six of the seven rows: the GBP row with a blank amount
    // counts as neither.
    EXPECT_EQ(counts.converted, 2);
    EXPECT_EQ(counts.missing, 4);
    ASSERT_EQ(warnings.size(), 1u);
    // The four rows have two different reasons between them, but the warning quotes only that of
    // the first, row 3, along with the total.
    EXPECT_EQ(warnings[0],
              "Bank: 4 row(s) could not be converted (no rate for GBP (only EUR->USD was given), "
              "first at row 3). Their amounts were not converted: they are listed as different, "
              "with that reason, if they were paired, and are left out of the converted totals.");
}

TEST_F(FxSide, NoWarningWhenEveryRowHasARate) {
    data({"amount"}, {{"1"}, {"2"}});
    Plan plan;
    plan.fx = fixed("EUR", "USD", "1.1");
    plan.amounts = 1;
    prepare(plan);
    std::vector<std::string> warnings;
    const fx::Counts counts = fx::warn_missing(con_, plan, "Bank", "prep", warnings);
    EXPECT_EQ(counts.converted, 2);
    EXPECT_EQ(counts.missing, 0);
    EXPECT_TRUE(warnings.empty());
}

// Rates on 2024-01-02 and 2024-01-05 for EUR, from 2024-01-03 for GBP: a row takes the
// latest rate on or before its date, the last rate after the file's end, and none
// before its currency's first rate.
TEST_F(FxSide, RatesFileTakesTheLatestRateOnOrBeforeTheRowDate) {
    // The row of empty cells is skipped without a warning, and the GBP rate given twice as 1.25
    // and 1.250 counts once because the values are equal. USD->EUR is only noted as an inverse
    // pair and EUR->CHF is ignored, which leaves three rates: EUR on two days and GBP on one.
    const std::string path = write("rates.csv",
                                   "Date,From,To,Rate\n"
                                   "2024-01-02,EUR,USD,1.1\n"
                                   "2024-01-05,eur, usd,\"1,2\"\n"
                                   ",,,\n"
                                   "2024-01-03,GBP,USD,1.25\n"
                                   "2024-01-03,GBP,USD,1.250\n"
                                   "2024-01-02,USD,EUR,0.9\n"
                                   "2024-01-02,EUR,CHF,0.95\n");
    // The USD row is dated a year before the first rate and still converts, since the target
    // currency needs no lookup. The last two rows fall exactly on rate days, 2024-01-05 and
    // 2024-01-02, and must take that day's rate: the comparison includes the day itself.
    data({"amount", "ccy", "day"}, {{"100.00", "EUR", "2024-01-04"},
                                    {"100.00", "EUR", "2024-01-10"},
                                    {"100.00", "EUR", "2024-01-01"},
                                    {"100.00", "EUR", ""},
                                    {"100.00", "USD", "2023-01-01"},
                                    {"100.00", "GBP", "2024-01-02"},
                                    {"100.00", "GBP", "2024-01-05"},
                                    {"100.00", "", "2024-01-04"},
                                    {"100.00", "EUR", "2024-01-05"},
                                    {"100.00", "EUR", "2024-01-02"}});
    std::vector<std::string> warnings;
    const Plan plan = by_file(path, std::nullopt, "ccy", warnings);
    EXPECT_TRUE(warnings.empty());
    EXPECT_EQ(plan.rates->table, "__fxrates_left");
    EXPECT_EQ(plan.rates->count, 3);
    EXPECT_EQ(plan.rates->first, "2024-01-02");
    EXPECT_EQ(plan.rates->last, "2024-01-05");
    EXPECT_EQ(plan.rates->inverse_pairs, std::vector<std::string>{"EUR"});

    prepare(plan);
    const Cell no = std::nullopt;
    const std::vector<std::vector<Cell>> expected = {
        {"100.0000", "110.0000", "1.10000000", no},
        {"100.0000", "120.0000", "1.20000000", no},
        {"100.0000", no, no, "no EUR->USD rate on or before 2024-01-01"},
        {"100.0000", no, no, "no readable date for the EUR->USD rate"},
        {"100.0000", "100.0000", "1.00000000", no},
        {"100.0000", no, no, "no GBP->USD rate on or before 2024-01-02"},
        {"100.0000", "125.0000", "1.25000000", no},
        {"100.0000", no, no, "no valid currency code in the row"},
        {"100.0000", "120.0000", "1.20000000", no},
        {"100.0000", "110.0000", "1.10000000", no},
    };
    EXPECT_EQ(converted(), expected);
    // The query needed __fxc and __fxd to find the rates, but on a side that is not summed neither
    // may reach the prepared table.
    EXPECT_EQ(columns("prep"),
              (std::vector<std::string>{"__row", "__o0", "__rate", "__a0", "__fxwhy"}));

    fx::warn_missing(con_, plan, "Left", "prep", warnings);
    ASSERT_EQ(warnings.size(), 1u);
    // Because the first failing row is dated before the rates begin, the warning adds the file's
    // earliest rate day, so the user can see which rows need older rates.
    EXPECT_EQ(warnings[0],
              "Left: 4 row(s) could not be converted (no EUR->USD rate on or before 2024-01-01, "
              "first at row 3). Their amounts were not converted: they are listed as different, "
              "with that reason, if they were paired, and are left out of the converted totals. "
              "The earliest rate in rates.csv is 2024-01-02.");
}

TEST_F(FxSide, RatesFileLeavesOnlyItsCalendarBehind) {
    const std::string path = write("rates.csv", "date,from,to,rate\n2024-01-02,EUR,USD,1.1\n");
    std::vector<std::string> warnings;
    // The returned plan is dropped at once, yet the query below still finds the calendar: the
    // table belongs to the database and does not go away with the Rates object.
    by_file(path, "EUR", std::nullopt, warnings);
    // In LIKE an underscore matches any character, so both are escaped to find only names that
    // really begin with "__fx".
    const auto tables = con_.query(
                                "SELECT table_name FROM duckdb_tables() WHERE table_name LIKE "
                                "'\\_\\_fx%' ESCAPE '\\' ORDER BY 1")
                            .rows();
    EXPECT_EQ(tables, (std::vector<std::vector<Cell>>{{"__fxrates_left"}}));
}

TEST_F(FxSide, ReasonsFollowTheLanguage) {
    const std::string path = write("rates.csv", "date,from,to,rate\n2024-01-02,EUR,USD,1.1\n");
    data({"amount", "day"}, {{"5", "2024-01-01"}});
    std::vector<std::string> warnings;
    const Plan plan = by_file(path, "EUR", std::nullopt, warnings);
    {
        // The override covers prepare() alone. The table is read back after the block and still
        // holds the German sentence, so a reason's language is settled when the prepared table is
        // made, not when it is shown.
        i18n::LangOverride german("de");
        prepare(plan);
    }
    EXPECT_EQ(converted()[0][3], "kein Kurs EUR->USD am oder vor dem 2024-01-01");
}

TEST_F(FxSide, RatesOnlyTheOtherWayRoundAreNamedInTheWarnings) {
    // Each line is a valid rate, only none leads into USD. Loading therefore warns and goes on
    // instead of stopping, with a count of zero and no first day.
    const std::string path = write("rates.csv",
                                   "date,from,to,rate\n"
                                   "2024-01-02,USD,EUR,0.9\n"
                                   "2024-01-02,USD,GBP,0.8\n");
    data({"amount", "day"}, {{"10", "2024-01-04"}, {"20", "2024-01-05"}});
    std::vector<std::string> warnings;
    const Plan plan = by_file(path, "EUR", std::nullopt, warnings);
    EXPECT_EQ(plan.rates->count, 0);
    EXPECT_EQ(plan.rates->first, std::nullopt);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "Rates file rates.csv has no rates into USD; nothing can be converted.");

    // The query must also work against an empty calendar, giving each row a reason rather than an
    // error or a lost row.
    prepare(plan);
    EXPECT_EQ(converted()[1][3], "no EUR->USD rate on or before 2024-01-05");
    fx::warn_missing(con_, plan, "Left", "prep", warnings);
    ASSERT_EQ(warnings.size(), 2u);
    // Rates that exist only from USD change the hint at the end. It lists all inverse pairs in the
    // file, GBP included, although the rows are all in EUR.
    EXPECT_EQ(warnings[1],
              "Left: 2 row(s) could not be converted (no EUR->USD rate on or before 2024-01-04, "
              "first at row 1). Their amounts were not converted: they are listed as different, "
              "with that reason, if they were paired, and are left out of the converted totals. "
              "The file only has rates the other way round (USD->EUR, USD->GBP); Quorvel doesn't "
              "invert rates, so add rows into USD.");
}

TEST_F(FxSide, AmbiguousRateDatesAreReadDayFirstWithAWarning) {
    std::vector<std::string> warnings;
    // Day and month are both 12 or less, so the text alone cannot settle the order. Read
    // day-first, 03/04/2024 is 3 April, which the first rate day below confirms as 2024-04-03.
    const Plan plan = by_file(write("rates.csv", "date,from,to,rate\n03/04/2024,EUR,USD,1.1\n"),
                              "EUR", std::nullopt, warnings);
    EXPECT_EQ(warnings, std::vector<std::string>{
                            "Rates file rates.csv: dates like 03/04/2024 could be day-first or "
                            "month-first; read day-first. Use ISO dates (2024-04-03) to be safe."});
    EXPECT_EQ(plan.rates->first, "2024-04-03");
}

// Under either reading some dates of such a file cannot be read, so the warning comes
// with the stop that names the first of them.
TEST_F(FxSide, MixedRateDatesWarnAndStop) {
    std::vector<std::string> warnings;
    // 13/01/2024 can only be day-first and 01/14/2024 only month-first. The warnings vector is
    // passed by reference, so what was added before the throw can still be checked afterwards.
    EXPECT_THROW(
        by_file(write("rates.csv",
                      "date,from,to,rate\n13/01/2024,EUR,USD,1.1\n01/14/2024,EUR,USD,1.2\n"),
                "EUR", std::nullopt, warnings),
        LoadError);
    EXPECT_EQ(warnings,
              std::vector<std::string>{
                  "Rates file rates.csv mixes day-first and month-first dates; fix the file."});
}

TEST_F(FxSide, BadRatesFilesStopWithTheirSentence) {
    // Shared ending of the messages about unreadable rows, kept once so the cases below differ
    // only in the count and the first row.
    const std::string stop =
        " Columns must be date, from, to, rate; rates must be positive numbers.";
    struct Case {
        std::string name, text, message;
    };
    // Rows are counted from 1 after the header. The case with several bad rows has one good row
    // followed by five bad ones: a four-letter code, a date that is a word, a rate of 2000000, an
    // empty target and a zero rate, hence five rows with the first at 2. The exponent form 1.087e0
    // is refused although its value would be fine. Two rates for one pair and day stop the load
    // only when they differ.
    const std::vector<Case> cases = {
        {"missing column", "date,from,to,value\n2024-01-02,EUR,USD,1.1\n",
         "Column 'rate' not found in rates.csv. A rates file needs the columns date, from, to "
         "and rate."},
        {"negative rate", "date,from,to,rate\n2024-01-02,EUR,USD,1.1\n2024-01-03,EUR,USD,-1\n",
         "Rates file rates.csv: 1 row(s) have an unreadable date, currency or rate (first: data "
         "row 2)." +
             stop},
        {"exponent", "date,from,to,rate\n2024-01-02,EUR,USD,1.087e0\n",
         "Rates file rates.csv: 1 row(s) have an unreadable date, currency or rate (first: data "
         "row 1)." +
             stop},
        {"several bad rows",
         "date,from,to,rate\n2024-01-02,EUR,USD,1.1\n2024-01-03,EURO,USD,1.1\nsomeday,EUR,USD,1.1\n"
         "2024-01-05,EUR,USD,2000000\n2024-01-06,EUR,,1.1\n2024-01-07,EUR,USD,0\n",
         "Rates file rates.csv: 5 row(s) have an unreadable date, currency or rate (first: data "
         "row 2)." +
             stop},
        {"two rates for one day",
         "date,from,to,rate\n2024-01-02,EUR,USD,1.1\n2024-01-03,EUR,USD,1.1\n2024-01-03,EUR,USD,1."
         "2\n",
         "Rates file rates.csv has two different rates for EUR->USD on 2024-01-03."},
        {"not a table", "",
         "Couldn't use rates.csv as a rates file. It must be a CSV, Excel or Parquet file with "
         "the columns date, from, to and rate."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(load_error(write("rates.csv", c.text)), c.message) << c.name;
        // After a failed load not even the calendar may remain. All cases share one connection, so
        // a leftover table would also be there for the next case.
        auto left = con_.query(
            "SELECT count(*) FROM duckdb_tables() WHERE table_name LIKE "
            "'\\_\\_fx%' ESCAPE '\\'");
        EXPECT_EQ(left.int64(0, 0), 0) << c.name << ": work tables left behind";
    }
}

TEST_F(FxSide, MissingRatesFilesStopBeforeAnythingIsRead) {
    recipe::Recipe r;
    r.fx_right.emplace();
    r.fx_right->to_currency = "USD";
    // A file with a header and no rates passes, because the check is only about the file being
    // there; its content is judged when it is loaded.
    r.fx_right->rates_file = write("rates.csv", "date,from,to,rate\n");
    EXPECT_NO_THROW(fx::check_files(r));

    // The second path exists but is a directory. It has to be refused with the same sentence as a
    // missing file.
    for (const std::string& path : {(dir_ / "nowhere.csv").string(), dir_.string()}) {
        r.fx_right->rates_file = path;
        try {
            fx::check_files(r);
            ADD_FAILURE() << path << " was accepted";
        } catch (const LoadError& error) {
            EXPECT_EQ(error.what(), "Rates file not found: " + path +
                                        ". Check the path, or give a fixed rate instead.");
        }
    }
}

// On a summed side the rows of one key are added up: the converted amounts always, the
// amounts as written only when they share a currency, the rate only when it is one.
TEST_F(FxSide, SummedRowsAddConvertedAmountsAcrossCurrencies) {
    // K1 mixes currencies: 10 EUR become 11.00 and 10 USD stay 10.00, so the converted sum is
    // 21.00, while 10 + 10 as written has no meaning and must be NULL. K2 is all EUR, so its
    // written sum of 10.00 and its single rate of 1.1 both survive.
    data({"k", "amount", "ccy"}, {{"K1", "10.00", "EUR"},
                                  {"K1", "10.00", "USD"},
                                  {"K2", "5.00", "EUR"},
                                  {"K2", "5.00", "EUR"},
                                  {"K3", "1.00", "GBP"}});
    Plan plan;
    plan.fx = fixed("EUR", "USD", "1.1");
    plan.fx.currency_column = "ccy";
    plan.currency_col = "ccy";
    plan.amounts = 1;
    plan.aggregated = true;
    // Written out instead of calling prepare(), because the rows need a key column to group by and
    // the sums are a second step over this table.
    std::vector<std::string> items = {
        "rowid + 1 AS __row", "k AS __k",
        amount::parse_expr(amount::DecimalStyle::dot, "amount") + " AS __o0"};
    for (const auto& item : fx::parse_items(plan)) items.push_back(item);
    con_.exec("CREATE TABLE base AS " + fx::select_sql(plan, items, q("data")));
    // __fxc stays on a summed side: the grouping below needs it to tell whether the rows of a key
    // share a currency.
    EXPECT_EQ(columns("base"), (std::vector<std::string>{"__row", "__k", "__o0", "__fxc", "__rate",
                                                         "__a0", "__fxwhy"}));

    std::string aggs;
    for (const char* col : {"__o0", "__a0", "__rate", "__fxwhy"}) aggs += ", " + fx::agg(col, true);
    // The smallest row number stands for the whole key. It keeps the keys in file order for
    // converted() and makes the warning point to row 5 for K3.
    con_.exec("CREATE TABLE prep AS SELECT min(__row) AS __row" + aggs + " FROM base GROUP BY __k");
    const std::vector<std::vector<Cell>> expected = {
        {std::nullopt, "21.0000", std::nullopt, std::nullopt},
        {"10.0000", "11.0000", "1.10000000", std::nullopt},
        {"1.0000", std::nullopt, std::nullopt, "no rate for GBP (only EUR->USD was given)"},
    };
    EXPECT_EQ(converted(), expected);

    // When the side cannot hold several currencies there is nothing to guard against, and the
    // written amounts are simply summed.
    EXPECT_EQ(fx::agg("__o0", false), "sum(\"__o0\") AS \"__o0\"");
    std::vector<std::string> warnings;
    fx::warn_missing(con_, plan, "Shop", "prep", warnings);
    ASSERT_EQ(warnings.size(), 1u);
    // An aggregated plan counts keys instead of rows. K1 is not among them: it has no single rate,
    // but it does have a converted sum.
    EXPECT_EQ(warnings[0],
              "Shop: 1 key(s) (rows combined) could not be converted (no rate for GBP (only "
              "EUR->USD was given), first at row 5). Their amounts were not converted: they are "
              "listed as different, with that reason, if they were paired, and are left out of "
              "the converted totals.");
}

TEST_F(FxSide, SummedSideKeepsTheCurrencyButNotTheRateDate) {
    const std::string path = write("rates.csv", "date,from,to,rate\n2024-01-02,EUR,USD,1.1\n");
    data({"amount", "day"}, {{"1", "2024-01-03"}});
    std::vector<std::string> warnings;
    Plan plan = by_file(path, "EUR", std::nullopt, warnings);
    // Set between loading and preparing, because it is select_sql() that reads the flag when
    // deciding which auxiliary columns to keep.
    plan.aggregated = true;
    prepare(plan);
    EXPECT_EQ(columns("prep"),
              (std::vector<std::string>{"__row", "__o0", "__fxc", "__rate", "__a0", "__fxwhy"}));
}

// The steps as a reconciliation calls them on its side record.
TEST_F(FxSide, SideStepsResolveTheirColumnsAndCountTheRows) {
    const std::string path = write("rates.csv", "date,from,to,rate\n2024-01-02,EUR,USD,1.1\n");
    data({"Amount", "Currency", "Booked", "Value date"},
         {{"10", "EUR", "2024-01-03", ""}, {"10", "EUR", "2023-12-31", ""}, {"7", "usd", "", ""}});
    // Only the fields the conversion steps need are filled in. info.columns holds the real names
    // against which the recipe's "currency" and, further down, "value-date" are resolved,
    // regardless of case or punctuation.
    engine::Side side;
    side.info.name = "data";
    side.info.path = "/data/bank.csv";
    side.info.columns = {"Amount", "Currency", "Booked", "Value date"};
    side.label = "Bank";
    side.amounts = {"Amount"};
    side.dates = {"Booked"};
    recipe::Fx f;
    f.to_currency = "USD";
    f.rates_file = path;
    f.currency_column = "currency";
    std::vector<std::string> warnings;
    // Rates are loaded first and handed over, so the side shares ownership of them. The recipe
    // names no date column, so "Booked", the side's first compared date, becomes the rate date.
    fx::setup_fx(side, "left", f, fx::load_rates(con_, f, "left", warnings), recipe::Recipe{});
    EXPECT_EQ(side.fx_currency_col, "Currency");
    EXPECT_EQ(side.fx_date_col, "Booked");
    EXPECT_TRUE(side.fx_why);
    ASSERT_NE(side.fx_rates, nullptr);

    std::vector<std::string> items = {
        "rowid + 1 AS __row", amount::parse_expr(amount::DecimalStyle::dot, "Amount") + " AS __o0"};
    // The wrong order of calls is reported as a logic_error, apart from the LoadError used for bad
    // files. Reading the dates with a guessed order could silently pick the wrong day's rate.
    EXPECT_THROW(fx::fx_sql(side, items), std::logic_error);  // the date reading is not decided
    side.date_info["Booked"] = {true, false};
    fx::fx_sql(side, items);
    // fx_warnings() finds the rows to count through this name, so it must be set before that call
    // and match the table created below.
    side.prepared = "prep";
    con_.exec("CREATE TABLE prep AS " + fx::select(side, items, q("data")));
    const std::vector<std::vector<Cell>> expected = {
        {"10.0000", "11.0000", "1.10000000", std::nullopt},
        {"10.0000", std::nullopt, std::nullopt, "no EUR->USD rate on or before 2023-12-31"},
        {"7.0000", "7.0000", "1.00000000", std::nullopt},
    };
    EXPECT_EQ(converted(), expected);
    fx::fx_warnings(con_, side, warnings);
    EXPECT_EQ(side.fx_converted, 2);
    EXPECT_EQ(side.fx_missing, 1);
    // The vector has been in use since load_rates(), so a size of one also shows that loading
    // added no warning.
    EXPECT_EQ(warnings.size(), 1u);

    // A named date column wins over the compared one; a fixed rate keeps no rates.
    f.date_column = "value-date";
    fx::setup_fx(side, "left", f, nullptr, recipe::Recipe{});
    EXPECT_EQ(side.fx_date_col, "Value date");
    recipe::Fx fixed_rate = fixed("EUR", "USD", "1.1");
    // The same side is set up again and a Rates object is passed on purpose. A fixed rate must
    // ignore it and also clear the date and currency columns left by the previous setup, or later
    // steps would look for columns this conversion does not use.
    fx::setup_fx(side, "left", fixed_rate, std::make_shared<fx::Rates>(), recipe::Recipe{});
    EXPECT_EQ(side.fx_rates, nullptr);
    EXPECT_EQ(side.fx_date_col, std::nullopt);
    EXPECT_EQ(side.fx_currency_col, std::nullopt);
}

// Creates a table of text columns and the TableInfo that engine::reconcile() takes with it. The
// name must be new on the connection, since the table is not replaced. The path is only a label
// here: no such file is written.
load::TableInfo text_table(Connection& con, const std::string& name,
                           const std::vector<std::string>& columns,
                           const std::vector<std::vector<std::string>>& rows) {
    std::string sql = "CREATE TABLE " + q(name) + " (";
    for (size_t i = 0; i < columns.size(); ++i) sql += (i ? ", " : "") + q(columns[i]) + " VARCHAR";
    con.exec(sql + ")");
    for (const auto& row : rows) {
        std::string values;
        for (const auto& cell : row) values += (values.empty() ? "" : ", ") + lit(cell);
        con.exec("INSERT INTO " + q(name) + " VALUES (" + values + ")");
    }
    load::TableInfo info;
    info.name = name;
    info.path = "/data/" + name + ".csv";
    info.columns = columns;
    info.rows = static_cast<int64_t>(rows.size());
    return info;
}

// A whole reconciliation with the right side in several currencies: a pair is compared
// on converted amounts, and a pair whose row has no rate is different for that reason.
TEST(FxReconcile, PairsCompareConvertedAmountsAndRowsWithoutARateDiffer) {
    i18n::LangOverride english("en");
    Database db;
    Connection con(db);
    // A matches because 100.00 EUR x 1.0870 is 108.70, and B because its right amount is already
    // in USD. C reads 20.00 on both sides, but the right one is in GBP without a rate, so equal
    // digits must not make it a match.
    const auto left = text_table(con, "left_raw", {"id", "usd"},
                                 {{"A", "108.70"}, {"B", "50.00"}, {"C", "20.00"}});
    const auto right =
        text_table(con, "right_raw", {"id", "amount", "ccy"},
                   {{"A", "100.00", "EUR"}, {"B", "50.00", "USD"}, {"C", "20.00", "GBP"}});
    recipe::Recipe r;
    r.name = "fx";
    r.keys = {{"id", "id", recipe::KeyRule::exact}};
    r.compare = {recipe::Compare{"usd", "amount"}};
    r.fx_right = fixed("EUR", "USD", "1.0870");
    r.fx_right->currency_column = "ccy";
    r.validate();
    const engine::Result res = engine::reconcile(con, left, right, r);

    EXPECT_EQ(res.summary["matched"], 2);
    EXPECT_EQ(res.summary["different"], 1);
    EXPECT_EQ(res.right.fx_converted, 2);
    EXPECT_EQ(res.right.fx_missing, 1);
    EXPECT_EQ(res.summary["fx"]["right"]["conversion"],
              "EUR->USD at 1.087, rows already in USD unchanged");
    const auto why = con.scalar("SELECT \"What differs\" FROM " + res.tables.at("different"));
    // The reason comes first and names its side, followed by the compared column. Reading a single
    // value is enough because C is the only different pair.
    EXPECT_EQ(why, "Right: no rate for GBP (only EUR->USD was given); usd differs");
}

}  // namespace
