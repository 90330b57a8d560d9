/*
 * Reads an input file into a DuckDB table, or opens it as a stream of text rows, and describes the
 * result in a TableInfo. load_table_local is the whole read: it checks the path, picks a reader by
 * extension, names blank columns and counts the rows. stream_table_local is the quicker route for
 * delimited and Parquet files, and returns nullopt when a file has to take the whole read instead.
 * Both routes take their final column names from named_columns, so a file gets the same names
 * either way. detect_header and dedupe work on plain cells and names, without a connection. Column
 * names that differ only in ASCII case count as the same name when names are made unique.
 */
#include "load.h"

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
#include <future>
#include <map>
#include <optional>
#include <set>

#include "errors.h"
#include "i18n.h"
#include "reader.h"
#include "similarity.h"
#include "utf8.h"
#include "workbook_read.h"

namespace quorvel::load {

namespace fs = std::filesystem;

namespace {

bool same_name(std::string_view a, std::string_view b) {
    return lower_ascii(std::string(a)) == lower_ascii(std::string(b));
}

bool name_taken(const std::vector<std::string>& names, std::string_view candidate) {
    return std::any_of(names.begin(), names.end(),
                       [&](const std::string& n) { return same_name(n, candidate); });
}

bool is_generated_name(std::string_view name) {
    // The bare word "column" is turned away by its size, because all_of over no characters would
    // be true. "column0" passes and "Column0" does not, as the prefix is compared with case.
    if (!name.starts_with("column") || name.size() == 6) return false;
    return std::all_of(name.begin() + 6, name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Moves the table's columns to `wanted` (named_columns of their names) one rename at a
// time: another blank column may still hold a new name as DuckDB's own, and is moved aside
// first.
void name_blank_columns(Connection& con, const std::string& table,
                        const std::optional<std::vector<std::string>>& sniffed_header) {
    std::vector<std::string> names = describe(con, table);
    const std::vector<std::string> wanted = named_columns(names, sniffed_header);
    // Two blank columns that DuckDB calls column0 and column1 are wanted as column1 and column2.
    // At i = 0 the second one still holds column1, so it becomes __blank_1, then column0 becomes
    // column1, and the next round turns __blank_1 into column2. Columns before i already have
    // their final names, so the search for a holder starts at i + 1.
    for (size_t i = 0; i < names.size(); ++i) {
        if (wanted[i] == names[i]) continue;
        for (size_t j = i + 1; j < names.size(); ++j) {
            if (wanted[j] == names[j] || !same_name(names[j], wanted[i])) continue;
            std::string aside = "__blank_" + std::to_string(j);
            con.exec("ALTER TABLE " + q(table) + " RENAME COLUMN " + q(names[j]) + " TO " +
                     q(aside));
            // names has to follow each rename, since the later statements address the column by
            // its current name.
            names[j] = aside;
        }
        con.exec("ALTER TABLE " + q(table) + " RENAME COLUMN " + q(names[i]) + " TO " +
                 q(wanted[i]));
        names[i] = wanted[i];
    }
}

bool starts_with_pk(const fs::path& path) {
    // "PK" are the first bytes of a ZIP archive, the container of the newer workbook format, which
    // a file can hold even when it is called .xls.
    return read_prefix(path, 2) == "PK";
}

TableInfo read_file(Connection& con, const fs::path& path, const std::string& name) {
    // Keeps the table's rows in the file's order. The setting stays on the connection after this
    // read.
    con.exec("SET preserve_insertion_order = true");
    TableInfo info;
    info.name = name;
    const std::string ext = lower_extension(path);
    std::optional<std::vector<std::string>> header;
    if (ext == ".csv" || ext == ".tsv" || ext == ".txt") {
        Sniffed sniffed = sniff_csv(path);
        read_delimited(con, path, name, sniffed);
        // header_index counts from 0, while header_line is the line number shown to people, from
        // 1.
        info.header_line = static_cast<int64_t>(sniffed.header_index) + 1;
        info.delimiter = sniffed.delimiter;
        header = std::move(sniffed.header);
    } else if (ext == ".parquet") {
        read_parquet_into(con, path, name);
        info.header_line = 1;
    } else if (ext == ".xlsx" || ext == ".xlsm" || ext == ".xls" || ext == ".pdf") {
        // An .xls file is judged by its content: with a ZIP start it goes to read_xlsx, otherwise
        // to read_tessary, as a PDF does.
        const bool workbook = ext != ".pdf" && (ext != ".xls" || starts_with_pk(path));
        GridTable grid = workbook ? read_xlsx(con, path, name) : read_tessary(con, path, name);
        info.header_line = grid.header_line;
        info.notes = std::move(grid.notes);
    } else {
        // clang-format off
        throw LoadError(i18n::tr("Unsupported file type '{ext}'. Use CSV, TSV, Parquet, XLS, XLSX or PDF.", {{"ext", ext}}));
        // clang-format on
    }
    // header is set for delimited files alone. For the other types a column is blank by its own
    // name, so one that is really called "column0" keeps it.
    name_blank_columns(con, name, header);
    // The columns are described after the renames, so that info holds the names the table ends up
    // with.
    info.columns = describe(con, name);
    info.rows = std::stoll(con.scalar("SELECT count(*) FROM " + q(name)).value_or("0"));
    return info;
}

}  // namespace

// Every column whose name is blank is named "column<N>" (N its 1-based position), or the
// first free "column<N>_<k>". DuckDB already names an empty header cell by its 0-based
// position; `header` (the sniffed header cells, when known) tells those apart from a
// column that really is called that; a column past the sniffed header's cells (a file of
// only a byte-order mark has none) got its name from DuckDB alone.
std::vector<std::string> named_columns(const std::vector<std::string>& names,
                                       const std::optional<std::vector<std::string>>& sniffed_header) {
    const std::vector<std::string> header = sniffed_header.value_or(std::vector<std::string>{});
    std::vector<bool> blank(names.size());
    std::vector<std::string> taken, out = names;
    for (size_t i = 0; i < names.size(); ++i) {
        const bool header_blank =
            sniffed_header && (i >= header.size() || is_blank_name(header[i]));
        blank[i] = is_blank_name(names[i]) || (header_blank && is_generated_name(names[i]));
        // Kept names are all collected before any new one is made, so a real name further right
        // also blocks a generated one. With the names "" and "column1", the first column becomes
        // "column1_2".
        if (!blank[i]) taken.push_back(names[i]);
    }
    for (size_t i = 0; i < names.size(); ++i) {
        if (!blank[i]) continue;
        const std::string base = "column" + std::to_string(i + 1);
        std::string fresh = base;
        for (int k = 2; name_taken(taken, fresh); ++k) fresh = base + "_" + std::to_string(k);
        // Each new name is taken as well, which keeps the generated names apart from one another.
        taken.push_back(fresh);
        out[i] = fresh;
    }
    return out;
}

std::string file_name(const fs::path& path) {
    return path.filename().string();
}

std::string lower_ascii(std::string text) {
    // Bytes outside A to Z are left alone, so UTF-8 text stays valid and the locale has no
    // influence.
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::string lower_extension(const fs::path& path) {
    // The result includes the dot: "Data.CSV" gives ".csv", and a name without an extension gives
    // an empty string.
    return lower_ascii(path.extension().string());
}

[[noreturn]] void too_many_columns(const std::string& name, int64_t n) {
    throw LoadError(
        i18n::tr("{name} has {n} columns; Quorvel reads at most {max}. Is it the right file?",
                 {{"name", name}, {"n", i18n::num(n)}, {"max", i18n::num(MAX_COLUMNS)}}));
}

// Finds the column meant by `col` or throws a LoadError with suggestions. An exact match is tried
// first, so columns that norm makes equal can still be reached by their own spelling; after that
// the first column equal under norm wins.
std::string TableInfo::resolve(std::string_view col) const {
    for (const auto& c : columns)
        if (c == col) return c;
    const std::string wanted = norm(col);
    for (const auto& c : columns)
        if (norm(c) == wanted) return c;

    std::vector<std::pair<double, size_t>> scored;
    for (size_t i = 0; i < columns.size(); ++i) {
        double score = similarity::wratio(col, columns[i]);
        if (score >= 60) scored.emplace_back(score, i);
    }
    // A stable sort leaves columns with equal scores in table order, so the three suggestions come
    // out the same each time.
    std::stable_sort(scored.begin(), scored.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    std::string text = i18n::tr("Column '{col}' not found in {file}.",
                                {{"col", std::string(col)}, {"file", file_name(path)}});
    if (!scored.empty()) {
        std::string options;
        for (size_t k = 0; k < scored.size() && k < 3; ++k) {
            if (k > 0) options += ", ";
            options += "'" + columns[scored[k].second] + "'";
        }
        text += ' ';
        text += i18n::tr("Did you mean: {options}?", {{"options", options}});
    }
    std::string available;
    for (size_t i = 0; i < columns.size() && i < 30; ++i) {
        if (i > 0) available += ", ";
        available += columns[i];
    }
    text += ' ';
    text += i18n::tr("Available: {columns}", {{"columns", available}});
    throw LoadError(text);
}

fs::path check_input(const fs::path& path) {
    std::error_code ec;
    // canonical fails on a path that does not exist, and otherwise gives an absolute path with
    // symbolic links resolved. A directory is refused by the same message.
    fs::path real = fs::canonical(path, ec);
    if (ec || !fs::is_regular_file(real, ec)) {
        throw LoadError(i18n::tr("File not found: {path}", {{"path", path.string()}}));
    }
    if (fs::file_size(real, ec) == 0 && !ec) {
        throw LoadError(i18n::tr("{name} is empty.", {{"name", file_name(real)}}));
    }
    return real;
}

TableInfo load_table_local(Connection& con, const fs::path& path, const std::string& name) {
    // DuckDB is always handed an absolute path, so that nothing in a relative name (a
    // leading "~", a scheme such as "s3:") changes what it opens.
    const fs::path real = check_input(path);
    TableInfo info = read_file(con, real, name);
    // The path is kept as the caller gave it, not resolved, so later messages show the name the
    // user typed even for a link.
    info.path = path;
    return info;
}

// Opens the file as a stream without creating a table. nullopt means that load_table_local has to
// read the file, not that the file is bad; a missing or empty file still throws from check_input.
std::optional<StreamedRead> stream_table_local(Connection& con, const fs::path& path) {
    const fs::path real = check_input(path);
    const std::string ext = lower_extension(real);
    const bool delimited = ext == ".csv" || ext == ".tsv" || ext == ".txt";
    if (!delimited && ext != ".parquet") return std::nullopt;
    con.exec("SET preserve_insertion_order = true");
    auto literal = std::make_shared<const LiteralPath>(real);
    StreamedRead read;
    std::optional<std::vector<std::string>> header;
    if (delimited) {
        Sniffed sniffed = sniff_csv(real);
        if (!plain_delimited(sniffed)) return std::nullopt;
        // Whether the file needs repair takes a pass over all of it: DuckDB starts on the
        // rows meanwhile, which are dropped when it does.
        auto repair = std::async(std::launch::async,
                                 [&] { return needs_repair(real, sniffed.delimiter); });
        try {
            // DuckDB's own sniffing of the file delays the first row by a tenth of a second
            // or more; with the header's names given it starts on the rows at once.
            std::optional<std::string> named = named_delimited_scan(*literal, sniffed);
            if (named) {
                try {
                    read.rows = con.stream(*named);
                } catch (const DuckError& error) {
                    // Running out of memory or being interrupted has nothing to do with the given
                    // names, so it is passed on. Other errors lead to a second try in which DuckDB
                    // sniffs the file itself.
                    if (error.out_of_memory() || error.interrupted()) throw;
                    named.reset();
                }
            }
            if (!named)
                read.rows = con.stream("SELECT * FROM " + delimited_scan(*literal, sniffed) + ")");
        } catch (...) {
            // The repair pass uses real and sniffed by reference, so it has to end before they go
            // out of scope.
            repair.wait();
            throw;
        }
        // get waits for the pass to finish and rethrows what it threw. It also has to come before
        // sniffed.header is moved from below.
        if (repair.get()) return std::nullopt;
        read.info.header_line = static_cast<int64_t>(sniffed.header_index) + 1;
        read.info.delimiter = sniffed.delimiter;
        header = std::move(sniffed.header);
    } else {
        std::optional<std::string> scan = parquet_text_scan(con, real, *literal);
        if (!scan) return std::nullopt;
        read.rows = con.stream(*scan);
        read.info.header_line = 1;
    }
    // The result shares ownership of the path object the scan was built from, which therefore
    // lasts as long as the result does.
    read.keep = literal;
    std::vector<std::string> names;
    for (idx_t c = 0; c < read.rows.column_count(); ++c) {
        // The stream carries text alone; a single column of another type sends the file to the
        // whole read.
        if (read.rows.column_type(c) != DUCKDB_TYPE_VARCHAR) return std::nullopt;
        names.push_back(read.rows.column_name(c));
    }
    const std::vector<std::string> given = names;
    names = named_columns(names, header);
    // Parquet names a table keeps as they are; renaming them is the whole read's business.
    if (!delimited && names != given) return std::nullopt;
    // A table takes no two names that differ only in case; the whole read says so.
    std::set<std::string> seen;
    for (const std::string& column : names)
        if (!seen.insert(lower_ascii(column)).second) return std::nullopt;
    read.info.path = path;
    read.info.columns = std::move(names);
    // The rows have not been read to their end, so there is no count yet; -1 cannot be mistaken
    // for a real one.
    read.info.rows = -1;
    return read;
}

bool is_blank_name(std::string_view name) {
    // next_code_point moves i forward itself, so the loop has no step. An empty name is blank.
    for (size_t i = 0; i < name.size();) {
        char32_t cp = utf8::next_code_point(name, i);
        if (is_printable(cp) && !text::is_space(cp)) return false;
    }
    return true;
}

// Picks the header row by its shape: wide enough, mostly not numeric, mostly distinct, and with
// another wide row soon below. Filled-cell counts of 1, 3, 3 for a title, a header and a data row
// give a usual width of 3 and a threshold of 1.8, so the title is passed over and row 1 is
// returned.
size_t detect_header(const std::vector<std::vector<std::string>>& rows) {
    auto width = [](const std::vector<std::string>& row) {
        return static_cast<size_t>(std::count_if(
            row.begin(), row.end(), [](const std::string& c) { return !is_blank_cell(c); }));
    };
    std::vector<size_t> widths;
    widths.reserve(rows.size());
    for (const auto& row : rows) widths.push_back(width(row));

    std::vector<std::pair<size_t, size_t>> tally;  // (width, rows), in the order met
    for (size_t w : widths) {
        // Rows with fewer than two filled cells, such as titles and empty lines, have no say in
        // the usual width. If there are no others, row 0 is the header.
        if (w < 2) continue;
        auto it =
            std::find_if(tally.begin(), tally.end(), [&](const auto& t) { return t.first == w; });
        if (it == tally.end())
            tally.emplace_back(w, 1);
        else
            ++it->second;
    }
    if (tally.empty()) return 0;
    const double mode = static_cast<double>(
        std::max_element(tally.begin(), tally.end(), [](const auto& a, const auto& b) {
            return a.second < b.second;
        })->first);
    // With a usual width of 4 the threshold is 2.4, so a row needs three filled cells.
    const double wide = 0.6 * mode;

    std::optional<size_t> first_candidate;
    for (size_t r = 0; r < rows.size(); ++r) {
        const double w = static_cast<double>(widths[r]);
        if (w < std::max(2.0, wide)) continue;
        size_t numeric = 0;
        std::set<std::string> distinct;
        for (const auto& cell : rows[r]) {
            if (is_blank_cell(cell)) continue;
            if (looks_numeric(cell)) ++numeric;
            distinct.insert(norm(cell));
        }
        // Half is already too many: two numbers among four filled cells rule the row out, one does
        // not.
        if (numeric * 2 >= widths[r]) continue;
        // Of six filled cells five must differ, since 0.8 * 6 is 4.8.
        if (static_cast<double>(distinct.size()) < 0.8 * w) continue;
        if (!first_candidate) first_candidate = r;
        // A header should have data under it, so one of the next ten rows must be wide too.
        // Failing that, the search goes on, and the first candidate is the fallback.
        for (size_t next = r + 1; next < rows.size() && next <= r + 10; ++next)
            if (static_cast<double>(widths[next]) >= wide) return r;
    }
    return first_candidate.value_or(0);
}

// Makes names unique while keeping their order: the first holder keeps its name and repeats get a
// suffix. "a", "A", "a_2" become "a", "A_3", "a_2", because A_2 would collide with the third name.
std::vector<std::string> dedupe(const std::vector<std::string>& names) {
    std::vector<std::string> header;
    header.reserve(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        std::string name(text::trim(names[i]));
        // A blank name becomes an ordinary one here, so position decides: "" followed by "column1"
        // gives "column1" and "column1_2".
        header.push_back(is_blank_name(name) ? "column" + std::to_string(i + 1) : name);
    }
    // DuckDB compares column names without regard to ASCII case, so "Amount" and
    // "amount" are the same name here.
    std::set<std::string> in_header, given;
    for (const auto& name : header) in_header.insert(lower_ascii(name));
    std::map<std::string, int> next_suffix;
    std::vector<std::string> out;
    out.reserve(header.size());
    for (const auto& name : header) {
        const std::string key = lower_ascii(name);
        if (given.insert(key).second) {
            out.push_back(name);
            continue;
        }
        // Remembers the next suffix for each name, so a name repeated many times does not start
        // again from 2.
        int& k = next_suffix.try_emplace(key, 2).first->second;
        std::string fresh = name + "_" + std::to_string(k);
        while (in_header.contains(lower_ascii(fresh)) || given.contains(lower_ascii(fresh)))
            fresh = name + "_" + std::to_string(++k);
        ++k;
        given.insert(lower_ascii(fresh));
        out.push_back(fresh);
    }
    return out;
}

}  // namespace quorvel::load
