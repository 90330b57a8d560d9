// The pre-read check of a workbook: one streaming pass over its parts that refuses,
// before a single cell is read, a workbook built to exhaust memory or time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "workbook_parts.h"

namespace quorvel::load::workbook {

constexpr int64_t XLSX_MAX_PARTS = 5000;
constexpr int64_t XLSX_MAX_UNPACKED = 4294967296;
constexpr int64_t XLSX_RATIO_FROM = 16777216;
constexpr int64_t XLSX_MAX_RATIO = 250;
constexpr int64_t XLSX_MAX_SHEET = 2147483648;
constexpr int64_t XLSX_MAX_SHARED_STRINGS = 536870912;
constexpr int64_t XLSX_MAX_OTHER_XML = 134217728;
constexpr int64_t XLSX_MAX_DEPTH = 100;
constexpr int64_t XLSX_MAX_ELEMENTS = 250000000;
constexpr int64_t XLSX_MAX_ELEMENTS_OTHER = 2000000;
constexpr int64_t XLSX_MAX_CELL_ELEMENTS = 100000;
constexpr int64_t XLSX_MAX_CELL_CHARS = 1000000;
constexpr int64_t XLSX_MAX_CELLS_PER_ROW = 16384;
constexpr int64_t XLSX_MAX_CHILDREN_SHEETDATA = 1000;
constexpr int64_t XLSX_MAX_CHILDREN = 1000000;
constexpr int64_t XLSX_MAX_ROWS = 1048576;
constexpr int64_t XLSX_MAX_COLUMN = 16384;
constexpr int64_t XLSX_MAX_SHARED_STRING_COUNT = 20000000;
constexpr int64_t XLSX_MAX_KEPT_ELEMENTS = 2000000;
constexpr int64_t XLSX_MAX_SHEET_OBJECTS = 65536;
constexpr int64_t XLSX_MAX_PADDED_CELLS = 600000000;
constexpr int64_t XLSX_PAD_FREE = 20000000;
constexpr int64_t XLSX_MAX_PAD_RATIO = 1000;
constexpr int64_t XLSX_MAX_TEXT_CHARS = 1000000000;
constexpr int64_t XLSX_STALL_BYTES = 81920;
constexpr size_t XLSX_SLICE = 16384;
constexpr size_t XL_PROBE = 262144;
constexpr size_t XL_READ_BLOCK = 1048576;
// Parts from XL_SCAN_APART_FROM bytes on are scanned in stretches of XL_SCAN_STRETCH
// bytes, a block each, side by side (the reports taken in order); their stretches' ends
// fall there.
constexpr int64_t XL_SCAN_APART_FROM = 4 * static_cast<int64_t>(XL_READ_BLOCK);
constexpr size_t XL_SCAN_STRETCH = XL_READ_BLOCK;

// How the check reads each part: with the strict scanner, and with expat wherever that
// gives up (what the engine does), or with expat alone, the yardstick of the quick one.
enum class CheckScanner { quick, expat };

// Throws a LoadError that names `file_name` when the workbook breaks a limit. An archive
// that is damaged, or parts that are not well-formed, pass: the reader words those. With a
// frontier, every byte passed is announced there as the scan goes (and the end, passed
// or refused, whichever way the check ends).
void check_xlsx_limits(const Zip& zip, const std::string& file_name, Frontier* frontier = nullptr,
                       CheckScanner scanner = CheckScanner::quick);

// The column number of a cell reference's letters ("A1" -> 1, "XFD7" -> 16384), with the
// row number after them (0 when there is none); column 0 when the reference has no letters.
struct CellRef {
    int64_t column = 0;
    int64_t row = 0;
};
CellRef parse_cell_ref(std::string_view ref);

}  // namespace quorvel::load::workbook
