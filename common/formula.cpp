#include "formula.h"

namespace quorvel::formula {

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// "-", an optional ".", a digit, then only digits, points and commas: a negative
// number as files write it ("-12.50", "-.5", "-1,234.00").
bool plain_negative_number(std::string_view v) {
    size_t i = 1;
    if (i < v.size() && v[i] == '.') ++i;
    if (i >= v.size() || !is_digit(v[i])) return false;
    for (++i; i < v.size(); ++i) {
        if (!is_digit(v[i]) && v[i] != '.' && v[i] != ',') return false;
    }
    return true;
}

}  // namespace

bool risky(std::string_view v) {
    if (v.empty()) return false;
    switch (v.front()) {
        case '=':
        case '+':
        case '@':
        case '\t':
        case '\r':
            return true;
        case '-':
            return !plain_negative_number(v);
        default:
            return false;
    }
}

std::string neutralise(std::string_view v) {
    if (!risky(v)) return std::string(v);
    std::string out = "'";
    out += v;
    return out;
}

std::string sql(std::string_view sql_expr) {
    // The backslashes reach the regular expression engine, which reads \t and \r.
    std::string c(sql_expr);
    return "(regexp_matches(" + c + ", '^[=+@\\t\\r]') OR (starts_with(" + c +
           ", '-') AND NOT regexp_full_match(" + c + ", '-\\.?[0-9][0-9.,]*')))";
}

}  // namespace quorvel::formula
