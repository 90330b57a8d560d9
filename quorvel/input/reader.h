// What the reader's own files share: characters, the files a read touches, the sniffed
// shape of delimited text and the readers of each kind. Not for other modules: they use
// load.h.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "duck.h"
#include "errors.h"
#include "load.h"
#include "text.h"
#include "utf8.h"

namespace quorvel::load {

namespace fs = std::filesystem;

std::string file_name(const fs::path& path);

std::string lower_ascii(std::string text);

std::string lower_extension(const fs::path& path);

void append_cp1252(std::string& out, std::string_view bytes);

std::u32string code_points(std::string_view text);

bool is_printable(char32_t cp);

bool is_blank_cell(std::string_view text);

bool is_word(char32_t cp);

// Only white space, currency signs, brackets, signs, separators, percent and digits, with
// at least one digit. Two linear passes: a single pattern with a digit in its middle would
// backtrack quadratically on a long cell.
bool looks_numeric(std::string_view cell);

[[noreturn]] void too_many_columns(const std::string& name, int64_t n);

[[noreturn]] void raise_os(const std::string& what, const fs::path& path);

// Reads the whole file block by block, handing each block to `consume`.
void for_each_block(const fs::path& path, const std::function<bool(std::string_view)>& consume);

std::string read_prefix(const fs::path& path, size_t limit);

bool file_is_utf8(const fs::path& path);

// A file or folder that exists only while DuckDB reads it.
class Temporary {
  public:
    Temporary() = default;
    explicit Temporary(fs::path path) : path_(std::move(path)) {}
    Temporary(const Temporary&) = delete;
    Temporary& operator=(const Temporary&) = delete;
    Temporary(Temporary&& other) noexcept : path_(std::exchange(other.path_, {})) {}
    Temporary& operator=(Temporary&& other) noexcept {
        if (this != &other) {
            discard();
            path_ = std::exchange(other.path_, {});
        }
        return *this;
    }
    ~Temporary() { discard(); }
    const fs::path& path() const { return path_; }

  private:
    void discard() {
        if (path_.empty()) return;
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    fs::path path_;
};

enum class Encoding { utf8, cp1252 };

// Delimited text made readable whole by DuckDB (csv_repair.cpp): NUL bytes dropped, and
// a field with text after its closing quote ("ACME" Ltd) quoted whole ("ACME Ltd").
// Fed block by block; without an output it only finds out whether anything needs it.
class CsvRepair {
  public:
    explicit CsvRepair(char delimiter);
    // Appends the repaired `bytes` to `out`, or, without one, only notes what needs repair.
    void feed(std::string_view bytes, std::string* out);
    // Closes a field still open at the end of the file.
    void finish(std::string* out);
    bool needed() const { return nul_ || repaired_; }

  private:
    enum class State { field_start, unquoted, quoted, after_quote, after_quote_space, quoted_tail };
    void scan(std::string_view bytes);
    void step(char c, std::string* out);
    bool ends_field(char c) const;

    char delimiter_;
    State state_ = State::field_start;
    std::string spaces_;  // after a closing quote, until what follows decides
    bool nul_ = false;
    bool repaired_ = false;
};

// Whether the delimited file holds anything CsvRepair changes.
bool needs_repair(const fs::path& path, char delimiter);

// The whole file as UTF-8 and repaired (CsvRepair with `delimiter`), decoded from
// Windows-1252 block by block when `encoding` says so. A leading UTF-8 byte-order mark is
// dropped: a file that begins with one is mostly UTF-8 and the mark would otherwise end up
// in the first column's name.
Temporary utf8_copy(const fs::path& path, Encoding encoding, char delimiter);

// The path DuckDB is given: the file itself, or, when its path holds a character that
// DuckDB expands as a wildcard, a link to it (a copy when linking fails) in a fresh
// private folder.
class LiteralPath {
  public:
    explicit LiteralPath(const fs::path& path);
    std::string sql() const { return lit(path_.string()); }
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
    Temporary folder_;
};

struct Sniffed {
    Encoding encoding = Encoding::utf8;
    char delimiter = ',';
    size_t header_index = 0;
    std::vector<std::string> header;
    // Every record sampled after the header has as many fields as the header, and there is
    // at least one.
    bool even = false;
};

Sniffed sniff_csv(const fs::path& path);

// What a second, ordinary reading of a refused file found: the header's width, the
// widest record, the records whose extra fields hold text (the first few with their
// lines), and where the first record too long for DuckDB starts.
struct CsvScan {
    bool scanned = false;
    int64_t counted = 0;
    std::vector<std::pair<int64_t, std::string>> remembered;  // (line, text)
    size_t width = 0, widest = 0;
    std::optional<int64_t> long_line;
};

CsvScan scan_csv(const fs::path& path, Encoding encoding, const Sniffed& sniffed);

// DuckDB's refusal of delimited text, as one sentence about the person's file.
std::string csv_error(const fs::path& path, const Sniffed& sniffed, const CsvScan& scan,
                      const DuckError& refusal);

// The first line of DuckDB's message without its error class, with every path in it
// (a temporary copy, a link) shown as the person's file name.
std::string duck_detail(const DuckError& error, const fs::path& path);

// DuckDB errors that must reach the caller as they are: running out of memory is the
// memory limit's business, and an interruption is the time limit's.
void pass_on_limits(const DuckError& error);

// Options of every DuckDB read of an input file: a folder named like "account=ACME" on
// its path is no partition, so DuckDB must not add its name as a column.
inline constexpr const char* READ_ONLY_THE_FILE = ", hive_partitioning=false";

void read_delimited(Connection& con, const fs::path& path, const std::string& name,
                    Sniffed& sniffed);

// DuckDB's scan of a delimited file as read_delimited first tries it, as SQL that names
// the table function with its options but leaves its parenthesis open, for further options.
std::string delimited_scan(const LiteralPath& literal, const Sniffed& sniffed);

// Whether read_delimited would read the file straight with delimited_scan, unless it
// needs repair (needs_repair): UTF-8, and not a wide header, which takes a quicker read
// of its own.
bool plain_delimited(const Sniffed& sniffed);

// The rows of delimited_scan as a query that hands DuckDB the header's names, so that it
// skips its own sniffing of the file; nullopt when the header or the sampled records leave
// any doubt that DuckDB would find the same columns. Stricter than delimited_scan: a
// later row with more fields, or a stray quote, makes DuckDB refuse the query, and the
// ordinary read then takes the file.
std::optional<std::string> named_delimited_scan(const LiteralPath& literal, const Sniffed& sniffed);

// The names DuckDB gave the columns of a read, with every blank one named by its
// position (see load.cpp); `sniffed_header` holds the header cells when known.
std::vector<std::string> named_columns(const std::vector<std::string>& names,
                                       const std::optional<std::vector<std::string>>& sniffed_header);

std::vector<std::string> describe(Connection& con, const std::string& name);

void read_parquet_into(Connection& con, const fs::path& path, const std::string& name);

// The table read_parquet_into makes, as one query over the file (`literal` of `path`),
// after the same checks of the file's metadata; nullopt when its columns are for
// read_parquet_into to refuse.
std::optional<std::string> parquet_text_scan(Connection& con, const fs::path& path,
                                             const LiteralPath& literal);

}  // namespace quorvel::load
