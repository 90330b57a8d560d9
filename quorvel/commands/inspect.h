// The inspect command: what the engine makes of one file, and its first rows.
#pragma once

#include <cstdint>
#include <ostream>

#include "duck.h"
#include "load.h"

namespace quorvel::inspect {

// The loaded table `info` (already in `con`) as inspect shows it: its size and header
// line, the Excel warning, its notes, its columns and its first `rows` rows.
void print(Connection& con, const load::TableInfo& info, int64_t rows, std::ostream& out);

}  // namespace quorvel::inspect
