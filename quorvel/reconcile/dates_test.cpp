/*
 * Runs the date SQL against a real DuckDB connection and compares what comes back with dates
 * worked out by hand. The fixture loads a list of cells as a text column, and its read helper
 * applies date_expr to them; other tests call detect_style and date_style on such a table, or go
 * on to check_date_columns. The last test needs no database and covers the wording of the warnings
 * in the supported languages.
 */
#include "dates.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "errors.h"
#include "i18n.h"
#include "test_support.h"

namespace quorvel::dates {
namespace {

using Cell = std::optional<std::string>;

// Googletest builds a new fixture for each test, so each one starts with its own empty database
// and no table left by another.
class Dates : public ::testing::Test {
  protected:
    Dates() : con_(db_) { con_.exec(amount::macros()); }

    void make_table(const std::string& table, const std::string& col,
                    const std::vector<Cell>& cells) {
        test::text_table(con_, table, col, cells);
    }

    // Every cell read with one expression, in table order; NULL as "NULL".
    std::vector<std::string> read(const std::vector<Cell>& cells, bool dayfirst, bool serial) {
        make_table("t", "Datum", cells);
        // Ordering by rowid keeps the answers in line with the input cells, which the tests
        // compare by position.
        Result result = con_.query("SELECT coalesce(CAST(" + date_expr("Datum", dayfirst, serial) +
                                   " AS VARCHAR), 'NULL') FROM t ORDER BY rowid");
        std::vector<std::string> out;
        for (idx_t row = 0; row < result.row_count(); ++row) out.push_back(*result.text(0, row));
        return out;
    }

    // The database has to be declared before the connection: members are built in this order and
    // destroyed in reverse, so the connection is made from a live database and goes first.
    Database db_;
    Connection con_;
};

// All texts are read day-first and without serials, which is why "45658" gives NULL. Some NULLs
// come from the pattern ("12.50" has no third part), some from the month lookup ("12 Marketing
// 2024"), some from the cast ("31/04/2024") and some from the range check ("31/12/1899").
TEST_F(Dates, ReadsEveryWrittenForm) {
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"2024-12-31", "2024-12-31"},
        {"2024-12-31T10:30:00Z", "2024-12-31"},
        {"2024/12/31", "2024-12-31"},
        {"2024.12.31 23:59", "2024-12-31"},
        {"  31.12.2024 ", "2024-12-31"},
        {"31/12/2024", "2024-12-31"},
        {"31-12-24", "2024-12-31"},
        {"20241231", "2024-12-31"},
        {"202412311030", "2024-12-31"},
        {"20241231T1030", "2024-12-31"},
        {"31 Dec 2024", "2024-12-31"},
        {"31-DEC-24", "2024-12-31"},
        {"Dec 31, 2024", "2024-12-31"},
        {"December 31st, 2024", "2024-12-31"},
        {"31. März 2024", "2024-03-31"},
        {"31. MÄRZ 2024", "2024-03-31"},
        {"1er janvier 2024", "2024-01-01"},
        {"15 févr. 2024", "2024-02-15"},
        {"31 de diciembre de 2024", "2024-12-31"},
        {"31 dic 2024", "2024-12-31"},
        {"5 de março de 2024", "2024-03-05"},
        {"3 mei 2024", "2024-05-03"},
        {"2024年12月31日", "2024-12-31"},
        {"2024년 12월 31일", "2024-12-31"},
        {"2024. 12. 31.", "2024-12-31"},
        {"31/12/85", "1985-12-31"},
        {"01/01/69", "2069-01-01"},
        {"01/01/70", "1970-01-01"},
        {"31/12/1899", "NULL"},
        {"01/01/2200", "NULL"},
        {"31/04/2024", "NULL"},
        {"2024-13-01", "NULL"},
        {"Marketing 2024", "NULL"},
        {"12 Marketing 2024", "NULL"},
        {"12.50", "NULL"},
        {"45658", "NULL"},
        {"", "NULL"},
    };
    std::vector<Cell> cells;
    for (const Case& c : cases) cells.push_back(c.text);
    const std::vector<std::string> got = read(cells, true, false);
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(got[i], cases[i].expected) << cases[i].text;
    }
}

// A numeric date that is impossible in the chosen order becomes NULL and is not tried the other
// way round: "01/13/2024" read day-first would need a month 13. The ISO text gives 4 March under
// both settings.
TEST_F(Dates, DayFirstDecidesOnlyTheNumericForm) {
    const std::vector<Cell> cells = {"03/04/2024", "05/06/2024", "13/01/2024", "01/13/2024",
                                     "2024-03-04"};
    EXPECT_EQ(
        read(cells, true, false),
        (std::vector<std::string>{"2024-04-03", "2024-06-05", "2024-01-13", "NULL", "2024-03-04"}));
    EXPECT_EQ(
        read(cells, false, false),
        (std::vector<std::string>{"2024-03-04", "2024-05-06", "NULL", "2024-01-13", "2024-03-04"}));
}

// "20241231" is read by the compact form, not as a serial. "0" and "0.5" lie below SERIAL_MIN and
// "2958466" above the upper bound. "2958465" passes the serial rule but is NULL all the same,
// because its date falls after 2199-12-31.
TEST_F(Dates, ReadsSerialsWithTheFictitiousLeapDay) {
    const std::vector<Cell> cells = {"45658", "45658.5",  "45658,5", "1",
                                     "59",    "60",       "61",      "0",
                                     "0.5",   "20241231", "2958465", "2958466"};
    EXPECT_EQ(read(cells, true, true),
              (std::vector<std::string>{"2025-01-01", "2025-01-01", "2025-01-01", "1900-01-01",
                                        "1900-02-28", "NULL", "1900-03-01", "NULL", "NULL",
                                        "2024-12-31", "NULL", "NULL"}));
}

// list_position returns the first match, so a form listed under two months would silently read as
// the earlier one.
TEST_F(Dates, MonthNamesAreUniqueLowerCaseForms) {
    std::set<std::string_view> seen;
    for (const auto& forms : MONTH_NAMES) {
        for (std::string_view form : forms) {
            EXPECT_TRUE(seen.insert(form).second) << form << " names two months";
            // DuckDB's own lower() is the judge here, because the lookup applies that function to
            // the captured name; a form it changes could not be found.
            EXPECT_EQ(con_.scalar("SELECT lower(" + lit(form) + ") = " + lit(form)), "true")
                << form;
        }
    }
}

// Each case pins one rule of the vote or of the serial shares. With "too few in range", two of
// four values lie in range, so the half is reached, but 10 * 2 >= 9 * 4 fails. With "amounts",
// nothing lies in range at all, although 12.50 and 7 count as early serials.
TEST_F(Dates, DetectsTheStyleFromEveryValue) {
    // The only clear value stands behind 500 unclear ones, so a detection that looked at a sample
    // of the first rows would call the column ambiguous.
    std::vector<Cell> late_day(500, Cell("03/04/2024"));
    late_day.push_back("31/12/2024");
    struct Case {
        const char* what;
        std::vector<Cell> cells;
        bool dayfirst;
        bool ambiguous;
        bool mixed;
        bool serial;
    } cases[] = {
        {"only unclear values", {"03/04/2024", "05/06/2024"}, true, true, false, false},
        {"points are day-first by convention",
         {"03.04.2024", "05.06.2024"},
         true,
         false,
         false,
         false},
        {"equal parts are not unclear", {"03/03/2024", "2024-01-05"}, true, false, false, false},
        {"month evidence", {"03/04/2024", "12/31/2024"}, false, false, false, false},
        {"a late day is not missed", late_day, true, false, false, false},
        {"both kinds", {"13/01/2024", "01/13/2024"}, true, false, true, false},
        {"more month evidence",
         {"13/01/2024", "01/13/2024", "02/14/2024"},
         false,
         false,
         true,
         false},
        {"serials", {"45658", "45659.5", "20241231", "12"}, true, false, false, true},
        {"serials with early ones",
         {"45658", "45660", "45661", "1", "59", "60"},
         true,
         false,
         false,
         true},
        {"too few in range", {"45658", "45659", "3000", "3100"}, true, false, false, false},
        {"under half of all values",
         {"45658", "2024-01-01", "2024-01-02", "2024-01-03"},
         true,
         false,
         false,
         false},
        {"amounts", {"12.50", "7", "100"}, true, false, false, false},
        {"blank", {"", std::nullopt}, true, false, false, false},
        // Each value counts as often as it occurs, also when written with extra spaces.
        {"a repeated month-first value outweighs",
         {"13/01/2024", "01/13/2024", "01/13/2024", " 01/13/2024"},
         false,
         false,
         true,
         false},
        {"repeated serials make half of all values",
         {"45658", "45658", "45658", "2024-01-01", "2024-01-02", "2024-01-03"},
         true,
         false,
         false,
         true},
    };
    for (const Case& c : cases) {
        make_table("raw", "Booked", c.cells);
        const Style s = detect_style(con_, "raw", "Booked");
        // The label in each message names the failing case, since all cases share one table and
        // column name.
        EXPECT_EQ(s.dayfirst, c.dayfirst) << c.what;
        EXPECT_EQ(s.ambiguous, c.ambiguous) << c.what;
        EXPECT_EQ(s.mixed, c.mixed) << c.what;
        EXPECT_EQ(s.serial, c.serial) << c.what;
    }
}

// Unclear dates under "auto" are read day-first and noted; the same table under "no" is read
// month-first and nothing is noted. A separate Findings for each call is needed, because a reused
// one would return the stored reading and ignore the new setting.
TEST_F(Dates, TheSettingOverridesAndSilencesDetection) {
    make_table("raw", "Booked", {"03/04/2024", "05/06/2024"});
    Findings automatic;
    EXPECT_EQ(date_style(con_, "raw", "Booked", "auto", automatic), Reading(true, false));
    EXPECT_EQ(automatic.date_ambiguous, std::vector<std::string>{"Booked"});
    EXPECT_TRUE(automatic.date_styles.at("Booked"));

    Findings set;
    EXPECT_EQ(date_style(con_, "raw", "Booked", "no", set), Reading(false, false));
    EXPECT_TRUE(set.date_ambiguous.empty());
    EXPECT_FALSE(set.date_styles.at("Booked"));
    // Both count the non-blank cells they read.
    EXPECT_EQ(set.nonblank.at("Booked"), 2);

    // One value speaks for each order, which makes the column mixed. Under "auto" that is
    // recorded, and under "yes" the same column leaves no finding.
    make_table("raw", "Booked", {"13/01/2024", "01/13/2024"});
    Findings mixed;
    date_style(con_, "raw", "Booked", "auto", mixed);
    EXPECT_EQ(mixed.date_mixed, std::vector<std::string>{"Booked"});
    Findings mixed_set;
    EXPECT_EQ(date_style(con_, "raw", "Booked", "yes", mixed_set), Reading(true, false));
    EXPECT_TRUE(mixed_set.date_mixed.empty());
}

TEST_F(Dates, AColumnIsDecidedOncePerSide) {
    make_table("raw", "Booked", {"03/04/2024"});
    Findings side;
    date_style(con_, "raw", "Booked", "auto", side);
    // The same column again (say as the rate date) keeps the first decision and adds
    // no second finding, even after the table changed.
    make_table("raw", "Booked", {"12/31/2024"});
    // Detected afresh, 12/31/2024 would give month-first, so a day-first answer shows that the
    // stored reading was used.
    EXPECT_EQ(date_style(con_, "raw", "Booked", "auto", side), Reading(true, false));
    EXPECT_EQ(side.date_ambiguous.size(), 1u);
}

// In the first case three non-blank values all fail and the run stops. The second has only two
// non-blank values, below DATE_CHECK_MIN_VALUES, and in the third one value out of four is a date.
TEST_F(Dates, AmountsPickedAsDatesStopTheRunFromThreeValues) {
    struct Case {
        std::vector<Cell> cells;
        bool stops;
    } cases[] = {
        {{"12.50", "7.25", "100.00"}, true},
        {{"12.50", "7.25", "", std::nullopt}, false},
        {{"12.50", "7.25", "100.00", "2024-01-05"}, false},
    };
    for (const Case& c : cases) {
        make_table("raw", "Amount", c.cells);
        // The detected serial flag matters for this test: read as a serial, "12.50" would become
        // 1900-01-12 and count as readable, so the check would have nothing to stop.
        const Reading reading =
            detect_style(con_, "raw", "Amount").serial ? Reading(true, true) : Reading(true, false);
        // The alias __d0 is the name under which check_date_columns looks up the first column of
        // its list.
        con_.exec("CREATE OR REPLACE TABLE parsed AS SELECT " +
                  date_expr("Amount", reading.dayfirst, reading.serial) + " AS __d0 FROM raw");
        amount::ReadCounts counts;
        count_unreadable(con_, {"raw", {}, {"Amount"}, false, {}}, "parsed", counts);
        if (c.stops) {
            // The message is compared word for word below, so the language is fixed to English for
            // this scope.
            i18n::LangOverride english("en");
            try {
                check_date_columns("Bank", {"Amount"}, counts);
                // Reached only when nothing was thrown; without it the test would pass even if the
                // check never stopped a run.
                ADD_FAILURE() << "expected the run to stop";
            } catch (const LoadError& e) {
                EXPECT_STREQ(e.what(),
                             "Bank: none of the 3 values in 'Amount' can be read as a date, so it "
                             "can't be compared as dates. Pick the date column, or remove the "
                             "date comparison.");
            }
        } else {
            EXPECT_NO_THROW(check_date_columns("Bank", {"Amount"}, counts));
        }
    }
}

// The mixed warning is produced in both orders, because the order is a translated text of its own
// inside the sentence.
TEST(DateWarnings, EveryLanguageTranslatesAndFillsEveryPlaceholder) {
    const auto by_language = test::expect_translated_warnings([] {
        return std::vector<std::string>{
            ambiguous_warning("Side_Y", "Col_X", "--dayfirst-left"),
            mixed_warning("Side_Y", "Col_X", "--dayfirst-left", true),
            mixed_warning("Side_Y", "Col_X", "--dayfirst-left", false),
            unreadable_warning("Side_Y", "Col_X", 5),
        };
    });
    // Positions 1 and 2 are the two mixed warnings. If a language gave day-first and month-first
    // the same words, the texts would be equal and the reader could not tell which order was used.
    for (const auto& texts : by_language) EXPECT_NE(texts[1], texts[2]) << texts[1];
    i18n::LangOverride in_english("en");
    EXPECT_NE(mixed_warning("L", "C", "--dayfirst-right", false).find("Read as month-first;"),
              std::string::npos);
}

}  // namespace
}  // namespace quorvel::dates
