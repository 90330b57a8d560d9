// Loading input files into DuckDB tables of text columns, one table per file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "duck.h"

namespace quorvel::load {

// A sheet holds this many rows, the header included.
constexpr int64_t EXCEL_MAX_ROWS = 1048576;
constexpr int64_t MAX_COLUMNS = 2000;
constexpr int64_t PARQUET_MAX_ROWS = 100000000;
constexpr int64_t PARQUET_MAX_CELLS = 600000000;
constexpr int64_t PARQUET_MAX_DEPTH = 16;
constexpr int64_t PARQUET_MAX_SCHEMA = 50000;

// A loaded input table.
struct TableInfo {
    std::string name;            // the DuckDB table that holds the data
    std::filesystem::path path;  // the file that was read, links resolved
    std::vector<std::string> columns;
    int64_t header_line = 1;  // 1-based line or row of the column names
    int64_t rows = 0;
    std::optional<char> delimiter;   // delimited text only
    std::vector<std::string> notes;  // sentences for the person

    // The column that `col` means: exact, else by norm(), else a LoadError that
    // suggests close names.
    std::string resolve(std::string_view col) const;
};

// The reader proper, in the calling process and without limits; only the read worker
// calls it (isolate::load_table reads a file through one).
TableInfo load_table_local(Connection& con, const std::filesystem::path& path,
                           const std::string& name);

// A file whose rows are streamed as DuckDB reads them, instead of being kept as a table.
struct StreamedRead {
    TableInfo info;  // all but `rows`, which only the stream's end can tell
    Result rows;     // the streamed rows, one text column for each of info.columns
    std::shared_ptr<const void> keep;  // what DuckDB reads from, while it reads
};

// The read load_table_local would make of `path`, as a stream, when that read takes
// the file as it is in one scan (delimited UTF-8 text that needs no repair, Parquet);
// nullopt for every other file. A failure that comes with a later row is DuckDB's to report
// while the rows are fetched; load_table_local says then what is wrong.
std::optional<StreamedRead> stream_table_local(Connection& con,
                                               const std::filesystem::path& path);

// Index of the header row among the first rows of a file.
size_t detect_header(const std::vector<std::vector<std::string>>& rows);

// Unique, non-blank column names for a header taken from a grid.
std::vector<std::string> dedupe(const std::vector<std::string>& names);

// True when `name` holds no character that is both printable and not white space.
bool is_blank_name(std::string_view name);

// Refuses what is not a regular file, or is empty; returns the file with links resolved.
std::filesystem::path check_input(const std::filesystem::path& path);

}  // namespace quorvel::load
