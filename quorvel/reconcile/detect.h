// Which columns of two unfamiliar files line up: the key (the column pair, with its key
// rule, whose values overlap most while staying close to unique), the amount (the pair
// that agrees on the rows the key pairs up) and the date (the pair whose values on
// paired rows sit within a few days). Decided from the values alone, never from the
// column names; every choice carries the figures it was made on, and a close runner-up
// becomes a question instead of a silent guess.
//
// Statistics, amounts and dates work on fixed samples, and the key overlap on one hash
// bucket of the key values, so detection costs about the same at any file size.
#pragma once

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>

#include "duck.h"
#include "load.h"
#include "recipe.h"

namespace quorvel::detect {

using Json = nlohmann::ordered_json;

inline constexpr int VERSION = 1;
inline constexpr int64_t SAMPLE_ROWS = 20000;
inline constexpr int64_t FINGERPRINT = 50000;
inline constexpr size_t MAX_KEY_CANDIDATES = 8;
inline constexpr double KEY_UNIQUE = 0.95;
inline constexpr double KEY_UNIQUE_OTHER = 0.5;
inline constexpr double KEY_PAIRED = 0.8;
inline constexpr int64_t KEY_MIN_HITS = 20;
inline constexpr double KEY_RIVAL = 0.8;
inline constexpr double AMOUNT_AGREE = 0.6;
inline constexpr double AMOUNT_LEAD = 0.3;
inline constexpr double AMOUNT_PATTERN = 0.8;
inline constexpr double DATE_WITHIN = 0.95;
inline constexpr int64_t DATE_MAX_DAYS = 7;

// The key rules, strictest first: a near tie goes to the earlier one.
inline constexpr const char* NORMS[] = {"exact", "alnum", "alnum_nozero", "digits"};

// The detection of two tables already loaded into `con`: an object with the keys
// version, rows, key, amount, date, sum_left, sum_right, candidates, questions,
// confident, paired_rows_checked (once a key was chosen) and seconds, in that order.
// Independent statements run side by side on further connections to the database of
// `con`, so its working tables (__sl, __sr, __fpl, __fpr, __pl, __pr, __j) are tables of
// that database, left there for `con` to read; it changes neither input table. Fails only
// with DuckDB errors and limit stops.
Json detect(Connection& con, const load::TableInfo& left, const load::TableInfo& right);

// Two display labels from the file names ("bank_export.csv" gives "Bank export");
// "Left" and "Right" when either is empty or the two are equal ignoring case.
std::pair<std::string, std::string> labels(const std::filesystem::path& left,
                                           const std::filesystem::path& right);

// The recipe a detection describes: its key, an amount comparison (tolerance 0.01) and
// a date comparison when those were chosen, the labels and the summing choices;
// nullopt without a key. Throws RecipeError when the recipe is refused.
std::optional<recipe::Recipe> to_recipe(const Json& detection, const std::string& name,
                                        const std::string& left_label,
                                        const std::string& right_label);

// The recipe's dictionary form, or null.
Json recipe_dict(const std::optional<recipe::Recipe>& recipe);

}  // namespace quorvel::detect
