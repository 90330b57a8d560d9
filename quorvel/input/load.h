// Loading input files into DuckDB tables of text columns, one table per file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "duck.h"

namespace quorvel::load {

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

// Loads `path` into table `name` of `con` (through the read worker). After any failure
// no table `name` is left behind.
TableInfo load_table(Connection& con, const std::filesystem::path& path, const std::string& name);

// The reader proper, in the calling process and without limits; only the worker calls it.
TableInfo load_table_local(Connection& con, const std::filesystem::path& path,
                           const std::string& name);

// Index of the header row among the first rows of a file.
size_t detect_header(const std::vector<std::vector<std::string>>& rows);

// Unique, non-blank column names for a header taken from a grid.
std::vector<std::string> dedupe(const std::vector<std::string>& names);

// True when `name` holds no character that is both printable and not white space.
bool is_blank_name(std::string_view name);

// The DuckDB settings a read worker's own connection gets, taken from `con`'s:
// `memory_limit` (capped by the worker's share of `memory_mb`, 0 meaning no limit) and
// `max_temp_directory_size` (at most "5GiB"), as (name, value) pairs.
std::vector<std::pair<std::string, std::string>> worker_settings(Connection& con, double memory_mb);

}  // namespace quorvel::load
