// Amounts as people and accounting exports write them (1.234,50, (12.50), 12.50 DR,
// USD 1,234.50, a lone dash, 1.5E+03), read in SQL into exact DECIMAL(18,4) values,
// and the one test of when two amounts agree within a tolerance.
//
// Everything here either returns SQL expression text or runs one aggregate query over
// a whole column; no row is ever read into the engine.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "decimal.h"
#include "duck.h"

namespace quorvel::amount {

// The batch of "CREATE OR REPLACE MACRO" statements that the parse expressions and
// counts below rely on. Execute it once on a connection before using them.
const std::string& macros();

// How amounts write their decimals: with a decimal point (1,234.50) or a decimal comma
// (1.234,50). A column is always read as one of the two; as a side's setting, `automatic`
// leaves the choice to each column's values. A recipe file and the command line name the
// setting "dot", "comma" or "auto".
enum class DecimalStyle { automatic, dot, comma };

// How one amount column writes its decimals.
struct Style {
    DecimalStyle style = DecimalStyle::dot;  // dot or comma
    bool ambiguous = false;                  // no evidence either way, but values like "1.234"
    bool mixed = false;                      // evidence for both styles
};

// Decides the style from every non-blank value of `col` in `table` (one query).
Style amount_style(Connection& con, std::string_view table, std::string_view col);

// rm_amount_dot("col") or rm_amount_comma("col"): the DECIMAL(18,4) value, NULL when
// blank or unreadable. `style` must be dot or comma.
std::string parse_expr(DecimalStyle style, std::string_view col);

// Values of `col` that end in DR (read as negative).
int64_t count_debits(Connection& con, std::string_view table, std::string_view col);

// Values of `col` with a non-zero digit after the fourth decimal, for `style`.
int64_t count_excess_decimals(Connection& con, std::string_view table, std::string_view col,
                              DecimalStyle style);

// What reading the amount columns of one side found. The field names are those of the
// side record of a reconciliation, which can hold this directly.
struct Findings {
    std::map<std::string, DecimalStyle> styles;  // column -> dot or comma
    std::vector<std::string> ambiguous;
    std::vector<std::string> decimal_mixed;
    std::map<std::string, int64_t> debits;           // only columns with a count > 0
    std::map<std::string, int64_t> excess_decimals;  // only columns with a count > 0
    std::map<std::string, int64_t> nonblank;         // column -> non-blank cells
};

// Reads amount column `col` of `raw_table` under the side's decimal setting: decides its
// style (dot or comma, detected only when automatic), counts its DR values
// and values with more than four decimals, records all of it in `findings` and returns
// the style to parse with.
DecimalStyle read_column(Connection& con, std::string_view raw_table, std::string_view col,
                         DecimalStyle decimal_setting, Findings& findings);

// The SQL expression of the largest difference that still counts as equal: the
// absolute `tolerance` plus `tolerance_pct` percent of the left amount, given by
// `left_amount_sql_expr` (a blank left amount adds nothing). Both are written with eight
// decimals, rounded half to even. tolerance must be from 0 to 1e12 and tolerance_pct
// from 0 to 1000 (a UsageError otherwise).
std::string tolerance_sql(const Decimal& tolerance, const Decimal& tolerance_pct,
                          std::string_view left_amount_sql_expr);

// The same for a comparison record with `tolerance` and `tolerance_pct` members.
template <class Compare>
std::string tolerance_sql(const Compare& c, std::string_view left_amount_sql_expr) {
    return tolerance_sql(c.tolerance, c.tolerance_pct, left_amount_sql_expr);
}

// `amount_sql_expr` as DECIMAL(38,4). DuckDB keeps the DECIMAL(18,4) of its operands for
// + and *, so arithmetic on amounts near the reader's limit of 14 digits before the point
// overflows unless an operand is widened first.
std::string widened_sql(std::string_view amount_sql_expr);

// left - right of two amount expressions, computed in DECIMAL(38,4).
std::string difference_sql(std::string_view left_amount_sql_expr,
                           std::string_view right_amount_sql_expr);

// Non-blank and unreadable cells per internal column (__a0, ..., __d0, ...).
struct ReadCounts {
    std::map<std::string, int64_t> unreadable;
    std::map<std::string, int64_t> nonblank;
};

// The parsed columns of one side: its raw table and the raw column behind each internal
// amount column __a{i} (parsed as __o{i} when `converted`) and date column __d{i}.
struct ParsedColumns {
    std::string raw_table;
    std::vector<std::string> amounts;
    std::vector<std::string> dates;
    bool converted = false;
    // Non-blank cells of raw columns already counted while reading them; the others are
    // counted here.
    std::map<std::string, int64_t> nonblank;
};

// Counts, in two queries, the non-blank cells of every parsed column in the raw table
// and the cells read in `parsed_table` (one row per input row), and records both under
// the internal names __a{i} and __d{i}. A blank cell is never unreadable.
void count_unreadable(Connection& con, const ParsedColumns& columns, std::string_view parsed_table,
                      ReadCounts& counts);

// The warnings about one amount column, in the person's language. `flag` is the option
// that sets the side's decimal style ("--decimal-left" or "--decimal-right").
std::string ambiguous_warning(std::string_view label, std::string_view col, std::string_view flag);
std::string mixed_warning(std::string_view label, std::string_view col, std::string_view flag,
                          DecimalStyle style);
std::string excess_decimals_warning(std::string_view label, std::string_view col, int64_t n);
std::string debits_warning(std::string_view label, std::string_view col, int64_t n);
std::string unreadable_warning(std::string_view label, std::string_view col, int64_t n);

}  // namespace quorvel::amount
