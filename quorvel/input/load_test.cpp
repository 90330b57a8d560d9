/*
 * Checks loading from the outside: a test writes a small file, loads it through
 * isolate::load_table into a DuckDB table, then compares the returned TableInfo, the rows in the
 * table or the sentence of the LoadError. The fixture Load gives each test its own folder, data
 * home and database, and Parquet adds a way to write Parquet files with the same connection. Loads
 * go into table "t" unless a test names another, so a second load in one test replaces the first
 * one's data. The tests at the end call detect_header, dedupe, is_blank_name, resolve and
 * worker_settings directly, without input files.
 */
#include "load.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>

#include "errors.h"
#include "isolate.h"

namespace quorvel::load {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// A private data home and a folder of input files, both removed afterwards.
class Load : public ::testing::Test {
  protected:
    // Runs after the members are built, so db_ and con_ exist before QUORVEL_HOME points into the
    // test's folder; the loads come later and see the new value.
    void SetUp() override {
        // Process id and test name together keep test processes that run at the same time out of
        // each other's folders.
        root_ = fs::temp_directory_path() /
                ("load-test-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A process id can come round again, so a folder left by a run that died before TearDown
        // is cleared first; its files would otherwise show up in leftovers().
        fs::remove_all(root_);
        fs::create_directories(root_ / "in");
        // The value is copied into old_home_ before setenv, which may invalidate the pointer that
        // getenv returned.
        const char* old = std::getenv("QUORVEL_HOME");
        if (old) old_home_ = old;
        setenv("QUORVEL_HOME", (root_ / "home").c_str(), 1);
    }
    void TearDown() override {
        // A variable that was not set must be unset again, not set to an empty text: the two
        // differ for whoever calls getenv next.
        if (old_home_)
            setenv("QUORVEL_HOME", old_home_->c_str(), 1);
        else
            unsetenv("QUORVEL_HOME");
        fs::remove_all(root_);
    }

    // Writes the bytes exactly as given: binary mode leaves \r\n alone, and a std::string carries
    // NUL bytes through. The name may contain a folder, as in "[dir]/inner.csv", so the parent is
    // created. The stream is a temporary that closes at the end of its statement, so the file is
    // complete when the path is returned.
    fs::path write(const std::string& name, const std::string& bytes) {
        fs::path path = root_ / "in" / name;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // Goes through isolate::load_table rather than load_table_local, so the tests cover the worker
    // and the hand-over of its result as well as the reader.
    TableInfo load(const fs::path& path, const std::string& table = "t") {
        return isolate::load_table(con_, path, table);
    }
    // Returns the text of the LoadError a load ends in. An exception of another type is not caught
    // and fails the test by itself; a load that succeeds is recorded as a failure, and the empty
    // text returned then matches no expected sentence.
    std::string load_error(const fs::path& path) {
        try {
            load(path);
        } catch (const LoadError& e) {
            return e.what();
        }
        ADD_FAILURE() << "no LoadError for " << path;
        return "";
    }
    // The query has no ORDER BY, so tests that compare whole tables also rely on the rows coming
    // back in file order. A NULL arrives as nullopt, which keeps it apart from an empty text.
    std::vector<std::vector<std::optional<std::string>>> rows(const std::string& table = "t") {
        return con_.query("SELECT * FROM " + q(table)).rows();
    }
    // Whatever temporary files or folders the reads left in the data home.
    std::vector<std::string> leftovers() {
        // With the error code, a tmp folder that was never created yields an empty range instead
        // of an exception, so "nothing left" holds there too. Names that start with a dot are not
        // counted.
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(root_ / "home" / "tmp", ec))
            if (!e.path().filename().string().starts_with("."))
                names.push_back(e.path().filename().string());
        return names;
    }
    bool table_exists(const std::string& table) {
        return con_.scalar("SELECT count(*) FROM duckdb_tables() WHERE table_name = " +
                           lit(table)) == "1";
    }

    fs::path root_;
    // Empty when QUORVEL_HOME was not set before the test.
    std::optional<std::string> old_home_;
    // Declared before con_, which is built from it; members are destroyed in reverse order, so the
    // connection goes before its database.
    Database db_;
    Connection con_{db_};
};

TEST_F(Load, SniffsTheDelimiterAndFindsTheHeader) {
    struct Case {
        const char* name;
        std::string text;
        char delimiter;
        int64_t header_line;
        std::vector<std::string> columns;
        int64_t rows;
    } cases[] = {
        {"plain.csv", "Order ID,Amount\nA1,10\nA2,20\n", ',', 1, {"Order ID", "Amount"}, 2},
        {"decimal-commas.csv",
         "Datum;Betrag;Text\n31.12.2026;1.234,50;Miete\n01.01.2027;12,00;x\n",
         ';',
         1,
         {"Datum", "Betrag", "Text"},
         2},
        {"tabs.tsv",
         "id\tname\tamount\n1\tAnn\t5\n2\tBob\t6\n",
         '\t',
         1,
         {"id", "name", "amount"},
         2},
        {"pipes.txt", "id|name\n1|Ann\n2|Bob\n", '|', 1, {"id", "name"}, 2},
        {"title.csv",
         "Payout report\n\nid,amount,date\n1,5,2026-01-01\n2,6,2026-01-02\n",
         ',',
         3,
         {"id", "amount", "date"},
         2},
        {"quoted.csv",
         "\"Name\";\"Amount\"\n\"Smith, J\";\"1,5\"\n\"Doe, A\";\"2,5\"\n",
         ';',
         1,
         {"Name", "Amount"},
         2},
        {"crlf-bom.csv", "\xEF\xBB\xBFid,amount\r\n1,5\r\n2,6\r\n", ',', 1, {"id", "amount"}, 2},
        {"numbers-first.csv",
         "1,2,3\nName,Amount,Date\nx,5,2026\ny,6,2027\n",
         ',',
         2,
         {"Name", "Amount", "Date"},
         2},
        {"numeric-column.csv", "Name,Amount\nAnn,1\nBob,2\n", ',', 1, {"Name", "Amount"}, 2},
        // Two delimiters equally consistent on every line: the comma is preferred.
        {"both.csv", "a,b;c\n1,2;3\n4,5;6\n", ',', 1, {"a", "b;c"}, 2},
        // Names that norm() reduces to one text are no header; with none, the first row is.
        {"cyrillic.csv", "Имя,Сумма\nИван,10\nПётр,20\n", ',', 1, {"Имя", "Сумма"}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TableInfo info = load(write(c.name, c.text));
        EXPECT_EQ(info.delimiter, c.delimiter);
        EXPECT_EQ(info.header_line, c.header_line);
        EXPECT_EQ(info.columns, c.columns);
        EXPECT_EQ(info.rows, c.rows);
        EXPECT_EQ(info.name, "t");
    }
}

// The title and the blank line must be missing from the table itself, not just from the count in
// TableInfo.
TEST_F(Load, LoadsOnlyTheRowsBelowTheHeader) {
    load(write("title.csv", "Report\n\nid,amount\n1,5\n2,6\n"));
    EXPECT_EQ(rows(),
              (std::vector<std::vector<std::optional<std::string>>>{{"1", "5"}, {"2", "6"}}));
}

// Guards against type detection: as a number 007 would lose its zeros and 1.50 its last digit, and
// the x in the date column would not convert. An empty field becomes NULL, not an empty text.
TEST_F(Load, EveryValueStaysText) {
    load(write("types.csv", "id,amount,date\n007,1.50,2026-01-31\n8,,x\n"));
    EXPECT_EQ(rows(), (std::vector<std::vector<std::optional<std::string>>>{
                          {"007", "1.50", "2026-01-31"}, {"8", std::nullopt, "x"}}));
}

// The bytes \x80, \x93 and \x94 tell Windows-1252 from Latin-1, where they are control characters.
// The curly quotes they stand for are ordinary text, not CSV quoting, so they stay in the value.
TEST_F(Load, WindowsCodePageIsReadWithItsEuroSign) {
    TableInfo info = load(write("cp1252.csv", "Name;Betrag\nM\xFCller;\x80 5\n\x93Quote\x94;1\n"));
    EXPECT_EQ(info.columns, (std::vector<std::string>{"Name", "Betrag"}));
    EXPECT_EQ(rows(), (std::vector<std::vector<std::optional<std::string>>>{{"Müller", "€ 5"},
                                                                            {"“Quote”", "1"}}));
    EXPECT_THAT(leftovers(), ::testing::IsEmpty());
}

// The first 300,000 bytes are plain ASCII and so valid UTF-8; only the row after them shows the
// real encoding, when reading has already begun.
TEST_F(Load, InvalidUtf8PastTheSniffedPrefixIsReadAgainAsWindowsCodePage) {
    std::string text = "id,name\n";
    while (text.size() < 300000) text += "1,plain ascii\n";
    text += "2,\x80 late\n";
    TableInfo info = load(write("late.csv", text));
    EXPECT_EQ(con_.scalar("SELECT name FROM t WHERE id = '2'"), "€ late");
    // One line break per row, less the header's: a second reading that added to the first, instead
    // of replacing it, would give a higher count.
    EXPECT_EQ(info.rows, static_cast<int64_t>(std::count(text.begin(), text.end(), '\n')) - 1);
    EXPECT_THAT(leftovers(), ::testing::IsEmpty());
}

TEST_F(Load, MultiByteCharacterCutByThePrefixIsNotAnError) {
    // Header and rows make 8 + 4 * 65534 = 262144 bytes. The cut to 262143 takes off the last line
    // break, so "é" joins the last "1,x" as "xé": its first byte is the last of the 262144-byte
    // prefix and its second byte lies just beyond. Taking the half character for invalid UTF-8
    // would read the file as Windows-1252 and turn "é" into two characters.
    std::string text = "id,name\n";
    while (text.size() < 262144 - 1) text += "1,x\n";
    text.resize(262143);
    text += "\xC3\xA9\n3,y\n";  // "é" straddles the end of the sniffed prefix
    load(write("straddle.csv", text));
    EXPECT_EQ(con_.scalar("SELECT count(*) FROM t WHERE name LIKE '%é%'"), "1");
}

TEST_F(Load, Utf16IsRefused) {
    // Two texts start with a byte-order mark, one for each byte order; the third has none and
    // shows itself only by a NUL after every character. The lengths are given because a
    // std::string made from the bare literal would end at its first NUL. Single stray NULs are
    // another matter: NulBytesAreDropped expects such files to load.
    for (const std::string& text :
         {std::string("\xFF\xFEi\0d\0", 6), std::string("\xFE\xFF\0i\0d", 6),
          std::string("i\0d\0,\0a\0", 8)}) {
        EXPECT_EQ(load_error(write("u16.csv", text)),
                  "u16.csv is saved as UTF-16 (Excel calls it \"Unicode Text\"). Save it as \"CSV "
                  "UTF-8\" and try again.");
    }
}

TEST_F(Load, TooManyColumnsAreRefusedBeforeReading) {
    std::string header;
    // One column more than MAX_COLUMNS, and no data row below, so the header alone has to lead to
    // the refusal.
    for (int i = 1; i <= 2001; ++i) header.append(i > 1 ? ",c" : "c").append(std::to_string(i));
    EXPECT_EQ(load_error(write("wide.csv", header + "\n")),
              "wide.csv has 2,001 columns; Quorvel reads at most 2,000. Is it the right file?");
}

TEST_F(Load, ReadsFileNamesThatDuckDBWouldTakeForPatterns) {
    // A decoy: taken as a pattern, "Payout [Nov].csv" matches this file and would bring in the
    // columns "wrong" and "file".
    write("Payout N.csv", "wrong,file\n1,2\n");
    const char* names[] = {"Payout [Nov].csv",
                           "x*.csv",
                           "what?.csv",
                           "-leading.csv",
                           "Zahlungsempfänger Übersicht.csv",
                           "[dir]/inner.csv"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        TableInfo info = load(write(name, "id,amount\n1,5\n"));
        EXPECT_EQ(info.columns, (std::vector<std::string>{"id", "amount"}));
        EXPECT_EQ(info.rows, 1);
        // The path reported is that of the person's file, whatever name the reader used to get
        // round the pattern characters.
        EXPECT_EQ(info.path.filename(), fs::path(name).filename());
    }
    EXPECT_THAT(leftovers(), ::testing::IsEmpty());
}

TEST_F(Load, RowsWiderThanTheHeaderAreNamedByLine) {
    const std::string text =
        "Name,Amount,Date\nAnn,5,2026\nBob,6,2027\nSmith, John,7,2028\n\"Multi\nline\",8,2029\n"
        "Doe, Jane,9,2030\n";
    const std::string message = load_error(write("names.csv", text));
    EXPECT_EQ(message,
              "Couldn't read names.csv: 2 row(s) have more fields than the header, often a name "
              "with an unquoted ',' in it (line 4: Smith, John,7,2028; line 7: Doe, Jane,9,2030). "
              "Fix those rows and try again.");
    // The good rows above the broken ones must not remain as a partly filled table.
    EXPECT_FALSE(table_exists("t"));
}

TEST_F(Load, ReadErrorSentenceTabsAndLimits) {
    std::string many = "a\tb\n";
    for (int i = 0; i < 5; ++i) many += "1\t2\t" + std::string(100, 'x') + "\n";
    const std::string message = load_error(write("many.tsv", many));
    EXPECT_THAT(message, HasSubstr("5 row(s)"));
    EXPECT_THAT(message, HasSubstr("unquoted '\\t' in it"));
    EXPECT_THAT(message, HasSubstr("line 4: "));
    EXPECT_THAT(message, Not(HasSubstr("line 5: ")));  // only the first three are shown
    // "1\t2\t" is 4 characters, and 76 of the 100 x bring it to 80. The semicolon that separates
    // the examples must follow at once, which proves the cut. Tabs inside a row appear as they
    // are; only the delimiter in the sentence is written as \t.
    const std::string shown = "1\t2\t" + std::string(76, 'x') + ";";
    EXPECT_THAT(message, HasSubstr(shown));  // each cut to 80 characters
}

// Exports often end a row with empty fields past the header (`1,Lee,6,,`); such rows
// load, and only extra fields with text refuse the file.
TEST_F(Load, EmptyExtraFieldsLoadAndOnlyTextInThemIsRefused) {
    // The third row has an extra field of one space, which counts as empty like the fields with
    // nothing in them.
    TableInfo info =
        load(write("trailing.csv", "id,name,amount\n1,Lee,6,,\n2,Kim,7\n3,Ray,8, ,\n"));
    EXPECT_EQ(info.columns, (std::vector<std::string>{"id", "name", "amount"}));
    using Row = std::vector<std::optional<std::string>>;
    EXPECT_THAT(rows(),
                ElementsAre(Row{"1", "Lee", "6"}, Row{"2", "Kim", "7"}, Row{"3", "Ray", "8"}));
    // The first row again ends in empty extra fields; it must not be counted, so the message
    // speaks of 1 row.
    const std::string message =
        load_error(write("mixed.csv", "id,name,amount\n1,Lee,6,,\n2,Kim,7,x\n"));
    EXPECT_THAT(message, HasSubstr("1 row(s) have more fields than the header"));
    EXPECT_THAT(message, HasSubstr("line 3: 2,Kim,7,x"));
}

// A wide file whose header DuckDB would take as it is is read without DuckDB's own
// sniffing; it must read exactly as any other file: short rows padded, empty extra
// fields dropped, extra fields with text refused with their line.
TEST_F(Load, AWideFileReadsLikeAnyOther) {
    std::string header, full;
    // Column c of a full row holds the number c, so a value that slipped into a neighbouring
    // column shows at once.
    for (int c = 0; c < 250; ++c) {
        header.append(c ? ",col " : "col ").append(std::to_string(c));
        full.append(c ? "," : "").append(std::to_string(c));
    }
    // Three rows, one for each rule: a full one, one of two fields that is padded with NULL, and
    // one with two empty fields past the header.
    TableInfo info = load(write("wide.csv", header + "\n" + full + "\n1,2\n" + full + ",,\n"));
    EXPECT_EQ(info.columns.size(), 250u);
    EXPECT_EQ(info.columns[249], "col 249");
    EXPECT_EQ(info.rows, 3);
    const auto table = rows();
    EXPECT_EQ(table[0][249], "249");
    EXPECT_EQ(table[1][1], "2");
    EXPECT_EQ(table[1][2], std::nullopt);
    EXPECT_EQ(table[2][249], "249");
    EXPECT_THAT(load_error(write("wider.csv", header + "\n" + full + "\n" + full + ",x\n")),
                HasSubstr("1 row(s) have more fields than the header"));
}

// Every refusal is one line about the person's file, in its words: never DuckDB's
// multi-line text, the engine's temporary copy or a line number that points elsewhere.
TEST_F(Load, RefusalsAreOneLineAboutThePersonsFile) {
    struct Case {
        std::string name, bytes, expected;
    } cases[] = {
        {"quoted.csv", "id,name\n1,\"a\nb\",x\n", "(line 3: 1,a b,x)"},
        {"long.csv", "a,b\n1,2\n3,\"" + std::string(3000000, 'x') + "\"\n",
         "the row that starts on line 3 is longer than 2 MB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string message = load_error(write(c.name, c.bytes));
        EXPECT_THAT(message, HasSubstr(c.expected));
        EXPECT_THAT(message, HasSubstr(c.name));
        EXPECT_THAT(message, Not(HasSubstr("\n")));
        // DuckDB puts the kind of error in front of its messages, as in "Invalid Input Error:";
        // the word shows that its text came through.
        EXPECT_THAT(message, Not(HasSubstr("Error")));
        EXPECT_THAT(message, Not(HasSubstr((root_ / "home").string())));
    }
}

// Two small files are read side by side; each table holds its own file, and a failure of
// either leaves no table of its name and no worker folder behind.
TEST_F(Load, TwoSmallFilesLoadSideBySide) {
    const fs::path left = write("left.csv", "id,amount\n1,10\n2,20\n");
    const fs::path right = write("right.tsv", "ref\tbetrag\tnote\nA\t1,5\tx\n");
    // The results come in the order of the files passed in, whichever is read first.
    auto loaded = isolate::load_tables(con_, {{left, "l"}, {right, "r"}});
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[0].columns, (std::vector<std::string>{"id", "amount"}));
    EXPECT_EQ(loaded[1].columns, (std::vector<std::string>{"ref", "betrag", "note"}));
    EXPECT_EQ(rows("l").size(), 2u);
    EXPECT_EQ(rows("r").size(), 1u);
    const fs::path bad = write("bad.csv", "a,b\n1,2,3\n");
    // The broken file takes each place once, so the clean-up is tested for a failure of the first
    // file and of the second.
    for (const auto& files : std::vector<std::vector<isolate::TableFile>>{
             {{bad, "x"}, {right, "y"}}, {{left, "x"}, {bad, "y"}}}) {
        // The good file of the round before may have left its table; without the drop, the check
        // below could find that table under the name of the file that failed now.
        con_.exec("DROP TABLE IF EXISTS x; DROP TABLE IF EXISTS y");
        EXPECT_THROW(isolate::load_tables(con_, files), LoadError);
        // Only the table of the broken file is checked. Nothing is claimed here about the one
        // beside it.
        EXPECT_FALSE(table_exists(files[0].path == bad ? "x" : "y"));
        EXPECT_THAT(leftovers(), ::testing::IsEmpty());
    }
}

// A blank name becomes "column" and its 1-based position. In "a,b,,column3" the third column would
// get the name the fourth already has; the real name is kept and the generated one moves on to
// column3_2.
TEST_F(Load, BlankColumnNamesAreNamedByPosition) {
    struct Case {
        std::string header;
        std::vector<std::string> columns;
    } cases[] = {
        {"a,b,,d,e,f, ,h", {"a", "b", "column3", "d", "e", "f", "column7", "h"}},
        {"a,b,,column3", {"a", "b", "column3_2", "column3"}},
        {"\x01\xE2\x80\x8B,b", {"column1", "b"}},  // a control and a zero-width space
        {"a,column2,c", {"a", "column2", "c"}},    // a real name that looks generated stays
    };
    // Only a byte-order mark: one column, counted from 1 as every blank name is.
    EXPECT_THAT(load(write("mark.csv", "\xEF\xBB\xBF")).columns, ElementsAre("column1"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        // The data rows have one field for each expected column, so the width of the header is
        // confirmed by the rows below it.
        std::string row;
        for (size_t i = 0; i < c.columns.size(); ++i)
            row.append(i ? "," : "").append(std::to_string(i));
        TableInfo info = load(write("blank.csv", c.header + "\n" + row + "\n" + row + "\n"));
        EXPECT_EQ(info.columns, c.columns);
    }
}

TEST_F(Load, BadInputGetsASentence) {
    // A fixed seed and a plain remainder give the same bytes with every standard library; the
    // results of the standard distributions may differ between them. The values run from 1 to 255,
    // so the junk holds no NUL byte.
    std::mt19937 random(7);
    std::string junk;
    for (int i = 0; i < 100000; ++i) junk += static_cast<char>(1 + random() % 255);
    struct Case {
        const char* name;
        std::string text;
        std::string expected_start;
    } cases[] = {
        {"empty.csv", "", "empty.csv is empty."},
        {"junk.csv", junk, "Couldn't read junk.csv: "},
        {"report.xlsx", "PK\x03\x04", "Couldn't open the Excel file report.xlsx: "},
        {"old.xls", "\xD0\xCF\x11\xE0", "old.xls: Couldn't open the .xls file: "},
        {"statement.pdf", "%PDF-1.4", "statement.pdf: Couldn't open the PDF: "},
        {"data.json", "{}",
         "Unsupported file type '.json'. Use CSV, TSV, Parquet, XLS, XLSX or PDF."},
        {"noext", "a,b\n", "Unsupported file type ''. Use CSV, TSV, Parquet, XLS, XLSX or PDF."},
        {"fake.parquet", "id,amount\n1,2\n", "Couldn't read fake.parquet as Parquet: "},
    };
    // The ending of the name decides which reader gets the file: noext holds good CSV and is
    // refused, and CSV text in fake.parquet is reported as broken Parquet instead of being read as
    // text. Only the start of each sentence is compared.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string message = load_error(write(c.name, c.text));
        EXPECT_THAT(message, ::testing::StartsWith(c.expected_start));
        EXPECT_FALSE(table_exists("t"));
    }
    EXPECT_THAT(leftovers(), ::testing::IsEmpty());
}

TEST_F(Load, OddButReadableInputLoads) {
    // Without a usable header the first line serves as one. Its four blank fields become column1
    // to column4, and the two lines below still count as rows although they hold no text.
    TableInfo only_delimiters = load(write("commas.csv", ",,,\n,,,\n,,,\n"));
    EXPECT_EQ(only_delimiters.columns,
              (std::vector<std::string>{"column1", "column2", "column3", "column4"}));
    EXPECT_EQ(only_delimiters.rows, 2);
}

// Order numbers like #1003 are data: DuckDB would take "#" for a comment character
// whenever such a row breaks a column's type.
TEST_F(Load, NoRowIsAComment) {
    // The first file has one such row under a number, where the column looks numeric; in the
    // second every data row starts with "#", so skipping them would leave an empty table.
    const struct {
        const char* text;
        std::vector<std::vector<std::optional<std::string>>> rows;
    } cases[] = {
        {"Invoice,Customer,Amount\n1001,Acme,10.00\n#1003,Gamma,30.00\n",
         {{"1001", "Acme", "10.00"}, {"#1003", "Gamma", "30.00"}}},
        {"Invoice;Amount\n#1;1,00\n#2;2,00\n# 3;3,00\n",
         {{"#1", "1,00"}, {"#2", "2,00"}, {"# 3", "3,00"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(load(write("hash.csv", c.text)).rows, static_cast<int64_t>(c.rows.size()));
        EXPECT_EQ(rows(), c.rows);
    }
}

using Rows = std::vector<std::vector<std::optional<std::string>>>;

// DuckDB's lenient read cuts what follows a field's closing quote ("ACME" Ltd read as
// ACME Lt); the field is read whole instead, as lenient CSV readers read it.
TEST_F(Load, TextAfterAClosingQuoteIsReadWhole) {
    // After the closing quote the rest of the field is taken as it stands, quotes included: "C"
    // "D" gives C "D". Spaces that only pad the field are dropped, so "E" followed by two blanks
    // gives E. A doubled quote inside the quoted part is still one quote, as in "F""G" H, which
    // gives F"G H. The third text ends without a line break, right after such a field.
    const struct {
        const char* name;
        std::string text;
        std::vector<std::string> columns;
        Rows rows;
    } cases[] = {
        {"a word after the quote",
         "Name,Amount\n\"ACME\" Ltd,100.00\nB,2\n",
         {"Name", "Amount"},
         {{"ACME Ltd", "100.00"}, {"B", "2"}}},
        {"quotes and padding",
         "Name,Amount\n\"B\"x,2\n\"C\" \"D\",3\n\"E\"  ,4\n\"F\"\"G\" H,5\n",
         {"Name", "Amount"},
         {{"Bx", "2"}, {"C \"D\"", "3"}, {"E", "4"}, {"F\"G H", "5"}}},
        {"in the header, over two lines, at the end",
         "\"Na\" me\tNote\n1\t\"two\nlines\" end\n2\t\"x\" y",
         {"Na me", "Note"},
         {{"1", "two\nlines end"}, {"2", "x y"}}},
        {"in Windows-1252",
         "Name;Betrag\n\"M\xFCller\" GmbH;\x80 5\n",
         {"Name", "Betrag"},
         {{"Müller GmbH", "€ 5"}}},
    };
    // The name is only a label for the trace; each text is written over the same quoted.csv.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(load(write("quoted.csv", c.text)).columns, c.columns);
        EXPECT_EQ(rows(), c.rows);
        EXPECT_THAT(leftovers(), ::testing::IsEmpty());
    }
}

// Where the file is read in blocks, a closing quote and the text after it may fall on
// either side of a block's end.
TEST_F(Load, TextAfterAClosingQuoteIsFoundAcrossReadBlocks) {
    constexpr size_t block = 1048576;
    // Five positions, from three bytes before the end of a block to one byte after the start of
    // the next. At block - 1 the quote is the last byte of the first block and the text after it
    // opens the second; at block the quote itself is the first byte of the second.
    for (size_t quote_at = block - 3; quote_at <= block + 1; ++quote_at) {
        SCOPED_TRACE(quote_at);
        // The filler rows are 11 bytes long and stop 2 to 12 bytes short of quote_at. After the
        // opening quote that leaves room for 1 to 11 x, so the field always ends in "x tail", the
        // six characters compared below.
        std::string text = "Name,Amount\n";
        while (text.size() + 12 < quote_at) text += "\"quoted\",1\n";
        text += '"';
        text.append(quote_at - text.size(), 'x');
        text += "\" tail,2\n\"last\",3\n";  // the closing quote at quote_at
        ASSERT_EQ(text[quote_at], '"');
        load(write("blocks.csv", text));
        EXPECT_EQ(con_.scalar("SELECT right(Name, 6) FROM t WHERE Amount = '2'"), "x tail");
        // The row after the special one must be intact too, or the reader lost its place at the
        // end of the block.
        EXPECT_EQ(con_.scalar("SELECT Name FROM t WHERE Amount = '3'"), "last");
    }
}

// The bytes of a literal that holds NUL bytes, without the terminating one.
template <size_t N>
std::string bytes(const char (&text)[N]) {
    // The array reference keeps the literal's full size N; a const char* would be measured only up
    // to the first NUL.
    return std::string(text, N - 1);
}

// A NUL byte would end a name or a text wherever it crosses a C string; it is dropped.
TEST_F(Load, NulBytesAreDropped) {
    // Past 300,000 bytes the NUL lies outside the 262144 bytes that are sniffed, so a look at the
    // start of the file alone cannot find it.
    std::string late = "Name,Amount\n";
    while (late.size() < 300000) late += "plain,1\n";
    late += bytes("la\0te,2\n");
    const struct {
        const char* name;
        std::string text;
        std::vector<std::string> columns;
        std::string cell;  // the first column of the last row
    } cases[] = {
        {"in the header", bytes("Na\0me,Amount\nA,1\n"), {"Name", "Amount"}, "A"},
        {"in a cell", bytes("Name,Amount\nA\0B,1\n"), {"Name", "Amount"}, "AB"},
        {"a name of nothing else", bytes("\0,Amount\nA,1\n"), {"column1", "Amount"}, "A"},
        {"past the sniffed part", late, {"Name", "Amount"}, "late"},
    };
    // In the long file Amount = 1 belongs to the thousands of filler rows, so its special row is
    // looked up by 2. A name of nothing but a NUL is blank once the NUL is gone and is named
    // column1 by its position.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(load(write("nul.csv", c.text)).columns, c.columns);
        EXPECT_EQ(con_.scalar("SELECT " + q(c.columns[0]) + " FROM t WHERE Amount = " +
                              lit(c.name == std::string("past the sniffed part") ? "2" : "1")),
                  c.cell);
    }
    // The sentence that names a broken row holds its text without the NUL.
    EXPECT_EQ(load_error(write("wide.csv", bytes("a,b\n1,2\nx\0y,2,3\n"))),
              "Couldn't read wide.csv: 1 row(s) have more fields than the header, often a name "
              "with an unquoted ',' in it (line 3: xy,2,3). Fix those rows and try again.");
}

TEST_F(Load, OneHugeLineIsRefusedInWords) {
    // 50 MiB in one field. The bound on the message below makes sure that the sentence does not
    // quote the line.
    std::string text = "id,text\n1," + std::string(50 << 20, 'x') + "\n";
    std::string message = load_error(write("huge.csv", text));
    EXPECT_THAT(message, ::testing::StartsWith("Couldn't read huge.csv: "));
    EXPECT_LT(message.size(), 1000u);
}

// A folder gets the same sentence as a missing file, since only regular files are accepted. The
// sentence repeats the path as it was passed in.
TEST_F(Load, MissingFilesAndFoldersAreNotFound) {
    fs::path missing = root_ / "in" / "missing.csv";
    EXPECT_EQ(load_error(missing), "File not found: " + missing.string());
    EXPECT_EQ(load_error(root_ / "in"), "File not found: " + (root_ / "in").string());
}

TEST_F(Load, FollowsLinksToTheRealFile) {
    fs::path real = write("real.csv", "id\n1\n");
    fs::path link = root_ / "in" / "link.csv";
    fs::create_symlink(real, link);
    // Compared with canonical() and not with real itself, because the temporary folder may lie
    // behind a link of its own.
    EXPECT_EQ(load(link).path, fs::canonical(real));
}

// A failed load must also remove the table that an earlier load made under the same name;
// otherwise the rows of good.csv could be taken for those of bad.csv.
TEST_F(Load, FailureLeavesNoTableOfThatName) {
    load(write("good.csv", "id,amount\n1,5\n"));
    ASSERT_TRUE(table_exists("t"));
    load_error(write("bad.csv", "a,b\n1,2,3\n"));
    EXPECT_FALSE(table_exists("t"));
}

// Adds input files that DuckDB writes itself from a SELECT, so a test can choose column types and
// nesting.
class Parquet : public Load {
  protected:
    // Unlike write(), this does not create folders: the parent of the file has to exist already.
    fs::path copy(const std::string& name, const std::string& select_sql) {
        fs::path path = root_ / "in" / name;
        con_.exec("COPY (" + select_sql + ") TO " + lit(path.string()) + " (FORMAT parquet)");
        return path;
    }
};

// A folder named key=value is no partition: the file's own columns and nothing else.
TEST_F(Parquet, FoldersNamedLikePartitionsAddNoColumn) {
    for (const char* folder : {"account=ACME", "year=2024"}) {
        SCOPED_TRACE(folder);
        // Written before the Parquet file, because write() creates the folder that copy() needs.
        // DuckDB can read a folder like account=ACME as a partition and add a column "account",
        // which neither format may show.
        const fs::path csv =
            write(std::string(folder) + "/payouts.csv", "Invoice,Amount\n1,10.00\n");
        const fs::path parquet =
            copy(std::string(folder) + "/payouts.parquet", "SELECT 1 AS Invoice, 10.5 AS Amount");
        for (const fs::path& path : {csv, parquet}) {
            TableInfo info = load(path);
            EXPECT_EQ(info.columns, (std::vector<std::string>{"Invoice", "Amount"})) << path;
            EXPECT_EQ(info.rows, 1);
        }
    }
}

TEST_F(Parquet, EveryColumnArrivesAsTextAndNullStaysNull) {
    // A list, a date and a number become the text DuckDB gives them, while the NULL stays NULL
    // rather than a word. header_line keeps its default of 1 and delimiter stays empty, as Parquet
    // has neither.
    TableInfo info = load(copy("typed.parquet",
                               "SELECT 42::INTEGER AS i, NULL::BIGINT AS n, 1.5::DOUBLE AS d, "
                               "DATE '2026-12-31' AS day, [1, 2] AS l, 'x' AS s"));
    EXPECT_EQ(info.columns, (std::vector<std::string>{"i", "n", "d", "day", "l", "s"}));
    EXPECT_EQ(info.header_line, 1);
    EXPECT_EQ(info.delimiter, std::nullopt);
    EXPECT_EQ(info.rows, 1);
    EXPECT_EQ(rows(), (std::vector<std::vector<std::optional<std::string>>>{
                          {"42", std::nullopt, "1.5", "2026-12-31", "[1, 2]", "x"}}));
    // The values above would look the same if the table kept typed columns; this looks at the
    // declared types.
    EXPECT_EQ(con_.scalar("SELECT count(*) FROM duckdb_columns() WHERE table_name = 't' AND "
                          "data_type <> 'VARCHAR'"),
              "0");
}

TEST_F(Parquet, TooWideIsRefusedFromTheMetadata) {
    std::string select = "SELECT ";
    for (int i = 1; i <= 2001; ++i)
        select.append(i > 1 ? ", " : "")
            .append(std::to_string(i))
            .append(" AS c")
            .append(std::to_string(i));
    EXPECT_EQ(load_error(copy("wide.parquet", select)),
              "wide.parquet has 2,001 columns; Quorvel reads at most 2,000. Is it the right file?");
}

TEST_F(Parquet, TooDeepIsRefused) {
    std::string nested = "1";
    // The innermost value counts as a level too: 17 lists make the 18 levels of the message, and
    // the 14 lists further down make 15, within the limit of 16.
    for (int i = 0; i < 17; ++i) nested = "[" + nested + "]";
    EXPECT_EQ(load_error(copy("deep.parquet", "SELECT " + nested + " AS l")),
              "deep.parquet nests its columns 18 levels deep (lists, structures, maps); Quorvel "
              "reads at most 16. Is it the right file?");
    std::string fine = "1";
    for (int i = 0; i < 14; ++i) fine = "[" + fine + "]";
    EXPECT_EQ(load(copy("fine.parquet", "SELECT " + fine + " AS l")).rows, 1);
}

// Rewrites a zigzag varint in the file's footer: the first occurrence (the footer's row
// count) and the last (the row group's) get the given values, keeping the footer's length.
std::string patch_row_counts(std::string bytes, int64_t rows, int64_t footer_rows,
                             int64_t group_rows) {
    // Zigzag doubles a value that is not negative, then the number is written seven bits at a
    // time, lowest first, with the top bit set while more bytes follow. 100,000 becomes 200,000
    // and takes the three bytes C0 9A 0C; 10 becomes 20 and takes one; 200,000,000 becomes
    // 400,000,000 and takes five.
    auto varint = [](int64_t value) {
        uint64_t zigzag = (static_cast<uint64_t>(value) << 1) ^ static_cast<uint64_t>(value >> 63);
        std::string out;
        do {
            unsigned char b = zigzag & 0x7F;
            zigzag >>= 7;
            out += static_cast<char>(zigzag ? b | 0x80 : b);
        } while (zigzag);
        return out;
    };
    // The byte before the number is part of the search and is written back unchanged.
    const std::string field = "\x16" + varint(rows);
    uint32_t footer_length;
    // A Parquet file ends with the length of its footer in four little-endian bytes and a
    // four-byte mark. Searching from the start of the footer keeps equal bytes in the data pages
    // out of the first match.
    std::memcpy(&footer_length, bytes.data() + bytes.size() - 8, 4);
    const size_t footer = bytes.size() - 8 - footer_length;
    size_t first = bytes.find(field, footer), last = bytes.rfind(field);
    EXPECT_NE(first, std::string::npos);
    // Two separate places are needed; a single match would be found from both ends and overwritten
    // twice.
    EXPECT_LT(first, last);
    const std::string low = "\x16" + varint(footer_rows), high = "\x16" + varint(group_rows);
    // The stored footer length is not rewritten, so the two replacements must together be as long
    // as what they replace. With 10 and 200,000,000 for 100,000 that is 2 + 6 = 4 + 4 bytes, which
    // ties the three numbers to each other.
    EXPECT_EQ(low.size() + high.size(), 2 * field.size());
    // The later place goes first: the replacements differ in length from the original, so changing
    // the earlier one would shift the position held in last.
    bytes.replace(last, field.size(), high);
    bytes.replace(first, field.size(), low);
    return bytes;
}

// The footer's total says 10 rows and the row group says 200,000,000. The refusal must quote the
// larger number, so checking the total alone against PARQUET_MAX_ROWS is not enough.
TEST_F(Parquet, FooterThatUnderstatesItsRowsIsRefused) {
    fs::path path = copy("rows.parquet", "SELECT 1 AS a FROM range(100000)");
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    in.close();
    std::ofstream(path, std::ios::binary) << patch_row_counts(bytes, 100000, 10, 200000000);
    // Makes sure that DuckDB still reads the patched footer and sees the small total; otherwise
    // the refusal below could come from a damaged file.
    ASSERT_EQ(
        con_.scalar("SELECT max(num_rows) FROM parquet_file_metadata(" + lit(path.string()) + ")"),
        "10");
    EXPECT_EQ(load_error(path),
              "rows.parquet says it holds 200,000,000 rows; Quorvel reads at most 100,000,000 rows "
              "from one file. Is it the right file?");
}

TEST_F(Parquet, PatternCharactersInTheNameAreReadLiterally) {
    // Another decoy that the bracketed name would match as a pattern; both files have a column x,
    // so only the value tells which one was read.
    copy("Payout N.parquet", "SELECT 'wrong' AS x");
    TableInfo info = load(copy("Payout [Nov].parquet", "SELECT 'right' AS x"));
    EXPECT_EQ(con_.scalar("SELECT x FROM t"), "right");
    EXPECT_EQ(info.rows, 1);
    EXPECT_THAT(leftovers(), ::testing::IsEmpty());
}

TEST(DetectHeader, PicksTheRowOfNamesAboveTheData) {
    using Rows = std::vector<std::vector<std::string>>;
    // The index counts from 0, unlike TableInfo::header_line. Where no row qualifies the answer is
    // 0, the first row. The names a, A and a! are one text to norm(), so that row is passed over
    // for the next; a row of two cells above one of four loses to the wider one.
    struct Case {
        const char* what;
        Rows rows;
        size_t header;
    } cases[] = {
        {"first row", {{"id", "amount"}, {"1", "5"}}, 0},
        {"title and blank line", {{"Report"}, {""}, {"id", "amount", "date"}, {"1", "5", "x"}}, 2},
        {"numbers before names", {{"1", "2", "3"}, {"a", "b", "c"}, {"1", "2", "3"}}, 1},
        {"currency cells look numeric",
         {{"$1,234.50", "(12.00)", "€ 5"}, {"Name", "Amount", "Date"}, {"x", "1", "2"}},
         1},
        {"repeated names are no header", {{"a", "A", "a!"}, {"x", "y", "z"}, {"1", "2", "3"}}, 1},
        {"no row of two cells", {{"a"}, {"b"}}, 0},
        {"no candidate at all", {{"1", "2"}, {"3", "4"}}, 0},
        {"narrow rows below a wide one",
         {{"Payout", "2026"}, {"id", "amount", "date", "text"}, {"1", "2", "3", "4"}},
         1},
    };
    for (const auto& c : cases) EXPECT_EQ(detect_header(c.rows), c.header) << c.what;
}

TEST(DetectHeader, LongCellsStayLinear) {
    // The cell looks like a number until its last character, the worst case for a matcher that
    // goes back and tries again. No time is measured: a slow matcher shows only in how long the
    // test runs.
    std::string digits(2000000, '1');
    digits += "x";
    EXPECT_EQ(detect_header({{digits, "a"}, {"1", "2"}}), 0u);
}

// A suffix must avoid the names that come later as well: the second Amt would be Amt_2, but the
// third column has that name, so it becomes Amt_3. Case is ignored, as DuckDB does not tell Amount
// from amount. Of "" and "column1" the blank one comes first and takes the name, whereas a
// delimited file with a blank before a real column3 keeps the real name.
TEST(Dedupe, GivesUniqueNonBlankNames) {
    struct Case {
        std::vector<std::string> in, out;
    } cases[] = {
        {{"Amt", "Amt", "Amt_2"}, {"Amt", "Amt_3", "Amt_2"}},
        {{" Name ", "", "Name"}, {"Name", "column2", "Name_2"}},
        {{"x", "x", "x"}, {"x", "x_2", "x_3"}},
        {{"", "column1"}, {"column1", "column1_2"}},
        {{"Amount", "amount"}, {"Amount", "amount_2"}},
        {{"\xE2\x80\x8B", "\t"}, {"column1", "column2"}},
    };
    for (const auto& c : cases) EXPECT_EQ(dedupe(c.in), c.out);
}

// The escaped entries are UTF-8 characters of several bytes, so the name has to be judged by
// character and not by byte. One visible character is enough, even between spaces or outside
// ASCII.
TEST(BlankName, OnlyPrintableNonSpaceCharactersCount) {
    struct Case {
        const char* name;
        bool blank;
    } cases[] = {
        {"", true},
        {"   ", true},
        {"\t\x01", true},
        {"\xC2\xA0", true},
        {"\xE2\x80\x8B", true},
        {"\xEF\xBB\xBF", true},
        {"\xEE\x80\x80", true},
        {"a", false},
        {" ä ", false},
        {"€", false},
        {"_", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_blank_name(c.name), c.blank) << c.name;
}

// The table is put together by hand; resolve() needs only the columns and, for its message, the
// file name at the end of path. "Order ID" and "order_id" are the same to norm(), so the exact
// match has to be tried before it, and among equals the first column wins.
TEST(Resolve, FindsColumnsByNameOrSuggestsCloseOnes) {
    TableInfo info;
    info.path = "/data/payouts.csv";
    info.columns = {"Order ID", "Amount", "order_id", "Date"};
    EXPECT_EQ(info.resolve("Amount"), "Amount");
    EXPECT_EQ(info.resolve("order_id"), "order_id");  // exact beats norm
    EXPECT_EQ(info.resolve("order-id"), "Order ID");  // first by norm
    EXPECT_EQ(info.resolve("AMOUNT"), "Amount");
    try {
        info.resolve("Amout");
        // FAIL() records the failure and returns from the test, so it is not mistaken for the
        // LoadError expected below.
        FAIL();
    } catch (const LoadError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Column 'Amout' not found in payouts.csv. Did you mean: 'Amount'? Available: "
                  "Order ID, Amount, order_id, Date");
    }
    try {
        // No column is close to this name, so the sentence leaves out the "Did you mean" part.
        info.resolve("zzzzzz");
        FAIL();
    } catch (const LoadError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Column 'zzzzzz' not found in payouts.csv. Available: Order ID, Amount, "
                  "order_id, Date");
    }
}

TEST(Resolve, ListsAtMostThirtyColumns) {
    TableInfo info;
    info.path = "wide.csv";
    // 40 columns, of which the message lists the first 30 and then stops, with nothing after c30.
    for (int i = 1; i <= 40; ++i)
        info.columns.push_back(std::string("c").append(std::to_string(i)));
    try {
        info.resolve("qqqqqqqqq");
        FAIL();
    } catch (const LoadError& e) {
        EXPECT_THAT(std::string(e.what()), ::testing::EndsWith(", c29, c30"));
    }
}

// The worker's database gets half the command's memory limit, whatever the engine's own
// database limit is (it is sized for other work); only a limit typed with --memory-limit
// is kept, and without any limit DuckDB keeps its own default.
TEST(WorkerSettings, MemoryFollowsTheCommandsLimitAndSpillIsCapped) {
    Database db;
    Connection con(db);
    // Differs from every limit expected below, so a worker that simply took over this database's
    // own setting would fail each case.
    con.exec("SET memory_limit = '1536MB'");
    con.exec("SET max_temp_directory_size = '100GB'");
    // Half of memory_mb, cut to whole megabytes: 12051 gives 6025. It never falls below 256, so
    // 300 gives 256 and not 150. A typed limit counts only where it is the smaller one: 2GiB, or
    // 2048MB, beats half of 30000 but not half of 900. With memory_mb at 0 there is no limit to
    // halve, and the typed one stands alone.
    struct Case {
        std::optional<std::string> typed;
        double memory_mb;
        std::optional<std::string> memory_limit;
    } cases[] = {
        {std::nullopt, 900, "450MB"},    {std::nullopt, 300, "256MB"},
        {std::nullopt, 12051, "6025MB"}, {std::nullopt, 0, std::nullopt},
        {"2GiB", 30000, "2048MB"},       {"2GiB", 900, "450MB"},
        {"1500mb", 0, "1500MB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.value_or("-") + " " + std::to_string(c.memory_mb));
        limits::note_typed_database_limit(c.typed);
        auto settings = isolate::worker_settings(con, c.memory_mb);
        std::map<std::string, std::string> by_name(settings.begin(), settings.end());
        // contains() is asked first because operator[] would add an empty entry, and a missing
        // setting would look like an empty one.
        EXPECT_EQ(by_name.contains("memory_limit") ? std::optional(by_name["memory_limit"])
                                                   : std::nullopt,
                  c.memory_limit);
        EXPECT_EQ(by_name["max_temp_directory_size"], "5GiB");
    }
    // The typed limit is kept outside this test's objects, so it is cleared here for the last
    // check and for whatever runs later in the process.
    limits::note_typed_database_limit(std::nullopt);
    // Below the cap of 5GiB the database's own setting is passed on. It is compared with
    // current_setting() because DuckDB may print a size in another form than the one it was set
    // with.
    con.exec("SET max_temp_directory_size = '1GB'");
    auto settings = isolate::worker_settings(con, 0);
    std::map<std::string, std::string> by_name(settings.begin(), settings.end());
    EXPECT_EQ(by_name["max_temp_directory_size"],
              con.scalar("SELECT current_setting('max_temp_directory_size')"));
}

}  // namespace
}  // namespace quorvel::load
