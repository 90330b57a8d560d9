/*
 * Turns plain ASCII amounts and digit-only dates into integers in one pass over the bytes and
 * offers both readers to SQL. A registered function receives a chunk, each_text walks its rows and
 * hands each text to plain_amount or numeric_date, and a nullopt from either becomes NULL in the
 * output. Both readers move an index through the text and accept it only when that index ends at
 * the text's end, so leftover characters give NULL rather than a partial value.
 */
#include "ascii_values.h"

#include <stdexcept>

namespace quorvel::ascii_values {
namespace {

bool digit(char c) {
    return c >= '0' && c <= '9';
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
int32_t days_from_civil(int y, unsigned m, unsigned d) {
    // January and February count as the last months of the year before, which puts a leap day at
    // the end of the counted year. For 1970-01-01 this gives y = 1969, era 4, yoe 369, doy 306 and
    // doe 135080, and 4 * 146097 + 135080 - 719468 = 0.
    y -= m <= 2;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int32_t>(doe) - 719468;
}

unsigned days_in_month(int y, unsigned m) {
    static const unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m == 2 && leap ? 29 : days[m - 1];
}

// Runs `read` over a chunk of texts into a vector of T; a nullopt is NULL.
template <typename T, typename Read>
void each_text(duckdb_data_chunk input, duckdb_vector output, Read read) {
    const idx_t rows = duckdb_data_chunk_get_size(input);
    duckdb_vector in = duckdb_data_chunk_get_vector(input, 0);
    auto* strings = static_cast<duckdb_string_t*>(duckdb_vector_get_data(in));
    uint64_t* valid = duckdb_vector_get_validity(in);
    // The output mask has to exist before its pointer is fetched, because DuckDB may keep none for
    // a vector without NULLs. For the same reason the input mask can be null, which means that
    // every row is valid.
    duckdb_vector_ensure_validity_writable(output);
    uint64_t* out_valid = duckdb_vector_get_validity(output);
    auto* out = static_cast<T*>(duckdb_vector_get_data(output));
    for (idx_t row = 0; row < rows; ++row) {
        if (valid && !duckdb_validity_row_is_valid(valid, row)) {
            duckdb_validity_set_row_invalid(out_valid, row);
            continue;
        }
        const std::string_view text(duckdb_string_t_data(&strings[row]),
                                    duckdb_string_t_length(strings[row]));
        if (const auto value = read(text))
            out[row] = *value;
        else
            duckdb_validity_set_row_invalid(out_valid, row);
    }
}

// The mark is a template argument, so each style is its own function with DuckDB's callback
// signature and needs no state passed in.
template <char mark>
void amount_body(duckdb_function_info, duckdb_data_chunk input, duckdb_vector output) {
    each_text<int64_t>(input, output, [](std::string_view t) { return plain_amount(t, mark); });
}

template <bool dayfirst>
void date_body(duckdb_function_info, duckdb_data_chunk input, duckdb_vector output) {
    each_text<duckdb_date>(input, output, [](std::string_view t) -> std::optional<duckdb_date> {
        if (const auto days = numeric_date(t, dayfirst)) return duckdb_date{*days};
        return std::nullopt;
    });
}

// Reads a run of `min` to `max` digits at `at`, moving past it.
std::optional<int> digits(std::string_view text, size_t& at, size_t min, size_t max) {
    size_t n = 0;
    int value = 0;
    while (at < text.size() && n < max && digit(text[at])) {
        value = value * 10 + (text[at++] - '0');
        ++n;
    }
    // A run longer than `max` is refused, not split: with max 4, "12024" stops after 1202, sees
    // the 4 and gives nullopt.
    if (n < min || (at < text.size() && digit(text[at]))) return std::nullopt;
    return value;
}

bool separator(std::string_view text, size_t& at, std::string_view allowed) {
    if (at >= text.size() || allowed.find(text[at]) == std::string_view::npos) return false;
    ++at;
    return true;
}

}  // namespace

std::optional<int64_t> plain_amount(std::string_view text, char mark) {
    size_t i = 0;
    const bool negative = i < text.size() && text[i] == '-';
    if (negative) ++i;
    int64_t units = 0;
    size_t digits = 0;
    for (; i < text.size() && digit(text[i]); ++i, ++digits) {
        // Past 14 digits the value is no amount, and the next digit could overflow.
        if (digits == 14) return std::nullopt;
        units = units * 10 + (text[i] - '0');
    }
    if (digits == 0) return std::nullopt;
    // Thousands written in groups ("1.234.567,89", "1,234.50"): the full reader drops every
    // mark of the other style, so a well-formed grouping reads as the plain digits.
    const char group = mark == '.' ? ',' : '.';
    if (digits <= 3) {
        // The bound i + 3 < size keeps the three digit reads inside the text. A group of the wrong
        // length fails the end check below: "1,23" stops at the comma, and "1.2345,6" takes ".234"
        // and stops at the 5.
        while (i + 3 < text.size() && text[i] == group && digit(text[i + 1]) &&
               digit(text[i + 2]) && digit(text[i + 3])) {
            digits += 3;
            if (digits > 14) return std::nullopt;
            units = units * 1000 + (text[i + 1] - '0') * 100 + (text[i + 2] - '0') * 10 +
                    (text[i + 3] - '0');
            i += 4;
        }
    }
    int64_t fraction = 0;
    size_t decimals = 0;
    if (i < text.size() && text[i] == mark) {
        for (++i; i < text.size() && digit(text[i]); ++i, ++decimals) {
            if (decimals == 4) return std::nullopt;
            fraction = fraction * 10 + (text[i] - '0');
        }
        if (decimals == 0) return std::nullopt;
    }
    if (i != text.size()) return std::nullopt;
    // Pads to four decimals: for "12,5" the fraction 5 becomes 5000, and 12 * 10000 + 5000 =
    // 125000. The largest input, 14 nines and four decimals, gives 999999999999999999, which fits
    // int64_t and 18 decimal digits.
    for (size_t k = decimals; k < 4; ++k) fraction *= 10;
    const int64_t value = units * 10000 + fraction;
    return negative ? -value : value;
}

std::optional<int32_t> numeric_date(std::string_view text, bool dayfirst) {
    // The full reader tries the year-first form before the others, and a text of one of
    // these two shapes matches none of the forms before its own.
    size_t at = 0;
    std::optional<int> a = digits(text, at, 1, 4);
    if (!a) return std::nullopt;
    int y, m, d;
    // The number of digits read, not their value, tells the year-first shape from the year-last
    // one.
    if (at == 4) {
        y = *a;
        std::optional<int> b, c;
        if (!separator(text, at, "-/.") || !(b = digits(text, at, 1, 2)) ||
            !separator(text, at, "-/.") || !(c = digits(text, at, 1, 2)))
            return std::nullopt;
        m = *b;
        d = *c;
    } else {
        std::optional<int> b, c;
        // Only the year-last shape allows a space as separator, and a first part of three digits
        // belongs to neither shape.
        if (at > 2 || !separator(text, at, "-/. ") || !(b = digits(text, at, 1, 2)) ||
            !separator(text, at, "-/. ") || !(c = digits(text, at, 4, 4)))
            return std::nullopt;
        y = *c;
        m = dayfirst ? *b : *a;
        d = dayfirst ? *a : *b;
    }
    if (at != text.size()) return std::nullopt;
    if (y < 1900 || y > 2199 || m < 1 || m > 12 || d < 1) return std::nullopt;
    // The month check has to come first, because days_in_month uses the month as a table index.
    if (static_cast<unsigned>(d) > days_in_month(y, static_cast<unsigned>(m))) return std::nullopt;
    return days_from_civil(y, static_cast<unsigned>(m), static_cast<unsigned>(d));
}

void register_functions(Connection& con) {
    // Scale 4 matches the ten-thousandths of plain_amount, and DuckDB stores a decimal of width 18
    // as a 64-bit integer, so amount_body can write int64_t values straight into the vector.
    const LogicalType amount = LogicalType::decimal(18, 4);
    const LogicalType date(DUCKDB_TYPE_DATE);
    register_text_function(con, "rm_amount_dot_ascii", amount, amount_body<'.'>);
    register_text_function(con, "rm_amount_comma_ascii", amount, amount_body<','>);
    register_text_function(con, "rm_date_dayfirst_ascii", date, date_body<true>);
    register_text_function(con, "rm_date_monthfirst_ascii", date, date_body<false>);
}

std::string date_function(bool dayfirst) {
    return dayfirst ? "rm_date_dayfirst_ascii" : "rm_date_monthfirst_ascii";
}

std::string amount_function(std::string_view style) {
    // The style becomes part of the SQL function name, so only the two registered ones may pass.
    if (style != "dot" && style != "comma")
        throw std::invalid_argument("amount style must be 'dot' or 'comma'");
    return "rm_amount_" + std::string(style) + "_ascii";
}

}  // namespace quorvel::ascii_values
