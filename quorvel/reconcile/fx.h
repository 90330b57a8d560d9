// Currency conversion: one side's amounts converted into a common target currency, by
// a fixed rate or by a rates file (the latest rate on or before each row's date), in
// SQL and with exact decimals. The user supplies the rates; nothing is ever fetched.
//
// Amounts are DECIMAL(18,4), rates DECIMAL(18,8); their product is exact until it is
// rounded, half away from zero, to the target currency's minor units, per row and
// before any tolerance, sum or comparison. A row that cannot be converted keeps its
// amount as written, gets no converted amount and a reason (__fxwhy), and is never
// dropped.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dates.h"
#include "decimal.h"
#include "duck.h"
#include "recipe.h"
#include "side.h"

namespace quorvel::fx {

// The command-line form "[FROM]->TO[=RATE]", read.
struct Spec {
    std::optional<std::string> from;  // none for "" or "*": each row's own currency
    std::string to;
    std::optional<Decimal> rate;
};

// Reads "EUR->USD=1.0870", "EUR->USD", "*->USD" or "->USD" ("→" counts as "->");
// UsageError with a sentence for people when it is none of them.
Spec parse_spec(std::string_view spec);

// Stops with a LoadError when a rates file the recipe names is not an existing file.
void check_files(const recipe::Recipe& recipe);

// A loaded rates file.
struct Rates {
    std::string table;  // the calendar table: cur, d, rate (one row per currency and day)
    int64_t count = 0;  // distinct (currency, day) rates into the target currency
    std::optional<std::string> first;        // earliest rate day, YYYY-MM-DD
    std::optional<std::string> last;         // latest rate day, YYYY-MM-DD
    std::vector<std::string> inverse_pairs;  // currencies with rates only from the target
};

// Loads and checks the rates file of `fx` into the calendar table "__fxrates_{which}"
// (`which` is "left" or "right"). Every problem with the file is a LoadError; findings
// that do not stop the run are appended to `warnings`.
std::shared_ptr<Rates> load_rates(Connection& con, const recipe::Fx& fx, const std::string& which,
                                  std::vector<std::string>& warnings);

// Decimals of `currency`'s minor unit: 0 for JPY and the like, 3 for KWD and the like,
// else 2.
int minor_units(std::string_view currency);

// The target currency of the left conversion, else of the right one.
std::optional<std::string> target(const recipe::Recipe& recipe);

// One line for the summary and the report, never translated.
std::string describe(const recipe::Fx& fx);

// `amount` times `rate`, rounded half away from zero to the minor units of `currency`;
// nullopt when the result does not fit an amount (DECIMAL(18,4)). The same rule the
// SQL of select() applies.
std::optional<Decimal> convert(const Decimal& amount, const Decimal& rate,
                               std::string_view currency);

// The SQL pieces of the parse query. Per-row means the side has a currency column.
// The row's source currency (__fxc): a valid three-letter code of the column, else NULL;
// without a column the source currency itself.
std::string currency_expr(const recipe::Fx& fx, const std::optional<std::string>& currency_col);
// The rate a row of the middle layer (alias x, rates alias r) converts with, or NULL.
std::string rate_expr(const recipe::Fx& fx, bool per_row);
// Why a row of the top layer (alias m) has no rate; none when every row has one.
std::optional<std::string> why_expr(const recipe::Fx& fx, bool per_row);

// How rows sharing a key combine internal column `col`, as a SELECT item "... AS col".
// `mixed_currency`: the side's rows can be in different currencies (a currency column or
// a rates file).
std::string agg(std::string_view col, bool mixed_currency);

// One side's conversion with its columns resolved: all the parse query needs.
struct Plan {
    recipe::Fx fx;
    std::shared_ptr<Rates> rates;              // with a rates file
    std::optional<std::string> currency_col;   // resolved currency column
    std::optional<std::string> date_col;       // resolved rate-date column (rates file)
    dates::Reading date_reading{true, false};  // how date_col is read
    size_t amounts = 0;                        // amount columns, parsed as __o0, __o1, ...
    bool aggregated = false;                   // rows sharing a key are added up

    bool per_row() const { return currency_col.has_value(); }
};

// The conversion's own items of the parse query: the source currency __fxc and the rate
// date __fxd, where the conversion needs them.
std::vector<std::string> parse_items(const Plan& plan);

// The parse query "SELECT {items} FROM {raw_sql}" of a converted side, wrapped so that
// it adds __rate, the converted __a{i} and the reason __fxwhy, and drops the auxiliary
// columns (on a summed side __fxc stays for the grouping). `items` hold __o{i} and
// parse_items(); `raw_sql` is the quoted raw table.
std::string select_sql(const Plan& plan, const std::vector<std::string>& items,
                       std::string_view raw_sql);

// Rows of a prepared table with and without a rate.
struct Counts {
    int64_t converted = 0;
    int64_t missing = 0;
};

// Counts the rows of `prepared` with and without a rate and, when some have none, warns
// with the first of them and what the rates file can tell about it.
Counts warn_missing(Connection& con, const Plan& plan, std::string_view label,
                    std::string_view prepared, std::vector<std::string>& warnings);

// The steps of a reconciliation's side, in the order it calls them.

// Keeps the side's conversion, its rates and its resolved currency and rate-date columns
// (the named date column, else the side's first compared date column).
void setup_fx(engine::Side& side, const std::string& which, const recipe::Fx& fx,
              std::shared_ptr<Rates> rates, const recipe::Recipe& recipe);

// Adds the conversion's own items (the row's source currency __fxc and rate date __fxd)
// to the parse items of a converted side. The reading of the rate-date column must be in
// side.date_info already.
void fx_sql(const engine::Side& side, std::vector<std::string>& items);

// select_sql() of the side: `raw_sql` is the quoted raw table.
std::string select(const engine::Side& side, const std::vector<std::string>& items,
                   std::string_view raw_sql);

// Counts the side's prepared rows with and without a rate (fx_converted, fx_missing) and
// warns about the missing ones.
void fx_warnings(Connection& con, engine::Side& side, std::vector<std::string>& warnings);

}  // namespace quorvel::fx
