// The piles as CSV: every risky text given a leading quote, the byte-order mark in front.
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
#include "errors.h"
#include "export_formats.h"
#include "formula.h"

namespace quorvel::exporter {

namespace fs = std::filesystem;

namespace {

constexpr size_t COPY_CHUNK = 1048576;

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
    if (out.close() != 0) throw fs_error(target, errno);
}

}  // namespace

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

}  // namespace quorvel::exporter
