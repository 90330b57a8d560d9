// Reading delimited text into a table of text columns with DuckDB's reader.
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <set>

#include "command_limits.h"
#include "errors.h"
#include "reader.h"

namespace quorvel::load {

namespace fs = std::filesystem;

namespace {

constexpr size_t WIDE_COLUMNS = 200;

bool contains(std::string_view text, std::string_view word) {
    return text.find(word) != std::string_view::npos;
}

void read_padded_into(Connection& con, const fs::path& path, const std::string& name,
                      const Sniffed& sniffed, size_t widest, bool strict = false);

// A header DuckDB would take as it is: every name there, unique, without surrounding
// white space. For such a header of a wide file the names are handed to DuckDB, which
// then skips its own sniffing: for 2,000 columns that is a third of the read.
bool plain_wide_header(const std::vector<std::string>& header) {
    if (header.size() < WIDE_COLUMNS) return false;
    std::set<std::string> seen;
    for (const std::string& cell : header) {
        if (is_blank_name(cell) || text::trim(cell) != cell) return false;
        if (!seen.insert(lower_ascii(cell)).second) return false;
    }
    return true;
}

void read_csv_into(Connection& con, const fs::path& path, const std::string& name,
                   const Sniffed& sniffed) {
    if (plain_wide_header(sniffed.header)) {
        // Strictly: a row with more fields, or a stray quote, refuses this quick read
        // rather than losing what does not fit, and the ordinary read below takes over.
        try {
            read_padded_into(con, path, name, sniffed, sniffed.header.size(), true);
            return;
        } catch (const DuckError& error) {
            pass_on_limits(error);
        }
    }
    LiteralPath literal(path);
    const std::string base =
        "CREATE OR REPLACE TABLE " + q(name) + " AS SELECT * FROM " + delimited_scan(literal, sniffed);
    try {
        con.exec(base + ")");
    } catch (const DuckError& error) {
        pass_on_limits(error);
        if (!contains(error.what(), "parallel")) throw;
        con.exec(base + ", parallel=false)");
    }
}

// Rows longer than the header whose extra fields are all empty (`1,Lee,6,,`, as many
// exports write them): DuckDB's sniffer refuses the whole file, so it is read with the
// widest row's number of columns and the header's names, and the empty extras go.
void read_padded_into(Connection& con, const fs::path& path, const std::string& name,
                      const Sniffed& sniffed, size_t widest, bool strict) {
    const std::vector<std::string> names = dedupe(sniffed.header);
    std::string columns;
    for (size_t i = 0; i < widest; ++i)
        columns += (i ? ", " : "") + lit("__c" + std::to_string(i)) + ": 'VARCHAR'";
    std::string select;
    for (size_t i = 0; i < names.size(); ++i)
        select += (i ? ", " : "") + q("__c" + std::to_string(i)) + " AS " + q(names[i]);
    LiteralPath literal(path);
    con.exec("CREATE OR REPLACE TABLE " + q(name) + " AS SELECT " + select + " FROM read_csv(" +
             literal.sql() + ", skip=" + std::to_string(sniffed.header_index + 1) +
             ", header=false, auto_detect=false, delim=" + lit(std::string(1, sniffed.delimiter)) +
             ", quote='\"', escape='\"', strict_mode=" + (strict ? "true" : "false") +
             ", null_padding=true, "
             "ignore_errors=false, columns={" +
             columns + "})");
}

}  // namespace

std::string delimited_scan(const LiteralPath& literal, const Sniffed& sniffed) {
    return "read_csv(" + literal.sql() + ", skip=" + std::to_string(sniffed.header_index) +
           ", header=true, delim=" + lit(std::string(1, sniffed.delimiter)) +
           ", quote='\"', escape='\"', all_varchar=true, strict_mode=false, "
           "null_padding=true, ignore_errors=false" +
           READ_ONLY_THE_FILE + ", comment=''";
}

std::optional<std::string> named_delimited_scan(const LiteralPath& literal, const Sniffed& sniffed) {
    // A header cell that held a quote or a line break may be parsed differently by
    // DuckDB than by the sniffer; one column is too little to tell a file's shape by.
    if (!sniffed.even || sniffed.header.size() < 2) return std::nullopt;
    std::set<std::string> seen;
    for (const std::string& cell : sniffed.header) {
        if (is_blank_name(cell) || text::trim(cell) != cell) return std::nullopt;
        if (cell.find_first_of("\"\r\n") != std::string::npos) return std::nullopt;
        if (!seen.insert(lower_ascii(cell)).second) return std::nullopt;
    }
    std::string columns, select;
    for (size_t i = 0; i < sniffed.header.size(); ++i) {
        const std::string field = "__c" + std::to_string(i);
        columns += (i ? ", " : "") + lit(field) + ": 'VARCHAR'";
        select += (i ? ", " : "") + q(field) + " AS " + q(sniffed.header[i]);
    }
    return "SELECT " + select + " FROM read_csv(" + literal.sql() +
           ", skip=" + std::to_string(sniffed.header_index + 1) +
           ", header=false, auto_detect=false, delim=" + lit(std::string(1, sniffed.delimiter)) +
           ", quote='\"', escape='\"', strict_mode=true, null_padding=true, "
           "ignore_errors=false" + READ_ONLY_THE_FILE + ", comment='', columns={" + columns + "})";
}

bool plain_delimited(const Sniffed& sniffed) {
    return sniffed.encoding == Encoding::utf8 && !plain_wide_header(sniffed.header);
}

// DuckDB errors that must reach the caller as they are: running out of memory is the
// memory limit's business, and an interruption is the time limit's.
void pass_on_limits(const DuckError& error) {
    limits::raise_if_expired(error);
    if (error.out_of_memory() || error.interrupted()) throw error;
}

void read_delimited(Connection& con, const fs::path& path, const std::string& name,
                    Sniffed& sniffed) {
    Encoding encoding = sniffed.encoding;
    const bool repair = needs_repair(path, sniffed.delimiter);
    for (int attempt = 0;; ++attempt) {
        try {
            if (encoding == Encoding::cp1252 || repair) {
                Temporary copy = utf8_copy(path, encoding, sniffed.delimiter);
                read_csv_into(con, copy.path(), name, sniffed);
            } else {
                read_csv_into(con, path, name, sniffed);
            }
            sniffed.encoding = encoding;
            return;
        } catch (const DuckError& error) {
            pass_on_limits(error);
            if (attempt == 0 && encoding == Encoding::utf8 && !file_is_utf8(path)) {
                encoding = Encoding::cp1252;
                continue;
            }
            const CsvScan scan = scan_csv(path, encoding, sniffed);
            if (scan.scanned && scan.counted == 0 && !scan.long_line &&
                scan.width == sniffed.header.size() && scan.widest > scan.width) {
                try {
                    if (encoding == Encoding::cp1252 || repair) {
                        Temporary copy = utf8_copy(path, encoding, sniffed.delimiter);
                        read_padded_into(con, copy.path(), name, sniffed, scan.widest);
                    } else {
                        read_padded_into(con, path, name, sniffed, scan.widest);
                    }
                    sniffed.encoding = encoding;
                    return;
                } catch (const DuckError& padded) {
                    pass_on_limits(padded);
                    throw LoadError(csv_error(path, sniffed, scan, padded));
                }
            }
            throw LoadError(csv_error(path, sniffed, scan, error));
        }
    }
}

}  // namespace quorvel::load
