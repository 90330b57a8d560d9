// Fast forms of the amount and date readers for the way most exports write them: a plain
// number such as "-1234.56" and an ISO date such as "2026-03-02". The full readers run a
// dozen Unicode-aware regular expressions per value; these answer in one pass over the
// bytes, and NULL for anything else (and for any value the full reader would not turn
// into the same amount or date), so "coalesce(fast(x), full(x))" is the full reader's
// result for every text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "duck.h"

namespace quorvel::ascii_values {

// rm_amount_dot / rm_amount_comma for an optional minus, 1 to 14 digits (1 to 3 of them
// followed by groups of three after the other mark, as in "1.234,50" for a comma `mark`)
// and optionally the decimal mark (`mark`, '.' or ',') with 1 to 4 digits; the amount in
// ten-thousandths.
std::optional<int64_t> plain_amount(std::string_view text, char mark);

// The date reader for a date written with digits alone, between 1900-01-01 and
// 2199-12-31: year first (2026-03-02, 2026/3/2, 2026.03.02) or with the year last and four
// digits long (02.03.2026, 3/2/2026), day first or month first as `dayfirst` says. Days
// since 1970-01-01.
std::optional<int32_t> numeric_date(std::string_view text, bool dayfirst);

// Registers the fast forms of both amount styles and of both date orders on the
// connection; a second call does nothing.
void register_functions(Connection& con);

// The SQL name of the fast form for an amount style ("dot" or "comma").
std::string amount_function(std::string_view style);
// The SQL name of the fast form for dates read day first or month first.
std::string date_function(bool dayfirst);

}  // namespace quorvel::ascii_values
