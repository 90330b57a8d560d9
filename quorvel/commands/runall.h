// Run-all: every saved recipe in one go. Each month the new files go into one folder,
// one subfolder per recipe named like the recipe's file (INPUT/{slug}/left.csv and
// right.xlsx, say); each recipe's results go into OUT/{slug}/, and
// OUT/run-all-summary.json tells what happened to each. One recipe that fails is
// recorded and the batch carries on; a recipe without an input folder is skipped.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "command.h"
#include "recipe.h"

namespace quorvel::runall {

using Json = nlohmann::ordered_json;

// Input extensions, compared in lower case.
inline constexpr const char* READABLE[] = {".csv",  ".tsv", ".txt", ".xlsx",
                                           ".xlsm", ".xls", ".pdf", ".parquet"};
inline constexpr const char* SUMMARY_FILE = "run-all-summary.json";

struct Args {
    std::filesystem::path input;
    std::filesystem::path out;
    std::string format = "csv";
    bool no_bom = false;
};

// A fresh DuckDB connection for one recipe: the memory limit as typed (none: sized from
// `input_bytes`).
using Connect =
    std::function<command::OwnedConnection(const std::optional<std::string>&, uint64_t)>;
// Receives each event: {"event": "recipe", ...} after each recipe, then
// {"event": "summary", "run_all": ...}.
using Emit = std::function<void(const Json&)>;

// Runs the batch; 1 when any recipe failed, else 0. LoadError when the input folder is
// not a folder or the recipe folder cannot be read; FileSystemError when the results
// folder or the summary file cannot be written.
int run_all(const Args& args, const Connect& connect, const Emit& emit);

// The text line of a recipe event, and the final line of the batch.
std::string describe(const Json& entry, int64_t index, int64_t total);
std::string totals_line(const Json& counts, const std::string& out);

namespace detail {

struct Inputs {
    std::filesystem::path left;
    std::filesystem::path right;
};

// The left and right file of one recipe folder; LoadError with a sentence naming the
// problem (none, or more than one, for a side).
Inputs find_inputs(const std::filesystem::path& folder);

// Whether a file stem is a name the system gives recipe files ("marketplace-vs-bank").
bool is_slug(std::string_view stem);

// Reconciles one recipe's inputs into `out` and returns the summary mapping. Failures
// are thrown as they come (LimitStop, LoadError, FileSystemError, DuckError,
// run::WriteFailure, ...); the batch turns them into the recipe's entry.
using ReconcileOne =
    std::function<Json(const recipe::Recipe&, const Inputs&, const std::filesystem::path& out)>;

int run_all(const Args& args, const ReconcileOne& reconcile_one, const Emit& emit);

}  // namespace detail

}  // namespace quorvel::runall
