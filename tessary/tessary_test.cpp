/*
 * Checks the reader from the inside out: first the conversion of single values to text, then the
 * decoding of bytes, then read_grid on whole files. Tests of text, HTML and caps write small files
 * through the ReadGrid fixture and compare either the rows or the kind of IngestError. Workbooks
 * come from stored test data, and PDFs are made by a script that runs once for the Pdf suite. Row
 * numbers are compared along with the cells, so a test also fails when rows are right but counted
 * differently.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

#include "ingest.h"
#include "mapping.h"
#include "test_support.h"
#include "values.h"

namespace tessary {

// Stands in the namespace of GridRow, not in the unnamed one below, so that argument-dependent
// lookup finds it from inside GoogleTest's templates and the comparison of vectors.
bool operator==(const GridRow& a, const GridRow& b) {
    return a.number == b.number && a.cells == b.cells;
}
// Found by the same lookup; a failed match then prints a row as its number and cells instead of
// raw bytes.
void PrintTo(const GridRow& row, std::ostream* os) {
    *os << row.number << ":" << ::testing::PrintToString(row.cells);
}

namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using Cells = std::vector<std::string>;

// Numbers are expected in plain decimal notation without an exponent, with enough digits to keep
// 0.1 + 0.2 apart from 0.3. Negative zero loses its sign, and values that are not finite become
// empty text.
TEST(Values, NumbersAsText) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {12.0, "12"},
        {1e-7, "0.0000001"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1234.5, "1234.5"},
        {-0.5, "-0.5"},
        {-0.0, "0"},
        {1e21, "1000000000000000000000"},
        {std::nan(""), ""},
        {std::numeric_limits<double>::infinity(), ""},
        {-std::numeric_limits<double>::infinity(), ""},
    };
    for (const auto& c : cases) EXPECT_EQ(number_text(c.value), c.text) << c.value;
    EXPECT_EQ(boolean_text(true), "yes");
    EXPECT_EQ(boolean_text(false), "no");
}

// The two date systems lie 1,462 days apart, so 45352 in one and 43890 in the other are the same
// day. A tenth of a millisecond before midnight rounds up into the next day, a quarter of a second
// survives as .250, and numbers outside the date range come back as plain numbers.
TEST(Values, DayNumbersAsIsoText) {
    const struct {
        double serial;
        DateSystem system;
        const char* text;
    } cases[] = {
        {45352, DateSystem::d1900, "2024-03-01T00:00:00"},
        {45352.5, DateSystem::d1900, "2024-03-01T12:00:00"},
        {45352.5 + 0.25 / 86400, DateSystem::d1900, "2024-03-01T12:00:00.250"},
        {45352 + (86400 - 0.0001) / 86400, DateSystem::d1900, "2024-03-02T00:00:00"},
        {43890, DateSystem::d1904, "2024-03-01T00:00:00"},
        {0.75, DateSystem::d1900, "18:00:00"},  // a time of day
        {1, DateSystem::d1900, "1900-01-01T00:00:00"},
        {60, DateSystem::d1900, "1900-02-28T00:00:00"},  // Excel's 29 February 1900
        {61, DateSystem::d1900, "1900-03-01T00:00:00"},
        {1, DateSystem::d1904, "1904-01-02T00:00:00"},
        {-1, DateSystem::d1900, "-1"},
        {1e9, DateSystem::d1900, "1000000000"},
    };
    for (const auto& c : cases) EXPECT_EQ(serial_date_text(c.serial, c.system), c.text) << c.serial;
}

TEST(Values, CleaningCells) {
    // A no-break space followed by a space, and a tab followed by a line break, each shrink to one
    // space; both ends are trimmed.
    EXPECT_EQ(clean_cell("  Net\xC2\xA0 amount\t\r\n(EUR)  "), "Net amount (EUR)");
    EXPECT_EQ(clean_cell("\xE2\x80\x83"), "");  // an em space alone
    EXPECT_EQ(clean_cell("Zażółć"), "Zażółć");
}

// ---- Text encodings -----------------------------------------------------------------

TEST(DecodeText, ByMarkZerosAndCodePage) {
    // The explicit lengths 8 and 10 keep the zero bytes, at which a plain literal would end. Some
    // literals are split because a hex escape takes in following hex digits: "\xB3" joined to
    // "ata" would read as one longer escape.
    const struct {
        const char* what;
        std::string bytes;
        const char* text;
    } cases[] = {
        {"UTF-8 with a mark",
         "\xEF\xBB\xBF"
         "Betrag;Währung",
         "Betrag;Währung"},
        {"UTF-8", "Betrag;Währung", "Betrag;Währung"},
        {"UTF-16LE with a mark",
         std::string("\xFF\xFE"
                     "A\0;\0\xE4\0",
                     8),
         "A;ä"},
        {"UTF-16BE without a mark", std::string("\0A\0m\0t\0;\0x", 10), "Amt;x"},
        {"Windows-1252", "Montant;Libell\xE9;Total\n\x80 12;caf\xE9;3",
         "Montant;Libellé;Total\n€ 12;café;3"},
        {"Windows-1250",
         "Kwota;Tytu\xB3;Odbiorca\n12,50;Op\xB3"
         "ata;Pawe\xB3 \x9Cwi\xEAty",
         "Kwota;Tytuł;Odbiorca\n12,50;Opłata;Paweł święty"},
        {"Windows-1251",
         "\xC4\xE0\xF2\xE0;\xD1\xF3\xEC\xEC\xE0;\xCE\xEF\xE8\xF1\xE0\xED\xE8\xE5\n"
         "01.02.2024;100;\xCE\xEF\xEB\xE0\xF2\xE0 \xF3\xF1\xEB\xF3\xE3",
         "Дата;Сумма;Описание\n01.02.2024;100;Оплата услуг"},
    };
    // Windows-1250 wins its case by 3 header words to 2, as "tytuł" appears only in that decoding.
    // The Windows-1252 case ties at 3 each and has no Central European letter, so it takes the
    // default.
    for (const auto& c : cases) EXPECT_EQ(decode_text(c.bytes), c.text) << c.what;
}

TEST(DecodeText, GarbledBytesAreRefused) {
    std::string binary;
    // Steps through all 32 control codes in turn. Zeros fall on even positions only, 125 of 2,000,
    // which is too few for UTF-16. The bytes pass as UTF-8, and is_sane_text then refuses them
    // with 3,500 bad characters against a limit of 40.
    for (int i = 0; i < 4000; ++i) binary += static_cast<char>((i * 37) % 32);
    try {
        decode_text(binary);
        ADD_FAILURE() << "no refusal";
    } catch (const IngestError& e) {
        EXPECT_EQ(e.kind, Failure::unknown_encoding);
    }
    EXPECT_TRUE(is_sane_text("a\tb\r\nc"));
    // Three control characters are one more than the floor of two allows.
    EXPECT_FALSE(is_sane_text("\x01\x02\x03 abc"));
}

// ---- read_grid ----------------------------------------------------------------------

class ReadGrid : public ::testing::Test {
  protected:
    fs::path write(const std::string& name, const std::string& bytes) {
        fs::path path = dir_.path() / name;
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before a test reads the path.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // Returns the kind of the IngestError that read_grid throws; any other exception passes
    // through and fails the test.
    static Failure failure(const fs::path& path, const Caps& caps = {}) {
        try {
            read_grid(path, caps);
        } catch (const IngestError& e) {
            return e.kind;
        }
        // ADD_FAILURE records the failure and goes on, which a function with a return value needs.
        // The value returned next only completes the function: the test has failed already, even
        // if it expects `unreadable`.
        ADD_FAILURE() << "no failure for " << path;
        return Failure::unreadable;
    }
    quorvel::test::TempDir dir_{"tessary"};
};

TEST_F(ReadGrid, AnXlsThatIsHtmlReadsItsTableRows) {
    const fs::path path =
        write("export.xls",
              "<html><head><meta charset=\"windows-1252\"><style>td {}</style></head>"
              "<body><p>Report</p><table><tr><th>Date</th><th>Amount</th></tr>"
              "<tr><td>01.02.2024</td><td>1&nbsp;234,50</td></tr>"
              "<tr><td> </td><td></td></tr>"
              "<tr><td> x <b>bold</b></td></tr></table></body></html>");
    // The third table row has only blank cells and is dropped, yet it keeps its place in the
    // count, so the last row is number 4.
    EXPECT_THAT(read_grid(path),
                ElementsAre(GridRow{1, {"Date", "Amount"}}, GridRow{2, {"01.02.2024", "1 234,50"}},
                            GridRow{4, {"x bold"}}));
    EXPECT_EQ(failure(write("nothing.xls", "<html><body><p>no table</p></body></html>")),
              Failure::not_a_sheet);
}

TEST_F(ReadGrid, AnXlsThatIsSemicolonTextInALegacyCodePage) {
    // Both code pages give the same letters for these bytes, so the header words tie and
    // Windows-1252 is taken.
    const fs::path cp1252 =
        write("bank.XLS", "Datum;Betrag;Empf\xE4nger\r\n01.02.2024;\x80 1.234,50;M\xFCller\r\n");
    EXPECT_THAT(read_grid(cp1252), ElementsAre(GridRow{1, {"Datum", "Betrag", "Empfänger"}},
                                               GridRow{2, {"01.02.2024", "€ 1.234,50", "Müller"}}));
    // Four high bytes in a row send this text to the detector first, but the expected rows are
    // those of Windows-1250. The quoted "12,50" must stay one cell, with the semicolon as
    // delimiter.
    const fs::path cp1250 = write(
        "pl.xls", "Data;Kwota;Tytu\xB3\n01.02.2024;\"12,50\";Za\xBF\xF3\xB3\xE6 g\xEA\x9Cl\xB9\n");
    EXPECT_THAT(read_grid(cp1250),
                ElementsAre(GridRow{1, {"Data", "Kwota", "Tytuł"}},
                            GridRow{2, {"01.02.2024", "12,50", "Zażółć gęślą"}}));
    EXPECT_EQ(failure(write("open.xls", "a;b\n\"never closed;2\n")), Failure::csv_malformed);
}

TEST_F(ReadGrid, CapsAndKinds) {
    const fs::path three = write("three.xls", "a,b\n1,2\n3,4\n");
    // Each of these two calls exceeds one cap and leaves the other ample: three rows against 2,
    // then 12 bytes against 4.
    EXPECT_EQ(failure(three, Caps{2, 1 << 20}), Failure::too_big);
    EXPECT_EQ(failure(three, Caps{10, 4}), Failure::too_big);
    EXPECT_EQ(failure(write("blank.xls", " \n\t\n")), Failure::empty);
    EXPECT_EQ(failure(write("a.ods", "x")), Failure::unsupported);
    EXPECT_EQ(failure(dir_.path() / "missing.xls"), Failure::unreadable);
    // The name ends in .xls like the text files above; the leading bytes are what makes this a
    // workbook that cannot be opened instead of text.
    EXPECT_EQ(failure(write("fake.xls", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) +
                                            std::string(600, 'x'))),
              Failure::xls_open);
}

// Real Excel 97 workbooks, saved by LibreOffice: dates in the 1900 and 1904 systems.
// LibreOffice stores 0.1 + 0.2 rounded to 0.3. The "Paid" cells are booleans, which
// Debian's FreeXL 1.0.6 reports as empty cells.
TEST_F(ReadGrid, RealExcel97Workbooks) {
    const fs::path data = fs::path(QUORVEL_SOURCE_DIR) / "tessary" / "testdata";
    const std::vector<GridRow> expected = {
        GridRow{1, {"Date", "Amount", "Paid", "Note"}},
        GridRow{2, {"2024-03-01T00:00:00", "12", "", "first"}},
        GridRow{3, {"2024-02-29T13:30:00", "1234.5", "", "second"}},
        GridRow{4, {"", "0.3", "", "last"}},
    };
    // Both files must give the same grid although their stored day numbers differ, so a reader
    // that ignored a workbook's date system would be about four years off in one of them.
    EXPECT_EQ(read_grid(data / "dates1900.xls"), expected);
    EXPECT_EQ(read_grid(data / "dates1904.xls"), expected);
}

class Pdf : public ReadGrid {
  protected:
    // Runs once before the first test of this suite, so all its tests share one set of generated
    // PDFs and should only read them.
    static void SetUpTestSuite() {
        folder_ = new quorvel::test::TempDir("pdfs");
        // The script gets the output folder as its argument, and its exit status must be 0.
        ASSERT_EQ(quorvel::test::run_fixture_script("tessary/testdata/make_pdfs.py",
                                                    folder_->path().string()),
                  0);
    }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }
    static fs::path fixture(const std::string& name) { return folder_->path() / name; }
    // Static because the suite-wide set-up and tear-down run without a fixture object; `inline`
    // lets the definition stand inside the class.
    static inline quorvel::test::TempDir* folder_ = nullptr;
};

TEST_F(Pdf, ARuledTableOverSeveralPagesGivesItsRowsNumberedAcrossPages) {
    const Grid grid = read_grid(fixture("ruled.pdf"));
    std::vector<std::string> references;
    int headers = 0;
    for (size_t i = 0; i < grid.size(); ++i) {
        // Repeated headers use up numbers too, so the count has to run on over page breaks without
        // a gap or a restart.
        EXPECT_EQ(grid[i].number, static_cast<int64_t>(i) + 1);
        if (grid[i].cells == Cells{"Date", "Reference", "Amount"}) {
            ++headers;
            continue;
        }
        // Has to stop the test on a mismatch, since the next line reads the second cell.
        ASSERT_EQ(grid[i].cells.size(), 3u) << i;
        references.push_back(grid[i].cells[1]);
    }
    EXPECT_GE(headers, 3);  // the header repeats on every page, the title is no row
    ASSERT_EQ(references.size(), 120u);
    for (size_t i = 0; i < references.size(); ++i)
        EXPECT_EQ(references[i], "REF " + std::to_string(i + 1));
    EXPECT_EQ(grid[1].cells, (Cells{"2024-01-01", "REF 1", "10.50"}));
}

// The page has no ruled table, so its printed lines are split at two or more spaces. Single spaces
// stay inside a cell, which keeps "Coffee shop" whole and makes the title one cell.
TEST_F(Pdf, AStatementLaidOutWithSpacesIsSplitAtWideGaps) {
    EXPECT_THAT(read_grid(fixture("spaced.pdf")),
                ElementsAre(GridRow{1, {"Bank of Nowhere Statement"}},
                            GridRow{2, {"Date", "Description", "Amount"}},
                            GridRow{3, {"2024-02-01", "Coffee shop", "-3.50"}},
                            GridRow{4, {"2024-02-02", "Salary February", "2500.00"}}));
}

TEST_F(Pdf, ScannedPagesAreSetAside) {
    // A page without words is skipped before any row is numbered, so it leaves no gap in the
    // numbers.
    EXPECT_THAT(read_grid(fixture("scan_and_text.pdf")),
                ElementsAre(GridRow{1, {"Date", "Amount"}}, GridRow{2, {"2024-03-01", "7.00"}}));
    // Fails only after the last page, when no page had words, whereas the damaged file is refused
    // on opening.
    EXPECT_EQ(failure(fixture("only_scans.pdf")), Failure::pdf_scanned);
    EXPECT_EQ(failure(fixture("damaged.pdf")), Failure::pdf_open);
}

}  // namespace
}  // namespace tessary
