// The `run` command: one file reconciled against another from the command line. Its
// options (or a saved recipe) become a Recipe; both files are loaded and reconciled, the
// results folder is written, a summary is printed and, on request, the settings are
// saved as a recipe.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "command.h"
#include "isolate.h"
#include "recipe.h"

namespace quorvel::run {

using Json = nlohmann::ordered_json;

// The recipe that the reconciliation options of `run` describe, validated. Refusals are
// UsageError or RecipeError with one sentence for people (exit 2).
recipe::Recipe recipe_from_args(const command::Context& ctx);

// What a finished run prints: the counts table, the bridge between the totals when the
// summary has one, the warnings and the files written into `out`.
struct Printed {
    std::string name;  // the recipe's
    Json summary;      // the reconciliation's summary mapping
    std::vector<std::string> warnings;
    double load_seconds = 0;
    double total_seconds = 0;
    std::string out;                 // the results folder as given
    std::vector<std::string> files;  // file names, without folder
    Json review;                     // the review mapping; null when there is none
};
void print_summary(const Printed& run, std::ostream& out);

// Writing the results failed for a reason that is not a limit; the text is the detail.
class WriteFailure : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// What reconciling two files into a results folder gave.
struct Reconciled {
    Json summary;
    std::vector<std::string> warnings;  // the reconciliation's and the export's
    std::vector<std::string> files;     // names of the files written, without folder
    double load_seconds = 0;
    Json review;  // the review as written to review.json; null when none was built
};

// Loads `left` and `right` into `con` (as "left_raw" and "right_raw"), reconciles them
// with `recipe` and writes the results folder `out` in `format` ("csv", "xlsx",
// "parquet"). Loading and reconciling fail as they do (LoadError, LimitStop,
// FileSystemError, DuckError, ...); a failure to write that is not a limit is a
// WriteFailure.
// `started`, when given, holds the reads of `left` and `right` begun before `con` was
// opened.
Reconciled reconcile_files(Connection& con, const std::filesystem::path& left,
                           const std::filesystem::path& right, const recipe::Recipe& recipe,
                           const std::filesystem::path& out, const std::string& format, bool bom,
                           isolate::PendingReads* started = nullptr);

// Saves `recipe` as `--save` does: first a warning on stderr when it replaces a
// differently named recipe. The saved file, or nullopt once the error line "couldn't save
// the recipe" is printed (the command then exits 3). A LibraryError travels on.
std::optional<std::filesystem::path> save_recipe_or_report(const recipe::Recipe& recipe);

}  // namespace quorvel::run
