// Real Excel 97 workbooks (BIFF, inside an OLE2 compound file), through FreeXL.
#include <freexl.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "models.h"
#include "readers.h"
#include "values.h"

namespace tessary::detail {

namespace {

// Owns the FreeXL handle for one read. Failures leave read_xls as exceptions, so the destructor is
// what closes the workbook on those paths; a copy would close the same handle twice, hence no
// copying.
class Workbook {
  public:
    explicit Workbook(const std::filesystem::path& path) {
        if (int rc = freexl_open(path.c_str(), &handle_); rc != FREEXL_OK) {
            handle_ = nullptr;
            // Running out of memory says nothing about the file, so here and in check() it stays
            // apart from the IngestError that describes a bad workbook.
            if (rc == FREEXL_INSUFFICIENT_MEMORY) throw std::bad_alloc();
            throw IngestError(Failure::xls_open, error_text(rc));
        }
    }
    ~Workbook() {
        if (handle_) freexl_close(handle_);
    }
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;
    const void* get() const { return handle_; }

    static std::string error_text(int rc) {
        switch (rc) {
            case FREEXL_FILE_NOT_FOUND:
                return "the file was not found";
            case FREEXL_INSUFFICIENT_MEMORY:
                return "not enough memory";
            case FREEXL_BIFF_WORKBOOK_NOT_FOUND:
                return "the file holds no workbook";
            case FREEXL_INVALID_CFBF_HEADER:
                return "the file is not an Excel workbook";
            case FREEXL_UNSUPPORTED_CHARSET:
                return "its text is in a character set FreeXL does not read";
            case FREEXL_CRAFTED_FILE:
                return "the file is damaged or built to mislead readers";
            default:
                return "the file is damaged (FreeXL error " + std::to_string(rc) + ")";
        }
    }

  private:
    const void* handle_ = nullptr;
};

// For the calls a read cannot go on without. The password query and the cell reads in read_xls
// bypass it, because their failure is tolerated.
void check(int rc) {
    if (rc == FREEXL_INSUFFICIENT_MEMORY) throw std::bad_alloc();
    if (rc != FREEXL_OK) throw IngestError(Failure::xls_open, Workbook::error_text(rc));
}

// Serves both the count of filled cells and the rows sent out, so a cell counts as filled exactly
// when it has text to show. A null text pointer gives "".
std::string cell_text(const FreeXL_CellValue& cell) {
    switch (cell.type) {
        case FREEXL_CELL_INT:
            return std::to_string(cell.value.int_value);
        case FREEXL_CELL_DOUBLE:
            return number_text(cell.value.double_value);
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT:
        case FREEXL_CELL_TIME:
            return cell.value.text_value ? cell.value.text_value : "";
        case FREEXL_CELL_DATE:
            // A date cell is a date and time at midnight, as the workbook reader gives it.
            return cell.value.text_value ? std::string(cell.value.text_value) + "T00:00:00" : "";
        case FREEXL_CELL_DATETIME: {
            std::string text = cell.value.text_value ? cell.value.text_value : "";
            // "2024-03-05 14:30:00" has its space at index 10 and becomes "2024-03-05T14:30:00",
            // the form serial_date_text gives. The size test comes first so that shorter text is
            // not indexed past its end.
            if (text.size() > 10 && text[10] == ' ') text[10] = 'T';
            return text;
        }
        default:
            return "";  // empty, blank and error cells
    }
}

struct Sheet {
    unsigned rows = 0;
    unsigned short columns = 0;
};

// The active worksheet is state inside the handle: dimensions and cell reads refer to the sheet
// selected last, so select a sheet before reading its cells.
Sheet select(const void* book, unsigned index) {
    check(freexl_select_active_worksheet(book, static_cast<unsigned short>(index)));
    Sheet sheet;
    check(freexl_worksheet_dimensions(book, &sheet.rows, &sheet.columns));
    return sheet;
}

}  // namespace

void read_xls(const std::filesystem::path& path, const RowSink& sink) {
    Workbook book(path);
    unsigned sheets = 0;
    check(freexl_get_info(book.get(), FREEXL_BIFF_SHEET_COUNT, &sheets));
    // A query that fails counts as no password, and the read goes on.
    if (unsigned password = 0;
        freexl_get_info(book.get(), FREEXL_BIFF_PASSWORD, &password) == FREEXL_OK &&
        password == FREEXL_BIFF_OBFUSCATED)
        throw IngestError(Failure::xls_open, "the workbook is protected by a password");

    // The sheet with the most non-empty cells (ties: the first).
    unsigned best = 0;
    uint64_t best_filled = 0;
    for (unsigned s = 0; s < sheets; ++s) {
        const Sheet sheet = select(book.get(), s);
        uint64_t filled = 0;
        for (unsigned r = 0; r < sheet.rows; ++r)
            for (unsigned short c = 0; c < sheet.columns; ++c) {
                FreeXL_CellValue cell;
                if (freexl_get_cell_value(book.get(), r, c, &cell) == FREEXL_OK &&
                    !cell_text(cell).empty())
                    ++filled;
            }
        // Strictly greater keeps the earlier sheet on a tie: counts of 3, 7 and 7 leave best at 1.
        // If all sheets are blank, best stays 0 and the first is read.
        if (filled > best_filled) best = s, best_filled = filled;
    }
    if (sheets == 0) return;
    // The count left the last sheet active, so the chosen one must be selected again.
    const Sheet sheet = select(book.get(), best);
    for (unsigned r = 0; r < sheet.rows; ++r) {
        // Starts as empty strings, so a cell that cannot be read keeps its place and each row has
        // the sheet's full width.
        std::vector<std::string> cells(sheet.columns);
        for (unsigned short c = 0; c < sheet.columns; ++c) {
            FreeXL_CellValue cell;
            if (freexl_get_cell_value(book.get(), r, c, &cell) == FREEXL_OK)
                cells[c] = cell_text(cell);
        }
        // Blank rows are sent too, which keeps the one-based number equal to the row's place in
        // the sheet.
        sink(static_cast<int64_t>(r) + 1, std::move(cells));
    }
}

}  // namespace tessary::detail
