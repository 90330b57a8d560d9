// The parts of a one-sheet workbook around its sheet data, in the very bytes that
// libxlsxwriter 1.1.4 writes for a workbook of one worksheet in constant-memory mode whose
// only format is a "yyyy-mm-dd" date: a spreadsheet that opened the engine's piles before
// finds every part as it was.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace quorvel::exporter::xlsx {

std::string_view content_types();
std::string_view root_rels();
std::string_view workbook_rels();
std::string_view theme();
// The styles with the date format when a date cell uses it, else the default style alone.
std::string_view styles(bool with_dates);
std::string workbook(std::string_view sheet);
std::string app(std::string_view sheet);
// The creation time (UTC, to the second) as both the created and the modified time.
std::string core(std::time_t created);

// Whether a spreadsheet takes this as a worksheet's name: 1 to 31 characters, none of
// []:*?/\ and no apostrophe at either end.
bool valid_sheet_name(std::string_view sheet);

// The cells a sheet holds, for its dimension: rows and columns counted from 0.
struct Extent {
    int64_t min_row = INT64_MAX, max_row = -1;
    int64_t min_col = INT64_MAX, max_col = -1;
    bool empty() const { return max_row < 0; }
    void add(int64_t row, int64_t col) {
        if (row < min_row) min_row = row;
        if (row > max_row) max_row = row;
        if (col < min_col) min_col = col;
        if (col > max_col) max_col = col;
    }
    void add(const Extent& other) {
        if (other.empty()) return;
        add(other.min_row, other.min_col);
        add(other.max_row, other.max_col);
    }
};

// A column's letters in A1 notation: A for 0, AA for 26.
std::string column_letters(int64_t col);

// The sheet's XML before its rows (with the dimension the cells span) and after them. A
// sheet without cells has an empty sheetData element instead.
std::string sheet_head(const Extent& cells);
std::string_view sheet_tail(const Extent& cells);

}  // namespace quorvel::exporter::xlsx
