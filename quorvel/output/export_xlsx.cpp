// The piles as XLSX workbooks, written by the engine itself: the sheet's rows formatted
// straight from DuckDB's chunks and deflated on several threads, and the package around
// them in the bytes libxlsxwriter wrote (xlsx_package), so that only the compressed bytes
// differ from the workbooks the engine wrote through that library before.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <deque>
#include <exception>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

#include "command_limits.h"
#include "errors.h"
#include "export_formats.h"
#include "utf8.h"
#include "xlsx_package.h"
#include "zip_writer.h"

namespace quorvel::exporter {

namespace fs = std::filesystem;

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
// What a sheet holds: 1,048,576 rows of 16,384 columns (A to XFD).
constexpr int64_t SHEET_ROWS = 1048576, SHEET_COLUMNS = 16384;
// ISA-L's level 1 deflates a sheet's XML at about 1.7 GB/s on one thread to about a
// seventh of its size, smaller than zlib's level 1; level 3 saves another 7 % of the
// file at more than three times the time.
constexpr int DEFLATE_LEVEL = 1;
// The date format's index among the workbook's cell formats (0 is the default).
constexpr std::string_view DATE_STYLE = "1";

using Kind = SheetKind;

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

// Excel's serial day number: days since 1899-12-30, where Excel counts a 29 February
// 1900 that never was, so that days before March 1900 are one fewer.
int64_t excel_serial(int32_t days_since_1970) {
    constexpr int32_t MARCH_1900 = -25508;  // 1900-03-01
    return days_since_1970 + 25569 - (days_since_1970 < MARCH_1900 ? 1 : 0);
}

// One pile's sheet as XML, a chunk of rows at a time, on any thread. Cells are written as
// libxlsxwriter wrote them: `<c r="B7" ...>`, texts inline, an empty text as no cell at
// all and a row without a cell left out.
class SheetFormat {
  public:
    SheetFormat(std::vector<Kind> kinds, fs::path path)
        : kinds_(std::move(kinds)), path_(std::move(path)) {
        for (size_t c = 0; c < kinds_.size(); ++c)
            letters_.push_back(xlsx::column_letters(static_cast<int64_t>(c)));
    }

    // What a piece of the sheet held besides its XML.
    struct Found {
        int64_t cut = 0;  // texts cut to a cell's limit
        bool dates = false;
        xlsx::Extent cells;
    };

    void header(const std::vector<Column>& columns, std::string& xml, Found& found) const {
        Row row(0);
        const size_t start = xml.size();
        begin_row(row, xml);
        bool any = false;
        for (size_t c = 0; c < columns.size(); ++c) {
            if (!text_cell(xml, c, row, columns[c].name, found.cut)) continue;
            found.cells.add(0, static_cast<int64_t>(c));
            any = true;
        }
        end_row(any, start, xml);
    }

    void rows(const DataChunk& chunk, int64_t first_row, std::string& xml, Found& found) const {
        const size_t columns = kinds_.size();
        std::vector<void*> data(columns);
        std::vector<uint64_t*> validity(columns);
        for (size_t c = 0; c < columns; ++c) {
            duckdb_vector vector = chunk.vector(c);
            data[c] = duckdb_vector_get_data(vector);
            validity[c] = duckdb_vector_get_validity(vector);
        }
        const idx_t size = chunk.size();
        for (idx_t i = 0; i < size; ++i) {
            const Row row(first_row + static_cast<int64_t>(i));
            const size_t start = xml.size();
            begin_row(row, xml);
            int64_t first_col = -1, last_col = -1;
            for (size_t c = 0; c < columns; ++c) {
                if (validity[c] && !duckdb_validity_row_is_valid(validity[c], i)) continue;
                if (!value_cell(xml, c, row, data[c], i, found)) continue;
                if (first_col < 0) first_col = static_cast<int64_t>(c);
                last_col = static_cast<int64_t>(c);
            }
            end_row(first_col >= 0, start, xml);
            if (first_col >= 0) {
                found.cells.add(row.number, first_col);
                found.cells.add(row.number, last_col);
            }
        }
    }

  private:
    // A row's number from 0, and as the sheet names it, from 1.
    struct Row {
        explicit Row(int64_t n) : number(n) {
            length = static_cast<size_t>(std::to_chars(text, text + sizeof text, n + 1).ptr - text);
        }
        int64_t number;
        char text[24];
        size_t length;
        std::string_view name() const { return {text, length}; }
    };

    static void begin_row(const Row& row, std::string& xml) {
        xml += "<row r=\"";
        xml += row.name();
        xml += "\">";
    }
    static void end_row(bool any, size_t start, std::string& xml) {
        if (any)
            xml += "</row>";
        else
            xml.resize(start);
    }

    void open_cell(std::string& xml, size_t col, const Row& row) const {
        xml += "<c r=\"";
        xml += letters_[col];
        xml += row.name();
        xml += '"';
    }

    void number_cell(std::string& xml, size_t col, const Row& row, double value) const {
        char number[NUMBER_TEXT_MAX];
        open_cell(xml, col, row);
        xml += "><v>";
        xml += number_text(value, number);
        xml += "</v></c>";
    }

    // Returns whether a cell was written: a text that ends up empty leaves none.
    bool text_cell(std::string& xml, size_t col, const Row& row, std::string_view text,
                   int64_t& cut) const {
        std::string changed;
        if (!as_is(text)) {
            bool was_cut = false;
            // Cut as the person's text counts, before any escape lengthens it.
            changed = with_literal_escapes(cell_text(text, was_cut));
            if (was_cut) ++cut;
            // The escapes can take a cut text past the limit again; a spreadsheet refuses
            // such a cell, and the workbook is refused as the library refused it.
            if (utf8::count_chars(changed) > static_cast<size_t>(EXCEL_MAX_CELL))
                throw FileSystemError(path_.string() +
                                      ": String exceeds Excel's limit of 32,767 characters.");
            text = changed;
        }
        if (text.empty()) return false;
        open_cell(xml, col, row);
        xml += " t=\"inlineStr\"><is><t";
        // White space at either end is kept only when the text says so; a carriage
        // return goes in as an escape, which is no white space.
        const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
        if (space(text.front()) || space(text.back())) xml += " xml:space=\"preserve\"";
        xml += '>';
        size_t from = 0;
        for (size_t at; (at = text.find_first_of("&<>\r", from)) != std::string_view::npos;
             from = at + 1) {
            xml.append(text, from, at - from);
            switch (text[at]) {
                case '&':
                    xml += "&amp;";
                    break;
                case '<':
                    xml += "&lt;";
                    break;
                case '>':
                    xml += "&gt;";
                    break;
                default:
                    xml += "_x000D_";
                    break;  // as the library writes a control character
            }
        }
        xml.append(text, from);
        xml += "</t></is></c>";
        return true;
    }

    // A text the engine makes (a date out of range, "nan"), never cut.
    bool made_text_cell(std::string& xml, size_t col, const Row& row, std::string_view text) const {
        int64_t never = 0;
        return text_cell(xml, col, row, text, never);
    }

    bool value_cell(std::string& xml, size_t col, const Row& row, void* data, idx_t i,
                    Found& found) const {
        switch (kinds_[col]) {
            case Kind::text: {
                duckdb_string_t* s = &static_cast<duckdb_string_t*>(data)[i];
                return text_cell(xml, col, row,
                                 {duckdb_string_t_data(s), duckdb_string_t_length(*s)}, found.cut);
            }
            case Kind::number: {
                const double v = static_cast<double*>(data)[i];
                if (!std::isfinite(v))
                    return made_text_cell(xml, col, row,
                                          std::isnan(v) ? "nan"
                                          : v > 0       ? "inf"
                                                        : "-inf");
                number_cell(xml, col, row, v);
                return true;
            }
            case Kind::integer:
                number_cell(xml, col, row, static_cast<double>(static_cast<int64_t*>(data)[i]));
                return true;
            case Kind::boolean:
                open_cell(xml, col, row);
                xml +=
                    static_cast<bool*>(data)[i] ? " t=\"b\"><v>1</v></c>" : " t=\"b\"><v>0</v></c>";
                return true;
            case Kind::date: {
                const duckdb_date d = static_cast<duckdb_date*>(data)[i];
                duckdb_date_struct parts{};
                if (duckdb_is_finite_date(d)) parts = duckdb_from_date(d);
                if (!duckdb_is_finite_date(d) || parts.year < 1900 || parts.year > 9999) {
                    // Outside what a spreadsheet's calendar holds: the date as text.
                    char text[32];
                    std::snprintf(text, sizeof text, "%04d-%02d-%02d", parts.year, parts.month,
                                  parts.day);
                    return made_text_cell(xml, col, row,
                                          duckdb_is_finite_date(d) ? text : "infinity");
                }
                char digits[24];
                const auto end =
                    std::to_chars(digits, digits + sizeof digits, excel_serial(d.days)).ptr;
                open_cell(xml, col, row);
                xml +=
                    " s=\"1\"><v>";  // the date format, the workbook's only one after the default
                xml.append(digits, end);
                xml += "</v></c>";
                found.dates = true;
                return true;
            }
        }
        return false;
    }

    std::vector<Kind> kinds_;
    std::vector<std::string> letters_;
    fs::path path_;
};

// A chunk of the pile on its way into the sheet: formatted and deflated by a worker,
// then written out in its turn.
struct Piece {
    int64_t first_row = 0;
    std::unique_ptr<DataChunk> chunk;
    std::string deflated;
    uint32_t crc = 0;
    uint64_t size = 0;  // of its XML
    SheetFormat::Found found;
    std::exception_ptr error;
    bool done = false;
};

// Threads that format and deflate pieces as they come. Stops and waits for its threads
// when it goes, whatever is still queued.
class PieceWorkers {
  public:
    PieceWorkers(const SheetFormat& format, size_t threads) : format_(format) {
        for (size_t t = 0; t < threads; ++t) threads_.emplace_back([this] { run(); });
    }
    PieceWorkers(const PieceWorkers&) = delete;
    PieceWorkers& operator=(const PieceWorkers&) = delete;
    ~PieceWorkers() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        for (std::thread& t : threads_) t.join();
    }

    void submit(std::shared_ptr<Piece> piece) {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(piece));
        }
        wake_.notify_one();
    }

    void wait(const Piece& piece) {
        std::unique_lock lock(mutex_);
        done_.wait(lock, [&] { return piece.done; });
    }

  private:
    void run() {
        // A thread's buffers grow to its largest piece and serve every piece after it;
        // a piece keeps only its deflated bytes until it is written.
        std::string xml, deflated;
        for (;;) {
            std::shared_ptr<Piece> piece;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [&] { return stop_ || !queue_.empty(); });
                if (stop_) return;
                piece = std::move(queue_.front());
                queue_.pop_front();
            }
            try {
                xml.clear();
                format_.rows(*piece->chunk, piece->first_row, xml, piece->found);
                piece->crc = crc32_of(xml);
                piece->size = xml.size();
                deflated.clear();
                deflate_append(xml, false, DEFLATE_LEVEL, deflated);
                piece->deflated.assign(deflated);
            } catch (...) {
                piece->error = std::current_exception();
            }
            piece->chunk.reset();
            {
                std::lock_guard lock(mutex_);
                piece->done = true;
            }
            done_.notify_all();
        }
    }

    const SheetFormat& format_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::deque<std::shared_ptr<Piece>> queue_;
    bool stop_ = false;
    std::vector<std::thread> threads_;
};

// The sheet's rows, deflated, in a file of their own until the workbook is put together:
// the sheet's XML starts with its dimension, known only once every row is written.
struct SheetData {
    Fd file;
    uint64_t compressed = 0;
    uint64_t size = 0;
    uint32_t crc = 0;
    SheetFormat::Found found;

    void add(std::string_view deflated, uint32_t piece_crc, uint64_t piece_size,
             const SheetFormat::Found& piece, const fs::path& path) {
        write_all_bytes(file.get(), deflated.data(), deflated.size(), path);
        compressed += deflated.size();
        crc = crc32_joined(crc, piece_crc, piece_size);
        size += piece_size;
        found.cut += piece.cut;
        found.dates = found.dates || piece.dates;
        found.cells.add(piece.cells);
    }
};

// Opens a file for the sheet's rows beside the workbook and removes its name at once:
// nothing is left behind, whatever happens, and the data lives as long as the file is open.
Fd unnamed_file(const fs::path& dir, const fs::path& workbook) {
    std::string name = ".";
    name += workbook.filename().string();
    name += ".rows";
    const fs::path path = dir / name;
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) throw fs_error(path, errno);
    ::unlink(path.c_str());
    return Fd(fd);
}

// The workbook, put together from its parts in the order libxlsxwriter wrote them.
void write_package(const fs::path& path, const std::string& sheet, std::time_t created,
                   SheetData& data) {
    Fd fd = create_file(path);
    try {
        ZipWriter zip(fd.get(), path);
        zip.add("[Content_Types].xml", xlsx::content_types(), DEFLATE_LEVEL);
        zip.add("_rels/.rels", xlsx::root_rels(), DEFLATE_LEVEL);
        zip.add("xl/_rels/workbook.xml.rels", xlsx::workbook_rels(), DEFLATE_LEVEL);
        const std::string head = xlsx::sheet_head(data.found.cells);
        const std::string_view tail = xlsx::sheet_tail(data.found.cells);
        std::string head_deflated, tail_deflated;
        deflate_append(head, false, DEFLATE_LEVEL, head_deflated);
        deflate_append(tail, true, DEFLATE_LEVEL, tail_deflated);
        uint32_t crc = crc32_joined(crc32_of(head), data.crc, data.size);
        crc = crc32_joined(crc, crc32_of(tail), tail.size());
        zip.begin("xl/worksheets/sheet1.xml", crc, head.size() + data.size + tail.size(),
                  head_deflated.size() + data.compressed + tail_deflated.size());
        zip.write(head_deflated);
        zip.copy(data.file.get(), data.compressed);
        zip.write(tail_deflated);
        zip.add("xl/workbook.xml", xlsx::workbook(sheet), DEFLATE_LEVEL);
        zip.add("xl/theme/theme1.xml", xlsx::theme(), DEFLATE_LEVEL);
        zip.add("xl/styles.xml", xlsx::styles(data.found.dates), DEFLATE_LEVEL);
        zip.add("docProps/core.xml", xlsx::core(created), DEFLATE_LEVEL);
        zip.add("docProps/app.xml", xlsx::app(sheet), DEFLATE_LEVEL);
        zip.finish();
        // Closing a written file can report a failed write (a full disk over NFS, say).
        if (fd.close() != 0) throw fs_error(path, errno);
    } catch (...) {
        fd.reset();
        ::unlink(path.c_str());
        throw;
    }
}

}  // namespace

std::pair<SheetKind, std::string> sheet_column(const Column& column) {
    const std::string c = q(column.name);
    const std::string& t = column.type;
    if (t == "VARCHAR") return {SheetKind::text, c};
    if (t == "DATE") return {SheetKind::date, c};
    if (t == "BOOLEAN") return {SheetKind::boolean, c};
    if (t.starts_with("DECIMAL") || t == "DOUBLE" || t == "FLOAT" || t == "UBIGINT" ||
        t == "HUGEINT" || t == "UHUGEINT")
        return {SheetKind::number, "CAST(" + c + " AS DOUBLE)"};
    if (t == "BIGINT" || t == "INTEGER" || t == "SMALLINT" || t == "TINYINT" || t == "UINTEGER" ||
        t == "USMALLINT" || t == "UTINYINT")
        return {SheetKind::integer, "CAST(" + c + " AS BIGINT)"};
    return {SheetKind::text, "CAST(" + c + " AS VARCHAR)"};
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
    // The time libxlsxwriter gave a workbook: when it was begun.
    const std::time_t created = std::time(nullptr);
    if (!xlsx::valid_sheet_name(pile))
        throw FileSystemError(path.string() + ": the worksheet could not be created");
    std::vector<Column> columns = describe(con, view);
    // The caller sends longer piles to CSV; this only keeps a sheet from going past its
    // edge, with the words the library used.
    const std::string out_of_range =
        path.string() + ": Worksheet row or column index out of range.";
    if (static_cast<int64_t>(columns.size()) > SHEET_COLUMNS) throw FileSystemError(out_of_range);
    std::vector<Kind> kinds;
    std::string items;
    for (const Column& column : columns) {
        auto [kind, sql_expr] = sheet_column(column);
        kinds.push_back(kind);
        items += (items.empty() ? "" : ", ") + sql_expr;
    }
    const SheetFormat format(kinds, path);
    auto data = std::make_shared<SheetData>();
    data->file = unnamed_file(tmpdir, path);
    {
        std::string xml, deflated;
        SheetFormat::Found found;
        format.header(columns, xml, found);
        deflate_append(xml, false, DEFLATE_LEVEL, deflated);
        data->add(deflated, crc32_of(xml), xml.size(), found, path);
    }

    Result rows = con.stream("SELECT " + items + " FROM " + q(view));
    // A chunk is up to a megabyte of XML: two chunks a thread keep the threads busy while
    // memory stays the same whatever the pile's length. Four threads format and deflate
    // faster than DuckDB hands out a pile's chunks (more only cost memory and compete
    // with DuckDB's own threads: at 1,000,000 rows they were no faster).
    const size_t threads = static_cast<size_t>(std::clamp(limits::usable_cores(), 1, 4));
    std::deque<std::shared_ptr<Piece>> pending;
    PieceWorkers workers(format, threads);
    const auto write_oldest = [&] {
        Piece& piece = *pending.front();
        workers.wait(piece);
        if (piece.error) std::rethrow_exception(piece.error);
        data->add(piece.deflated, piece.crc, piece.size, piece.found, path);
        pending.pop_front();
    };
    int64_t row = 1;
    int64_t since_check = 0;
    for (;;) {
        auto chunk = std::make_unique<DataChunk>(duckdb_fetch_chunk(*rows.raw()));
        if (!*chunk) break;
        const idx_t size = chunk->size();
        if (size == 0) break;
        for (since_check += static_cast<int64_t>(size); since_check >= DEADLINE_EVERY_ROWS;
             since_check -= DEADLINE_EVERY_ROWS)
            check_deadline();
        if (row + static_cast<int64_t>(size) > SHEET_ROWS) throw FileSystemError(out_of_range);
        auto piece = std::make_shared<Piece>();
        piece->first_row = row;
        piece->chunk = std::move(chunk);
        row += static_cast<int64_t>(size);
        pending.push_back(piece);
        workers.submit(std::move(piece));
        while (pending.size() > 2 * threads) write_oldest();
    }
    while (!pending.empty()) write_oldest();
    if (const char* error = duckdb_result_error(rows.raw()))
        throw DuckError(error, duckdb_result_error_type(rows.raw()));
    const int64_t cut = data->found.cut;
    // Putting the workbook together needs nothing from the database, so it runs beside
    // the writing of the next pile.
    finishing.add([path, pile, created, data] { write_package(path, pile, created, *data); });
    return cut;
}

}  // namespace quorvel::exporter
