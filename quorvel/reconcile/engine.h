// The reconciliation: two loaded tables and a recipe in, five piles of rows and a
// summary out. All data work happens in SQL on the caller's DuckDB connection, which
// keeps every table and view named here for as long as it lives.
#pragma once

#include <duckdb.h>

#include <cstdint>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "duck.h"
#include "load.h"
#include "recipe.h"
#include "side.h"

namespace quorvel::engine {

using Json = nlohmann::ordered_json;

// The pile names: summary keys, result file names and tab keys everywhere.
inline constexpr const char* PILES[] = {"matched", "different", "similar_names", "left_only",
                                        "right_only"};

// The first rows of a pile: column names, their DuckDB types and the cells as text.
struct Rows {
    std::vector<std::string> columns;
    std::vector<duckdb_type> types;
    std::vector<std::vector<std::optional<std::string>>> rows;
};

// The quoted names of the columns of __joined that hold each pair's left row number and
// its first amount and first date of each side; empty where there is none.
struct JoinedColumns {
    std::string left_row;
    std::string left_amount;
    std::string right_amount;
    std::string left_date;
    std::string right_date;
};

// A pile that can be read in slices: `macro(lo, hi)` is a table macro giving the pile's
// rows whose order key (a row number from 1 to `keys`) lies in [lo, hi), in the pile's
// order, so that the slices of consecutive ranges laid end to end are the pile's view.
struct PileSlices {
    std::string macro;
    int64_t keys = 0;
};

struct Result {
    Connection* con = nullptr;  // holds every table and view below; not owned
    recipe::Recipe recipe;
    Side left;
    Side right;
    Json summary;
    std::vector<std::string> warnings;  // sentences, in the order they were found
    // Pile name -> view: matched, different, left_only, right_only, and similar_names
    // only when the recipe has a name pair; in that order.
    nlohmann::ordered_map<std::string, std::string> tables;
    // Pile name -> its slices, for every pile in `tables`.
    std::map<std::string, PileSlices> slices;
    // Where the joined table, __joined, holds the values the review reads of each pair.
    JoinedColumns joined;

    // "SELECT * FROM {view} LIMIT {limit}" of a pile; std::out_of_range for an unknown pile.
    Rows rows(const std::string& pile, int64_t limit = 50) const;
};

// Reconciles the two tables `left` and `right` already loaded into `con`. A problem of
// setup or input is a LoadError with one sentence for people; everything else that is
// odd about the data becomes a warning. Table names are fixed, so a connection runs
// one reconciliation at a time. With `release_inputs`, the tables `left` and `right` are
// dropped as soon as nothing reads them any more (before the joined table is built), so
// that the rest of the work has their memory; the results never read them.
Result reconcile(Connection& con, const load::TableInfo& left, const load::TableInfo& right,
                 const recipe::Recipe& recipe, bool release_inputs = false);

// The SQL macros of amounts, keys and texts (CREATE OR REPLACE MACRO statements).
std::string macros();

// The key part of column `col` under a key rule ("exact", "alnum", "digits",
// "alnum_nozero"): text, NULL when the part is blank.
std::string key_expr(std::string_view col, std::string_view normalize);

// The same value as key_expr for every text, read by the fast forms of ascii_keys
// (which must be registered on the connection) when the text is plain ASCII.
std::string key_expr_fast(std::string_view col, std::string_view normalize);

}  // namespace quorvel::engine
