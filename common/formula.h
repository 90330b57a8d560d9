// The one rule for text that a spreadsheet would run as a formula. Text from the input
// files ends up in files people open in a spreadsheet, where a cell starting with "=",
// "+" or "@" (or a tab or carriage return, which some spreadsheets skip first) is
// evaluated and can send the sheet's contents elsewhere. A leading "-" starts a formula
// too, unless the whole cell is a plain number, which stays as it is so that negative
// amounts remain numbers. Every CSV or XLSX the system writes applies this rule, in C++
// or in SQL; the two forms must agree.
#pragma once

#include <string>
#include <string_view>

namespace quorvel::formula {

// Whether a spreadsheet could evaluate `v` as a formula.
bool risky(std::string_view v);

// `v` with a single quote in front when it is risky, else unchanged.
std::string neutralise(std::string_view v);

// The same test as an SQL condition over `sql_expr` (typically a quoted column); NULL
// for a NULL value, which callers treat as not risky.
std::string sql(std::string_view sql_expr);

}  // namespace quorvel::formula
