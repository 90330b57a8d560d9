// read_grid: legacy spreadsheets, HTML or text saved as .xls, and PDF statements, as grids
// of text. Every failure is an IngestError.
#pragma once

#include <filesystem>
#include <functional>

#include "models.h"

namespace tessary {

// Each cleaned, non-empty row of the file in order, as it is read; rows keep their
// numbers and lose their trailing empty cells. Throws IngestError(too_big) as soon as the
// file or its rows exceed `caps`.
void for_each_row(const std::filesystem::path& path, const Caps& caps,
                  const std::function<void(GridRow&&)>& consume);

// The same rows as one grid.
Grid read_grid(const std::filesystem::path& path, const Caps& caps = {});

}  // namespace tessary
