// The piles as CSV: every risky text given a leading quote, the byte-order mark in front.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <exception>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>

#include "command_limits.h"
#include "crew.h"
#include "decimal.h"
#include "errors.h"
#include "export_formats.h"
#include "export_slices.h"
#include "formula.h"

namespace quorvel::exporter {

namespace fs = std::filesystem;

namespace {

constexpr size_t COPY_CHUNK = 1048576;

// Slices of fewer rows than this are not worth a connection and a part file of their own.
constexpr int64_t SLICE_ROWS = 200000;
// Beyond this many slices, each slice's scan of the whole joined table takes what writing
// side by side saves, and the sorts running at once hold more memory: at 4,000,000 rows,
// seven slices took as long as four and some 200 MB more.
constexpr int64_t MAX_SLICES = 4;

// formula::risky as a function of the database. The guard in SQL is two regular
// expressions on every text of every row, and on a large pile they cost more than
// writing the row; the same test over the bytes answers the same for every text. A NULL
// text is not risky, as the guard's NULL leaves it alone.
constexpr const char* RISKY_FUNCTION = "rm_formula_risky";

void risky_rows(duckdb_function_info, duckdb_data_chunk input, duckdb_vector output) {
    const idx_t rows = duckdb_data_chunk_get_size(input);
    duckdb_vector in = duckdb_data_chunk_get_vector(input, 0);
    auto* strings = static_cast<duckdb_string_t*>(duckdb_vector_get_data(in));
    const uint64_t* valid = duckdb_vector_get_validity(in);
    auto* risky = static_cast<bool*>(duckdb_vector_get_data(output));
    for (idx_t row = 0; row < rows; ++row) {
        risky[row] = (!valid || duckdb_validity_row_is_valid(const_cast<uint64_t*>(valid), row)) &&
                     formula::risky(std::string_view(duckdb_string_t_data(&strings[row]),
                                                     duckdb_string_t_length(strings[row])));
    }
}

// The SELECT items of the pile with every risky text and header given a leading quote.
std::string safe_items(Connection& con, const std::string& view) {
    register_text_function(con, RISKY_FUNCTION, LogicalType(DUCKDB_TYPE_BOOLEAN), risky_rows);
    std::string items;
    for (const Column& column : describe(con, view)) {
        if (!items.empty()) items += ", ";
        std::string c = q(column.name);
        std::string alias = q(formula::neutralise(column.name));
        if (column.type == "VARCHAR")
            items += std::string("CASE WHEN ") + RISKY_FUNCTION + "(" + c + ") THEN '''' || " + c +
                     " ELSE " + c + " END AS " + alias;
        else
            items += c + " AS " + alias;
    }
    return items;
}

void copy_to(Connection& con, const std::string& query, const fs::path& to, bool header) {
    con.exec("COPY (" + query + ") TO " + lit(to.string()) + " (HEADER" + (header ? "" : " false") +
             ", DELIMITER ',')");
}

// The byte-order mark when asked, then the parts in order, streamed so that no pile is
// held in memory.
void concatenate(const std::vector<fs::path>& parts, const fs::path& target, bool bom) {
    Fd out = create_file(target);
    if (bom) write_all_bytes(out.get(), "\xEF\xBB\xBF", 3, target);
    std::vector<char> buffer(COPY_CHUNK);
    for (const fs::path& part : parts) {
        Fd in(::open(part.c_str(), O_RDONLY | O_CLOEXEC));
        if (in.get() < 0) throw fs_error(part, errno);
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
    }
    if (out.close() != 0) throw fs_error(target, errno);
}

// The parts after the first appended to it, which then becomes `target`: the first part
// is not copied again, and the kernel copies the others without bringing them through
// this process where the file system lets it.
void append_parts(const std::vector<fs::path>& parts, const fs::path& target) {
    const fs::path& first = parts.front();
    Fd out(::open(first.c_str(), O_WRONLY | O_CLOEXEC));
    if (out.get() < 0 || ::lseek(out.get(), 0, SEEK_END) < 0) throw fs_error(first, errno);
    std::vector<char> buffer;
    bool in_kernel = true;
    for (size_t i = 1; i < parts.size(); ++i) {
        Fd in(::open(parts[i].c_str(), O_RDONLY | O_CLOEXEC));
        if (in.get() < 0) throw fs_error(parts[i], errno);
        for (;;) {
            check_deadline();
            ssize_t n = -1;
            if (in_kernel) {
                // Both files' offsets move on, so a copy through the buffer can take over.
                n = ::copy_file_range(in.get(), nullptr, out.get(), nullptr, COPY_CHUNK * 64, 0);
                if (n < 0) {
                    if (errno == EINTR) continue;
                    if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP)
                        throw fs_error(first, errno);
                    in_kernel = false;
                }
            }
            if (!in_kernel) {
                buffer.resize(COPY_CHUNK);
                n = ::read(in.get(), buffer.data(), buffer.size());
                if (n < 0) {
                    if (errno == EINTR) continue;
                    throw fs_error(parts[i], errno);
                }
                if (n > 0) write_all_bytes(out.get(), buffer.data(), static_cast<size_t>(n), first);
            }
            if (n == 0) break;
        }
    }
    if (out.close() != 0) throw fs_error(first, errno);
    if (::rename(first.c_str(), target.c_str()) != 0) throw fs_error(target, errno);
}

fs::path part_path(const fs::path& path, size_t i) {
    fs::path part = path;
    part += ".part" + std::to_string(i);
    return part;
}

// The rows of `query`, which has `columns` columns, as a CSV file with a header, behind
// the byte-order mark when asked.
void write_query(Connection& con, const std::string& query, const fs::path& path, bool bom,
                 size_t columns) {
    if (!bom) {
        copy_to(con, query, path, true);
        return;
    }
    if (columns >= 2) {
        // DuckDB's COPY has no byte-order-mark option, but it writes a prefix and a suffix
        // around the rows, which it then separates by its newline instead of ending each
        // with one, and without a header. The header is DuckDB's own, the copy of no rows,
        // so it is quoted as DuckDB quotes it; the suffix is the last row's newline. With
        // no rows that newline is one too many and is cut off again: a row of two columns
        // or more is never empty, so a file of the prefix and the suffix alone has none.
        // So the file is written once, not copied behind the mark afterwards.
        const fs::path head = part_path(path, 0);
        RemoveOnExit remove{head};
        copy_to(con, "SELECT * FROM (" + query + ") LIMIT 0", head, true);
        std::ifstream in(head, std::ios::binary);
        const std::string prefix =
            "\xEF\xBB\xBF" + std::string(std::istreambuf_iterator<char>(in), {});
        if (!in.good() && !in.eof()) throw fs_error(head, errno);
        con.exec("COPY (" + query + ") TO " + lit(path.string()) +
                 " (HEADER false, DELIMITER ',', PREFIX " + lit(prefix) + ", SUFFIX " + lit("\n") +
                 ")");
        if (fs::file_size(path) == prefix.size() + 1) fs::resize_file(path, prefix.size());
        return;
    }
    // DuckDB's COPY truncates a file it is asked to append to, so the mark goes in front of
    // a finished copy.
    const fs::path part = part_path(path, 0);
    RemoveOnExit remove{part};
    copy_to(con, query, part, true);
    concatenate({part}, path, true);
}

}  // namespace

std::vector<int64_t> slice_bounds(int64_t keys, int64_t count) {
    std::vector<int64_t> bounds = {std::numeric_limits<int64_t>::min()};
    for (int64_t i = 1; i < count; ++i)
        bounds.push_back(1 + static_cast<int64_t>(static_cast<__int128>(keys) * i / count));
    bounds.push_back(std::numeric_limits<int64_t>::max());
    return bounds;
}

int64_t slice_count(int64_t rows, int64_t threads) {
    // Each slice keeps a thread on its ordered write while the others share the scans and
    // sorts; with fewer than two threads a slice, slicing only repeats the scans.
    return std::clamp<int64_t>((rows + SLICE_ROWS - 1) / SLICE_ROWS, 1,
                               std::clamp<int64_t>(threads / 2, 1, MAX_SLICES));
}

void write_csv(Connection& con, const std::string& view, const fs::path& path, bool bom) {
    write_query(con, "SELECT " + safe_items(con, view) + " FROM " + q(view), path, bom,
                describe(con, view).size());
}

int64_t slice_count(Connection& con, int64_t rows) {
    return slice_count(rows,
                       std::stoll(con.scalar("SELECT current_setting('threads')").value_or("1")));
}

void write_csv_slices(Connection& con, const std::string& view, const PileSlices& slices,
                      int64_t count, const fs::path& path, bool bom) {
    if (slices.macro.empty()) {
        write_csv(con, view, path, bom);
        return;
    }
    const std::string items = safe_items(con, view);
    const std::vector<int64_t> bounds = slice_bounds(slices.keys, std::max<int64_t>(1, count));
    // Each slice is ordered on its own, after its formula guards, so that those run before
    // the sort on every thread rather than after it on the one that writes.
    auto slice = [&](size_t i) {
        return "SELECT " + items + " FROM " + slices.macro + "(" + std::to_string(bounds[i]) +
               ", " + std::to_string(bounds[i + 1]) + ") ORDER BY __slice_key";
    };
    const size_t n = bounds.size() - 1;
    const size_t columns = describe(con, view).size();
    if (n == 1) {
        write_query(con, slice(0), path, bom, columns);
        return;
    }
    std::vector<fs::path> parts;
    for (size_t i = 0; i < n; ++i) parts.push_back(part_path(path, i));
    struct RemoveParts {
        const std::vector<fs::path>& parts;
        ~RemoveParts() {
            for (const fs::path& part : parts) ::unlink(part.c_str());
        }
    } remove{parts};
    std::vector<Crew::Task> tasks;
    for (size_t i = 0; i < n; ++i) {
        // The first part holds the header, and the byte-order mark when asked.
        tasks.push_back(
            [query = slice(i), part = parts[i], first = i == 0, bom, columns](Connection& mine) {
                if (first)
                    write_query(mine, query, part, bom, columns);
                else
                    copy_to(mine, query, part, false);
            });
    }
    Crew(con, n).run(tasks);
    check_deadline();
    append_parts(parts, path);
}

}  // namespace quorvel::exporter
