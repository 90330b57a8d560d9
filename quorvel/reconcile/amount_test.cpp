/*
 * Runs amount parsing, style detection, counting and tolerance SQL against DuckDB and compares the
 * results with hand-worked values. The fixture loads the SQL macros first, then tests write small
 * text tables and read them back through the expression builders and counters. Findings and
 * ReadCounts are filled in by the call under test, so separate reads get separate objects. The
 * tolerance tests check the generated SQL text word for word, then run it to see which pairs count
 * as equal. The last tests check the warning sentences, in English and then in every language.
 */
#include "amount.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "errors.h"
#include "i18n.h"
#include "recipe.h"
#include "test_support.h"

namespace quorvel::amount {
namespace {

using Cell = std::optional<std::string>;

class Amounts : public ::testing::Test {
  protected:
    // The macros must exist on this connection before any test runs, since the tests call SQL such
    // as rm_amount_dot that they define.
    Amounts() : con_(db_) { con_.exec(macros()); }

    // A one-column text table, as every input table arrives.
    void make_table(const std::string& table, const std::string& col,
                    const std::vector<Cell>& cells) {
        test::text_table(con_, table, col, cells);
    }

    // The parsed value of one cell as DuckDB writes a DECIMAL(18,4), or nullopt.
    Cell parse(const std::string& text, DecimalStyle style) {
        // The same table name serves every call, so a test that parses in a loop relies on
        // text_table replacing the table left by the call before.
        make_table("t", "Betrag", {text});
        // Casting the decimal to text keeps its four decimal places visible, so the cases compare
        // "7.0000" and not just a number equal to 7. A NULL result arrives as nullopt.
        return con_.scalar("SELECT CAST(" + parse_expr(style, "Betrag") + " AS VARCHAR) FROM t");
    }

    // Declared before con_ because members are built in this order and destroyed in reverse: the
    // connection needs a live database at both ends.
    Database db_;
    Connection con_;
};

// The style decides which mark groups and which one starts the decimals: "1.234" is 1.2340 with
// dot and 1234.0000 with comma, and "12,50" read with dot loses its comma and becomes 1250.0000. A
// lone dash, even beside a currency, is zero, while "()" is no amount. A hyphen between digits, as
// in a date or a phone number, makes the text unreadable rather than negative.
TEST_F(Amounts, ParsesWhatAccountingExportsWrite) {
    struct Case {
        const char* text;
        DecimalStyle style;
        // The type DECIMAL(18,4) leaves 14 digits before the point, so 12345678901234.5 fits and
        // the 15-digit 123456789012345 gives nullopt. Further decimals are rounded: 12.345678
        // becomes 12.3457.
        Cell expected;
    } cases[] = {
        {"USD 1,234.50", DecimalStyle::dot, "1234.5000"},
        {"  7 ", DecimalStyle::dot, "7.0000"},
        {"(12.50)", DecimalStyle::dot, "-12.5000"},
        {"12.50-", DecimalStyle::dot, "-12.5000"},
        {"\u221212.50", DecimalStyle::dot, "-12.5000"},  // minus sign
        {"\u201312.50", DecimalStyle::dot, "-12.5000"},  // en dash
        {"\uFF0D12.50", DecimalStyle::dot, "-12.5000"},  // full-width hyphen-minus
        {"12.50 DR", DecimalStyle::dot, "-12.5000"},
        {"12.50dr", DecimalStyle::dot, "-12.5000"},
        {"12.50 CR", DecimalStyle::dot, "12.5000"},
        {"-", DecimalStyle::dot, "0.0000"},
        {"--", DecimalStyle::dot, "0.0000"},
        {"EUR -", DecimalStyle::dot, "0.0000"},
        {"$-", DecimalStyle::dot, "0.0000"},
        {"\u20AC \u2013 ", DecimalStyle::dot, "0.0000"},
        {"()", DecimalStyle::dot, std::nullopt},
        {"n/a", DecimalStyle::dot, std::nullopt},
        {"", DecimalStyle::dot, std::nullopt},
        {"2024-01-05", DecimalStyle::dot, std::nullopt},
        {"555-1234", DecimalStyle::dot, std::nullopt},
        {"1.5E+03", DecimalStyle::dot, "1500.0000"},
        {"-2.5e-1", DecimalStyle::dot, "-0.2500"},
        {"12.345678", DecimalStyle::dot, "12.3457"},
        {"12345678901234.5", DecimalStyle::dot, "12345678901234.5000"},
        {"123456789012345", DecimalStyle::dot, std::nullopt},
        {"12,50", DecimalStyle::dot, "1250.0000"},
        {"1.234", DecimalStyle::dot, "1.2340"},
        {"1.234,50 \u20AC", DecimalStyle::comma, "1234.5000"},
        {"(1.234,50)", DecimalStyle::comma, "-1234.5000"},
        {"1.234,56", DecimalStyle::comma, "1234.5600"},
        {"1,5e3", DecimalStyle::comma, "1500.0000"},
        {"1.234", DecimalStyle::comma, "1234.0000"},
        {"12.500", DecimalStyle::comma, "12500.0000"},
        {"-", DecimalStyle::comma, "0.0000"},
        {"12,50 DR", DecimalStyle::comma, "-12.5000"},
    };
    for (const Case& c : cases) {
        // The message carries the style because the same text, "1.234" or "-", appears under both.
        EXPECT_EQ(parse(c.text, c.style), c.expected)
            << c.text << " (" << (c.style == DecimalStyle::dot ? "dot" : "comma") << ")";
    }
}

TEST_F(Amounts, DecidesTheStyleFromEveryValueOfTheColumn) {
    // The only comma stands in row 2001, so a verdict drawn from the first rows alone would miss
    // it and read 12,50 as 1250.
    std::vector<Cell> late_comma(2000, Cell("5"));
    late_comma.push_back("12,50");
    // Ten values with a point against one with a comma: the majority wins, and the mixed flag
    // reports that one value disagrees.
    std::vector<Cell> mostly_points(10, Cell("12.50"));
    mostly_points.push_back("12,50");
    // The two flags mean different things. Ambiguous is set when nothing settles the style, as
    // with "1.234" and "12.500", which could be thousands or decimals; one "12,50" or "12.50"
    // beside them settles it. Mixed is set when clear evidence points both ways. A tie goes to
    // dot. In the last case three commas beat two points; without the spaced " 12,50" it would be
    // two against two, and dot would win.
    struct Case {
        const char* what;
        std::vector<Cell> cells;
        DecimalStyle style;
        bool ambiguous;
        bool mixed;
    } cases[] = {
        {"decimal commas", {"12,50", "3,00", "1.234,56"}, DecimalStyle::comma, false, false},
        {"comma value with a currency", {"12,5 EUR"}, DecimalStyle::comma, false, false},
        {"dot thousands", {"1,234.50", "7"}, DecimalStyle::dot, false, false},
        {"thousands-like only", {"1.234", "12.500"}, DecimalStyle::dot, true, false},
        {"thousands-like with a decimal comma",
         {"1.234", "12,50"},
         DecimalStyle::comma,
         false,
         false},
        {"thousands-like with a decimal point",
         {"1.234", "12.50"},
         DecimalStyle::dot,
         false,
         false},
        {"whole numbers", {"100", "200"}, DecimalStyle::dot, false, false},
        {"blank column", {"", " ", std::nullopt}, DecimalStyle::dot, false, false},
        {"one comma after many whole numbers", late_comma, DecimalStyle::comma, false, false},
        {"mostly points", mostly_points, DecimalStyle::dot, false, true},
        {"tie", {"1,50", "1.50"}, DecimalStyle::dot, false, true},
        // Each value counts as often as it occurs, also when written with extra spaces.
        {"repeated commas outweigh",
         {"12,50", "12,50", " 12,50", "1.50", "2.50"},
         DecimalStyle::comma,
         false,
         true},
    };
    for (const Case& c : cases) {
        // Each case reuses the name "raw", so no rows of the previous case may remain when the
        // style is decided.
        make_table("raw", "Amount", c.cells);
        Style s = amount_style(con_, "raw", "Amount");
        EXPECT_EQ(s.style, c.style) << c.what;
        EXPECT_EQ(s.ambiguous, c.ambiguous) << c.what;
        EXPECT_EQ(s.mixed, c.mixed) << c.what;
    }
}

// Follows read_column through detection, an explicit setting, mixed evidence and the counts. It
// returns the style to use and notes under the column's name whatever deserves a warning.
TEST_F(Amounts, ReadingAColumnRecordsItsFindings) {
    make_table("raw", "Wert", {"1.234", "12.500"});
    Findings detected;
    // Both values look like thousands, so detection falls back to dot and lists the column as
    // ambiguous.
    EXPECT_EQ(read_column(con_, "raw", "Wert", DecimalStyle::automatic, detected),
              DecimalStyle::dot);
    EXPECT_EQ(detected.ambiguous, std::vector<std::string>{"Wert"});
    EXPECT_EQ(detected.styles.at("Wert"), DecimalStyle::dot);

    // A setting is taken as given: nothing is detected and nothing to warn about.
    Findings set;
    EXPECT_EQ(read_column(con_, "raw", "Wert", DecimalStyle::comma, set), DecimalStyle::comma);
    EXPECT_TRUE(set.ambiguous.empty());
    // Ordering by rowid fixes the order of the joined text, which string_agg does not promise by
    // itself. With the comma style the points only group digits, hence 1234 and 12500.
    EXPECT_EQ(con_.scalar("SELECT string_agg(CAST(" + parse_expr(DecimalStyle::comma, "Wert") +
                          " AS VARCHAR), ' ' ORDER BY rowid) FROM raw"),
              "1234.0000 12500.0000");

    std::vector<Cell> mostly_points(10, Cell("12.50"));
    mostly_points.push_back("12,50");
    make_table("raw", "Wert", mostly_points);
    Findings mixed;
    EXPECT_EQ(read_column(con_, "raw", "Wert", DecimalStyle::automatic, mixed), DecimalStyle::dot);
    EXPECT_EQ(mixed.decimal_mixed, std::vector<std::string>{"Wert"});
    // A column with nothing to report gets no entry at all, not an entry of zero, so empty() is
    // the right question for a caller to ask.
    EXPECT_TRUE(mixed.debits.empty());
    EXPECT_TRUE(mixed.excess_decimals.empty());

    // One cell for each finding: a DR suffix, six decimals, and a plain "3" that must add to
    // neither count.
    make_table("raw", "Wert", {"12.50 DR", "12.345678", "3"});
    Findings counted;
    read_column(con_, "raw", "Wert", DecimalStyle::automatic, counted);
    // at() throws when the column has no entry, so a missing finding fails the test as surely as a
    // wrong count.
    EXPECT_EQ(counted.debits.at("Wert"), 1);
    EXPECT_EQ(counted.excess_decimals.at("Wert"), 1);

    // Repeated cells count once each; the excess decimals are those of the style used.
    make_table("raw", "Wert",
               {"12,50 DR", "12,50 DR", " 12,50 DR", "1,234567", "1,234567", "1.234567", "", " ",
                std::nullopt});
    // Five commas against one point make the style comma. The DR text occurs three times, once
    // with a leading space, giving 3 debits. "1,234567" occurs twice with six decimals, giving 2;
    // in "1.234567" the point now groups digits, so it adds nothing.
    Findings repeated;
    EXPECT_EQ(read_column(con_, "raw", "Wert", DecimalStyle::automatic, repeated),
              DecimalStyle::comma);
    EXPECT_EQ(repeated.debits.at("Wert"), 3);
    EXPECT_EQ(repeated.excess_decimals.at("Wert"), 2);
    // The same cells read as dot turn the count round: only "1.234567" has excess decimals, since
    // the comma in "1,234567" is then a grouping mark.
    Findings as_dot;
    read_column(con_, "raw", "Wert", DecimalStyle::dot, as_dot);
    EXPECT_EQ(as_dot.excess_decimals.at("Wert"), 1);
}

// The first three cells count: the suffix may be in either case, with or without a space, and may
// follow a bracketed number. "DR 12" has it in front and "ADDR" holds no number.
TEST_F(Amounts, CountsDebitsOnlyWhenDRFollowsTheNumber) {
    make_table("raw", "a",
               {"12.50 DR", "12.50dr", "(5) DR", "DR 12", "ADDR", "12.50", std::nullopt});
    EXPECT_EQ(count_debits(con_, "raw", "a"), 3);
}

// Excess means that cutting to four decimals loses a digit other than zero.
TEST_F(Amounts, CountsOnlyDecimalsThatRoundingChanges) {
    make_table("raw", "a", {"12.345678", "12.345600", "1.23451", "1.23450", "1.5E-7", "1,23456"});
    // 12.345678 and 1.23451 make the 2. Trailing zeros, as in 12.345600 and 1.23450, lose nothing,
    // "1,23456" has no decimals in this style, and the exponent form 1.5E-7 is not counted.
    EXPECT_EQ(count_excess_decimals(con_, "raw", "a", DecimalStyle::dot), 2);
    make_table("raw", "a", {"12,345678", "1.234,5", "1,23450"});
    // Only 12,345678 counts. In "1.234,5" a single decimal follows the comma, and 1,23450 ends in
    // a zero.
    EXPECT_EQ(count_excess_decimals(con_, "raw", "a", DecimalStyle::comma), 1);
}

// Automatic asks for detection and names no way to read a number, so it has to be resolved, as
// read_column does, before an expression can be built.
TEST_F(Amounts, RefusesAStyleThatIsNotDotOrComma) {
    EXPECT_THROW(parse_expr(DecimalStyle::automatic, "a"), std::invalid_argument);
    // No text reaches the SQL as a style; a value outside the enum is refused too.
    EXPECT_THROW(parse_expr(static_cast<DecimalStyle>(7), "a"), std::invalid_argument);
}

// The names hold a double quote, which ends an SQL identifier, and a single quote, which ends an
// SQL string. Either one left unescaped would break the statement, whichever way the name is
// written into it.
TEST_F(Amounts, ColumnNamesAreQuoted) {
    make_table("raw \"x\"", "Betrag's \"net\"", {"1,5"});
    EXPECT_EQ(amount_style(con_, "raw \"x\"", "Betrag's \"net\"").style, DecimalStyle::comma);
    EXPECT_EQ(count_debits(con_, "raw \"x\"", "Betrag's \"net\""), 0);
}

TEST_F(Amounts, CountsUnreadableAgainstNonBlankCells) {
    // Each column has three non-blank cells: '1.00', 'abc' and '-' for the amounts, '2024-01-05',
    // 'soon' and 'never' for the days. NULL, the empty text and the single space are blank.
    con_.exec(
        "CREATE TABLE raw AS SELECT * FROM (VALUES ('1.00', '2024-01-05'), ('', 'soon'), "
        "(NULL, NULL), ('abc', ' '), ('-', 'never')) v(amt, day)");
    // The parsed table names its columns by kind and position, __a0 for the first amount and __d0
    // for the first date, and the counts use these names as keys.
    con_.exec(
        "CREATE TABLE parsed AS SELECT rm_amount_dot(amt) AS __a0, TRY_CAST(day AS DATE) AS __d0 "
        "FROM raw");
    ReadCounts counts;
    // Unreadable cells are the non-blank ones that have no parsed value: 3 - 2 = 1 for the amounts
    // and 3 - 1 = 2 for the days.
    count_unreadable(con_, {"raw", {"amt"}, {"day"}, false, {}}, "parsed", counts);
    EXPECT_EQ(counts.nonblank.at("__a0"), 3);    // a blank cell is never unreadable
    EXPECT_EQ(counts.unreadable.at("__a0"), 1);  // the dash reads as 0
    EXPECT_EQ(counts.nonblank.at("__d0"), 3);
    EXPECT_EQ(counts.unreadable.at("__d0"), 2);

    // Reading a column's style counts its non-blank cells the same way, and counts taken
    // so are used instead of counting again.
    Findings found;
    read_column(con_, "raw", "amt", DecimalStyle::automatic, found);
    EXPECT_EQ(found.nonblank.at("amt"), 3);
    ReadCounts known;
    // The 5 differs from the real count of 3 on purpose, so the result shows which one was used: 5
    // - 2 parsed values = 3 unreadable. The day column has no known count and is still counted
    // from the table.
    count_unreadable(con_, {"raw", {"amt"}, {"day"}, false, {{"amt", 5}}}, "parsed", known);
    EXPECT_EQ(known.nonblank.at("__a0"), 5);
    EXPECT_EQ(known.unreadable.at("__a0"), 3);
    EXPECT_EQ(known.nonblank.at("__d0"), 3);

    // A converted side is counted on the amounts as written, under the plain name.
    con_.exec("CREATE TABLE converted AS SELECT rm_amount_dot(amt) AS __o0, NULL AS __a0 FROM raw");
    ReadCounts fx;
    // With the flag set, the parsed values come from __o0. Here __a0 is NULL in every row, so
    // reading that column instead would report 3 unreadable amounts and not 1.
    count_unreadable(con_, {"raw", {"amt"}, {}, true, {}}, "converted", fx);
    EXPECT_EQ(fx.unreadable.at("__a0"), 1);
    EXPECT_EQ(fx.unreadable.count("__o0"), 0u);

    ReadCounts none;
    // With no columns to check the table is never queried; otherwise the name of a table that
    // doesn't exist would make the call fail.
    count_unreadable(con_, {"raw", {}, {}, false, {}}, "no_such_table", none);
    EXPECT_TRUE(none.unreadable.empty());
}

// The result is dereferenced without a check, so pass only text that Decimal::parse accepts.
Decimal dec(const char* text) {
    return *Decimal::parse(text);
}

TEST(Tolerance, WritesTheTolerancesAsExactDecimalText) {
    // The coalesce counts a blank left amount as 0, which keeps the whole tolerance from turning
    // NULL.
    const std::string pct_tail = " * CAST(abs(coalesce(l.__a0, 0)) AS DECIMAL(24,4)))";
    struct Case {
        const char* tolerance;
        const char* tolerance_pct;
        std::string expected;
    } cases[] = {
        {"0.05", "0", "(CAST('0.05000000' AS DECIMAL(24,8)))"},
        {"0.01", "0.0", "(CAST('0.01000000' AS DECIMAL(24,8)))"},
        {"0", "0", "(CAST('0.00000000' AS DECIMAL(24,8)))"},
        {"1e12", "0", "(CAST('1000000000000.00000000' AS DECIMAL(24,8)))"},
        {"1e-05", "0", "(CAST('0.00001000' AS DECIMAL(24,8)))"},
        {"0.000000125", "0", "(CAST('0.00000012' AS DECIMAL(24,8)))"},
        {"0.000000135", "0", "(CAST('0.00000014' AS DECIMAL(24,8)))"},
        {"0.000000005", "0", "(CAST('0.00000000' AS DECIMAL(24,8)))"},
        {"0", "5",
         "(CAST('0.00000000' AS DECIMAL(24,8)) + CAST('0.05000000' AS DECIMAL(14,8))" + pct_tail},
        {"0.01", "1000",
         "(CAST('0.01000000' AS DECIMAL(24,8)) + CAST('10.00000000' AS DECIMAL(14,8))" + pct_tail},
        {"0", "0.0000125",
         "(CAST('0.00000000' AS DECIMAL(24,8)) + CAST('0.00000012' AS DECIMAL(14,8))" + pct_tail},
        {"0", "0.0000135",
         "(CAST('0.00000000' AS DECIMAL(24,8)) + CAST('0.00000014' AS DECIMAL(14,8))" + pct_tail},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tolerance_sql(dec(c.tolerance), dec(c.tolerance_pct), "l.__a0"), c.expected)
            << c.tolerance << " / " << c.tolerance_pct << "%";
    }
}

TEST(Tolerance, RefusesNumbersTheRecipeWouldRefuse) {
    // Each pair has one value out of range and a valid zero beside it, so the two limits are
    // tested apart. The largest values accepted above, 1e12 and 1000 percent, lie just inside
    // them.
    const std::pair<const char*, const char*> cases[] = {
        {"-0.01", "0"}, {"1000000000000.0001", "0"}, {"0", "-1"}, {"0", "1000.5"}};
    for (const auto& [tolerance, pct] : cases) {
        EXPECT_THROW(tolerance_sql(dec(tolerance), dec(pct), "l.__a0"), UsageError)
            << tolerance << " " << pct;
    }
}

TEST(Tolerance, DecidesEqualityInDecimalArithmetic) {
    struct Case {
        Cell left;
        Cell right;
        recipe::Compare comparison;
        bool equal;
    } cases[] = {
        {"1.40",
         "1.45",
         {"left", "right", recipe::CompareType::amount, dec("0.05"), dec("0")},
         true},
        {"1.40",
         "1.4501",
         {"left", "right", recipe::CompareType::amount, dec("0.05"), dec("0")},
         false},
        {"1.40",
         "1.47",
         {"left", "right", recipe::CompareType::amount, dec("0"), dec("5")},
         true},  // 5% of 1.40 is exactly 0.07
        {"1.40",
         "1.4701",
         {"left", "right", recipe::CompareType::amount, dec("0"), dec("5")},
         false},
        {"-1.40",
         "-1.47",
         {"left", "right", recipe::CompareType::amount, dec("0"), dec("5")},
         true},
        // The percentage is taken of the left amount: 0.07 here, 0.073675 the other way.
        {"1.40",
         "1.4735",
         {"left", "right", recipe::CompareType::amount, dec("0"), dec("5")},
         false},
        {"1.4735",
         "1.40",
         {"left", "right", recipe::CompareType::amount, dec("0"), dec("5")},
         true},
        {std::nullopt,
         "0.00",
         {"left", "right", recipe::CompareType::amount, dec("0"), dec("5")},
         false},
        {std::nullopt,
         std::nullopt,
         {"left", "right", recipe::CompareType::amount, dec("0"), dec("5")},
         true},
        {"10.00",
         "10.01",
         {"left", "right", recipe::CompareType::amount, dec("0.01"), dec("0")},
         true},
        {"1.00", "1.00", {"left", "right", recipe::CompareType::amount, dec("0"), dec("0")}, true},
        {"1.00",
         "1.0001",
         {"left", "right", recipe::CompareType::amount, dec("0"), dec("0")},
         false},
    };
    Database db;
    Connection con(db);
    for (const Case& c : cases) {
        // The cast gives the literals the same type as parsed amounts, so the subtraction and the
        // comparison stay exact.
        const std::string left = c.left ? "CAST(" + lit(*c.left) + " AS DECIMAL(18,4))" : "NULL";
        const std::string right = c.right ? "CAST(" + lit(*c.right) + " AS DECIMAL(18,4))" : "NULL";
        const std::string tol = tolerance_sql(c.comparison, "la");
        // Two blanks are equal by the first condition. With one blank the difference is NULL, and
        // so is the comparison; the outer coalesce turns that into FALSE, so a blank never equals
        // 0.00.
        EXPECT_EQ(
            con.scalar("SELECT coalesce((la IS NULL AND ra IS NULL) OR abs(la - ra) <= " + tol +
                       ", FALSE) FROM (SELECT " + left + " AS la, " + right + " AS ra)"),
            c.equal ? "true" : "false")
            << c.left.value_or("blank") << " / " << c.right.value_or("blank");
    }
}

TEST(AmountWarnings, ReadAsTheSentencesSay) {
    // The expected sentences are English, so the language is fixed here whatever the environment
    // selects.
    i18n::LangOverride english("en");
    // The count is written with a thousands separator: 1234 appears as 1,234.
    EXPECT_EQ(debits_warning("Bank", "Betrag", 1234),
              "Bank: 1,234 value(s) in 'Betrag' end in DR and were read as negative (money out).");
    EXPECT_EQ(unreadable_warning("Left", "Amount", 2),
              "Left: 2 value(s) in 'Amount' couldn't be read as amounts.");
    EXPECT_NE(mixed_warning("Left", "Amount", "--decimal-left", DecimalStyle::comma)
                  .find("Read them all with decimal commas, so"),
              std::string::npos);
    EXPECT_NE(mixed_warning("Left", "Amount", "--decimal-left", DecimalStyle::dot)
                  .find("Read them all with decimal points, so"),
              std::string::npos);
    // Detection reads an ambiguous column as dot, so the remedy to offer is the other style, with
    // the option for the side concerned.
    EXPECT_NE(ambiguous_warning("Right", "Wert", "--decimal-right")
                  .find("run again with --decimal-right comma"),
              std::string::npos);
}

TEST(AmountWarnings, EveryLanguageTranslatesAndFillsEveryPlaceholder) {
    // The order of this list matters: the checks below pick the ambiguous warning by index 0 and
    // the excess decimals by index 3. The mixed warning appears once for each style because its
    // wording depends on it.
    const auto by_language = test::expect_translated_warnings([] {
        return std::vector<std::string>{
            ambiguous_warning("Side_Y", "Col_X", "--decimal-left"),
            mixed_warning("Side_Y", "Col_X", "--decimal-left", DecimalStyle::comma),
            mixed_warning("Side_Y", "Col_X", "--decimal-left", DecimalStyle::dot),
            excess_decimals_warning("Side_Y", "Col_X", 5),
            debits_warning("Side_Y", "Col_X", 5),
            unreadable_warning("Side_Y", "Col_X", 5),
        };
    });
    for (const auto& texts : by_language) {
        // An option name must come through translation unchanged, or the user would be told to
        // type something the program doesn't know.
        EXPECT_NE(texts[0].find("--decimal-left"), std::string::npos) << texts[0];
        EXPECT_NE(texts[3].find('5'), std::string::npos) << texts[3];
    }
}

}  // namespace
}  // namespace quorvel::amount
