/*
 * Checks the text that inspect::print writes for a loaded table: the summary line, the notes, the
 * column list and the first rows. The fixture creates a small table and fills in a matching
 * TableInfo by hand, so a test can change single fields and compare the output without loading a
 * file.
 */
#include "inspect.h"

#include <gtest/gtest.h>

#include <sstream>

#include "i18n.h"

namespace {

using namespace quorvel;

class InspectPrint : public ::testing::Test {
  protected:
    InspectPrint() : con_(db_) {
        con_.exec(R"(CREATE TABLE t AS SELECT * FROM (VALUES
            ('1', 'Zahlungsempfänger GmbH & Co. KG Nord', NULL),
            ('2', 'short', '')) v("ID", "Payee", "Note"))");
        info_.name = "t";
        info_.path = "/data/payouts.csv";
        info_.columns = {"ID", "Payee", "Note"};
        info_.header_line = 3;
        // The printed count comes from this field and not from the table, so later tests can claim
        // two million rows while the table holds two.
        info_.rows = 2;
    }

    std::string shown(int64_t rows = 5) {
        std::ostringstream out;
        inspect::print(con_, info_, rows, out);
        return out.str();
    }

    Database db_;
    // Built from db_, which therefore has to be declared before it.
    Connection con_;
    load::TableInfo info_;
};

TEST_F(InspectPrint, ShowsShapeColumnsAndCutCells) {
    info_.delimiter = ';';
    info_.notes = {"The last 2 lines were a total and are left out."};
    // The payee stops after 24 characters, which are 25 bytes because "ä" takes two in UTF-8. The
    // NULL note and the empty one print alike.
    EXPECT_EQ(shown(),
              "payouts.csv: 2 rows, header on line 3, delimiter ';'\n"
              "  ! The last 2 lines were a total and are left out.\n"
              "Columns: ID, Payee, Note\n"
              "  1 | Zahlungsempfänger GmbH & | \n"
              "  2 | short | \n");
}

TEST_F(InspectPrint, DelimiterIsShownOnlyForDelimitedText) {
    struct Case {
        std::optional<char> delimiter;
        std::string first_line;
    };
    // A tab has to appear as a backslash and a "t" to be visible, and without a delimiter the
    // whole phrase is dropped.
    for (const auto& c :
         std::vector<Case>{{'\t', "payouts.csv: 2 rows, header on line 3, delimiter '\\t'\n"},
                           {',', "payouts.csv: 2 rows, header on line 3, delimiter ','\n"},
                           {std::nullopt, "payouts.csv: 2 rows, header on line 3\n"}}) {
        info_.delimiter = c.delimiter;
        EXPECT_TRUE(shown().starts_with(c.first_line)) << shown();
    }
}

TEST_F(InspectPrint, RowsOptionLimitsTheRowsShown) {
    EXPECT_TRUE(shown(0).ends_with("Columns: ID, Payee, Note\n")) << shown(0);
    EXPECT_TRUE(
        shown(1).ends_with("Columns: ID, Payee, Note\n  1 | Zahlungsempfänger GmbH & | \n"));
}

TEST_F(InspectPrint, WarnsWhenExcelCannotHoldTheRows) {
    const std::string warning =
        "  ! More rows than Excel can hold (1,048,576). Excel warns about "
        "this, but if you save it anyway, ";
    // Excel's 1,048,576 rows include the header, which leaves 1,048,575 for data. That many give
    // no warning, one more loses 1 row, and 2,000,000 lose 2,000,000 - 1,048,575 = 951,425.
    info_.rows = 1048575;
    EXPECT_EQ(shown().find("Excel"), std::string::npos);
    info_.rows = 1048576;
    EXPECT_NE(shown().find(warning + "1 of them are gone.\n"), std::string::npos) << shown();
    info_.rows = 2000000;
    EXPECT_NE(shown().find(warning + "951,425 of them are gone.\n"), std::string::npos);
}

TEST_F(InspectPrint, SpeaksTheActiveLanguage) {
    i18n::LangOverride german("de");
    info_.rows = 1234567;
    std::string text = shown();
    // The labels and the digit grouping change with the language; the column names come from the
    // data and stay as they are.
    EXPECT_TRUE(text.starts_with("payouts.csv: 1.234.567 Zeilen, Kopfzeile in Zeile 3\n")) << text;
    EXPECT_NE(text.find("Spalten: ID, Payee, Note\n"), std::string::npos);
}

}  // namespace
