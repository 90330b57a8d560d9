// The `run` command: one file reconciled against another from the command line. Its
// options (or a saved recipe) become a Recipe; both files are loaded and reconciled, the
// results folder is written, a summary is printed and, on request, the settings are
// saved as a recipe.
#pragma once

#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "command.h"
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
};
void print_summary(const Printed& run, std::ostream& out);

}  // namespace quorvel::run
