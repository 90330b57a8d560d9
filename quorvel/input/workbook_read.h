// Office Open XML workbooks (.xlsx, .xlsm, and an .xls that is really one) into a DuckDB
// table of text: the pre-read check first, then every worksheet streamed row by row, and
// the sheet with the most data kept.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "duck.h"
#include "grid_builder.h"

namespace quorvel::load {

// Reads the workbook at `path` into table `name`; every refusal is a LoadError.
GridTable read_xlsx(Connection& con, const std::filesystem::path& path, const std::string& name);

// Reads an Excel 97 workbook, an .xls that is HTML or text, or a PDF statement into table
// `name` through the reader library; its failures become LoadErrors.
GridTable read_tessary(Connection& con, const std::filesystem::path& path, const std::string& name);

}  // namespace quorvel::load
