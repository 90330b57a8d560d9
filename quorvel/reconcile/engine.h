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

namespace quorvel::fx {
struct Rates;  // a loaded rates file, owned by the conversion module
}

namespace quorvel::engine {

using Json = nlohmann::ordered_json;

// The pile names: summary keys, result file names and tab keys everywhere.
inline constexpr const char* PILES[] = {"matched", "different", "similar_names", "left_only",
                                        "right_only"};

// Key pairs whose key structure differs, with one raw key of each side as example.
struct KeyCollisions {
    int64_t count = 0;
    std::optional<std::string> left;
    std::optional<std::string> right;
};

// One side of a reconciliation while it runs.
struct Side {
    load::TableInfo info;
    std::string label;
    std::vector<std::string> keys;     // resolved key column of each key pair
    std::vector<std::string> amounts;  // resolved column of each amount comparison
    std::vector<std::string> texts;    // ... of each text comparison
    std::optional<std::string> fuzzy;  // resolved name column of the name pair
    bool aggregated = false;           // rows sharing a key are added up
    std::vector<std::string> dates;    // ... of each date comparison
    std::string prepared;              // the prepared table once built
    KeyCollisions key_collisions;      // filled on the left side only
    bool dup = false;                  // the prepared table has a key that repeats
    std::optional<bool> dup_known;     // whether keys repeat, once counted
    std::string decimal = "auto";      // "auto", "dot" or "comma"
    std::string dayfirst = "auto";     // "auto", "yes" or "no"

    // What reading the amount columns found (column -> ...).
    std::map<std::string, std::string> styles;
    std::vector<std::string> ambiguous;
    std::vector<std::string> decimal_mixed;
    std::map<std::string, int64_t> debits;
    std::map<std::string, int64_t> excess_decimals;
    // What reading the date columns found.
    std::map<std::string, bool> date_styles;
    std::vector<std::string> date_ambiguous;
    std::vector<std::string> date_mixed;
    // Internal column (__a0, __d0, ...) -> unreadable and non-blank cells.
    std::map<std::string, int64_t> unreadable;
    std::map<std::string, int64_t> nonblank;
    // Raw column -> non-blank cells, as counted while its style was read.
    std::map<std::string, int64_t> raw_nonblank;
    std::map<std::string, std::pair<bool, bool>> date_info;  // column -> (day-first, serial)

    // Currency conversion of this side.
    std::optional<recipe::Fx> fx;
    std::optional<std::string> fx_currency_col;
    std::optional<std::string> fx_date_col;
    std::shared_ptr<fx::Rates> fx_rates;  // null with a fixed rate or no conversion
    bool fx_why = false;                  // the parse query carries __fxwhy
    int64_t fx_converted = 0;
    int64_t fx_missing = 0;

    bool converted() const { return fx.has_value(); }
};

// The first rows of a pile: column names, their DuckDB types and the cells as text.
struct Rows {
    std::vector<std::string> columns;
    std::vector<duckdb_type> types;
    std::vector<std::vector<std::optional<std::string>>> rows;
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

    // "SELECT * FROM {view} LIMIT {limit}" of a pile; std::out_of_range for an unknown pile.
    Rows rows(const std::string& pile, int64_t limit = 50) const;
};

// Reconciles the two tables `left` and `right` already loaded into `con`. A problem of
// setup or input is a LoadError with one sentence for people; everything else that is
// odd about the data becomes a warning. Table names are fixed, so a connection runs
// one reconciliation at a time.
Result reconcile(Connection& con, const load::TableInfo& left, const load::TableInfo& right,
                 const recipe::Recipe& recipe);

// The SQL macros of amounts, keys and texts (CREATE OR REPLACE MACRO statements).
std::string macros();

// The key part of column `col` under a key rule ("exact", "alnum", "digits",
// "alnum_nozero"): text, NULL when the part is blank.
std::string key_expr(std::string_view col, std::string_view normalize);

// The same value as key_expr for every text, read by the fast forms of ascii_keys
// (which must be registered on the connection) when the text is plain ASCII.
std::string key_expr_fast(std::string_view col, std::string_view normalize);

}  // namespace quorvel::engine
