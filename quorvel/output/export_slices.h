// A large pile as CSV in slices written side by side: DuckDB writes an ordered CSV on one
// thread, so the pile's order-key range is cut into slices, each written on a connection
// and thread of its own, and the parts are laid end to end. Not for other modules.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "duck.h"
#include "export.h"

namespace quorvel::exporter {

// The same bytes as write_csv(con, view, path, bom) for the pile `view` whose slices
// `slices` describes, written in `count` slices side by side; with one, written whole.
void write_csv_slices(Connection& con, const std::string& view, const PileSlices& slices,
                      int64_t count, const std::filesystem::path& path, bool bom);

// The bounds of `count` slices of the keys 1..keys: count + 1 ascending values, the
// first and last open-ended, so that every key falls in exactly one [b[i], b[i+1]).
std::vector<int64_t> slice_bounds(int64_t keys, int64_t count);

// How many slices a pile of `rows` rows is written in on `threads` threads: one for a
// pile too small to be worth the setting up, at most one for every two threads.
int64_t slice_count(int64_t rows, int64_t threads);
// The same on the threads of the connection's database.
int64_t slice_count(Connection& con, int64_t rows);

}  // namespace quorvel::exporter
