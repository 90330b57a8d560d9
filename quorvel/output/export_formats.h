// What the results folder's files share: the deadline check while writing, file
// descriptors and writes, a pile's columns, and one writer per format. Not for other
// modules: they use export.h.
#pragma once

#include <duckdb.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "duck.h"
#include "errors.h"
#include "export.h"
#include "posix.h"

namespace quorvel::exporter {

namespace fs = std::filesystem;

void check_deadline();

FileSystemError fs_error(const fs::path& path, int err);

using posix::Fd;

Fd create_file(const fs::path& path);

void write_all_bytes(int fd, const char* data, size_t size, const fs::path& path);

// Removes a file when the scope ends, whatever happened.
struct RemoveOnExit {
    fs::path path;
    ~RemoveOnExit() { ::unlink(path.c_str()); }
};

struct Column {
    std::string name;
    std::string type;  // as DuckDB names it: VARCHAR, DECIMAL(18,4), DATE, BIGINT, ...
};

std::vector<Column> describe(Connection& con, const std::string& view);

void write_csv(Connection& con, const std::string& view, const fs::path& path, bool bom);

void write_parquet(Connection& con, const std::string& view, const fs::path& path);

// A number as a sheet's XML holds it: the text of printf's "%.16G" in the C locale (16
// significant digits, no trailing zeros, "E" before an exponent). `out` holds the text.
inline constexpr size_t NUMBER_TEXT_MAX = 32;
std::string_view number_text(double value, char (&out)[NUMBER_TEXT_MAX]);

bool xml_forbidden(unsigned char c);

// How a pile's column reaches a sheet: as text, a number, a whole number, a date or a
// truth value, with the SQL that fetches it in that form.
enum class SheetKind { text, number, integer, date, boolean };
std::pair<SheetKind, std::string> sheet_column(const Column& column);

// U+FFFE and U+FFFF (EF BF BE, EF BF BF) at byte i: valid UTF-8 that XML 1.0 forbids
// all the same, so that a sheet holding one could not be opened at all.
bool xml_forbidden_nonchar(std::string_view text, size_t i);

// Work that finishes a written file on a thread of its own (compressing a workbook),
// so that the next file is written meanwhile. Every piece is waited for before the
// list goes, whatever happened.
class Finishing {
  public:
    Finishing() = default;
    Finishing(const Finishing&) = delete;
    Finishing& operator=(const Finishing&) = delete;
    ~Finishing();
    void add(std::function<void()> work);
    // Waits for every piece; the first failure is thrown once all have ended.
    void wait_all();

  private:
    std::vector<std::future<void>> pending_;
};

// Writes a pile as a one-sheet workbook; returns the number of cells that were cut. The
// sheet's rows are formatted and deflated here (on several threads), into a file without
// a name in `tmpdir`; the workbook is put together at `path` on a thread of `finishing`:
// the file is complete only once that has been waited for.
int64_t write_xlsx(Connection& con, const std::string& view, const std::string& pile,
                   const fs::path& path, const fs::path& tmpdir, Finishing& finishing);

}  // namespace quorvel::exporter
