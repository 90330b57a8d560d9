// What the reader hands back: grids of text, and failures that say what went wrong in
// terms the caller can put into its own sentences.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace tessary {

// One row of a grid: its number (1-based: the sheet's row, or a running number across a
// PDF's pages) and its cells as text, an empty cell being the empty string.
struct GridRow {
    int64_t number = 0;
    std::vector<std::string> cells;
};

using Grid = std::vector<GridRow>;

// Caps of one call. The defaults belong to small, interactive uses; a caller that reads
// whole statements passes its own.
struct Caps {
    int64_t max_rows = 200000;
    int64_t max_bytes = 50LL * 1024 * 1024;
};

// Why a file could not be read. The caller words each kind in its own language; `detail`
// is the library's or the system's own text, and `line` a line number where one applies.
enum class Failure {
    too_big,           // the file or its rows exceed the caps
    unreadable,        // the file cannot be read at all (detail)
    empty,             // no readable row
    unsupported,       // a type this library does not read
    xls_open,          // an Excel 97 workbook that cannot be opened (detail)
    not_a_sheet,       // text or HTML without any table row
    unknown_encoding,  // text in no encoding that decodes sanely
    csv_malformed,     // a damaged record (line, detail)
    pdf_open,          // a PDF that cannot be opened (detail)
    pdf_scanned,       // a PDF of scanned pages only, or without any text
    pdf_unreadable,    // a PDF that fails while its pages are read (detail)
};

class IngestError : public std::runtime_error {
  public:
    IngestError(Failure kind, std::string detail = {}, int64_t line = 0)
        : std::runtime_error(detail.empty() ? "tessary failure" : detail),
          kind(kind),
          detail(std::move(detail)),
          line(line) {}
    Failure kind;
    std::string detail;
    int64_t line;
};

}  // namespace tessary
