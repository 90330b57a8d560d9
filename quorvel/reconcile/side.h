// One side of a reconciliation while it runs: its table, resolved columns, the prepared
// table and what preparing it found. The engine fills it; fx converts its amounts.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dates.h"
#include "load.h"
#include "recipe.h"

namespace quorvel::fx {
struct Rates;  // a loaded rates file, owned by the conversion module
}

namespace quorvel::engine {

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
    // The table of the keys that repeat (__k, n rows, total of __a0 when there is an
    // amount), once counted.
    std::string repeated;
    // The table of the prepared rows in no pair (__row, and __a0 when there is an amount),
    // once the piles are built.
    std::string unpaired;
    amount::DecimalStyle decimal = amount::DecimalStyle::automatic;
    dates::DayFirst dayfirst = dates::DayFirst::automatic;

    // What reading the amount columns found (column -> ...).
    std::map<std::string, amount::DecimalStyle> styles;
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
    std::map<std::string, dates::Reading> date_info;  // column -> how it is read
    // The sum of the first amount over the prepared table, once counted.
    std::optional<std::string> amount_total;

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

}  // namespace quorvel::engine
