// The piles as XLSX sheets through libxlsxwriter: typed cells, texts cut to what a cell
// holds, and the characters XML forbids removed.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xlsxwriter.h>
#include <xlsxwriter/xmlwriter.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <future>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "decimal.h"
#include "errors.h"
#include "export_formats.h"

// The workbook library compresses every part of a workbook through minizip at zlib's
// default level 6, with no option to choose. Level 1 deflates a sheet about three times
// as fast, and a sheet's repetitive XML still shrinks to about a fifth of its size
// (the files are about 30 % larger), so the engine passes every zip entry through here
// and asks for level 1. Only the compressed bytes change: what the workbook holds is the
// same. The definition in the executable takes the place of minizip's for the library's
// calls; minizip's own is found behind it.
extern "C" int zipOpenNewFileInZip4_64(void* file, const char* filename, const void* zipfi,
                                       const void* extrafield_local, unsigned size_extrafield_local,
                                       const void* extrafield_global,
                                       unsigned size_extrafield_global, const char* comment,
                                       int method, int level, int raw, int windowBits, int memLevel,
                                       int strategy, const char* password,
                                       unsigned long crcForCrypting, unsigned long versionMadeBy,
                                       unsigned long flagBase, int zip64) {
    using Open = int (*)(void*, const char*, const void*, const void*, unsigned, const void*,
                         unsigned, const char*, int, int, int, int, int, int, const char*,
                         unsigned long, unsigned long, unsigned long, int);
    static const Open next = reinterpret_cast<Open>(::dlsym(RTLD_NEXT, "zipOpenNewFileInZip4_64"));
    if (!next) return -1;  // ZIP_ERRNO: the library reports the workbook as not written
    constexpr int DEFLATED = 8, FAST = 1;
    if (method == DEFLATED && level != 0) level = FAST;
    return next(file, filename, zipfi, extrafield_local, size_extrafield_local, extrafield_global,
                size_extrafield_global, comment, method, level, raw, windowBits, memLevel, strategy,
                password, crcForCrypting, versionMadeBy, flagBase, zip64);
}

namespace {

// A cell's opening up to its attributes' end, `<c r="B7" s="3"`, into a buffer the thread
// keeps for every cell it writes, so that no cell costs an allocation; the style
// attribute is left out for the default style, as the library leaves it out.
std::string& open_cell(const char* range, int32_t style_index) {
    static thread_local std::string out;
    out.assign("<c r=\"").append(range).append("\"");
    if (style_index) {
        char digits[16];
        const auto end = std::to_chars(digits, digits + sizeof digits, style_index).ptr;
        out.append(" s=\"").append(digits, end).append("\"");
    }
    return out;
}

}  // namespace

// The workbook library names every cell it writes ("B7") through snprintf; this writes
// the same A1 name: the column's letters, then the row counted from 1.
extern "C" void lxw_rowcol_to_cell(char* cell_name, lxw_row_t row, lxw_col_t col) {
    char letters[8];
    int n = 0;
    for (unsigned c = col + 1u; c > 0; c = (c - 1) / 26)
        letters[n++] = static_cast<char>('A' + (c - 1) % 26);
    char* out = cell_name;
    while (n > 0) *out++ = letters[--n];
    out = std::to_chars(out, out + 11, static_cast<uint64_t>(row) + 1).ptr;
    *out = '\0';
}

// The workbook library writes each number cell with fprintf and "%.16G", which formats a
// double through multi-precision arithmetic; on a large pile that was about a quarter
// of the whole export. The executable's definition takes the place of the library's for
// its calls and writes the same text, formatted by std::to_chars (see number_text).
extern "C" void _write_number_cell(lxw_worksheet* self, char* range, int32_t style_index,
                                   lxw_cell* cell) {
    char number[quorvel::exporter::NUMBER_TEXT_MAX];
    const std::string_view value = quorvel::exporter::number_text(cell->u.number, number);
    std::string& text = open_cell(range, style_index);
    text.append("><v>").append(value).append("</v></c>");
    fwrite_unlocked(text.data(), 1, text.size(), self->file);
}

// Each text cell went through fprintf and a fresh escaped copy of the text; the texts of
// a pile seldom hold a character that XML escapes, so this writes the same cell without
// either unless the text has one (needs_xml_escape).
extern "C" void _write_inline_string_cell(lxw_worksheet* self, char* range, int32_t style_index,
                                          lxw_cell* cell) {
    const char* text = cell->u.string;
    char* escaped = nullptr;
    if (quorvel::exporter::needs_xml_escape(text)) text = escaped = lxw_escape_data(text);
    const size_t n = std::strlen(text);
    // As the library does: white space at either end is kept only when the text says so.
    const bool preserve = n > 0 && (std::isspace(static_cast<unsigned char>(text[0])) ||
                                    std::isspace(static_cast<unsigned char>(text[n - 1])));
    std::string& out = open_cell(range, style_index);
    out.append(" t=\"inlineStr\"><is><t");
    if (preserve) out.append(" xml:space=\"preserve\"");
    out.append(">").append(text, n).append("</t></is></c>");
    fwrite_unlocked(out.data(), 1, out.size(), self->file);
    std::free(escaped);
}

namespace quorvel::exporter {

namespace fs = std::filesystem;

bool needs_xml_escape(const char* text) {
    for (const char* c = text; *c; ++c) {
        const unsigned char b = static_cast<unsigned char>(*c);
        if (b < 0x20 || b == '&' || b == '<' || b == '>' || b == '"' || b == '\'') return true;
    }
    return false;
}

std::string_view number_text(double value, char (&out)[NUMBER_TEXT_MAX]) {
    // to_chars with a precision writes what printf's "%.16g" writes in the C locale;
    // "%.16G" differs only in the case of the exponent's letter.
    const auto end =
        std::to_chars(out, out + NUMBER_TEXT_MAX, value, std::chars_format::general, 16).ptr;
    for (char* c = out; c != end; ++c)
        if (*c == 'e') *c = 'E';
    return {out, static_cast<size_t>(end - out)};
}

namespace {

constexpr int64_t DEADLINE_EVERY_ROWS = 1000;

enum class Kind { text, number, integer, date, boolean };

// How a column reaches the sheet, and the SQL that fetches it in that form.
std::pair<Kind, std::string> xlsx_column(const Column& column) {
    const std::string c = q(column.name);
    const std::string& t = column.type;
    if (t == "VARCHAR") return {Kind::text, c};
    if (t == "DATE") return {Kind::date, c};
    if (t == "BOOLEAN") return {Kind::boolean, c};
    if (t.starts_with("DECIMAL") || t == "DOUBLE" || t == "FLOAT" || t == "UBIGINT" ||
        t == "HUGEINT" || t == "UHUGEINT")
        return {Kind::number, "CAST(" + c + " AS DOUBLE)"};
    if (t == "BIGINT" || t == "INTEGER" || t == "SMALLINT" || t == "TINYINT" || t == "UINTEGER" ||
        t == "USMALLINT" || t == "UTINYINT")
        return {Kind::integer, "CAST(" + c + " AS BIGINT)"};
    return {Kind::text, "CAST(" + c + " AS VARCHAR)"};
}

// A text as a cell can hold it: the characters XML 1.0 forbids removed, and cut to the
// longest text a cell takes. `cut` tells whether it had to be cut.
std::string cell_text(std::string_view text, bool& cut) {
    std::string out;
    out.reserve(text.size());
    int64_t chars = 0;
    cut = false;
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (xml_forbidden(c)) continue;
        if (xml_forbidden_nonchar(text, i)) {
            i += 2;
            continue;
        }
        if ((c & 0xC0) != 0x80 && ++chars > EXCEL_MAX_CELL) {
            cut = true;
            break;
        }
        out += static_cast<char>(c);
    }
    return out;
}

class Workbook {
  public:
    Workbook(const fs::path& path, const fs::path& tmpdir, const std::string& sheet)
        : path_(path), tmpdir_(tmpdir.string()) {
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        // Its temporary files go beside the result, never into a small /tmp.
        options.tmpdir = tmpdir_.data();
        book_ = workbook_new_opt(path.c_str(), &options);
        if (!book_) throw FileSystemError(path.string() + ": the workbook could not be created");
        sheet_ = workbook_add_worksheet(book_, sheet.c_str());
        date_format_ = workbook_add_format(book_);
        if (!sheet_ || !date_format_) {
            close_quietly();
            throw FileSystemError(path.string() + ": the worksheet could not be created");
        }
        format_set_num_format(date_format_, "yyyy-mm-dd");
    }
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;
    ~Workbook() { close_quietly(); }

    lxw_worksheet* sheet() { return sheet_; }
    lxw_format* date_format() { return date_format_; }

    void check(lxw_error error) {
        if (error != LXW_NO_ERROR)
            throw FileSystemError(path_.string() + ": " + lxw_strerror(error));
    }
    void close() {
        lxw_workbook* book = std::exchange(book_, nullptr);
        check(workbook_close(book));
    }

  private:
    void close_quietly() {
        if (book_) workbook_close(std::exchange(book_, nullptr));
    }
    fs::path path_;
    std::string tmpdir_;
    lxw_workbook* book_ = nullptr;
    lxw_worksheet* sheet_ = nullptr;
    lxw_format* date_format_ = nullptr;
};

bool hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A spreadsheet reads "_x" with four hexadecimal digits and "_" in a cell's text as the
// character of that code, so such a run written literally has its underscore escaped as
// "_x005F_", which reads back as the underscore itself.
std::string with_literal_escapes(const std::string& text) {
    if (text.find("_x") == std::string::npos) return text;
    std::string out;
    out.reserve(text.size() + 7);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '_' && i + 6 < text.size() && text[i + 1] == 'x' &&
            std::all_of(text.begin() + i + 2, text.begin() + i + 6, hex_digit) &&
            text[i + 6] == '_')
            out += "_x005F";  // with the underscore itself, "_x005F_"
        out += text[i];
    }
    return out;
}

// Whether a text goes into a cell as it is: nothing XML forbids, nothing that reads as an
// escape, and short enough. Most texts are, and skip the copies that the others need.
bool as_is(std::string_view text) {
    if (text.size() > static_cast<size_t>(EXCEL_MAX_CELL)) return false;  // bytes >= characters
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (xml_forbidden(c) || xml_forbidden_nonchar(text, i)) return false;
        if (c == '_' && i + 1 < text.size() && text[i + 1] == 'x') return false;
    }
    return true;
}

// One text cell; returns whether the text had to be cut.
bool put_text(Workbook& book, lxw_row_t row, lxw_col_t col, std::string_view text) {
    if (as_is(text)) {
        // The library wants the text ending in a NUL; one buffer serves every cell.
        static thread_local std::string terminated;
        terminated.assign(text);
        book.check(worksheet_write_string(book.sheet(), row, col, terminated.c_str(), nullptr));
        return false;
    }
    bool cut = false;
    // Cut as the person's text counts, before any escape lengthens it.
    std::string shown = with_literal_escapes(cell_text(text, cut));
    // A string cell is never evaluated, so risky texts and "-" texts stay plain text.
    book.check(worksheet_write_string(book.sheet(), row, col, shown.c_str(), nullptr));
    return cut;
}

void put_value(Workbook& book, lxw_row_t row, lxw_col_t col, Kind kind, duckdb_vector vector,
               idx_t i, int64_t& cut) {
    void* data = duckdb_vector_get_data(vector);
    switch (kind) {
        case Kind::text: {
            duckdb_string_t* s = &static_cast<duckdb_string_t*>(data)[i];
            if (put_text(book, row, col, {duckdb_string_t_data(s), duckdb_string_t_length(*s)}))
                ++cut;
            return;
        }
        case Kind::number: {
            double v = static_cast<double>(static_cast<double*>(data)[i]);
            if (std::isfinite(v))
                book.check(worksheet_write_number(book.sheet(), row, col, v, nullptr));
            else
                put_text(book, row, col, std::isnan(v) ? "nan" : v > 0 ? "inf" : "-inf");
            return;
        }
        case Kind::integer:
            book.check(worksheet_write_number(book.sheet(), row, col,
                                              static_cast<double>(static_cast<int64_t*>(data)[i]),
                                              nullptr));
            return;
        case Kind::boolean:
            book.check(worksheet_write_boolean(book.sheet(), row, col, static_cast<bool*>(data)[i],
                                               nullptr));
            return;
        case Kind::date: {
            duckdb_date d = static_cast<duckdb_date*>(data)[i];
            duckdb_date_struct parts{};
            if (duckdb_is_finite_date(d)) parts = duckdb_from_date(d);
            if (!duckdb_is_finite_date(d) || parts.year < 1900 || parts.year > 9999) {
                // Outside what a spreadsheet's calendar holds: the date as text.
                char text[32];
                std::snprintf(text, sizeof text, "%04d-%02d-%02d", parts.year, parts.month,
                              parts.day);
                put_text(book, row, col, duckdb_is_finite_date(d) ? text : "infinity");
                return;
            }
            lxw_datetime when{parts.year, parts.month, parts.day, 0, 0, 0.0};
            book.check(worksheet_write_datetime(book.sheet(), row, col, &when, book.date_format()));
            return;
        }
    }
}

}  // namespace

bool xml_forbidden(unsigned char c) {
    return c < 0x20 && c != '\t' && c != '\n' && c != '\r';
}

// U+FFFE and U+FFFF (EF BF BE, EF BF BF) at byte i: valid UTF-8 that XML 1.0 forbids
// all the same, so that a sheet holding one could not be opened at all.
bool xml_forbidden_nonchar(std::string_view text, size_t i) {
    return i + 2 < text.size() && static_cast<unsigned char>(text[i]) == 0xEF &&
           static_cast<unsigned char>(text[i + 1]) == 0xBF &&
           (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xBE;
}

Finishing::~Finishing() {
    for (std::future<void>& work : pending_)
        if (work.valid()) work.wait();
}

void Finishing::add(std::function<void()> work) {
    pending_.push_back(std::async(std::launch::async, std::move(work)));
}

void Finishing::wait_all() {
    std::exception_ptr first;
    for (std::future<void>& work : pending_) {
        try {
            work.get();
        } catch (...) {
            if (!first) first = std::current_exception();
        }
    }
    pending_.clear();
    if (first) std::rethrow_exception(first);
}

int64_t write_xlsx(Connection& con, const std::string& view, const std::string& pile,
                   const fs::path& path, const fs::path& tmpdir, Finishing& finishing) {
    std::vector<Column> columns = describe(con, view);
    std::vector<Kind> kinds;
    std::string items;
    for (const Column& column : columns) {
        auto [kind, sql_expr] = xlsx_column(column);
        kinds.push_back(kind);
        items += (items.empty() ? "" : ", ") + sql_expr;
    }
    auto owned = std::make_shared<Workbook>(path, tmpdir, pile);
    Workbook& book = *owned;
    int64_t cut = 0;
    for (size_t c = 0; c < columns.size(); ++c)
        if (put_text(book, 0, static_cast<lxw_col_t>(c), columns[c].name)) ++cut;

    Result rows = con.stream("SELECT " + items + " FROM " + q(view));
    lxw_row_t row = 1;
    int64_t since_check = 0;
    for (;;) {
        DataChunk chunk = rows.fetch_chunk();
        if (!chunk) break;
        idx_t size = chunk.size();
        if (size == 0) break;
        for (idx_t i = 0; i < size; ++i, ++row) {
            if (++since_check >= DEADLINE_EVERY_ROWS) {
                since_check = 0;
                check_deadline();
            }
            for (size_t c = 0; c < columns.size(); ++c) {
                duckdb_vector vector = chunk.vector(c);
                uint64_t* validity = duckdb_vector_get_validity(vector);
                if (validity && !duckdb_validity_row_is_valid(validity, i)) continue;
                put_value(book, row, static_cast<lxw_col_t>(c), kinds[c], vector, i, cut);
            }
        }
    }
    if (const char* error = duckdb_result_error(rows.raw()))
        throw DuckError(error, duckdb_result_error_type(rows.raw()));
    // Compressing the sheet is most of a workbook's cost and needs nothing from the
    // database, so it runs beside the writing of the next pile.
    finishing.add([owned] { owned->close(); });
    return cut;
}

}  // namespace quorvel::exporter
