// Recipes: how to reconcile two recurring files, validated field by field and stored as
// small JSON files in the recipe folder (the data home's or a shared library).
//
// Recipes are files people share, and their numbers end up in SQL, so nothing in a
// Recipe is ever taken on trust: from_dict() and validate() check every field's type,
// range and form, and hold numbers as numbers (money as Decimal), never as text.
#pragma once

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "decimal.h"
#include "errors.h"

namespace quorvel::recipe {

using Json = nlohmann::ordered_json;

inline constexpr int MAX_TOLERANCE_DAYS = 3650;
inline constexpr double MAX_FX_RATE = 1000000.0;
inline constexpr int MAX_FX_DECIMALS = 8;
inline constexpr std::size_t MAX_SLUG = 100;

// A recipe was refused: it is not valid, not found, or not readable as a recipe. The text
// is one sentence for people. It is a LoadError, so the command line exits 2; run-all
// tells it apart to record the recipe as the thing that failed.
class RecipeError : public LoadError {
  public:
    using LoadError::LoadError;
};

// How key values are compared; a recipe file names it "exact", "alnum", "digits" or
// "alnum_nozero".
enum class KeyRule { exact, alnum, digits, alnum_nozero };

// The name of a key rule in a recipe file, on the command line and in the engine's SQL.
std::string_view key_rule_name(KeyRule rule);
// The rule a name stands for; nullopt for anything else.
std::optional<KeyRule> key_rule(std::string_view name);

struct KeyPair {
    std::string left;
    std::string right;
    KeyRule normalize = KeyRule::alnum;
};

// What a comparison compares; a recipe file names it "amount", "text" or "date".
enum class CompareType { amount, text, date };

// The name of a comparison's type in a recipe file and in summary.json.
std::string_view compare_type_name(CompareType type);
// The type a name stands for; nullopt for anything else (a misspelt name is refused,
// never read as some other type).
std::optional<CompareType> compare_type(std::string_view name);

struct Compare {
    std::string left;
    std::string right;
    CompareType type = CompareType::amount;
    Decimal tolerance{1, 2};      // absolute, in the amounts' own unit
    Decimal tolerance_pct{0, 0};  // percent of the left amount
    int64_t tolerance_days = 0;
};

struct Fuzzy {
    std::string left;
    std::string right;
    double threshold = 90.0;  // a similarity score from 0 to 100
    bool require_amount = true;
};

// One side's currency conversion: a fixed `rate` (with `from_currency`) or a `rates_file`.
struct Fx {
    std::string to_currency;
    std::optional<std::string> from_currency;
    std::optional<Decimal> rate;  // at most MAX_FX_DECIMALS decimals once validated
    std::optional<std::string> rates_file;
    std::optional<std::string> currency_column;
    std::optional<std::string> date_column;
};

struct Recipe {
    std::string name;
    std::vector<KeyPair> keys;
    std::vector<Compare> compare;
    std::optional<Fuzzy> fuzzy;
    std::string left_label = "Left";
    std::string right_label = "Right";
    bool sum_left = false;
    bool sum_right = false;
    std::string decimal_left = "auto";
    std::string decimal_right = "auto";
    std::string dayfirst_left = "auto";
    std::string dayfirst_right = "auto";
    std::optional<Fx> fx_left;
    std::optional<Fx> fx_right;

    // A validated recipe from its dictionary form; throws RecipeError.
    static Recipe from_dict(const Json& d);
    // The dictionary form: what recipe files, summary.json and `recipes --json` hold.
    Json to_dict() const;
    // Checks and normalises a recipe assembled field by field (currency codes upper-cased,
    // a date comparison's tolerances zeroed), exactly as from_dict would; throws
    // RecipeError. Recipes from from_dict() and load_recipe() are already validated.
    void validate();
};

// `value`, trimmed, when it is three letters A-Z in either case, upper-cased; otherwise a
// RecipeError "{what} must be a 3-letter currency code like EUR or USD".
std::string currency_code(std::string_view value, const std::string& what);

// The exact decimal that the shortest round-trip text of `value` writes (0.05 is 0.05,
// never 0.05000000000000000277), at most `max_scale` decimals (rounded half to even).
// nullopt for infinities, NaN and magnitudes beyond 1e20.
std::optional<Decimal> exact_decimal(double value, int max_scale = 20);
// The nearest binary number to `value`, for JSON.
double to_double(const Decimal& value);

// The folder recipes are stored in: the shared library named by QUORVEL_RECIPES_DIR
// (created when missing; LibraryError when it cannot be used), else <home>/recipes.
std::filesystem::path recipes_dir();
// The file a recipe of this name is saved in; RecipeError for a name that gives an
// empty or over-long file name.
std::filesystem::path recipe_path(std::string_view name);

// Writes the recipe under a temporary name and renames it over its file in one step.
// Returns the file. FileSystemError (with the system's detail) when it cannot be written.
std::filesystem::path save_recipe(const Recipe& r);
// A recipe by name, or by the path of a .json file; RecipeError when there is none or it
// is not a valid recipe.
Recipe load_recipe(std::string_view name_or_path);
// Every readable, valid recipe of the recipe folder, by file path. Files too large to be
// a recipe are named on stderr; other unusable files are skipped silently.
std::vector<Recipe> list_recipes();
// The name of a differently named recipe that saving `r` would overwrite.
std::optional<std::string> replaced_name(const Recipe& r);

}  // namespace quorvel::recipe
