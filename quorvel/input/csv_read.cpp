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

#include "arrow_ipc.h"
#include "command_limits.h"
#include "errors.h"
#include "i18n.h"
#include "reader.h"
#include "session.h"
#include "similarity.h"
#include "utf8.h"

namespace quorvel::load {

namespace fs = std::filesystem;

namespace {

bool contains(std::string_view text, std::string_view word) {
    return text.find(word) != std::string_view::npos;
}

void read_csv_into(Connection& con, const fs::path& path, const std::string& name,
                   const Sniffed& sniffed) {
    LiteralPath literal(path);
    const std::string base = "CREATE OR REPLACE TABLE " + q(name) + " AS SELECT * FROM read_csv(" +
                             literal.sql() + ", skip=" + std::to_string(sniffed.header_index) +
                             ", header=true, delim=" + lit(std::string(1, sniffed.delimiter)) +
                             ", quote='\"', escape='\"', all_varchar=true, strict_mode=false, "
                             "null_padding=true, ignore_errors=false" +
                             READ_ONLY_THE_FILE + ", comment=''";
    try {
        con.exec(base + ")");
    } catch (const DuckError& error) {
        pass_on_limits(error);
        if (!contains(error.what(), "parallel")) throw;
        con.exec(base + ", parallel=false)");
    }
}

}  // namespace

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
            throw LoadError(csv_error(path, encoding, sniffed, error));
        }
    }
}

}  // namespace quorvel::load
