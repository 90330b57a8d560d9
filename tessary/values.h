// Cell values as text, by one set of rules for every spreadsheet reader: the workbook
// reader of the engine and the Excel 97 reader here give the same text for the same
// value.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tessary {

// NaN and infinities give ""; a whole value its digits without a decimal part; any other
// value the shortest decimal text that reads back as the same number, never in exponent
// notation (1e-7 gives "0.0000001").
std::string number_text(double value);

// "yes" or "no".
std::string_view boolean_text(bool value);

enum class DateSystem { d1900, d1904 };

// A spreadsheet's day number as ISO 8601 text: a value below one day (and not negative) is
// a time of day "HH:MM:SS"; any other a date and time "YYYY-MM-DDTHH:MM:SS". Fractions
// of a second appear only when present, as milliseconds. Values outside the years 1 to
// 9999, NaN and infinities give the number's own text.
std::string serial_date_text(double serial, DateSystem system);

// Cleans a cell for a grid: no-break spaces become spaces, every run of white space
// becomes one space, and the text is trimmed.
std::string clean_cell(std::string_view text);

}  // namespace tessary
