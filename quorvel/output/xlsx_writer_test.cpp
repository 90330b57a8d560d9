// The engine's workbook writer against libxlsxwriter, which wrote the piles before: for the
// same cells every unzipped part must be the same bytes. The library is driven here as the
// engine drove it (constant memory, one date format, the same text rules), so that the
// oracle is what the results folder held before.
#include <gtest/gtest.h>
#include <xlsxwriter.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "duck.h"
#include "errors.h"
#include "export.h"
#include "export_formats.h"
#include "test_support.h"
#include "xlsx_package.h"
#include "zip_writer.h"

namespace quorvel::exporter {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// ---- the oracle: the pile through libxlsxwriter, as the engine wrote it before ----

using Kind = SheetKind;

// Forbidden characters out, cut to the cell's limit, then "_xHHHH_" runs escaped.
std::string oracle_text(std::string_view text, bool& cut) {
    // Works on raw UTF-8 bytes: forbidden characters drop out first, so they use up none of the
    // cell's limit, and the escaping comes last, so the text it adds is not measured here.
    std::string kept;
    int64_t chars = 0;
    cut = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (xml_forbidden(c)) continue;
        // The forbidden sequence is three bytes long: two are skipped here and the loop's own step
        // takes the third.
        if (xml_forbidden_nonchar(text, i)) {
            i += 2;
            continue;
        }
        // Only bytes that start a character are counted, so the limit is in code points and a cut
        // never splits one. A text of exactly EXCEL_MAX_CELL characters passes whole; the
        // character after it sets cut.
        if ((c & 0xC0) != 0x80 && ++chars > EXCEL_MAX_CELL) {
            cut = true;
            break;
        }
        kept += static_cast<char>(c);
    }
    // "_x0041_" would be read back as the letter A, so its underscore is itself escaped: the
    // result is "_x005F_x0041_", seven characters grown to thirteen.
    static const std::regex run("_(x[0-9A-Fa-f]{4}_)");
    return std::regex_replace(kept, run, "_x005F_$1");
}

// Plain handles into one library workbook plus the running count of cut cells. The sheet and the
// format belong to the book, so none of the three may be used after workbook_close.
struct Oracle {
    lxw_workbook* book;
    lxw_worksheet* sheet;
    lxw_format* date;
    int64_t cut = 0;

    // The library reports trouble by return code; throwing makes a refused cell stop the test
    // instead of leaving a hole in the expected workbook.
    void check(lxw_error error) {
        if (error != LXW_NO_ERROR) throw std::runtime_error(lxw_strerror(error));
    }
    // Callers pass count = false for texts made from a number or a date, so that the tally covers
    // only column names and text cells.
    void text(lxw_row_t row, lxw_col_t col, std::string_view value, bool count = true) {
        bool was_cut = false;
        const std::string shown = oracle_text(value, was_cut);
        if (was_cut && count) ++cut;
        check(worksheet_write_string(sheet, row, col, shown.c_str(), nullptr));
    }
};

// Returns the cut cells' count, as write_xlsx does.
int64_t oracle_workbook(Connection& con, const std::string& view, const std::string& pile,
                        const fs::path& path, const fs::path& tmpdir) {
    // sheet_column gives each column a kind and an SQL expression. The cell loop below casts the
    // vectors by kind alone, so the expression must yield the matching storage: double, int64_t,
    // bool, duckdb_date or string.
    const std::vector<Column> columns = describe(con, view);
    std::vector<Kind> kinds;
    std::string items;
    for (const Column& column : columns) {
        auto [kind, sql] = sheet_column(column);
        kinds.push_back(kind);
        items += (items.empty() ? "" : ", ") + sql;
    }
    lxw_workbook_options options{};
    // In this mode the library keeps one row in memory and flushes it to a temporary file once a
    // later row begins, so cells must arrive row by row. That is why the loops below go through
    // rows outside and columns inside.
    options.constant_memory = LXW_TRUE;
    // A named string, because options holds only a pointer to its characters.
    const std::string dir = tmpdir.string();
    options.tmpdir = const_cast<char*>(dir.c_str());
    Oracle o{workbook_new_opt(path.c_str(), &options), nullptr, nullptr};
    o.sheet = workbook_add_worksheet(o.book, pile.c_str());
    o.date = workbook_add_format(o.book);
    format_set_num_format(o.date, "yyyy-mm-dd");
    for (size_t c = 0; c < columns.size(); ++c)
        o.text(0, static_cast<lxw_col_t>(c), columns[c].name);
    Result rows = con.stream("SELECT " + items + " FROM " + q(view));
    // Row 0 holds the column names. The row number runs on across chunks, while i starts again at
    // 0 in each one.
    lxw_row_t row = 1;
    for (;;) {
        DataChunk chunk = rows.fetch_chunk();
        if (!chunk || chunk.size() == 0) break;
        for (idx_t i = 0; i < chunk.size(); ++i, ++row) {
            for (size_t c = 0; c < columns.size(); ++c) {
                duckdb_vector vector = chunk.vector(c);
                // DuckDB may hand out no validity mask at all when a vector has no NULL, so a null
                // pointer means every row is valid. A NULL gets no cell, not an empty one.
                uint64_t* validity = duckdb_vector_get_validity(vector);
                if (validity && !duckdb_validity_row_is_valid(validity, i)) continue;
                void* data = duckdb_vector_get_data(vector);
                const auto col = static_cast<lxw_col_t>(c);
                switch (kinds[c]) {
                    case Kind::text: {
                        // Taken by pointer, not copied: DuckDB keeps a short string's bytes inside
                        // the struct itself, so the data pointer has to lead into the chunk.
                        duckdb_string_t* s = &static_cast<duckdb_string_t*>(data)[i];
                        o.text(row, col, {duckdb_string_t_data(s), duckdb_string_t_length(*s)});
                        break;
                    }
                    case Kind::number: {
                        const double v = static_cast<double*>(data)[i];
                        // A sheet has no number for NaN or the infinities, so they become the
                        // texts "nan", "inf" and "-inf".
                        if (std::isfinite(v))
                            o.check(worksheet_write_number(o.sheet, row, col, v, nullptr));
                        else
                            o.text(row, col, std::isnan(v) ? "nan" : v > 0 ? "inf" : "-inf", false);
                        break;
                    }
                    case Kind::integer:
                        // Excel numbers are doubles, so integers past 2^53 are rounded:
                        // -9007199254740993 in the first case below becomes -9007199254740992.
                        o.check(worksheet_write_number(
                            o.sheet, row, col, static_cast<double>(static_cast<int64_t*>(data)[i]),
                            nullptr));
                        break;
                    case Kind::boolean:
                        o.check(worksheet_write_boolean(o.sheet, row, col,
                                                        static_cast<bool*>(data)[i], nullptr));
                        break;
                    case Kind::date: {
                        const duckdb_date d = static_cast<duckdb_date*>(data)[i];
                        duckdb_date_struct p{};
                        // For an infinite date p stays all zero; the next test checks finiteness
                        // first, so that zero year decides nothing.
                        if (duckdb_is_finite_date(d)) p = duckdb_from_date(d);
                        // Only the years 1900 to 9999 become date cells. 1899-12-31 is written as
                        // the text "1899-12-31", year 1 is padded to "0001-01-01", and an infinity
                        // of either sign becomes "infinity".
                        if (!duckdb_is_finite_date(d) || p.year < 1900 || p.year > 9999) {
                            char text[32];
                            std::snprintf(text, sizeof text, "%04d-%02d-%02d", p.year, p.month,
                                          p.day);
                            o.text(row, col, duckdb_is_finite_date(d) ? text : "infinity", false);
                            break;
                        }
                        lxw_datetime when{p.year, p.month, p.day, 0, 0, 0.0};
                        o.check(worksheet_write_datetime(o.sheet, row, col, &when, o.date));
                        break;
                    }
                }
            }
        }
    }
    // Closing is what assembles the parts and writes the zip, so errors such as an unwritable path
    // show up only here. It also frees the book.
    o.check(workbook_close(o.book));
    return o.cut;
}

// ---- reading a zip back with libzip, CRCs checked ----

std::map<std::string, std::string> unzip(const fs::path& path) {
    // ZIP_CHECKCONS makes libzip compare the local headers with the central directory, so a
    // mismatch between the two already fails at opening.
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!archive)
        throw std::runtime_error(path.string() + ": libzip cannot open it (" +
                                 std::to_string(error) + ")");
    std::map<std::string, std::string> parts;
    const zip_int64_t n = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t stat;
        zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat);
        zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
        if (!file) throw std::runtime_error(std::string(stat.name) + ": cannot be opened");
        // The buffer has the size the directory states. An entry holding less gives a short first
        // read, and one holding more makes the extra one-byte read return something other than 0.
        std::string data(stat.size, '\0');
        zip_int64_t got = data.empty() ? 0 : zip_fread(file, data.data(), data.size());
        char more;
        // Reading past the end is where libzip compares the CRC.
        const zip_int64_t after = zip_fread(file, &more, 1);
        zip_fclose(file);
        if (got != static_cast<zip_int64_t>(data.size()) || after != 0)
            throw std::runtime_error(std::string(stat.name) + ": short read or bad CRC");
        // The map sorts by name and keeps one part per name, so neither order nor duplicates can
        // be seen in it; entry_order covers both.
        parts[stat.name] = std::move(data);
    }
    zip_close(archive);
    return parts;
}

// Names in the order of the central directory.
std::vector<std::string> entry_order(const fs::path& path) {
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
    std::vector<std::string> names;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i)
        names.push_back(zip_get_name(archive, static_cast<zip_uint64_t>(i), 0));
    zip_close(archive);
    return names;
}

// The core properties hold the moment of writing, which differs between two workbooks made one
// after the other. Every such stamp turns into the same word before they are compared.
std::string without_times(std::string core) {
    static const std::regex time("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z");
    return std::regex_replace(core, time, "TIME");
}

class XlsxWriter : public testing::Test {
  protected:
    // Both writers on the same view; returns the engine's workbook, after checking every
    // part and the count of cut cells against the library's.
    fs::path both(const std::string& select, const std::string& pile = "matched") {
        // The view has one fixed name and is replaced on each call, while pile names the sheet and
        // both files. A test may call this many times with the same pile, hence the removal of
        // what an earlier call left.
        con_.exec("CREATE OR REPLACE VIEW pile AS " + select);
        const fs::path mine = dir_.path() / (pile + ".xlsx");
        const fs::path theirs = dir_.path() / (pile + "-oracle.xlsx");
        fs::remove(mine);
        fs::remove(theirs);
        int64_t cut = 0;
        {
            // wait_all has to return before anything reads the workbook, and it also brings errors
            // from work still pending into the test.
            Finishing finishing;
            cut = write_xlsx(con_, "pile", pile, mine, dir_.path(), finishing);
            finishing.wait_all();
        }
        // The sheet's rows went through a file beside the workbook that has no name.
        for (const auto& entry : fs::directory_iterator(dir_.path()))
            EXPECT_EQ(entry.path().extension(), ".xlsx") << entry.path();
        // Run only after the folder was listed, because the library puts its own temporary files
        // into the same folder.
        const int64_t oracle_cut = oracle_workbook(con_, "pile", pile, theirs, dir_.path());
        EXPECT_EQ(cut, oracle_cut);
        auto a = unzip(mine), b = unzip(theirs);
        // The loop below walks the library's parts only; a part that the engine alone writes is
        // caught by this line and the next.
        EXPECT_EQ(entry_order(mine), entry_order(theirs));
        EXPECT_EQ(a.size(), b.size());
        for (auto& [name, part] : b) {
            SCOPED_TRACE(name);
            if (!a.contains(name)) {
                ADD_FAILURE() << "missing";
                continue;
            }
            if (name == "docProps/core.xml") {
                EXPECT_EQ(without_times(a[name]), without_times(part));
                // Proves that the engine's part has a time stamp in the expected form. Without it,
                // the comparison above could pass on a file that holds none.
                EXPECT_NE(a[name], without_times(a[name]));
            } else {
                EXPECT_EQ(a[name], part);
            }
        }
        sheet_ = a["xl/worksheets/sheet1.xml"];
        return mine;
    }

    // Declared before con_, which is built from it: members are made in this order and destroyed
    // in reverse, so the connection closes first.
    Database db_;
    Connection con_{db_};
    TempDir dir_;
    std::string sheet_;
};

TEST_F(XlsxWriter, EveryPartIsWhatTheLibraryWritesForTheSameCells) {
    // Some inputs sit exactly on a border. Of the four cut texts, the 32,767 x's stay whole and
    // the other three are counted; the last loses its "_x0041_" tail to the cut, before any
    // escaping. The run of 800 days starts with seven texts from December 1899, then crosses the
    // 29 February 1900 that Excel counts but the calendar lacks, and ends on 1902-03-04. The last
    // case's 60,000 rows fill about thirty DuckDB chunks of 2,048.
    const struct {
        const char* what;
        std::string select;
    } cases[] = {
        {"every column kind, with NULLs",
         "SELECT * FROM (VALUES ('a', 1.25::DECIMAL(18,4), 2.5::DOUBLE, 7::BIGINT, 3::INTEGER, "
         "DATE '2024-01-31', true, 12345678901234567890::HUGEINT, TIMESTAMP '2024-01-02 03:04:05', "
         "1.5::FLOAT, 200::UTINYINT), "
         "(NULL, NULL, NULL, NULL, NULL, NULL, false, NULL, NULL, NULL, NULL), "
         "('', -0.0001, -0.0, -9007199254740993, -2147483648, NULL, NULL, -1, NULL, 1e-7, 0)) "
         "v(t, \"dec\", dbl, big, i, d, b, huge, ts, f, u)"},
        {"an empty pile", "SELECT 'x' AS \"Left: id\", 1.5 AS amount WHERE false"},
        {"one column and no rows: a one-cell dimension", "SELECT 1 AS only WHERE false"},
        {"texts that XML escapes, edge spaces, controls",
         "SELECT * FROM (VALUES ('a & b <c> \"d\" ''e'''), (' lead'), ('trail '), ('\tt'), "
         "('n' || chr(10)), ('r' || chr(13)), (chr(13) || 'r'), ('a' || chr(1) || 'b'), "
         "(chr(1)), ('ctl' || chr(11) || chr(12) || chr(31)), ('x' || chr(65535) || chr(65534) "
         "|| chr(65533)), (''), ('   '), ('<&>')) v(\"a&b <c>\")"},
        {"texts that read as escapes",
         "SELECT * FROM (VALUES ('_x0041_'), ('a_x005F_b'), ('_x00e9_ ok'), ('__x0041__'), "
         "('_x12'), ('_x004G_'), ('_X0041_'), ('x_0041_'), ('_x0041_' || chr(1))) "
         "v(\"_x0052_ef\")"},
        {"non-ASCII",
         "SELECT * FROM (VALUES ('Zahlungsempfänger'), ('日本語'), ('😀 emoji'), "
         "('é')) v(\"Größe\")"},
        {"cut texts",
         "SELECT * FROM (VALUES (repeat('é', 40000)), (repeat('x', 32767)), "
         "(repeat('y', 32768)), (repeat('ab', 20000) || '_x0041_')) v(long)"},
        {"dates at the calendar's edges",
         "SELECT * FROM (VALUES (DATE '1899-12-31'), (DATE '1900-01-01'), (DATE '1900-02-28'), "
         "(DATE '1900-03-01'), (DATE '1970-01-01'), (DATE '9999-12-31'), (DATE '10000-01-01'), "
         "(DATE '0001-01-01'), ('infinity'::DATE), ('-infinity'::DATE), (DATE '2000-02-29')) v(d)"},
        {"every day of 1900 and some after",
         "SELECT (DATE '1899-12-25' + INTERVAL (i) DAY)::DATE AS d FROM range(0, 800) r(i)"},
        {"NaN and infinities",
         "SELECT * FROM (VALUES ('nan'::DOUBLE), ('inf'::DOUBLE), ('-inf'::DOUBLE), (1e300), "
         "(5e-324), (0.1 + 0.2)) v(x)"},
        {"a first column always NULL and trailing rows without a cell",
         "SELECT CAST(NULL AS VARCHAR) AS gone, CASE WHEN i < 5 THEN i END AS n, "
         "CASE WHEN i < 3 THEN '' END AS t FROM range(0, 10) r(i)"},
        {"a pile of many chunks, threads and deflate pieces",
         "SELECT 'key' AS \"Matched by\", i AS \"Left row\", 'ORD-' || lpad(i::VARCHAR, 8, '0') "
         "AS \"Left: Order ID\", CAST(i * 1.37 AS DECIMAL(18,4)) AS \"Left: Net Payout\", "
         "CASE WHEN i % 7 = 0 THEN NULL ELSE DATE '2024-01-01' + CAST(i % 366 AS INTEGER) END "
         "AS \"Left: Date\", i % 3 = 0 AS flag, CASE WHEN i % 11 = 0 THEN ' pad ' WHEN i % 13 = 0 "
         "THEN 'a&b' ELSE md5(i::VARCHAR) END AS memo FROM range(0, 60000) r(i)"},
    };
    // All cases share the default pile name, so each pair of workbooks replaces the one before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        both(c.select);
    }
}

TEST_F(XlsxWriter, TheSheetNameIsWrittenWhereverTheWorkbookNamesIt) {
    // The name stands in the workbook part and again in the document properties, as XML both
    // times, so the "&" and the "ä" test escaping and encoding in each place.
    for (const char* pile : {"matched", "left_only", "similar_names", "Zahlungsempfänger & Co"}) {
        SCOPED_TRACE(pile);
        both("SELECT 1 AS x", pile);
    }
}

TEST_F(XlsxWriter, AWorkbookWithoutDatesHasTheStylesWithoutTheDateFormat) {
    // The library lists the date format only once a cell uses it.
    both("SELECT CAST(NULL AS DATE) AS d, 1 AS n");
    // One real date cell brings the format in. The column is a DATE in both calls, so the styles
    // must follow the cells written and not the column kinds.
    both("SELECT DATE '2024-05-06' AS d");
}

TEST_F(XlsxWriter, OpenpyxlReadsTheCellsAndTheirTypes) {
    // The date is stored as a plain number, 45322 for 2024-01-31; openpyxl returns a datetime only
    // because the cell's style carries the date format. The DECIMAL and the BIGINT come back as
    // 10.5 and 3.
    const fs::path path = both(
        "SELECT * FROM (VALUES ('=1+1', 10.5::DECIMAL(18,4), DATE '2024-01-31', true, 3::BIGINT)) "
        "v(t, a, d, b, i)");
    TempDir scripts;
    const fs::path script = scripts.path() / "dump.py";
    // The stream is a temporary, so the script is flushed and closed at the end of this statement,
    // before Python opens it.
    std::ofstream(script) << "import sys, openpyxl\n"
                             "ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
                             "print(repr([[c.value for c in r] for r in ws.iter_rows()]))\n";
    FILE* pipe =
        ::popen(("/usr/bin/python3 " + script.string() + " " + path.string()).c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[4096] = {};
    const size_t n = std::fread(buffer, 1, sizeof buffer - 1, pipe);
    // A missing openpyxl or an exception in the script gives a non-zero exit status and ends the
    // test here, before the output is compared.
    ASSERT_EQ(::pclose(pipe), 0);
    EXPECT_EQ(std::string(buffer, n),
              "[['t', 'a', 'd', 'b', 'i'], ['=1+1', 10.5, datetime.datetime(2024, 1, 31, 0, 0), "
              "True, 3]]\n");
}

// Gives the columns c0 to c(columns - 1). A sheet ends at XFD, its 16,384th column, so 16385 is
// the smallest count that must be refused.
std::string wide_select(int columns) {
    std::string select = "SELECT 1 AS c0";
    for (int c = 1; c < columns; ++c) select += ", 1 AS c" + std::to_string(c);
    return select;
}

TEST_F(XlsxWriter, RefusesWhatTheLibraryRefusedAndLeavesNoFileBehind) {
    // 4681 times the seven characters of "_x0041_" is exactly 32,767, so nothing is cut, but
    // escaping makes it 4681 times 13, or 60,853, and the cell is refused. The other inputs are
    // also just over the line: one column too many, a slash in the sheet name, 32 characters where
    // 31 are allowed.
    const struct {
        const char* what;
        std::string select;
        std::string pile;
        const char* message;
    } cases[] = {
        {"a text the escapes take past a cell's limit", "SELECT repeat('_x0041_', 4681) AS t",
         "matched", "String exceeds Excel's limit of 32,767 characters."},
        {"more columns than a sheet has", wide_select(16385), "matched",
         "Worksheet row or column index out of range."},
        {"a sheet name a spreadsheet refuses", "SELECT 1 AS x", "a/b",
         "the worksheet could not be created"},
        {"a sheet name past 31 characters", "SELECT 1 AS x", std::string(32, 'p'),
         "the worksheet could not be created"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A folder for each case, so that the emptiness check at the end sees only what this case
        // left.
        TempDir dir;
        con_.exec("CREATE OR REPLACE VIEW pile AS " + c.select);
        // The file name is fixed and not taken from the pile, since "a/b" would name a subfolder
        // and fail for another reason.
        const fs::path path = dir.path() / "pile.xlsx";
        try {
            Finishing finishing;
            write_xlsx(con_, "pile", c.pile, path, dir.path(), finishing);
            finishing.wait_all();
            ADD_FAILURE() << "written";
        } catch (const FileSystemError& error) {
            // The whole message is compared, path included. An exception of another type is not
            // caught here and fails the test.
            EXPECT_EQ(std::string(error.what()), path.string() + ": " + c.message);
        }
        // Stands after the try block, where finishing has already been destroyed by the unwinding.
        EXPECT_TRUE(fs::is_empty(dir.path()));
    }
}

TEST_F(XlsxWriter, ADatabaseFailureMidwayLeavesNoFileBehind) {
    // The cast fails on a row far into the pile, after many chunks went to the threads.
    con_.exec(
        "CREATE OR REPLACE VIEW pile AS SELECT i, CASE WHEN i = 50000 THEN 'x' ELSE i::VARCHAR "
        "END::INTEGER AS n FROM range(0, 60000) r(i)");
    const fs::path path = dir_.path() / "pile.xlsx";
    EXPECT_THROW(
        {
            Finishing finishing;
            write_xlsx(con_, "pile", "matched", path, dir_.path(), finishing);
            finishing.wait_all();
        },
        DuckError);
    // gtest builds a new fixture for each test, so the folder began empty and anything in it now
    // was left by the failed write.
    EXPECT_TRUE(fs::is_empty(dir_.path()));
}

TEST_F(XlsxWriter, AFolderThatCannotTakeTheRowsIsNamed) {
    con_.exec("CREATE OR REPLACE VIEW pile AS SELECT 1 AS x");
    // Never created, and passed both as the workbook's folder and as the one for temporary files,
    // so neither file can be made.
    const fs::path missing = dir_.path() / "gone";
    // No wait_all follows: the failure is expected from write_xlsx itself, before it returns.
    Finishing finishing;
    try {
        write_xlsx(con_, "pile", "matched", missing / "matched.xlsx", missing, finishing);
        ADD_FAILURE() << "written";
    } catch (const FileSystemError& error) {
        // Only the folder's name is looked for, since the rest of the message may depend on the
        // system's error text.
        EXPECT_NE(std::string(error.what()).find(missing.string()), std::string::npos)
            << error.what();
    }
}

// ---- the zip records and deflate ----

std::string inflate_raw(const std::string& deflated) {
    z_stream z{};
    // Negative window bits select raw deflate, without zlib's header and checksum, which is the
    // form a zip entry holds.
    inflateInit2(&z, -15);
    std::string out;
    char buffer[65536];
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(deflated.data()));
    z.avail_in = static_cast<uInt>(deflated.size());
    int rc = Z_OK;
    // Ends on Z_STREAM_END after a block marked final. If the input runs out before one, inflate
    // makes no progress, returns Z_BUF_ERROR, and the check after the loop throws.
    while (rc == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        rc = inflate(&z, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - z.avail_out);
    }
    inflateEnd(&z);
    if (rc != Z_STREAM_END) throw std::runtime_error("not a complete deflate stream");
    return out;
}

TEST(Deflate, PiecesDeflatedApartMakeOneStreamAtEveryLevel) {
    // a is repetitive markup that shrinks well, b has byte values up to 250 in a scrambled order
    // that repeats every 251 bytes.
    std::string a, b;
    for (int i = 0; i < 20000; ++i)
        a += "<c r=\"A" + std::to_string(i) + "\"><v>" + std::to_string(i * 7) + "</v></c>";
    for (int i = 0; i < 3000; ++i) b += static_cast<char>((i * 7919) % 251);
    for (int level = 0; level <= 3; ++level) {
        SCOPED_TRACE(level);
        std::string stream;
        deflate_append(a, false, level, stream);
        // An empty piece in the middle must add no content and must not end the stream.
        deflate_append("", false, level, stream);
        deflate_append(b, false, level, stream);
        deflate_append("end", true, level, stream);
        EXPECT_EQ(inflate_raw(stream), a + b + "end");
        // Joined from the left, and each join takes the length of its second part: b.size() first,
        // then 3 for "end". The result must equal zlib's CRC over the whole text.
        const uint32_t crc =
            crc32_joined(crc32_joined(crc32_of(a), crc32_of(b), b.size()), crc32_of("end"), 3);
        const std::string all = a + b + "end";
        EXPECT_EQ(crc, crc32(0, reinterpret_cast<const Bytef*>(all.data()), all.size()));
    }
}

// Reads a little-endian number from its highest byte down: 50 4B 03 04 gives 0x04034b50. Nothing
// checks the range, so the tests assert a record's length before reading its variable part.
uint64_t field(const std::string& record, size_t at, int bytes) {
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(record[at + i]);
    return v;
}

TEST(ZipRecords, SizesAndOffsetsPastThirtyTwoBitsMoveIntoTheZip64Field) {
    constexpr uint64_t G = 1ull << 30;
    // 0xFFFFFFFE is the largest value a 32-bit field can hold as itself, because 0xFFFFFFFF is the
    // mark for "see the ZIP64 field". The row with only a large offset needs no ZIP64 in its local
    // header, which has no offset, but does in its central record.
    const struct {
        uint64_t size, compressed, offset;
        std::vector<uint64_t> central_extra;  // the ZIP64 field's values, in order
        bool local_zip64;
    } cases[] = {
        {1000, 200, 300, {}, false},
        {0xFFFFFFFE, 0xFFFFFFFE, 0xFFFFFFFE, {}, false},
        {5 * G, 700'000'000, 10, {5 * G}, true},
        {5 * G, 5 * G - 1, 10, {5 * G, 5 * G - 1}, true},
        {100, 50, 6 * G, {6 * G}, false},
        {0xFFFFFFFF, 10, 0xFFFFFFFF, {0xFFFFFFFF, 0xFFFFFFFF}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const ZipEntry e{"xl/worksheets/sheet1.xml", 0x12345678, c.size, c.compressed, c.offset};
        const std::string local = zip_local_header(e);
        EXPECT_EQ(field(local, 0, 4), 0x04034b50u);
        EXPECT_EQ(field(local, 4, 2), c.local_zip64 ? 45u : 20u);
        EXPECT_EQ(field(local, 14, 4), 0x12345678u);
        EXPECT_EQ(field(local, 18, 4), c.local_zip64 ? 0xFFFFFFFF : c.compressed);
        EXPECT_EQ(field(local, 22, 4), c.local_zip64 ? 0xFFFFFFFF : c.size);
        // Twenty bytes are a 2-byte id, a 2-byte length and two 8-byte sizes. They follow the 30
        // fixed bytes and the name, so the values start at 34 and 42 plus the name's length.
        ASSERT_EQ(field(local, 28, 2), c.local_zip64 ? 20u : 0u);
        if (c.local_zip64) {
            EXPECT_EQ(field(local, 30 + e.name.size(), 2), 1u);
            EXPECT_EQ(field(local, 34 + e.name.size(), 8), c.size);
            EXPECT_EQ(field(local, 42 + e.name.size(), 8), c.compressed);
        }
        const std::string central = zip_central_record(e);
        EXPECT_EQ(field(central, 20, 4), c.compressed >= 0xFFFFFFFF ? 0xFFFFFFFF : c.compressed);
        EXPECT_EQ(field(central, 24, 4), c.size >= 0xFFFFFFFF ? 0xFFFFFFFF : c.size);
        EXPECT_EQ(field(central, 42, 4), c.offset >= 0xFFFFFFFF ? 0xFFFFFFFF : c.offset);
        const size_t extra = field(central, 30, 2);
        ASSERT_EQ(extra, c.central_extra.empty() ? 0 : 4 + 8 * c.central_extra.size());
        // A central record has 46 fixed bytes; with the name and the 4-byte field head, the first
        // value is at 50 plus the name's length.
        for (size_t i = 0; i < c.central_extra.size(); ++i)
            EXPECT_EQ(field(central, 50 + e.name.size() + 8 * i, 8), c.central_extra[i]);
    }
    // The end: a directory past 4 GiB or 65,535 entries needs the ZIP64 end record and
    // its locator before the classic record, which then says "look there".
    const std::string small = zip_end_records(9, 4000, 500);
    EXPECT_EQ(small.size(), 22u);
    const std::string far = zip_end_records(70000, 5 * G, 500);
    ASSERT_EQ(far.size(), 56u + 20u + 22u);
    EXPECT_EQ(field(far, 0, 4), 0x06064b50u);
    EXPECT_EQ(field(far, 32, 8), 70000u);
    EXPECT_EQ(field(far, 48, 8), 5 * G);
    EXPECT_EQ(field(far, 56, 4), 0x07064b50u);
    // The locator follows the 56-byte end record, and its bytes 8 to 15 say where that record
    // starts: right after the directory, at 5 GiB + 500.
    EXPECT_EQ(field(far, 64, 8), 5 * G + 500);
    // The classic record starts at 56 + 20 = 76. Its entry count and directory offset are all
    // ones, which sends a reader to the ZIP64 record.
    EXPECT_EQ(field(far, 76 + 10, 2), 0xFFFFu);
    EXPECT_EQ(field(far, 76 + 16, 4), 0xFFFFFFFFu);
}

// With the limits lowered, a small file carries every ZIP64 record, and independent
// readers must still find each entry and its CRC.
TEST(ZipRecords, AZip64FileReadsBackInLibzipAndPython) {
    TempDir dir;
    const fs::path path = dir.path() / "z64.zip";
    std::string big;
    for (int i = 0; i < 5000; ++i) big += "row " + std::to_string(i) + "\n";
    {
        posix::Fd fd = create_file(path);
        // big.txt has 43,890 bytes, past the limit of 1000, and three entries are past the limit
        // of 2. The block closes the file before it is read back.
        ZipWriter zip(fd.get(), path, ZipLimits{1000, 2});
        zip.add("small.txt", "tiny", 1);
        zip.add("big.txt", big, 1);
        zip.add("after.txt", "after the big one", 1);
        zip.finish();
    }
    const auto parts = unzip(path);
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts.at("small.txt"), "tiny");
    EXPECT_EQ(parts.at("big.txt"), big);
    EXPECT_EQ(parts.at("after.txt"), "after the big one");
    const std::string command =
        "/usr/bin/python3 -c \"import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
        "assert z.testzip() is None; print(len(z.read('big.txt')))\" " +
        path.string();
    // testzip reads every entry and returns None when all CRCs agree. A failed assert gives a
    // non-zero exit status, which pclose reports.
    FILE* pipe = ::popen(command.c_str(), "r");
    char out[64] = {};
    const size_t n = std::fread(out, 1, sizeof out - 1, pipe);
    EXPECT_EQ(::pclose(pipe), 0);
    EXPECT_EQ(std::string(out, n), std::to_string(big.size()) + "\n");
}

TEST(XlsxPackage, ColumnLettersChangeLengthWhereA1NotationDoes) {
    // The letters count in base 26 without a zero, so length changes after 26 one-letter and 676
    // two-letter names: 701 is ZZ and 702 is AAA. 16383 is the last column of a sheet.
    const std::pair<int64_t, const char*> cases[] = {{0, "A"},     {25, "Z"},     {26, "AA"},
                                                     {51, "AZ"},   {52, "BA"},    {701, "ZZ"},
                                                     {702, "AAA"}, {16383, "XFD"}};
    for (const auto& [col, letters] : cases) EXPECT_EQ(xlsx::column_letters(col), letters) << col;
}

}  // namespace
}  // namespace quorvel::exporter
