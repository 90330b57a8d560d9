// What the results folder's files share: the deadline check while writing, file
// descriptors and writes, a pile's columns, and one writer per format. Not for other
// modules: they use export.h.
#pragma once

#include <duckdb.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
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

bool xml_forbidden(unsigned char c);

// U+FFFE and U+FFFF (EF BF BE, EF BF BF) at byte i: valid UTF-8 that XML 1.0 forbids
// all the same, so that a sheet holding one could not be opened at all.
bool xml_forbidden_nonchar(std::string_view text, size_t i);

// Returns the number of cells that were cut.
int64_t write_xlsx(Connection& con, const std::string& view, const std::string& pile,
                   const fs::path& path, const fs::path& tmpdir);

}  // namespace quorvel::exporter
