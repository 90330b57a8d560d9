// The review: what a reconciliation found, written up for a person. One verdict
// sentence, the piles as findings ranked by how much of the gap between the two totals
// each explains, the patterns that break the differing rows down, and facts about the
// data. It reads the tables a reconciliation leaves on its connection and its summary.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "duck.h"
#include "recipe.h"

namespace quorvel::engine {
struct Result;
}

namespace quorvel::review {

using Json = nlohmann::ordered_json;

inline constexpr int VERSION = 1;
// A pattern ("looks like") needs this many rows and must cover this share of the rows
// it describes; the share is a whole percentage so that counts are compared exactly.
inline constexpr int64_t PATTERN_MIN_ROWS = 10;
inline constexpr int64_t PATTERN_SHARE_PERCENT = 80;
// A fact is compared value by value, so a few rows are enough.
inline constexpr int64_t FACT_MIN_ROWS = 3;
// The largest difference that still reads as rounding, as an SQL decimal literal.
inline constexpr const char* ROUNDING_MAX = "0.05";

// One side of the reconciliation as the review sees it.
struct Side {
    std::string label;
    std::string prepared;    // the prepared table: __row, __k, __a{i}, __d{i}
    bool summed = false;     // rows sharing a key were added up
    bool keyed = true;       // the recipe pairs this side by key columns
    int64_t unreadable = 0;  // amount and date cells that couldn't be read
    // The keys that repeat as the reconciliation counted them (__k, n rows, their total of
    // __a0), or empty to count them here from the prepared table.
    std::string repeated;
};

// The review of a finished reconciliation, from the tables it left on its connection.
Json build(const engine::Result& r);

// The review mapping (version, verdict, currency, gap, findings, notes, remainder).
// `summary` is the reconciliation's summary (pile counts and, with an amount comparison,
// its bridge); `con` holds `__pairs` and both prepared tables.
Json build(Connection& con, const recipe::Recipe& recipe, const Side& left, const Side& right,
           const Json& summary);

// An exact decimal rounded to two decimals, half away from zero as every amount shown to
// people is (i18n::num), in plain notation ("-12.30").
std::string money(const Decimal& value);

// The bridge's split of the gap, left total - right total, each part with the sign it adds
// to the gap: the rows only in the right file count against it.
struct GapParts {
    Decimal gap;
    Decimal on_matched;
    Decimal left_only;
    Decimal right_only;  // - right_only_total
};
GapParts gap_parts(const Json& bridge);

// Which way a part of the gap moves it, in the active language: "{label} higher" with the
// label of the side whose total it makes higher, or empty when the part shows as 0.00.
std::string direction(const Decimal& part, const std::string& left_label,
                      const std::string& right_label);

}  // namespace quorvel::review
