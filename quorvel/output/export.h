// The results folder of a reconciliation: one file per pile (CSV, XLSX or Parquet),
// summary.json, review.json and report.html. Writing is all-or-nothing for the folder:
// everything goes into a staging folder first and is moved into place once all of it
// exists, so a failure half-way leaves the folder as the earlier run left it.
//
// File names, column headers and JSON keys are fixed and always English, since other
// programs read them; only report.html and the sentences inside the JSON files are in
// the active language.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "duck.h"

namespace quorvel::engine {
struct Result;
}

namespace quorvel::exporter {

using Json = nlohmann::ordered_json;

// The longest text a spreadsheet cell holds, in characters.
inline constexpr int64_t EXCEL_MAX_CELL = 32767;
// Rows of each pile shown in report.html.
inline constexpr int64_t REPORT_SAMPLE = 25;

// One input side as the results describe it.
struct SideView {
    std::string label;
    std::string file_name;  // the input's file name, without its folder
    bool summed = false;    // rows sharing a key were added up
    std::string prepared;   // the side's prepared table (__row, __a0, ...); may be empty
    // The side's rows in no pair (__row, __a0), the rows of its one-side pile; may be empty.
    std::string unpaired;
};

// A pile that can be read in slices (see engine::PileSlices): `macro(lo, hi)` gives its
// rows with an order key in [lo, hi), in order; the keys run from 1 to `keys`.
struct PileSlices {
    std::string macro;
    int64_t keys = 0;
};

// Everything the results are written from. The `run` command and run-all fill it from a
// reconciliation's result (its connection, recipe, sides, summary, warnings and piles);
// the review is built through `review` once the piles are on disk, between deadline
// checks, so a slow review still stops at the time limit.
struct Results {
    Connection* con = nullptr;  // holds the pile views; not owned
    std::string recipe_name;
    Json recipe;  // the recipe in its dictionary form
    SideView left;
    SideView right;
    Json summary;  // counts, labels, and `fx` and `bridge` when there are any
    // The run's warnings as sentences; the ones found while writing are appended.
    std::vector<std::string> warnings;
    // Pile name -> view, in writing order: matched, different, left_only, right_only,
    // then similar_names when the recipe has a name pair.
    nlohmann::ordered_map<std::string, std::string> tables;
    // Pile name -> its slices, for the piles that have them; a large pile is then written
    // as CSV in slices side by side.
    std::map<std::string, PileSlices> slices;
    // Builds the review mapping; empty when there is no review.
    std::function<Json()> review;
};

// The two input files, so that summary.json can point tools at them.
struct Inputs {
    std::filesystem::path left;
    std::filesystem::path right;
};

// File key -> the written file: each pile's name, then "summary", "review", "report".
using Written = nlohmann::ordered_map<std::string, std::filesystem::path>;

// Writes the results of `r` into `out_dir` (created with its parents when missing).
// `fmt` is "csv", "xlsx" or "parquet"; `bom` starts CSV files with the UTF-8 byte-order
// mark. Files an earlier run listed in its summary.json and this run does not write are
// deleted; nothing else in the folder is touched. A LoadError when a results file would
// replace one of the inputs; FileSystemError, DuckError or LimitStop when writing fails,
// with the folder left as it was. std::invalid_argument for an unknown format.
Written write_results(Results& r, const std::filesystem::path& out_dir,
                      std::string_view fmt = "csv", const std::optional<Inputs>& inputs = {},
                      bool bom = true);

// The same for a finished reconciliation: its piles, summary and warnings, with the
// review built on its connection. The warnings found while writing are appended to
// `result.warnings`. `result` and its connection must outlive the call.
Written write_results(engine::Result& result, const std::filesystem::path& out_dir,
                      std::string_view fmt = "csv", const std::optional<Inputs>& inputs = {},
                      bool bom = true);

// What `write_results` writes a reconciliation from.
Results from_reconciliation(const engine::Result& result);

// The text of report.html: a single self-contained page that runs no script and loads
// nothing, showing `sample` rows of each pile. `review` may be null.
std::string render_report(const Results& r, int64_t sample = REPORT_SAMPLE,
                          const Json* review = nullptr);

// Every file name the results can hold: each pile with each extension, then
// summary.json, review.json and report.html.
const std::vector<std::string>& all_outputs();

namespace detail {
// Test hook: called wherever the export checks the time limit, right after the real
// check, so that a test can stop the export at a chosen step by throwing. Empty by default.
void set_deadline_hook(std::function<void()> hook);
}  // namespace detail

}  // namespace quorvel::exporter
