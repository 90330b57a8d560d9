// Reading Parquet: the file's own metadata checked first, then every column as text.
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

#include "errors.h"
#include "i18n.h"
#include "reader.h"

namespace quorvel::load {

namespace fs = std::filesystem;

namespace {

// The path is bound as a parameter, so it needs no quoting inside the SQL. Only the first cell of
// the result is used. An aggregate such as max or sum still yields one row when it has no input,
// holding NULL, so the emptiness test does not catch that case.
std::optional<int64_t> parquet_figure(Connection& con, const std::string& sql,
                                      const std::string& path) {
    Prepared statement = con.prepare(sql);
    statement.bind(1, path);
    Result result = statement.execute();
    if (result.row_count() == 0 || result.column_count() == 0) return std::nullopt;
    return result.int64(0, 0);
}

// A count beyond the 64-bit range is shown as INT64_MAX, because i18n::num is given an int64_t.
std::string big_num(__int128 n) {
    if (n <= INT64_MAX) return i18n::num(static_cast<int64_t>(n));
    return i18n::num(INT64_MAX);
}

// The deepest nesting of the schema (rows in file order, root first): a top-level column
// is level 1 and each group or field inside adds one, except the repeated group with
// children that every list and map wraps its elements in.
int64_t parquet_depth(const std::vector<std::pair<std::string, int64_t>>& schema) {
    if (schema.empty()) return 0;
    struct Open {
        int64_t level;
        int64_t remaining;
    };
    // The stack holds the groups still open, each with the number of children yet to come; the
    // root sits at level 0. For a root of two children, a leaf and a list, the leaf and the list
    // are level 1, the list's repeated wrapper stays at 1 and its element is level 2, so the
    // result is 2.
    std::vector<Open> stack{{0, schema.front().second}};
    int64_t deepest = 0;
    for (size_t i = 1; i < schema.size(); ++i) {
        while (!stack.empty() && stack.back().remaining <= 0) stack.pop_back();
        // Rows beyond what the root's child counts account for end the walk.
        if (stack.empty()) break;
        // The parent's count and level must both be used before the push_back below, which can
        // move the stack's storage and leave this reference dangling.
        Open& parent = stack.back();
        --parent.remaining;
        const auto& [repetition, children] = schema[i];
        // A repeated field without children is no wrapper, so it adds a level like any other
        // field.
        bool wrapper = repetition == "REPEATED" && children > 0;
        int64_t level = parent.level + (wrapper ? 0 : 1);
        deepest = std::max(deepest, level);
        if (children > 0) stack.push_back({level, children});
    }
    return deepest;
}

// Refuses, from the file's own metadata, a file too large or too deep to read.
void check_parquet(Connection& con, const fs::path& path) {
    const std::string name = file_name(path);
    // The queries take the path from this object, while messages name the file by the path passed
    // in.
    LiteralPath literal(path);
    const std::string p = literal.path().string();
    int64_t footer_rows, group_rows, columns, values, elements;
    std::vector<std::pair<std::string, int64_t>> shape;
    try {
        // A figure that comes back empty counts as 0 and so passes its limit.
        footer_rows = parquet_figure(con, "SELECT max(num_rows) FROM parquet_file_metadata(?)", p)
                          .value_or(0);
        // parquet_metadata gives one row per column chunk, so a row group's row count is repeated
        // for each of its columns. Without DISTINCT, a group of 1,000 rows in five leaf columns
        // would add 5,000 to the sum.
        group_rows = parquet_figure(con,
                                    "SELECT sum(n) FROM (SELECT DISTINCT row_group_id, "
                                    "row_group_num_rows AS n FROM parquet_metadata(?))",
                                    p)
                         .value_or(0);
        // The schema's first row is the root, whose children are the top-level columns.
        columns = parquet_figure(con, "SELECT num_children FROM parquet_schema(?) LIMIT 1", p)
                      .value_or(0);
        values =
            parquet_figure(con, "SELECT sum(num_values) FROM parquet_metadata(?)", p).value_or(0);
        elements = parquet_figure(con, "SELECT count(*) FROM parquet_schema(?)", p).value_or(0);
        // The elements are counted first, so an oversized schema is never fetched row by row; the
        // shape then stays empty and the first test after the queries refuses the file.
        if (elements <= PARQUET_MAX_SCHEMA) {
            Prepared statement =
                con.prepare("SELECT repetition_type, num_children FROM parquet_schema(?)");
            statement.bind(1, p);
            Result result = statement.execute();
            for (idx_t r = 0; r < result.row_count(); ++r)
                shape.emplace_back(result.text(0, r).value_or(""), result.int64(1, r).value_or(0));
        }
    } catch (const DuckError& error) {
        pass_on_limits(error);
        // Some figures may still be unset here, so none of the limits below can be tested.
        return;  // the read itself words what is wrong with the file
    }
    if (elements > PARQUET_MAX_SCHEMA) {
        // clang-format off
        throw LoadError(i18n::tr("{name} describes {n} columns and fields in its schema; Quorvel reads at most {max}. Is it the right file?",
            {{"name", name}, {"n", i18n::num(elements)}, {"max", i18n::num(PARQUET_MAX_SCHEMA)}}));
        // clang-format on
    }
    // A depth of exactly 16 passes and 17 is refused.
    if (int64_t depth = parquet_depth(shape); depth > PARQUET_MAX_DEPTH) {
        // clang-format off
        throw LoadError(i18n::tr("{name} nests its columns {n} levels deep (lists, structures, maps); Quorvel reads at most {max}. Is it the right file?",
            {{"name", name}, {"n", i18n::num(depth)}, {"max", i18n::num(PARQUET_MAX_DEPTH)}}));
        // clang-format on
    }
    // A footer that understates must not hide the rows its row groups declare.
    const int64_t rows = std::max(footer_rows, group_rows);
    if (rows > PARQUET_MAX_ROWS) {
        // clang-format off
        throw LoadError(i18n::tr("{name} says it holds {n} rows; Quorvel reads at most {max} rows from one file. Is it the right file?",
            {{"name", name}, {"n", i18n::num(rows)}, {"max", i18n::num(PARQUET_MAX_ROWS)}}));
        // clang-format on
    }
    if (columns > MAX_COLUMNS) too_many_columns(name, columns);
    // The cast widens before the multiplication. Rows and columns can each be within their limits
    // while the product is not: 10,000,000 rows of 61 columns make 610,000,000 cells.
    const __int128 cells = static_cast<__int128>(rows) * columns;
    if (cells > PARQUET_MAX_CELLS) {
        // clang-format off
        throw LoadError(i18n::tr("{name} says it holds {rows} rows of {cols} columns ({n} cells); Quorvel reads at most {max} cells from one file. Is it the right file?",
            {{"name", name},
             {"rows", i18n::num(rows)},
             {"cols", i18n::num(columns)},
             {"n", big_num(cells)},
             {"max", i18n::num(PARQUET_MAX_CELLS)}}));
        // clang-format on
    }
    // Cells count top-level columns only. One list column of 1,000,000 rows with 700 elements each
    // is 1,000,000 cells but 700,000,000 values, which only this test refuses.
    if (values > PARQUET_MAX_CELLS) {
        // clang-format off
        throw LoadError(i18n::tr("{name} says it holds {n} values in its columns, counting every element of lists and every field of structures; Quorvel reads at most {max} from one file. Is it the right file?",
            {{"name", name}, {"n", i18n::num(values)}, {"max", i18n::num(PARQUET_MAX_CELLS)}}));
        // clang-format on
    }
}

}  // namespace

// DESCRIBE returns one row per column, in table order, with the name in its first field.
std::vector<std::string> describe(Connection& con, const std::string& name) {
    Result result = con.query("DESCRIBE " + q(name));
    std::vector<std::string> columns;
    for (idx_t r = 0; r < result.row_count(); ++r)
        columns.push_back(result.text(0, r).value_or(""));
    return columns;
}

// Builds the query text without running it. The text names the file through the caller's
// LiteralPath. Errors from DuckDB are not caught here and reach the caller as DuckError, unlike in
// read_parquet_into.
std::optional<std::string> parquet_text_scan(Connection& con, const fs::path& path,
                                             const LiteralPath& literal) {
    check_parquet(con, path);
    const std::string scan = "read_parquet(" + literal.sql() + READ_ONLY_THE_FILE + ")";
    Result shape = con.query("DESCRIBE SELECT * FROM " + scan);
    std::vector<std::string> columns;
    for (idx_t r = 0; r < shape.row_count(); ++r) columns.push_back(shape.text(0, r).value_or(""));
    // Nullopt leaves the choice of what to do next to the caller, as no error is raised here.
    if (columns.empty() || static_cast<int64_t>(columns.size()) > MAX_COLUMNS) return std::nullopt;
    std::string casts;
    for (const auto& column : columns) {
        if (!casts.empty()) casts += ", ";
        // The alias keeps the column's own name, which the cast would otherwise replace with a
        // name made from the expression.
        casts += "CAST(" + q(column) + " AS VARCHAR) AS " + q(column);
    }
    return "SELECT " + casts + " FROM " + scan;
}

// Works in two steps: the file is first stored with its own column types, then the table is
// replaced by a copy of itself with every column cast to text. DuckDB errors from either step
// leave as LoadError, save those that pass_on_limits lets through.
void read_parquet_into(Connection& con, const fs::path& path, const std::string& name) {
    check_parquet(con, path);
    try {
        {
            // The path object is needed only for this statement; later steps read the table, so it
            // ends with the block.
            LiteralPath literal(path);
            con.exec("CREATE OR REPLACE TABLE " + q(name) + " AS SELECT * FROM read_parquet(" +
                     literal.sql() + READ_ONLY_THE_FILE + ")");
        }
        std::vector<std::string> columns = describe(con, name);
        // Counted again on the table itself, since check_parquet returns without testing its
        // limits when the metadata queries fail.
        if (static_cast<int64_t>(columns.size()) > MAX_COLUMNS)
            too_many_columns(file_name(path), static_cast<int64_t>(columns.size()));
        std::string casts;
        for (const auto& column : columns) {
            if (!casts.empty()) casts += ", ";
            casts += "CAST(" + q(column) + " AS VARCHAR) AS " + q(column);
        }
        con.exec("CREATE OR REPLACE TABLE " + q(name) + " AS SELECT " + casts + " FROM " + q(name));
    } catch (const DuckError& error) {
        // Comes before the wording below, so that an error about limits is not reported as a fault
        // of the file.
        pass_on_limits(error);
        // DuckDB's internal errors are its own assertions about a file it could not make
        // sense of; their text speaks of its code, not of the file.
        if (error.type == DUCKDB_ERROR_INTERNAL || error.type == DUCKDB_ERROR_FATAL) {
            // clang-format off
            throw LoadError(i18n::tr("Couldn't read {name} as Parquet: the file is damaged, or uses a part of the format that the reader does not handle. Export it again and try again.",
                                     {{"name", file_name(path)}}));
            // clang-format on
        }
        // Other DuckDB errors do speak of the file, so their detail is kept in the message.
        throw LoadError(
            i18n::tr("Couldn't read {name} as Parquet: {detail}",
                     {{"name", file_name(path)}, {"detail", duck_detail(error, path)}}));
    }
}

}  // namespace quorvel::load
