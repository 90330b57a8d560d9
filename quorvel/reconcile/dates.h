// Dates as people and systems write them, read in SQL into DuckDB DATE values: ISO,
// day/month and month/day with any year length, compact 20241231, spreadsheet serial
// numbers, month names in seven languages and East Asian forms. Whether a column is
// day-first and whether it holds serials is decided per column from all its values.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "amount.h"
#include "duck.h"

namespace quorvel::dates {

// The patterns, in DuckDB's regular-expression dialect.
inline constexpr std::string_view TAIL = R"((?:[T ,].*)?$)";
inline constexpr std::string_view NUMERIC =
    R"(^(\d{1,2})([-/. ])(\d{1,2})[-/. ](\d{4}|\d{2})(?:[T ,].*)?$)";
inline constexpr std::string_view ISO = R"(^(\d{4})[-/.](\d{1,2})[-/.](\d{1,2})(?:[T ,].*)?$)";
inline constexpr std::string_view COMPACT = R"(^(\d{4})(\d{2})(\d{2})(?:[T ].*|\d{4}(?:\d{2})?)?$)";
inline constexpr std::string_view DAY_NAME_YEAR =
    R"(^(\d{1,2})(?:st|nd|rd|th|er|º|°)?[-/. ]+(?:de |del )?([A-Za-zÀ-ÿ]{3,10})\.?[-/., ]+(?:de |del )?(\d{4}|\d{2})(?:[T ,].*)?$)";
inline constexpr std::string_view NAME_DAY_YEAR =
    R"(^([A-Za-zÀ-ÿ]{3,10})\.?[ -]+(\d{1,2})(?:st|nd|rd|th|er|º|°)?,?[ -]+(\d{4})(?:[T ,].*)?$)";
inline constexpr std::string_view EAST_ASIAN =
    R"(^(\d{4})\s*[年년]\s*(\d{1,2})\s*[月월]\s*(\d{1,2})\s*[日일]?(?:\s.*)?$)";
inline constexpr std::string_view YEAR_POINTS =
    R"(^(\d{4})\.\s+(\d{1,2})\.\s+(\d{1,2})\.?(?:\s.*)?$)";
inline constexpr std::string_view SERIAL = R"(^\d{1,7}([.,]\d+)?$)";
inline constexpr std::string_view EIGHT_DIGITS = R"(^\d{8}$)";

inline constexpr int64_t SERIAL_MIN = 1;
inline constexpr int64_t SERIAL_MAX = 2958465;
inline constexpr int64_t SERIAL_FAKE_LEAP = 60;
inline constexpr int64_t DATE_CHECK_MIN_VALUES = 3;

// Month number (index + 1) -> its written forms, lower case; no form names two months.
extern const std::array<std::vector<std::string_view>, 12> MONTH_NAMES;

// An SQL expression that turns text column `col` into a DATE from 1900-01-01 to
// 2199-12-31, NULL when blank, unreadable or out of range.
std::string date_expr(std::string_view col, bool dayfirst, bool serial);

// How one date column is written.
struct Style {
    bool dayfirst = true;
    bool ambiguous = false;  // only values like 03/04/2024
    bool mixed = false;      // evidence for day-first and for month-first
    bool serial = false;     // spreadsheet serial numbers
    int64_t values = 0;      // non-blank cells
};

// Decides the style from every non-blank value of `col` in `table` (one query).
Style detect_style(Connection& con, std::string_view table, std::string_view col);

// How a date column is read.
struct Reading {
    constexpr Reading(bool dayfirst = false, bool serial = false)
        : dayfirst(dayfirst), serial(serial) {}
    bool operator==(const Reading&) const = default;
    bool dayfirst;  // day before month where the text leaves it open
    bool serial;    // spreadsheet day numbers
};

// What reading the date columns of one side found. The field names are those of the
// side record of a reconciliation, which can hold this directly.
struct Findings {
    std::map<std::string, Reading> date_info;
    std::map<std::string, bool> date_styles;
    std::vector<std::string> date_ambiguous;
    std::vector<std::string> date_mixed;
    std::map<std::string, int64_t> nonblank;  // column -> non-blank cells
};

// How to read date column `col` of `raw_table` under the side's day-first setting
// ("auto", "yes" or "no"). Decided once per column: a column already in
// `findings.date_info` is not detected again, and its findings are recorded once.
Reading date_style(Connection& con, std::string_view raw_table, std::string_view col,
                   std::string_view dayfirst_setting, Findings& findings);

// Stops with a LoadError when a date column of a side has at least
// DATE_CHECK_MIN_VALUES non-blank values and none of them reads as a date: that is a
// wrong column picked, not a few bad cells. `dates` are the raw columns behind __d0,
// __d1, ...; call it for the left side first, then the right.
void check_date_columns(std::string_view label, const std::vector<std::string>& dates,
                        const amount::ReadCounts& counts);

// The warnings about one date column, in the person's language. `flag` is the option
// that sets the side's day-first reading ("--dayfirst-left" or "--dayfirst-right").
std::string ambiguous_warning(std::string_view label, std::string_view col, std::string_view flag);
std::string mixed_warning(std::string_view label, std::string_view col, std::string_view flag,
                          bool dayfirst);
std::string unreadable_warning(std::string_view label, std::string_view col, int64_t n);

}  // namespace quorvel::dates
