// The parts of detection that its files share; not for other modules.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "crew.h"
#include "detect.h"
#include "duck.h"

namespace quorvel::detect {

// A share rounded to 4 decimal places, as every share of a detection is given.
double share4(double value);
// The parts with `sep` between them.
std::string join(const std::vector<std::string>& parts, std::string_view sep);
// `name`, or it with "_" appended until no column is called that: DuckDB compares names
// ignoring case, and a file may have a column named like a working column.
std::string unused_name(const std::vector<std::string>& columns, std::string name);
// part / whole, 0 when whole is 0.
double ratio(int64_t part, int64_t whole);
struct ValueColumn;
// Column `col` read as its key value under key rule `rule`, as engine::key_expr gives it:
// in one pass over the bytes for ASCII text under every rule, by the macros otherwise.
ValueColumn key_column(const std::string& col, const std::string& rule);
// SQL: the rows of `from_sql` (a table, or a query in parentheses) with the columns
// `pass` as they are and the key value of `col` under `rule` as "__k", read in two steps
// (see TwoStepReading). No name in `pass` may be "__k".
std::string keyed(const std::string& from_sql, const std::vector<std::string>& pass,
                  const std::string& col, const std::string& rule);

// ---- Statements side by side ----------------------------------------------------------
//
// Most of detection is small statements over the samples, which DuckDB runs on one thread
// each; independent ones run side by side on a crew of connections.

using Crew = quorvel::Crew;

// ---- Fingerprints (detect_fingerprint.cpp) ----------------------------------------------
//
// The key overlap keeps one hash bucket of the key values so that its cost stays bounded,
// and matching IDs must land in the same bucket on both sides under every key rule. The
// bucket is taken from a fingerprint that no key rule changes: a text's digits 1 to 9 in
// order when it holds a digit, else its letters upper-cased, which only plain ASCII text
// keeps under every rule. A raw cell can therefore be kept or dropped before any key rule
// is computed on it, unless it is a text beyond ASCII without digits: that one is kept
// and judged by the fingerprint of its normalised value.

// Registers the two fingerprint functions on the connection; a second call does nothing.
void register_fingerprint_functions(Connection& con);
// SQL: a row of raw column `col` may hold a key value of bucket 0 of `bucket` (never a
// NULL cell, which holds no key).
std::string raw_in_bucket(const std::string& col, int64_t bucket);
// SQL: the normalised key value `sql_expr` is in bucket 0 of `bucket`.
std::string value_in_bucket(const std::string& sql_expr, int64_t bucket);
// SQL: a row of raw column `col` may hold one of the keys under `rule` in the column
// "__k" of `keys_sql` (a table or a subquery in parentheses); rows that cannot, NULL cells
// among them, are left out before their key is computed in full.
std::string may_hold_key(const std::string& col, const std::string& rule,
                         const std::string& keys_sql);

// The fingerprint itself, for tests; of a `raw` cell, nullopt when it cannot be judged
// before normalising (a text beyond ASCII without digits).
std::optional<uint64_t> fingerprint(std::string_view text, bool raw);

// ---- Paired rows, amounts and dates (detect_values.cpp) ---------------------------------

// Where the rows of the two sides are numbered: the row-number column of the left sample
// __sl, and the right table, whose rowid is its row number.
struct RowNames {
    std::string left;
    std::string right;
};

// An amount or date column of one side and how it is read: `fast`, the name of the SQL
// function that reads the usual way of writing it in one pass (NULL for anything else),
// and `full_sql`, the full reader over the column, which answers for every other text;
// `gate`, when set, an SQL condition on the column that every text the full reader can
// read meets, so that the full reader sees only those.
struct ValueColumn {
    std::string name;
    std::string fast;
    std::string full_sql;
    std::string gate = {};
};

// DuckDB computes the parts that an expression repeats once for every row, also behind a
// CASE that would skip them, so "CASE WHEN fast IS NOT NULL THEN fast ELSE full END" pays
// for the full reader on every value. Reading in two steps keeps it to the values the
// fast reader leaves: the inner query passes each column on as its fast reading and,
// under the column's own name, only the text the fast form could not read; the outer
// query's full reader then sees NULL everywhere else.
struct TwoStepReading {
    std::string inner;  // select items, each starting with ", "
    std::string outer;  // select items, each starting with ", "
};

// The items for one column, read into the outer column `outer_name`.
void add_two_step(TwoStepReading& reading, std::vector<std::string>& taken,
                  const ValueColumn& column, const std::string& outer_name);
// The items for `columns`, each read into the outer column `prefix` + name. `taken` holds
// every name the inner query's source and items use, these columns' names included; the
// working names are kept clear of it, and added to it.
void add_two_step(TwoStepReading& reading, std::vector<std::string>& taken,
                  const std::vector<ValueColumn>& columns, const std::string& prefix);

struct PairedValues {
    std::string left_key;
    std::string right_key;
    std::string normalize;
    std::vector<ValueColumn> left_amounts;
    std::vector<ValueColumn> right_amounts;
    std::vector<ValueColumn> left_dates;
    std::vector<ValueColumn> right_dates;
    double left_rows_per_id = 1;
    double right_rows_per_id = 1;
};

// Builds __pl (the left sample's rows with a key), __pr (the right table's rows of
// those keys) and __j (one row per key found on both sides, first and summed values);
// returns the row count of __j and fills the rows per ID of `values`.
int64_t build_paired_rows(Crew& crew, PairedValues& values, const RowNames& rows);

// The amount and date pairs over __j: the candidates, the chosen amount pair with its
// summing choices (and the amount question when that choice is not safe) and the chosen
// date pair, written into `result`.
void compare_values(Crew& crew, const PairedValues& values, Json& result);

}  // namespace quorvel::detect
