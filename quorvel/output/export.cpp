#include "export.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "decimal.h"
#include "engine.h"
#include "errors.h"
#include "formula.h"
#include "i18n.h"
#include "isolate.h"
#include "recipe.h"
#include "review.h"
#include "session.h"
#include "smallfile.h"

namespace quorvel::exporter {

namespace fs = std::filesystem;

namespace {

constexpr const char* PILE_NAMES[] = {"matched", "different", "similar_names", "left_only",
                                      "right_only"};
constexpr const char* FORMATS[] = {"csv", "xlsx", "parquet"};
constexpr size_t COPY_CHUNK = 1048576;
constexpr int64_t DEADLINE_EVERY_ROWS = 1000;
// An earlier summary.json larger than this is no summary the engine wrote.
constexpr size_t MAX_EARLIER_SUMMARY = 64u << 20;

std::function<void()>& deadline_hook() {
    static std::function<void()> hook;
    return hook;
}

void check_deadline() {
    isolate::check_deadline();
    if (const auto& hook = deadline_hook()) hook();
}

FileSystemError fs_error(const fs::path& path, int err) {
    return FileSystemError(path.string() + ": " + std::strerror(err));
}

class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    // Closing a written file can report a failed write (a full disk over NFS, say).
    void close(const fs::path& path) {
        int fd = std::exchange(fd_, -1);
        if (::close(fd) != 0) throw fs_error(path, errno);
    }

  private:
    int fd_;
};

Fd create_file(const fs::path& path) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) throw fs_error(path, errno);
    return Fd(fd);
}

void write_all_bytes(int fd, const char* data, size_t size, const fs::path& path) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw fs_error(path, errno);
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
}

void write_file(const fs::path& path, std::string_view content) {
    Fd fd = create_file(path);
    write_all_bytes(fd.get(), content.data(), content.size(), path);
    fd.close(path);
}

// Removes a file when the scope ends, whatever happened.
struct RemoveOnExit {
    fs::path path;
    ~RemoveOnExit() { ::unlink(path.c_str()); }
};

// ---- the pile's columns ----

struct Column {
    std::string name;
    std::string type;  // as DuckDB names it: VARCHAR, DECIMAL(18,4), DATE, BIGINT, ...
};

std::vector<Column> describe(Connection& con, const std::string& view) {
    Result res = con.query("DESCRIBE SELECT * FROM " + q(view));
    std::vector<Column> columns;
    for (idx_t row = 0; row < res.row_count(); ++row)
        columns.push_back({res.text(0, row).value_or(""), res.text(1, row).value_or("")});
    return columns;
}

int64_t pile_rows(Results& r, const std::string& pile, const std::string& view) {
    if (auto it = r.summary.find(pile); it != r.summary.end() && it->is_number_integer())
        return it->get<int64_t>();
    return std::stoll(r.con->scalar("SELECT count(*) FROM " + q(view)).value_or("0"));
}

// ---- CSV ----

// The pile with every risky text and header given a leading quote.
std::string safe_select(Connection& con, const std::string& view) {
    std::string items;
    for (const Column& column : describe(con, view)) {
        if (!items.empty()) items += ", ";
        std::string c = q(column.name);
        std::string alias = q(formula::neutralise(column.name));
        if (column.type == "VARCHAR")
            items += "CASE WHEN " + formula::sql(c) + " THEN '''' || " + c + " ELSE " + c +
                     " END AS " + alias;
        else
            items += c + " AS " + alias;
    }
    return "SELECT " + items + " FROM " + q(view);
}

// The part file after the byte-order mark, streamed so that no pile is held in memory.
void copy_with_bom(const fs::path& part, const fs::path& target) {
    Fd in(::open(part.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) throw fs_error(part, errno);
    Fd out = create_file(target);
    write_all_bytes(out.get(), "\xEF\xBB\xBF", 3, target);
    std::vector<char> buffer(COPY_CHUNK);
    for (;;) {
        check_deadline();
        ssize_t n = ::read(in.get(), buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            throw fs_error(part, errno);
        }
        if (n == 0) break;
        write_all_bytes(out.get(), buffer.data(), static_cast<size_t>(n), target);
    }
    out.close(target);
}

void write_csv(Connection& con, const std::string& view, const fs::path& path, bool bom) {
    const std::string query = safe_select(con, view);
    const auto copy = [&](const fs::path& to) {
        con.exec("COPY (" + query + ") TO " + lit(to.string()) + " (HEADER, DELIMITER ',')");
    };
    if (!bom) {
        copy(path);
        return;
    }
    // DuckDB's COPY has no byte-order-mark option and truncates a file it is asked to
    // append to, so the mark goes in front of a finished copy.
    fs::path part = path;
    part += ".part";
    RemoveOnExit remove{part};
    copy(part);
    copy_with_bom(part, path);
}

// ---- Parquet ----

void write_parquet(Connection& con, const std::string& view, const fs::path& path) {
    con.exec("COPY " + q(view) + " TO " + lit(path.string()) + " (FORMAT parquet)");
}

// ---- XLSX ----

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

// One text cell; returns whether the text had to be cut.
bool put_text(Workbook& book, lxw_row_t row, lxw_col_t col, std::string_view text) {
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

// Returns the number of cells that were cut.
int64_t write_xlsx(Connection& con, const std::string& view, const std::string& pile,
                   const fs::path& path, const fs::path& tmpdir) {
    std::vector<Column> columns = describe(con, view);
    std::vector<Kind> kinds;
    std::string items;
    for (const Column& column : columns) {
        auto [kind, sql_expr] = xlsx_column(column);
        kinds.push_back(kind);
        items += (items.empty() ? "" : ", ") + sql_expr;
    }
    Workbook book(path, tmpdir, pile);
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
    book.close();
    return cut;
}

// ---- JSON files ----

std::string summary_text(const Results& r,
                         const nlohmann::ordered_map<std::string, std::string>& files,
                         const std::optional<Inputs>& inputs) {
    Json doc = Json::object();
    doc["recipe"] = r.recipe;
    doc["summary"] = r.summary;
    doc["warnings"] = r.warnings;
    Json listed = Json::object();
    for (const auto& [key, name] : files) listed[key] = name;
    doc["files"] = listed;
    if (inputs) {
        doc["inputs"] = {{"left", fs::absolute(inputs->left).string()},
                         {"right", fs::absolute(inputs->right).string()}};
    }
    return doc.dump(2, ' ', true, Json::error_handler_t::replace) + "\n";
}

std::string review_text(const Json& review) {
    return review.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

// ---- the folder ----

void guard_inputs(const fs::path& out_dir, const std::optional<Inputs>& inputs) {
    if (!inputs) return;
    for (const fs::path& input : {inputs->left, inputs->right}) {
        for (const std::string& name : all_outputs()) {
            std::error_code ec;
            const fs::path candidate = out_dir / name;
            if (!fs::exists(candidate, ec) || !fs::exists(input, ec)) continue;
            if (fs::equivalent(candidate, input, ec) && !ec) {
                throw LoadError(
                    i18n::tr("{file} is one of the files being reconciled, and a results file "
                             "has the same name. Choose another results folder.",
                             {{"file", input.filename().string()}}));
            }
        }
    }
}

// The files an earlier run listed in its summary.json; only these are ever removed.
std::vector<std::string> earlier_files(const fs::path& out_dir) {
    std::vector<std::string> names;
    try {
        Json doc =
            Json::parse(smallfile::read_small_text(out_dir / "summary.json", MAX_EARLIER_SUMMARY));
        const auto& known = all_outputs();
        if (!doc.is_object() || !doc.contains("files") || !doc["files"].is_object()) return names;
        for (const auto& [key, value] : doc["files"].items()) {
            if (!value.is_string()) continue;
            std::string name = value.get<std::string>();
            if (std::find(known.begin(), known.end(), name) != known.end()) names.push_back(name);
        }
    } catch (const std::exception&) {
        names.clear();
    }
    return names;
}

fs::path results_folder(const fs::path& out_dir) {
    std::error_code ec;
    fs::create_directories(out_dir, ec);
    if (ec) throw FileSystemError(out_dir.string() + ": " + ec.message());
    if (!fs::is_directory(out_dir, ec)) throw fs_error(out_dir, ENOTDIR);
    return out_dir;
}

struct Staged {
    nlohmann::ordered_map<std::string, std::string> files;  // key -> file name
};

Staged write_all(Results& r, const fs::path& staging, std::string_view fmt, bool bom,
                 const std::optional<Inputs>& inputs) {
    Staged staged;
    Connection& con = *r.con;
    for (const auto& [pile, view] : r.tables) {
        check_deadline();
        int64_t n = pile_rows(r, pile, view);
        std::string name;
        if (fmt == "parquet") {
            name = pile + ".parquet";
            write_parquet(con, view, staging / name);
        } else if (fmt == "xlsx" && n < EXCEL_MAX_ROWS) {
            name = pile + ".xlsx";
            int64_t cut = write_xlsx(con, view, pile, staging / name, staging);
            if (cut > 0) {
                r.warnings.push_back(i18n::tr(
                    "{n} cell(s) in '{pile}' were longer than Excel allows ({max} characters) "
                    "and were cut; the CSV or Parquet format keeps them whole.",
                    {{"n", i18n::num(cut)}, {"pile", pile}, {"max", i18n::num(EXCEL_MAX_CELL)}}));
            }
        } else {
            if (fmt == "xlsx") {
                r.warnings.push_back(
                    i18n::tr("'{pile}' has {n} rows — too many for Excel, written as CSV instead.",
                             {{"pile", pile}, {"n", i18n::num(n)}}));
            }
            name = pile + ".csv";
            write_csv(con, view, staging / name, bom);
        }
        staged.files[pile] = name;
    }

    check_deadline();
    Json review = r.review ? r.review() : Json::object();
    check_deadline();
    write_file(staging / "review.json", review_text(review));

    staged.files["summary"] = "summary.json";
    staged.files["review"] = "review.json";
    write_file(staging / "summary.json", summary_text(r, staged.files, inputs));
    write_file(staging / "report.html",
               render_report(r, REPORT_SAMPLE, r.review ? &review : nullptr));
    staged.files["report"] = "report.html";
    return staged;
}

// summary.json goes last: it is the index readers start from, so it never names a file
// that is not in place yet.
std::vector<std::string> move_order(const Staged& staged) {
    std::vector<std::string> names;
    for (const auto& [key, name] : staged.files)
        if (name != "summary.json") names.push_back(name);
    names.push_back("summary.json");
    return names;
}

void move_into_place(const fs::path& staging, const fs::path& out_dir,
                     const std::vector<std::string>& names) {
    // A folder in a file's place would stop the moves half-way; find it before any move.
    for (const std::string& name : names) {
        struct stat st {};
        if (::lstat((out_dir / name).c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            throw fs_error(out_dir / name, EISDIR);
    }
    for (const std::string& name : names) {
        if (::rename((staging / name).c_str(), (out_dir / name).c_str()) != 0)
            throw fs_error(out_dir / name, errno);
    }
}

// ---- report.html ----

namespace report {

constexpr const char* POLICY =
    "default-src 'none'; style-src 'unsafe-inline'; base-uri 'none'; form-action 'none'";

// Colours never rely on red against green: matched is blue, different amber, one side
// magenta.
constexpr const char* STYLE =
    R"css(:root{--bg:#F7F7F2;--card:#fff;--ink:#16202A;--muted:#56616C;--line:#D9D9CE;--ok:#0A6EA8;--warn:#A35400;--bad:#A63D82}
@media (prefers-color-scheme: dark){:root{--bg:#12171C;--card:#1A2128;--ink:#ECE8DF;--muted:#9AA5B1;--line:#2E3741;--ok:#5BB3E6;--warn:#F0B04A;--bad:#E58CC0}}
body{margin:0;background:var(--bg);color:var(--ink);font:15px/1.5 "IBM Plex Sans","Segoe UI",system-ui,sans-serif}
.verdict{font-size:21px;font-weight:700;margin:0 0 10px;line-height:1.3}
.findings{list-style:none;margin:0;padding:0;display:grid;gap:8px}
.f{border:1px solid var(--line);border-left:4px solid var(--muted);border-radius:6px;padding:8px 12px}
.f.warn{border-left-color:var(--warn)}
.f.bad{border-left-color:var(--bad)}
.fh{display:flex;justify-content:space-between;gap:16px;flex-wrap:wrap}
.f ul{margin:4px 0 0;padding-left:18px}
.amt{font-variant-numeric:tabular-nums;font-weight:600;white-space:nowrap}
main{max-width:1100px;margin:0 auto;padding:16px}
.card{background:var(--card);border:1px solid var(--line);border-radius:10px;padding:16px;margin-bottom:16px}
.grid{display:grid;grid-template-columns:repeat(auto-fit,minmax(180px,1fr));gap:12px}
.n{font-size:28px;font-weight:700}
.ok{color:var(--ok)}
.warn{color:var(--warn)}
.bad{color:var(--bad)}
.muted{color:var(--muted)}
table{border-collapse:collapse;width:100%;font-size:13px}
th,td{text-align:left;padding:6px;border-bottom:1px solid var(--line);white-space:nowrap}
td.num{text-align:right;font-variant-numeric:tabular-nums}
.wrap{overflow-x:auto}
h1.title{margin:0 0 4px;font-size:20px}
table.bridge td:first-child{white-space:normal}
)css";

// HTML-escaped text; control characters and U+FFFE/U+FFFF, which no HTML or XML text
// may hold, are left out so that a stray byte in the data cannot spoil the page.
std::string esc(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (xml_forbidden(static_cast<unsigned char>(c))) continue;
        if (xml_forbidden_nonchar(text, i)) {
            i += 2;
            continue;
        }
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// An amount for people: two decimals in the active language, an en dash for none.
std::string money(const std::optional<std::string>& value) {
    if (!value) return "\u2013";
    return i18n::num(std::string_view(*value), 2);
}

std::optional<std::string> amount_of(const Json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_number_integer()) return std::to_string(value.get<int64_t>());
    if (value.is_number()) {
        if (auto exact = recipe::exact_decimal(value.get<double>())) return exact->to_string();
    }
    return std::nullopt;
}

std::optional<std::string> amount_at(const Json& object, const char* key) {
    if (!object.is_object() || !object.contains(key)) return std::nullopt;
    return amount_of(object[key]);
}

std::string text_at(const Json& object, const char* key) {
    if (!object.is_object() || !object.contains(key) || !object[key].is_string()) return "";
    return object[key].get<std::string>();
}

int64_t count_at(const Json& object, const std::string& key) {
    if (!object.is_object() || !object.contains(key) || !object[key].is_number_integer()) return 0;
    return object[key].get<int64_t>();
}

std::string rows_text(int64_t n) {
    return i18n::tr("{n} rows", {{"n", i18n::num(n)}});
}

void head(std::ostringstream& html, const Results& r) {
    html << "<!doctype html><html lang=\"" << esc(i18n::lang()) << "\"><head>"
         << "<meta charset=\"utf-8\" />"
         << "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\" />"
         << "<meta http-equiv=\"Content-Security-Policy\" content=\"" << esc(POLICY) << "\" />"
         << "<title>" << esc(i18n::tr("Reconciliation")) << " \u00b7 " << esc(r.recipe_name)
         << "</title><style>" << STYLE << "</style></head><body><main>\n";
}

void title_card(std::ostringstream& html, const Results& r) {
    html << "<div class=\"card\"><h1 class=\"title\">" << esc(r.recipe_name) << "</h1>"
         << "<div class=\"muted\">" << esc(r.left.label) << ": " << esc(r.left.file_name) << " ("
         << esc(rows_text(count_at(r.summary, "left_rows"))) << ") \u00b7 " << esc(r.right.label)
         << ": " << esc(r.right.file_name) << " ("
         << esc(rows_text(count_at(r.summary, "right_rows"))) << ")</div></div>\n";
}

void review_card(std::ostringstream& html, const Json& review) {
    html << "<div class=\"card review\"><p class=\"verdict\">" << esc(text_at(review, "verdict"))
         << "</p>";
    const Json empty = Json::array();
    const Json& findings =
        review.contains("findings") && review["findings"].is_array() ? review["findings"] : empty;
    const Json& notes =
        review.contains("notes") && review["notes"].is_array() ? review["notes"] : empty;
    const bool remainder = review.contains("remainder") && review["remainder"].is_object();
    if (findings.empty() && notes.empty() && !remainder) {
        html << "</div>\n";
        return;
    }
    html << "<ul class=\"findings\">";
    for (const Json& finding : findings) {
        const std::string pile = text_at(finding, "pile");
        const char* tone = pile == "different" || pile == "similar_names" ? " warn"
                           : pile == "left_only" || pile == "right_only"  ? " bad"
                                                                          : "";
        html << "<li class=\"f" << tone << "\"><div class=\"fh\"><b>"
             << esc(text_at(finding, "title")) << "</b>";
        if (auto amount = amount_at(finding, "amount"))
            html << "<span class=\"amt\">" << esc(money(amount)) << "</span>";
        html << "</div>";
        if (finding.contains("patterns") && finding["patterns"].is_array() &&
            !finding["patterns"].empty()) {
            html << "<ul>";
            for (const Json& pattern : finding["patterns"]) {
                html << "<li>" << esc(text_at(pattern, "text"));
                if (std::string hint = text_at(pattern, "hint"); !hint.empty())
                    html << " <span class=\"muted\">" << esc(hint) << "</span>";
                html << "</li>";
            }
            html << "</ul>";
        }
        html << "</li>";
    }
    for (const Json& note : notes) {
        html << "<li class=\"f\"><div class=\"fh\">" << esc(text_at(note, "text")) << "</div>";
        if (std::string hint = text_at(note, "hint"); !hint.empty())
            html << "<div class=\"muted\">" << esc(hint) << "</div>";
        html << "</li>";
    }
    if (remainder)
        html << "<li class=\"f\"><div class=\"fh\">" << esc(text_at(review["remainder"], "text"))
             << "</div></li>";
    html << "</ul></div>\n";
}

void count_cards(std::ostringstream& html, const Results& r) {
    const bool name_pair = r.tables.find("similar_names") != r.tables.end();
    const struct {
        std::string label;
        int64_t n;
        const char* tone;
    } cards[] = {
        {i18n::tr("Matched"), count_at(r.summary, "matched"), "ok"},
        {i18n::tr("Matched but different"), count_at(r.summary, "different"), "warn"},
        {i18n::tr("Paired by similar name, check each"),
         name_pair ? count_at(r.summary, "similar_names") : 0, "warn"},
        {i18n::tr("Only in {label}", {{"label", r.left.label}}), count_at(r.summary, "left_only"),
         "bad"},
        {i18n::tr("Only in {label}", {{"label", r.right.label}}), count_at(r.summary, "right_only"),
         "bad"},
    };
    html << "<div class=\"grid\">";
    for (const auto& card : cards)
        html << "<div class=\"card\"><div class=\"n " << card.tone << "\">"
             << esc(i18n::num(card.n)) << "</div><div>" << esc(card.label) << "</div></div>";
    html << "</div>\n";
}

void notes_card(std::ostringstream& html, const Results& r) {
    if (r.warnings.empty()) return;
    html << "<div class=\"card\"><b>" << esc(i18n::tr("Notes")) << "</b><ul>";
    for (const std::string& warning : r.warnings) html << "<li>" << esc(warning) << "</li>";
    html << "</ul></div>\n";
}

std::optional<std::string> gap_of(const Json& bridge) {
    auto left = amount_at(bridge, "left_total");
    auto right = amount_at(bridge, "right_total");
    if (!left || !right) return std::nullopt;
    try {
        auto a = Decimal::parse(*left);
        auto b = Decimal::parse(*right);
        if (a && b) return (*a - *b).to_string();
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

void bridge_card(std::ostringstream& html, const Results& r) {
    if (!r.summary.contains("bridge") || !r.summary["bridge"].is_object()) return;
    const Json& bridge = r.summary["bridge"];
    html << "<div class=\"card\"><b>" << esc(i18n::tr("Why the totals differ")) << "</b> "
         << "<span class=\"muted\">("
         << esc(i18n::tr("{left} vs {right}", {{"left", text_at(bridge, "left_column")},
                                               {"right", text_at(bridge, "right_column")}}));
    if (std::string currency = text_at(bridge, "currency"); !currency.empty())
        html << esc(i18n::tr(", in {currency}", {{"currency", currency}}));
    html << ")</span><table class=\"bridge\">";
    // Each part of the gap shows with the one sign it adds to left - right, and a word
    // says which side it makes higher, so a negative part never reads as a double minus.
    const auto row = [&](const std::string& label, const std::string& amount, bool bold,
                         const std::string& way) {
        html << "<tr><td>" << (bold ? "<b>" : "") << esc(label) << (bold ? "</b>" : "")
             << "</td><td class=\"num\">" << (bold ? "<b>" : "") << esc(amount)
             << (bold ? "</b>" : "") << "</td><td class=\"muted\">" << esc(way) << "</td></tr>";
    };
    const review::GapParts parts = review::gap_parts(bridge);
    const auto part = [&](const std::string& label, const Decimal& amount) {
        row(label, i18n::num(amount, 2), false,
            review::direction(amount, r.left.label, r.right.label));
    };
    row(i18n::tr("{label} total", {{"label", r.left.label}}),
        money(amount_at(bridge, "left_total")), false, "");
    row(i18n::tr("{label} total", {{"label", r.right.label}}),
        money(amount_at(bridge, "right_total")), false, "");
    const std::optional<std::string> gap = gap_of(bridge);
    row(i18n::tr("Gap"), money(gap), true,
        gap ? review::direction(parts.gap, r.left.label, r.right.label) : "");
    part(i18n::tr("\u2026 from differences on matched rows"), parts.on_matched);
    part(i18n::tr("\u2026 from rows only in {label}", {{"label", r.left.label}}), parts.left_only);
    part(i18n::tr("\u2026 from rows only in {label}", {{"label", r.right.label}}),
         parts.right_only);
    html << "</table>";
    if (r.summary.contains("fx") && r.summary["fx"].is_object()) {
        const Json& fx = r.summary["fx"];
        std::string how;
        for (const auto& [key, side] : {std::pair{"left", &r.left}, std::pair{"right", &r.right}}) {
            if (!fx.contains(key) || !fx[key].is_object()) continue;
            if (!how.empty()) how += "; ";
            how += side->label + ": " + text_at(fx[key], "conversion");
        }
        const std::string currency = text_at(fx, "currency");
        html << "<p class=\"muted\">"
             << esc(i18n::tr("Amounts converted to {currency} before comparing ({how}); the other "
                             "file is taken to be in {currency} already. Rows without a rate are "
                             "not in these totals.",
                             {{"currency", currency}, {"how", how}}))
             << "</p>";
    }
    html << "</div>\n";
}

// Headers that a summed side builds from its label, as sentences of the active language.
std::map<std::string, std::string> label_headers(const Results& r) {
    std::map<std::string, std::string> extra;
    for (const SideView* side : {&r.left, &r.right}) {
        if (!side->summed) continue;
        extra[side->label + ": key"] = i18n::tr("{label}: key", {{"label", side->label}});
        extra[side->label + ": rows combined"] =
            i18n::tr("{label}: rows combined", {{"label", side->label}});
    }
    return extra;
}

std::string pile_title(const Results& r, const std::string& pile) {
    if (pile == "different") return i18n::tr("Matched but different");
    if (pile == "similar_names") return i18n::tr("Paired by similar name, check each");
    if (pile == "left_only") return i18n::tr("Only in {label}", {{"label", r.left.label}});
    return i18n::tr("Only in {label}", {{"label", r.right.label}});
}

bool is_amount_type(duckdb_type type) {
    return type == DUCKDB_TYPE_DECIMAL || type == DUCKDB_TYPE_DOUBLE || type == DUCKDB_TYPE_FLOAT;
}

void pile_card(std::ostringstream& html, const Results& r, const std::string& pile,
               const std::string& view, int64_t sample,
               const std::map<std::string, std::string>& extra) {
    const int64_t total = count_at(r.summary, pile);
    Result rows = r.con->query("SELECT * FROM " + q(view) + " LIMIT " +
                               std::to_string(std::max<int64_t>(0, sample)));
    const idx_t columns = rows.column_count();
    html << "<div class=\"card\"><b>" << esc(pile_title(r, pile))
         << "</b><div class=\"wrap\"><table><tr>";
    std::vector<bool> method_column(columns), amount_column(columns);
    for (idx_t c = 0; c < columns; ++c) {
        const std::string name = rows.column_name(c);
        method_column[c] = name == "Matched by";
        amount_column[c] = is_amount_type(rows.column_type(c));
        html << "<th>" << esc(i18n::display_header(name, extra)) << "</th>";
    }
    html << "</tr>";
    for (idx_t row = 0; row < rows.row_count(); ++row) {
        html << "<tr>";
        for (idx_t c = 0; c < columns; ++c) {
            auto value = rows.text(c, row);
            if (!value)
                html << "<td></td>";
            else if (amount_column[c])
                html << "<td class=\"num\">" << esc(money(value)) << "</td>";
            else if (method_column[c])
                html << "<td>" << esc(i18n::display_method(*value)) << "</td>";
            else
                html << "<td>" << esc(*value) << "</td>";
        }
        html << "</tr>";
    }
    html << "</table></div>";
    const int64_t shown = static_cast<int64_t>(rows.row_count());
    if (total > shown) {
        html << "<p class=\"muted\">"
             << esc(i18n::tr(
                    "Showing {shown} of {total}. Full list in the {pile} file.",
                    {{"shown", i18n::num(shown)}, {"total", i18n::num(total)}, {"pile", pile}}))
             << "</p>";
    }
    html << "</div>\n";
}

}  // namespace report

SideView side_view(const engine::Side& side) {
    return {side.label, side.info.path.filename().string(), side.aggregated};
}

}  // namespace

namespace detail {
void set_deadline_hook(std::function<void()> hook) {
    deadline_hook() = std::move(hook);
}
}  // namespace detail

const std::vector<std::string>& all_outputs() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const char* pile : PILE_NAMES)
            for (const char* ext : FORMATS) out.push_back(std::string(pile) + "." + ext);
        out.insert(out.end(), {"summary.json", "review.json", "report.html"});
        return out;
    }();
    return names;
}

Written write_results(Results& r, const fs::path& out_dir, std::string_view fmt,
                      const std::optional<Inputs>& inputs, bool bom) {
    if (std::find(std::begin(FORMATS), std::end(FORMATS), fmt) == std::end(FORMATS))
        throw std::invalid_argument("unknown results format: " + std::string(fmt));
    if (!r.con) throw std::invalid_argument("results without a connection");

    const fs::path folder = results_folder(out_dir);
    guard_inputs(folder, inputs);
    const std::vector<std::string> earlier = earlier_files(folder);

    const fs::path staging = session::make_folder(".quorvel-", folder);
    Staged staged;
    try {
        staged = write_all(r, staging, fmt, bom, inputs);
        check_deadline();
        move_into_place(staging, folder, move_order(staged));
    } catch (const DuckError& e) {
        std::error_code ignored;
        fs::remove_all(staging, ignored);
        // A query interrupted at the deadline is the time limit, not a database failure.
        isolate::raise_if_expired(e);
        throw;
    } catch (...) {
        std::error_code ignored;
        fs::remove_all(staging, ignored);
        throw;
    }
    std::error_code ignored;
    fs::remove_all(staging, ignored);

    std::set<std::string> written;
    Written out;
    for (const auto& [key, name] : staged.files) {
        written.insert(name);
        out[key] = folder / name;
    }
    for (const std::string& name : earlier) {
        // A file that cannot be deleted (or is a folder) simply stays.
        if (!written.contains(name)) ::unlink((folder / name).c_str());
    }
    return out;
}

Results from_reconciliation(const engine::Result& result) {
    Results r;
    r.con = result.con;
    r.recipe_name = result.recipe.name;
    r.recipe = result.recipe.to_dict();
    r.left = side_view(result.left);
    r.right = side_view(result.right);
    r.summary = result.summary;
    r.warnings = result.warnings;
    for (const auto& [pile, view] : result.tables) r.tables[pile] = view;
    r.review = [&result] { return review::build(result); };
    return r;
}

Written write_results(engine::Result& result, const fs::path& out_dir, std::string_view fmt,
                      const std::optional<Inputs>& inputs, bool bom) {
    Results r = from_reconciliation(result);
    Written written = write_results(r, out_dir, fmt, inputs, bom);
    result.warnings = std::move(r.warnings);
    return written;
}

std::string render_report(const Results& r, int64_t sample, const Json* review) {
    using namespace report;
    std::ostringstream html;
    head(html, r);
    title_card(html, r);
    if (review && review->is_object()) review_card(html, *review);
    count_cards(html, r);
    notes_card(html, r);
    bridge_card(html, r);
    const auto extra = label_headers(r);
    for (const char* pile : PILE_NAMES) {
        if (std::string_view(pile) == "matched") continue;
        auto it = r.tables.find(pile);
        if (it == r.tables.end() || count_at(r.summary, pile) == 0) continue;
        pile_card(html, r, pile, it->second, sample, extra);
    }
    html << "</main></body></html>\n";
    return html.str();
}

}  // namespace quorvel::exporter
