/*
 * Checks how read_xlsx turns Excel workbooks into database tables, and how GridBuilder with
 * finish_table finds the header and stores the rows. A script writes the sample workbooks once
 * into a folder that the Workbooks tests share; a test then reads one into table "t" on its own
 * database and compares cells, column names, notes or the refusal message. One test makes its
 * workbook with libxlsxwriter, and another runs the script with --large. The Grid tests hand rows
 * to the builder directly, without a workbook.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include <cstdlib>
#include <fstream>

#include "errors.h"
#include "grid_builder.h"
#include "i18n.h"
#include "test_support.h"
#include "workbook_read.h"

namespace quorvel::load {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// The workbooks of testdata/make_workbooks.py, written once for all tests of this file.
class Workbooks : public ::testing::Test {
  protected:
    // Runs once before the first test of the suite. The folder has to be static because gtest
    // makes a new fixture object for each test.
    static void SetUpTestSuite() {
        folder_ = new test::TempDir("workbooks");
        ASSERT_EQ(test::run_fixture_script("quorvel/input/testdata/make_workbooks.py",
                                           folder_->path().string()),
                  0);
    }
    // Runs after the last test of the suite; clearing the pointer leaves no dangling value behind.
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }
    static fs::path fixture(const std::string& name) { return folder_->path() / name; }

    // There is no ORDER BY, so the comparisons against these rows also check that the sheet's row
    // order is kept.
    std::vector<std::vector<std::optional<std::string>>> rows(const std::string& table = "t") {
        return con_.query("SELECT * FROM " + q(table)).rows();
    }
    // LIMIT 0 gives the column names without fetching a row.
    std::vector<std::string> columns(const std::string& table = "t") {
        std::vector<std::string> names;
        Result r = con_.query("SELECT * FROM " + q(table) + " LIMIT 0");
        for (idx_t c = 0; c < r.column_count(); ++c) names.push_back(r.column_name(c));
        return names;
    }
    // Returns the LoadError's message for the caller to match. It also expects that no table "t"
    // exists afterwards, so call it before a successful read into "t" in the same test. An
    // exception of another type passes through and fails the test.
    std::string refusal(const fs::path& path) {
        try {
            read_xlsx(con_, path, "t");
        } catch (const LoadError& e) {
            // scalar gives an optional text, and a missing result differs from "0" too, so it
            // would fail this check as well.
            EXPECT_FALSE(
                con_.scalar("SELECT count(*) FROM duckdb_tables() WHERE table_name = 't'") != "0")
                << "a refused workbook left its table";
            return e.what();
        }
        ADD_FAILURE() << "no refusal for " << path;
        return "";
    }

    static inline test::TempDir* folder_ = nullptr;
    // con_ is built from db_, so db_ must be declared first; members are destroyed in reverse
    // order, which closes the connection before the database.
    Database db_;
    Connection con_{db_};
};

using Row = std::vector<std::optional<std::string>>;
// Stands for an expected NULL cell. A Row entry holding an empty string would compare unequal to
// it.
const std::nullopt_t null = std::nullopt;

TEST_F(Workbooks, ValuesOfAnOpenpyxlWorkbookArriveAsText) {
    GridTable table = read_xlsx(con_, fixture("ordinary.xlsx"), "t");
    EXPECT_EQ(table.header_line, 3);  // below a title and a blank row
    EXPECT_THAT(columns(),
                ElementsAre("Order ID", "Amount", "Paid", "Booked", "At", "Time", "Tiny", "Sum"));
    // Small numbers arrive in plain notation, not as 1E-7. A date without a time gets midnight, a
    // time alone gets no date, and fractions of a second appear where the cell has them.
    EXPECT_THAT(rows(), ElementsAre(Row{"A-1", "12", "yes", "2024-03-01T00:00:00",
                                        "2024-03-01T13:05:07", "09:30:00", "0.0000001", null},
                                    Row{"A-2", "1234.5", "no", "2024-02-29T00:00:00",
                                        "2024-03-01T13:05:07.250", "23:59:59", "-0.5", null}));
    // openpyxl saves formulas without results: the note counts both.
    ASSERT_EQ(table.notes.size(), 1u);
    EXPECT_THAT(table.notes[0], HasSubstr("2 formula cell(s) on 'Payouts' have no saved result"));
}

TEST_F(Workbooks, AMacroWorkbookReadsLikeAnyOther) {
    read_xlsx(con_, fixture("macro.xlsm"), "t");
    EXPECT_EQ(rows().size(), 2u);
}

TEST_F(Workbooks, CachedFormulaResultsAndCellTypes) {
    GridTable table = read_xlsx(con_, fixture("formulas.xlsx"), "t");
    EXPECT_THAT(columns(), ElementsAre("Key", "Amount"));
    // The 20-digit amount must arrive digit for digit; passed through a double it would become
    // 12345678901234567168.
    EXPECT_THAT(rows(), ElementsAre(Row{"k1", "0.30000000000000004"},  // rich text, no phonetic
                                    Row{"inline", null},               // formula without result
                                    Row{null, "#DIV/0!"},              // an empty text result
                                    Row{"yes", "12345678901234567890"},
                                    Row{null, "0.0000001"}));  // text formula without result
    ASSERT_EQ(table.notes.size(), 1u);
    // The two counted cells are the ones marked as lacking a result, in the second and the last
    // row. The formula with an empty text result gives NULL as well but is not counted.
    EXPECT_THAT(table.notes[0], HasSubstr("2 formula cell(s)"));
}

TEST_F(Workbooks, SheetsTheQuickScannerLeavesToExpatReadInFull) {
    const struct {
        const char* file;
        std::vector<Row> rows;
    } cases[] = {
        {"scanner_handoff.xlsx", {Row{"a & b\nc", "1"}, Row{"A", "2"}, Row{"z", "3"}}},
        {"utf16.xlsx", {Row{"\u00e9", null}}},
    };
    for (const auto& c : cases) {
        // Both cases read into the same table name, so the second read has to replace the table
        // the first one left.
        read_xlsx(con_, fixture(c.file), "t");
        EXPECT_THAT(columns(), ElementsAre("Key", "Amount")) << c.file;
        EXPECT_EQ(rows(), c.rows) << c.file;
    }
}

TEST_F(Workbooks, DatesFollowTheWorkbooksDateSystem) {
    // Serial numbers in the 1904 system are 1,462 lower than in the 1900 system. 2024-03-01 is
    // 45352 in the latter and 43890 in the former; reading 43890 with the wrong base would give
    // 2020-02-29.
    read_xlsx(con_, fixture("dates1904.xlsx"), "t");
    EXPECT_THAT(rows(), ElementsAre(Row{"2024-03-01T00:00:00", "mac"}));
}

TEST_F(Workbooks, TheVisibleSheetWinsOverAHiddenOneWithMoreData) {
    GridTable table = read_xlsx(con_, fixture("hidden_more.xlsx"), "t");
    EXPECT_THAT(rows(), ElementsAre(Row{"x", "1"}));
    // The note has to name the sheet that was read and the one left out, since the hidden one
    // holds more data.
    EXPECT_THAT(table.notes,
                ElementsAre("hidden_more.xlsx: read the sheet 'Summary', the one with the "
                            "most data. Not read: 'Draft' (hidden)."));
    // Only the chosen sheet's table is left.
    EXPECT_EQ(con_.scalar("SELECT count(*) FROM duckdb_tables()"), "1");
}

TEST_F(Workbooks, AHiddenSheetIsReadWhenNoVisibleOneHoldsData) {
    // Hidden sheets are a second choice, not excluded, and reading one in this case adds no note.
    GridTable table = read_xlsx(con_, fixture("only_hidden.xlsx"), "t");
    EXPECT_THAT(rows(), ElementsAre(Row{"DE", "Germany"}));
    EXPECT_TRUE(table.notes.empty());
}

TEST_F(Workbooks, AWorkbookWrittenByLibxlsxwriterInConstantMemory) {
    const fs::path path = folder_->path() / "xlsxwriter.xlsx";
    lxw_workbook_options options{};
    // In this mode libxlsxwriter writes out a row once a later one begins, so the cells below must
    // be written in row order. It also stores strings in the cells instead of the shared string
    // table.
    options.constant_memory = LXW_TRUE;
    lxw_workbook* wb = workbook_new_opt(path.c_str(), &options);
    lxw_worksheet* ws = workbook_add_worksheet(wb, "Bank");
    lxw_format* date = workbook_add_format(wb);
    // Excel stores a date as a plain serial number, 45291 for 2023-12-31. The number format is
    // what tells it from an amount.
    format_set_num_format(date, "dd/mm/yyyy");
    worksheet_write_string(ws, 0, 0, "Ref", nullptr);
    worksheet_write_string(ws, 0, 1, "Amount", nullptr);
    worksheet_write_string(ws, 0, 2, "Date", nullptr);
    worksheet_write_string(ws, 1, 0, "r1", nullptr);
    worksheet_write_number(ws, 1, 1, -20.25, nullptr);
    lxw_datetime when{2023, 12, 31, 0, 0, 0};
    worksheet_write_datetime(ws, 1, 2, &when, date);
    // This row ends after two cells, so its Date is expected as NULL, and the boolean 0 as "no".
    worksheet_write_boolean(ws, 2, 0, 0, nullptr);
    worksheet_write_number(ws, 2, 1, 3, nullptr);
    // Closing writes the file and frees the workbook, so wb, ws and date must not be used after
    // this line.
    ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);

    read_xlsx(con_, path, "t");
    EXPECT_THAT(rows(),
                ElementsAre(Row{"r1", "-20.25", "2023-12-31T00:00:00"}, Row{"no", "3", null}));
}

// Each hostile workbook is refused before a cell is read, with the sentence that says what
// it does, in the person's language.
struct Hostile {
    // The name of the fixture file, which the English message must also start with.
    const char* file;
    // A part of the English message, matched as a substring.
    const char* english;
    // A part of the same refusal's German message.
    const char* german;
};

TEST_F(Workbooks, HostileWorkbooksAreRefusedByThePreReadCheck) {
    // XFD is column 24*26*26 + 6*26 + 4 = 16,384, the last one in an Excel sheet, just as
    // 1,048,576 is the last row.
    const Hostile cases[] = {
        {"deep.xlsx", "the part xl/worksheets/sheet1.xml is nested more than 100 levels deep.",
         "ist mehr als 100 Ebenen tief verschachtelt"},
        {"doctype.xlsx", "declares a document type, which Excel files never do",
         "deklariert einen Dokumenttyp"},
        {"beyond_xfd.xlsx", "has a cell beyond column XFD", "jenseits der Spalte XFD"},
        {"beyond_row.xlsx", "has a row beyond row 1,048,576", "jenseits der Zeile 1.048.576"},
        {"row_in_row.xlsx", "has a row inside another row", "innerhalb einer anderen Zeile"},
        {"padding.xlsx", "has rows that add up to more than 600,000,000 cells once each is padded",
         "mehr als 600.000.000 Zellen"},
        {"skipped_rows.xlsx",
         "would be padded with 29,999,800 cells for rows it does not write, although it writes "
         "only 5 cells and rows",
         "würde mit 29.999.800 Zellen"},
        {"stall.xlsx", "has a single tag, comment or instruction longer than 81,920 bytes",
         "länger als 81.920 Bytes"},
        {"utf32.xlsx", "the part xl/other.xml is XML in an encoding Quorvel does not read",
         "in einer Kodierung"},
        {"bomb.xlsx", "the part xl/media/blob.bin unpacks to",
         "So werden Dekompressionsbomben gebaut."},
    };
    for (const Hostile& c : cases) {
        // Adds the file name to a failure message, as all cases share the same expectations.
        SCOPED_TRACE(c.file);
        EXPECT_THAT(refusal(fixture(c.file)),
                    AllOf(StartsWith(std::string(c.file) + " is not a normal Excel file"),
                          HasSubstr(c.english)));
        // The workbook is read again because the language has to be set before the message is
        // made. The override ends with the loop body, and the next case needs English for its
        // first check.
        i18n::LangOverride german("de");
        EXPECT_THAT(refusal(fixture(c.file)), HasSubstr(c.german));
    }
}

TEST_F(Workbooks, TheRatioRuleSparesSmallParts) {
    // The counterpart of bomb.xlsx above, which is refused for what one of its parts unpacks to:
    // this workbook has to load.
    read_xlsx(con_, fixture("small_tight.xlsx"), "t");
    EXPECT_THAT(rows(), ElementsAre(Row{"7", null}));
}

TEST_F(Workbooks, DamagedWorkbooksAreWordedByTheReader) {
    EXPECT_THAT(refusal(fixture("damaged_xml.xlsx")),
                StartsWith("The Excel file damaged_xml.xlsx is damaged: mismatched tag"));
    // The quick scanner reads this one to its end; the check's parser knows better.
    EXPECT_EQ(refusal(fixture("unclosed.xlsx")),
              "The Excel file unclosed.xlsx is damaged: no element found in "
              "xl/worksheets/sheet1.xml at line 1");
    // The expected text ends at the colon, so the reason that follows it is not pinned down by
    // this test.
    EXPECT_THAT(refusal(fixture("not_a_zip.xlsx")),
                StartsWith("Couldn't open the Excel file not_a_zip.xlsx: "));
    EXPECT_THAT(refusal(fixture("truncated.xlsx")),
                StartsWith("Couldn't open the Excel file truncated.xlsx: "));
}

TEST_F(Workbooks, TooManySharedStrings) {
    // The --large run gets a folder of its own, apart from the fixtures the other tests share.
    test::TempDir large("workbooks-large");
    ASSERT_EQ(test::run_fixture_script("quorvel/input/testdata/make_workbooks.py",
                                       large.path().string() + " --large"),
              0);
    EXPECT_THAT(refusal(large.path() / "many_strings.xlsx"),
                HasSubstr("has more than 20,000,000 shared strings"));
}

// ---- The grid builder ---------------------------------------------------------------

class Grid : public ::testing::Test {
  protected:
    Database db_;
    Connection con_{db_};
};

TEST_F(Grid, TheHeaderIsFoundAmongTheHeldRowsAndLaterRowsStreamIn) {
    GridBuilder builder(con_, "g");
    builder.add(1, {"Statement"});
    builder.add(4, {"Date", "Amount", "Note", "Ref", "Amount"});
    // These rows have two cells under a header of five, so the other three columns must be filled
    // with NULL, as the Amount_2 count confirms.
    for (int i = 0; i < 5000; ++i) builder.add(5 + i, {"2024-01-01", std::to_string(i)});
    GridTable table = finish_table(builder, "s.pdf");
    EXPECT_EQ(table.header_line, 4);
    EXPECT_EQ(con_.scalar("SELECT count(*) FROM g"), "5000");
    // The second "Amount" gets a suffix because a table cannot hold two columns of the same name.
    EXPECT_EQ(con_.scalar("SELECT string_agg(column_name, ',') FROM (DESCRIBE g)"),
              "Date,Amount,Note,Ref,Amount_2");
    EXPECT_EQ(con_.scalar("SELECT count(*) FROM g WHERE Amount_2 IS NULL"), "5000");
}

TEST_F(Grid, AStrayHeaderTailWithoutDataIsCut) {
    std::vector<std::string> header;
    // h0 to h11 fill columns 1 to 12, the next 2,087 cells are empty, and "stray" sits in column
    // 2100. The data row ends at column 12, so 12 columns must remain.
    for (int i = 0; i < 2100; ++i)
        header.push_back(i < 12 ? "h" + std::to_string(i) : (i == 2099 ? "stray" : ""));
    GridBuilder builder(con_, "g");
    builder.add(1, std::vector<std::string>(header));
    builder.add(2, std::vector<std::string>(12, "1"));
    GridTable table = finish_table(builder, "wide.xlsx");
    EXPECT_EQ(con_.scalar("SELECT count(*) FROM (DESCRIBE g)"), "12");
    EXPECT_THAT(
        table.notes,
        ElementsAre(
            "wide.xlsx: header cells past column 12 have no data under them and were left out."));
}

TEST_F(Grid, EmptyGridsAndHeaderlessOnesAreRefused) {
    GridBuilder none(con_, "g");
    // The inner try checks the message and throws again, so that EXPECT_THROW can still check the
    // type.
    EXPECT_THROW(
        try { finish_table(none, "e.xlsx"); } catch (const LoadError& e) {
            EXPECT_STREQ(e.what(), "e.xlsx is empty.");
            throw;
        },
        LoadError);
    // Both rows fill all 2,001 columns, so there is no empty tail to cut as in the test above, and
    // the table is refused.
    std::vector<std::string> wide(2001, "x");
    GridBuilder too_wide(con_, "g");
    too_wide.add(1, std::vector<std::string>(wide));
    too_wide.add(2, std::vector<std::string>(wide));
    EXPECT_THROW(finish_table(too_wide, "w.xlsx"), LoadError);
}

}  // namespace
}  // namespace quorvel::load
