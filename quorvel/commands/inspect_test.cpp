/*
 * Tests the inspect output at two levels. One fixture calls print directly with a hand-made table
 * and TableInfo, which lets a test claim millions of rows without creating them. The other writes
 * real files to a temporary folder, runs the engine on them and checks the exit code and both
 * output streams. The second fixture resets the environment before each test, because the engine's
 * language and data home depend on it.
 */
#include "inspect.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "i18n.h"
#include "test_support.h"

namespace {

using namespace quorvel;

// The table holds two rows, one with a NULL and one with an empty string in Note. The TableInfo is
// filled by hand, so its row count and header line need not agree with that table; print takes
// them as given.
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
        info_.rows = 2;
    }

    std::string shown(int64_t rows = 5) {
        std::ostringstream out;
        inspect::print(con_, info_, rows, out);
        return out.str();
    }

    // Members are initialised in this order, and con_ is built from db_, so the database has to
    // stay first.
    Database db_;
    Connection con_;
    load::TableInfo info_;
};

TEST_F(InspectPrint, ShowsShapeColumnsAndCutCells) {
    info_.delimiter = ';';
    info_.notes = {"The last 2 lines were a total and are left out."};
    // The payee is cut after 24 characters, which is 25 bytes because ä takes two: 17 for the
    // name, a space, GmbH, a space and the ampersand. Both rows end in an empty cell, the first
    // from NULL and the second from an empty string.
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
    // The tab is expected as the two characters backslash and t, and without a delimiter the whole
    // phrase is gone, comma included.
    for (const auto& c :
         std::vector<Case>{{'\t', "payouts.csv: 2 rows, header on line 3, delimiter '\\t'\n"},
                           {',', "payouts.csv: 2 rows, header on line 3, delimiter ','\n"},
                           {std::nullopt, "payouts.csv: 2 rows, header on line 3\n"}}) {
        info_.delimiter = c.delimiter;
        EXPECT_TRUE(shown().starts_with(c.first_line)) << shown();
    }
}

TEST_F(InspectPrint, RowsOptionLimitsTheRowsShown) {
    // With 0 rows the column list is the last line of the output.
    EXPECT_TRUE(shown(0).ends_with("Columns: ID, Payee, Note\n")) << shown(0);
    EXPECT_TRUE(
        shown(1).ends_with("Columns: ID, Payee, Note\n  1 | Zahlungsempfänger GmbH & | \n"));
}

TEST_F(InspectPrint, WarnsWhenExcelCannotHoldTheRows) {
    const std::string warning =
        "  ! More rows than Excel can hold (1,048,576). Excel warns about "
        "this, but if you save it anyway, ";
    // 1,048,575 rows and a header just fill a sheet, so there is no warning; one row more brings
    // it.
    info_.rows = 1048575;
    EXPECT_EQ(shown().find("Excel"), std::string::npos);
    info_.rows = 1048576;
    EXPECT_NE(shown().find(warning + "1 of them are gone.\n"), std::string::npos) << shown();
    // 2,000,000 less the 1,048,575 rows that fit beside the header is 951,425.
    info_.rows = 2000000;
    EXPECT_NE(shown().find(warning + "951,425 of them are gone.\n"), std::string::npos);
}

TEST_F(InspectPrint, SpeaksTheActiveLanguage) {
    // The override has to be alive while shown() runs, because print looks its texts up then.
    i18n::LangOverride german("de");
    info_.rows = 1234567;
    std::string text = shown();
    // German groups digits with dots, so the number format is checked along with the words.
    EXPECT_TRUE(text.starts_with("payouts.csv: 1.234.567 Zeilen, Kopfzeile in Zeile 3\n")) << text;
    EXPECT_NE(text.find("Spalten: ID, Payee, Note\n"), std::string::npos);
}

using test::EngineRun;

// Runs the real engine. On a terminal both streams share the pseudo-terminal, so `out`
// holds everything.
EngineRun engine(const std::vector<std::string>& args, bool terminal = false) {
    return terminal ? test::run_engine_on_terminal(args) : test::run_engine(args);
}

// Gives each test its own folder and a data home inside it, so saved settings of the person
// running the tests stay out of the way.
class InspectCommand : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("QUORVEL_HOME", (dir_ / "home").c_str(), 1);
        // A language set in the caller's shell, or left behind by an earlier test in this process,
        // would change the expected texts.
        unsetenv("QUORVEL_LANG");
    }
    std::string write(const std::string& name, const std::string& text) {
        auto path = dir_ / name;
        // The unnamed stream closes at the end of this statement, so the bytes are in the file
        // before the engine is started. Binary mode keeps line ends and control bytes as given.
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }
    test::TempDir tmp_{"quorvel-inspect-test"};
    // Must follow tmp_, from which it is initialised.
    std::filesystem::path dir_ = tmp_.path();
};

TEST_F(InspectCommand, PrintsTheFileAsRead) {
    std::string csv = write("bank.csv",
                            "Ref;Payee;Amount\n"
                            "A1;Zahlungsempfänger GmbH & Co. KG;12,50\n"
                            "A2;;3\n"
                            "A3;third;4\n");
    // The heading still counts 3 rows, as --rows limits just the sample.
    EngineRun run = engine({"inspect", csv, "--rows", "2"});
    EXPECT_EQ(run.code, 0) << run.err;
    // The amount 12,50 is shown with its comma, as it stands in the file.
    EXPECT_EQ(run.out,
              "bank.csv: 3 rows, header on line 1, delimiter ';'\n"
              "Columns: Ref, Payee, Amount\n"
              "  A1 | Zahlungsempfänger GmbH & | 12,50\n"
              "  A2 |  | 3\n");
    EXPECT_EQ(run.err, "");
}

TEST_F(InspectCommand, ShowsATabAsBackslashT) {
    std::string tsv = write("bank.tsv", "Ref\tAmount\nA1\t1\nA2\t2\n");
    EngineRun run = engine({"inspect", tsv});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_TRUE(run.out.starts_with("bank.tsv: 2 rows, header on line 1, delimiter '\\t'\n"))
        << run.out;
}

TEST_F(InspectCommand, EscapesReachATerminalOnlyAsText) {
    std::string csv = write("esc.csv", "Ref,Note\nA1,red\x1b[31mtext\n");
    // Piped output keeps the escape byte as it was in the file; on a terminal the same cell shows
    // it as the four characters \x1b, so the file can't change colours there.
    EngineRun piped = engine({"inspect", csv});
    EXPECT_NE(piped.out.find("  A1 | red\x1b[31mtext"), std::string::npos) << piped.out;
    EngineRun shown = engine({"inspect", csv}, true);
    EXPECT_NE(shown.out.find("  A1 | red\\x1b[31mtext"), std::string::npos) << shown.out;
    EXPECT_EQ(shown.out.find('\x1b'), std::string::npos);
}

TEST_F(InspectCommand, UnusableFileIsAnErrorLineInTheChosenLanguage) {
    std::string missing = (dir_ / "missing.csv").string();
    EngineRun english = engine({"inspect", missing});
    // 2 is the exit code for input that can't be used, and nothing goes to stdout, so a script
    // doesn't mistake the failure for a result.
    EXPECT_EQ(english.code, 2);
    EXPECT_TRUE(english.err.starts_with("error: ")) << english.err;
    EXPECT_EQ(english.out, "");
    EXPECT_TRUE(engine({"--lang", "de", "inspect", missing}).err.starts_with("Fehler: "));
    // The engine inherits this from the test's environment. The line after next shows that --lang
    // wins over it and may stand after the command's name.
    setenv("QUORVEL_LANG", "de_DE.UTF-8", 1);
    EXPECT_TRUE(engine({"inspect", missing}).err.starts_with("Fehler: "));
    EXPECT_TRUE(engine({"inspect", missing, "--lang", "fr"}).err.starts_with("Erreur\u00a0: "));
}

TEST_F(InspectCommand, WarnsFromTheFirstRowExcelCannotHold) {
    Database db;
    Connection con(db);
    // Tests both sides of the limit with real files: 1,048,575 data rows give no warning,
    // 1,048,576 give one that names a single lost row.
    for (int64_t rows : {load::EXCEL_MAX_ROWS - 1, load::EXCEL_MAX_ROWS}) {
        auto path = dir_ / ("rows" + std::to_string(rows) + ".csv");
        con.exec("COPY (SELECT range AS id, 'x' AS v FROM range(" + std::to_string(rows) +
                 ")) TO " + lit(path.string()) + " (HEADER, DELIMITER ',')");
        // No sample rows are wanted, as the test looks at the warning alone.
        EngineRun run = engine({"inspect", path.string(), "--rows", "0"});
        ASSERT_EQ(run.code, 0) << run.err;
        bool warned =
            run.out.find("More rows than Excel can hold (1,048,576).") != std::string::npos;
        EXPECT_EQ(warned, rows == load::EXCEL_MAX_ROWS) << run.out;
        if (warned) {
            EXPECT_NE(run.out.find("if you save it anyway, 1 of them are gone."),
                      std::string::npos);
        }
    }
}

// Whatever the file holds or is called, the engine answers with its rows or one error line
// and exit 2: never a crash, a hang or a trace. Names are passed as a person would type
// them, so a leading "-" needs "--" and wildcard characters reach the engine unexpanded.
TEST_F(InspectCommand, AwkwardFilesAndNamesGetAnAnswer) {
    std::string junk;
    // The factor shares no divisor with 255, so the bytes run through all values from 1 to 255
    // before they repeat, starting with 1 and 15. NUL is left out, as zeros.csv covers it. The
    // largest product, 19,999 times 7,919, still fits in an int.
    for (int i = 0; i < 20000; ++i) junk += static_cast<char>(1 + (i * 7919) % 255);
    const std::string table = "a,b\n1,2\n";
    struct Case {
        std::string name;
        std::string text;
        int code;
        std::string shown;  // the start of stdout (exit 0) or of stderr (exit 2)
    } cases[] = {
        {"x*.csv", table, 0, "x*.csv: 1 row,"},
        {"Payout [Nov].csv", table, 0, "Payout [Nov].csv: 1 row,"},
        {"what?.csv", table, 0, "what?.csv: 1 row,"},
        {"-lead.csv", table, 0, "-lead.csv: 1 row,"},
        {"Zahlungsempfänger é.csv", table, 0, "Zahlungsempfänger é.csv: 1 row,"},
        {"empty.csv", "", 2, "error: empty.csv is empty."},
        {"delims.csv", ",,,\n,,,\n;;;\n", 0, "delims.csv: 2 rows"},
        {"junk.csv", junk, 0, "junk.csv: "},
        // NUL bytes are dropped, as CSV readers do, and nothing is left.
        {"zeros.csv", std::string(64, '\0'), 2, "error: zeros.csv is empty."},
    };
    // A sibling that a wildcard would also match must not be read instead.
    write("xy.csv", "other,columns\n9,9\n9,9\n");
    // A case with exit 0 is checked on stdout and must leave stderr empty; a case with exit 2 is
    // checked the other way round.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write(c.name, c.text);
        EngineRun run = engine({"inspect", "--", (dir_ / c.name).string()});
        EXPECT_EQ(run.code, c.code) << run.out << run.err;
        const std::string& shown = c.code == 0 ? run.out : run.err;
        EXPECT_TRUE(shown.starts_with(c.shown)) << shown;
        if (c.code == 0) {
            EXPECT_EQ(run.err, "");
        } else {
            // Exactly one newline means exactly one error line, so a trace printed after the
            // message would fail here.
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
            EXPECT_EQ(run.out, "");
        }
    }
}

}  // namespace
