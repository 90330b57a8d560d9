// Currency conversion: one side's amounts converted into a common target currency, by
// a fixed rate or by a rates file (the latest rate on or before each row's date), in
// SQL and with exact decimals. Nothing is ever fetched.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "duck.h"
#include "engine.h"
#include "recipe.h"

namespace quorvel::fx {

// A loaded rates file.
struct Rates {
    std::string table;                 // the calendar table: cur, d, rate
    int64_t count = 0;                 // distinct (currency, day) rates into the target currency
    std::optional<std::string> first;  // earliest rate day, YYYY-MM-DD
    std::optional<std::string> last;   // latest rate day, YYYY-MM-DD
    std::vector<std::string> inverse_pairs;
};

// Stops with a LoadError when a rates file the recipe names is not an existing file.
void check_files(const recipe::Recipe& recipe);

// Loads and checks the rates file of `fx` into the calendar table of side `which`
// ("left" or "right"); warnings are appended.
std::shared_ptr<Rates> load_rates(Connection& con, const recipe::Fx& fx, const std::string& which,
                                  std::vector<std::string>& warnings);

// The target currency of the left conversion, else of the right one.
std::optional<std::string> target(const recipe::Recipe& recipe);

// One line for the summary and the report, never translated.
std::string describe(const recipe::Fx& fx);

// Keeps the side's conversion, its rates and its resolved currency and rate-date columns.
void setup_fx(engine::Side& side, const std::string& which, const recipe::Fx& fx,
              std::shared_ptr<Rates> rates, const recipe::Recipe& recipe);

// Adds the conversion's own items (the row's source currency __fxc and rate date __fxd)
// to the parse items of a converted side. The reading of the rate-date column is in
// side.date_info already.
void fx_sql(const engine::Side& side, std::vector<std::string>& items);

// The parse query of a converted side: the items over `raw` (a quoted table name),
// wrapped so that it adds __rate, the converted __a{i} and the reason __fxwhy.
std::string select(const engine::Side& side, const std::vector<std::string>& items,
                   std::string_view raw);

// How rows sharing a key combine internal column `col` (an "... AS col" SELECT item).
std::string agg(std::string_view col, bool mixed_currency);

// Counts the side's rows with and without a rate and warns about the missing ones.
void fx_warnings(Connection& con, engine::Side& side, std::vector<std::string>& warnings);

}  // namespace quorvel::fx
