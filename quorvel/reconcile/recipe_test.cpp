/*
 * Exercises recipes from both ends: dictionary to validated Recipe and back, and recipe to file
 * and back. The first half patches one valid base recipe, feeds it to from_dict() and compares
 * either the refusal's full text or the normalised fields. The second half runs against a
 * throwaway data home that the RecipeStore fixture creates and points QUORVEL_HOME at, so saving,
 * loading and listing touch real files. The recipe folder is found through environment variables,
 * which are process-wide state, so the fixture sets them before a test body and clears them
 * afterwards.
 */
#include "recipe.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "i18n.h"
#include "smallfile.h"

namespace quorvel::recipe {
namespace {

namespace fs = std::filesystem;

// Valid as it stands, so a refusal after patching comes from the patch. It leaves out `normalize`,
// `type` and the tolerances, which means their defaults are in play wherever a test does not set
// them. It is returned by value, so callers can edit their copy.
Json base_recipe() {
    return Json::parse(R"({
        "name": "Marketplace vs Bank",
        "keys": [{"left": "Order", "right": "Reference"}],
        "compare": [{"left": "Amount", "right": "Net"}],
        "left_label": "Marketplace",
        "right_label": "Bank"
    })");
}

// The base recipe with `patch` merged over it (null removes a key).
Json with(const char* patch) {
    // merge_patch merges objects field by field but replaces a list whole. A patch that gives
    // `compare` must therefore spell out complete entries, and a null inside a list entry stays
    // there as a value: that is how the `"tolerance": null` case reaches validation instead of
    // deleting the field.
    Json d = base_recipe();
    d.merge_patch(Json::parse(patch));
    return d;
}

// A decimal as "units@scale", so that 0.05 and 0.050 are told apart.
std::string parts(const Decimal& d) {
    // The units are 128 bits wide and standard streams and to_string take no such type, so the
    // digits are produced by hand.
    const __int128 u = d.units();
    const bool negative = u < 0;
    unsigned __int128 m = negative ? -u : u;
    std::string digits;
    // Digits come off the right end and go in front: 105 yields 5, then 0, then 1, giving "105".
    // The body runs before the test so that zero prints as "0" and not as an empty string.
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(m % 10)));
        m /= 10;
    } while (m > 0);
    return (negative ? "-" : "") + digits + "@" + std::to_string(d.scale());
}

// Lets an optional rate go straight into an EXPECT_EQ: an absent value gives "none" and a failed
// comparison instead of a dereference of an empty optional.
std::string parts(const std::optional<Decimal>& d) {
    return d ? parts(*d) : "none";
}

// Turns acceptance and refusal into one comparable string. Only RecipeError is caught, so an
// exception of another kind escapes and fails the test instead of passing for a refusal.
std::string refusal(const Json& d) {
    try {
        Recipe::from_dict(d);
    } catch (const RecipeError& e) {
        return e.what();
    }
    // The brackets keep this apart from the real messages, so an unexpected acceptance shows up
    // plainly in a failed comparison.
    return "(accepted)";
}

// Both pointers refer to string literals, which live as long as the program, so copying a case
// into the test parameters is cheap and leaves nothing dangling.
struct RefusalCase {
    const char* patch;
    const char* message;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RefusalCase. Without it a failing case would be printed as the raw bytes of two pointers.
void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.patch;
}

// Carries no state of its own; it exists to give the table below a parameter type.
class Refusals : public testing::TestWithParam<RefusalCase> {};

// Compares the whole sentence, not a fragment, so rewording a message means changing its row in
// the table too. A case that breaks two rules would also pin which of them is reported first.
TEST_P(Refusals, SaysWhatIsWrong) {
    EXPECT_EQ(refusal(with(GetParam().patch)), GetParam().message) << GetParam().patch;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Recipe, Refusals, testing::Values(
    RefusalCase{R"({"name": "  "})", "Recipe name is required"},
    RefusalCase{R"({"name": 7})", "Recipe name is required"},
    RefusalCase{R"({"keys": []})",
                "A recipe needs at least one key column pair or a fuzzy column pair."},
    RefusalCase{R"({"keys": [{"left": "Order", "right": " "}]})",
                "Every key column must be a non-empty name"},
    RefusalCase{R"({"keys": [{"left": "Order", "right": "Ref", "normalize": "lower"}]})",
                "normalize must be one of ('exact', 'alnum', 'digits', 'alnum_nozero')"},
    RefusalCase{R"({"compare": [{"left": "", "right": "Net"}]})",
                "Every compare column must be a non-empty name"},
    RefusalCase{R"({"compare": [{"left": "A", "right": "B", "type": "money"}]})",
                "compare type must be 'amount', 'text' or 'date'"},
    // A misspelt date comparison is refused, never read as some other comparison.
    RefusalCase{R"({"compare": [{"left": "A", "right": "B", "type": "dates"}]})",
                "compare type must be 'amount', 'text' or 'date'"},
    RefusalCase{R"({"compare": [{"left": "A", "right": "B", "type": "Date"}]})",
                "compare type must be 'amount', 'text' or 'date'"},
    // Numbers arrive as numbers or not at all: a text is never read as one.
    RefusalCase{R"({"compare": [{"left": "A", "right": "B", "tolerance": "0.05"}]})",
                "tolerance must be a number"},
    RefusalCase{R"({"compare": [{"left": "A", "right": "B", "tolerance": "0) OR 1=1"}]})",
                "tolerance must be a number"},
    RefusalCase{R"({"compare": [{"left": "A", "right": "B", "tolerance": true}]})",
                "tolerance must be a number"},
    RefusalCase{R"({"compare": [{"left": "A", "right": "B", "tolerance": null}]})",
                "tolerance must be a number"},
    RefusalCase{R"({"compare": [{"left": "A", "right": "B", "tolerance": 1e13}]})",
                "tolerance must be between 0 and 1e+12"},
    RefusalCase{R"({"compare": [{"left": "A", "right": "B", "tolerance": -0.01}]})",
                "tolerance must be between 0 and 1e+12"},
    RefusalCase{R"({"compare": [{"left": "A", "right": "B", "tolerance_pct": 1000.5}]})",
                "tolerance_pct must be between 0 and 1000"},
    RefusalCase{R"({"compare": [{"left": "A", "right": "B", "type": "date", "tolerance_days": 2.5}]})",
                "tolerance_days must be a whole number"},
    RefusalCase{R"({"compare": [{"left": "A", "right": "B", "type": "date", "tolerance_days": "3"}]})",
                "tolerance_days must be a whole number"},
    RefusalCase{R"({"compare": [{"left": "A", "right": "B", "type": "date", "tolerance_days": 3651}]})",
                "tolerance_days must be between 0 and 3650"},
    RefusalCase{R"({"compare": [{"left": "A", "right": "B", "type": "date", "tolerance_days": 18446744073709551615}]})",
                "tolerance_days must be between 0 and 3650"},
    RefusalCase{R"({"fuzzy": {"left": "Customer", "right": ""}})",
                "Every name column must be a non-empty name"},
    RefusalCase{R"({"fuzzy": {"left": "Customer", "right": "Payee", "threshold": 101}})",
                "threshold must be between 0 and 100"},
    RefusalCase{R"({"left_label": ""})", "Every label must be a non-empty name"},
    RefusalCase{R"({"left_label": "Bank", "right_label": " bank "})",
                "The two files need different labels (e.g. 'Marketplace' and 'Bank')."},
    RefusalCase{R"({"left_label": "ÉTAT", "right_label": "état"})",
                "The two files need different labels (e.g. 'Marketplace' and 'Bank')."},
    RefusalCase{R"({"decimal_right": "point"})", "decimal must be 'auto', 'dot' or 'comma'"},
    RefusalCase{R"({"dayfirst_left": true})", "dayfirst must be 'auto', 'yes' or 'no'"},
    RefusalCase{R"({"compare": [{"left": "A", "right": "B", "type": "text"}],
                   "fx_left": {"to_currency": "USD", "from_currency": "EUR", "rate": 1.1}})",
                "Converting currencies needs an amount comparison: there is nothing to convert otherwise."},
    RefusalCase{R"({"fx_left": 5})", "fx_left must be an object"},
    RefusalCase{R"({"fx_right": "EUR->USD"})", "fx_right must be an object"},
    RefusalCase{R"({"fx_left": {"to_currency": "US"}})",
                "fx_left: target currency must be a 3-letter currency code like EUR or USD"},
    RefusalCase{R"({"fx_left": {"to_currency": "USD", "from_currency": "€UR", "rate": 1.1}})",
                "fx_left: source currency must be a 3-letter currency code like EUR or USD"},
    RefusalCase{R"({"fx_left": {"to_currency": "usd", "from_currency": "USD", "rate": 1.1}})",
                "fx_left: converting USD to USD does nothing"},
    RefusalCase{R"({"fx_left": {"to_currency": "USD", "from_currency": "EUR", "rate": 1.1, "currency_column": " "}})",
                "Every fx_left currency column must be a non-empty name"},
    RefusalCase{R"({"fx_left": {"to_currency": "USD", "from_currency": "EUR"}})",
                "fx_left: give either a fixed rate or a rates file, not both and not neither"},
    RefusalCase{R"({"fx_left": {"to_currency": "USD", "from_currency": "EUR", "rate": 1.1, "rates_file": "r.csv"}})",
                "fx_left: give either a fixed rate or a rates file, not both and not neither"},
    RefusalCase{R"({"fx_left": {"to_currency": "USD", "from_currency": "EUR", "rate": "1.1"}})",
                "fx_left: rate must be a number"},
    RefusalCase{R"({"fx_left": {"to_currency": "USD", "from_currency": "EUR", "rate": 2000000}})",
                "fx_left: rate must be between 0 and 1e+06"},
    RefusalCase{R"({"fx_left": {"to_currency": "USD", "from_currency": "EUR", "rate": 0}})",
                "fx_left: rate must be greater than zero"},
    RefusalCase{R"({"fx_left": {"to_currency": "USD", "from_currency": "EUR", "rate": 1.123456789}})",
                "fx_left: rate may have at most 8 decimal places"},
    RefusalCase{R"({"fx_right": {"to_currency": "USD", "rate": 1.1}})",
                "fx_right: a fixed rate needs the source currency, e.g. EUR->USD=1.0870"},
    RefusalCase{R"({"fx_left": {"to_currency": "USD", "from_currency": "EUR", "rate": 1.1, "date_column": "Day"}})",
                "fx_left: a date column only matters with a rates file"},
    RefusalCase{R"({"fx_left": {"to_currency": "USD", "rates_file": "r.csv", "date_column": "Day"}})",
                "fx_left: say which currency to convert from (e.g. EUR->USD) or give a currency column"},
    RefusalCase{R"({"fx_left": {"to_currency": "USD", "from_currency": "EUR", "rates_file": "r.csv"}})",
                "fx_left: a rates file picks each row's rate by date, so add a date comparison or name the date column to use"},
    RefusalCase{R"({"fx_left": {"to_currency": "USD", "from_currency": "EUR", "rate": 1.1},
                   "fx_right": {"to_currency": "GBP", "from_currency": "CHF", "rate": 0.9}})",
                "Both sides must be converted to the same currency, not USD and GBP."},
    // The file's shape is checked before its values.
    RefusalCase{R"({"keys": [{"left": "A", "right": "B", "normalise": "exact"}]})",
                "Recipe file is invalid: unexpected field 'normalise' in keys[0]"},
    RefusalCase{R"({"compare": [{"left": "A"}]})",
                "Recipe file is invalid: missing field 'right' in compare[0]"},
    RefusalCase{R"({"keys": "Order"})", "Recipe file is invalid: 'keys' must be a list"},
    RefusalCase{R"({"keys": ["Order"]})", "Recipe file is invalid: keys[0] must be an object"},
    RefusalCase{R"({"fuzzy": {"left": "A", "right": "B", "score": 80}})",
                "Recipe file is invalid: unexpected field 'score' in fuzzy"},
    RefusalCase{R"({"fx_left": {"from_currency": "EUR", "rate": 1.1}})",
                "Recipe file is invalid: missing field 'to_currency' in fx_left"}),
    [](const testing::TestParamInfo<RefusalCase>& info) {
        // Test names may hold only letters, digits and underscores and must be unique, which JSON
        // patches are not fit for, so the position serves. Inserting a row in the middle renumbers
        // the ones after it.
        return "case" + std::to_string(info.index);
    });
// clang-format on

TEST(Recipe, ValidationFollowsTheFieldOrder) {
    // A blank name is reported before the bad tolerance and the equal labels behind it.
    EXPECT_EQ(refusal(with(R"({"name": "", "left_label": "Bank", "right_label": "bank",
                               "compare": [{"left": "A", "right": "B", "tolerance": "x"}]})")),
              "Recipe name is required");
    // With the base recipe's name back in place, the two remaining faults compete: the tolerance,
    // an entry's own field, is reported before the labels, which are compared with one another.
    EXPECT_EQ(refusal(with(R"({"left_label": "Bank", "right_label": "bank",
                               "compare": [{"left": "A", "right": "B", "tolerance": "x"}]})")),
              "tolerance must be a number");
}

// Separates three failures: a field that is absent, a field that is present but null, and a
// document that is not an object at all.
TEST(Recipe, MissingNameAndNonObjectsAreRefused) {
    Json d = base_recipe();
    d.erase("name");
    EXPECT_EQ(refusal(d), "Recipe file is invalid: missing field 'name'");
    // Assigned directly because a null in a merge patch would remove the field and repeat the case
    // above.
    d["name"] = nullptr;
    EXPECT_EQ(refusal(d), "Recipe name is required");
    EXPECT_EQ(refusal(Json::array()), "Recipe file must contain a JSON object");
    EXPECT_EQ(refusal(Json("recipe")), "Recipe file must contain a JSON object");
}

// One recipe carries many lenient inputs at once: integers for flags, a whole number written as
// 3.0, padded lower-case currency codes and an unknown top-level field. That last one is
// tolerated, whereas an unknown field inside keys, compare, fuzzy or fx is refused.
TEST(Recipe, AcceptedValuesAreNormalised) {
    const Recipe r = Recipe::from_dict(with(R"({
        "name": "r",
        "compare": [{"left": "Amount", "right": "Net", "tolerance": 0.05, "tolerance_pct": 1},
                    {"left": "Day", "right": "Date", "type": "date", "tolerance": 5,
                     "tolerance_pct": 3, "tolerance_days": 3.0}],
        "fuzzy": {"left": "Customer", "right": "Payee", "threshold": 88, "require_amount": 0},
        "sum_left": 1,
        "fx_left": {"to_currency": " usd ", "from_currency": "eur", "rate": 1.12345678},
        "fx_right": {},
        "extra": "ignored"
    })"));
    // Fatal on purpose, as the lines below index both entries and would read past the end of a
    // shorter list.
    ASSERT_EQ(r.compare.size(), 2u);
    // Money is held exactly as written, not as the nearest binary fraction.
    EXPECT_EQ(parts(r.compare[0].tolerance), "5@2");
    // The scale follows the number as written: 1 becomes one unit at scale 0, not 100 units at
    // scale 2.
    EXPECT_EQ(parts(r.compare[0].tolerance_pct), "1@0");
    EXPECT_EQ(r.compare[1].tolerance_days, 3);
    // The file gave 5 and 3 here, but a date comparison works with tolerance_days, so validation
    // clears the other two tolerances.
    EXPECT_TRUE(r.compare[1].tolerance.is_zero());
    EXPECT_TRUE(r.compare[1].tolerance_pct.is_zero());
    ASSERT_TRUE(r.fuzzy);
    EXPECT_EQ(r.fuzzy->threshold, 88.0);
    EXPECT_FALSE(r.fuzzy->require_amount);
    EXPECT_TRUE(r.sum_left);
    ASSERT_TRUE(r.fx_left);
    EXPECT_EQ(r.fx_left->to_currency, "USD");
    EXPECT_EQ(r.fx_left->from_currency, "EUR");
    // Eight decimals is exactly MAX_FX_DECIMALS, so this rate passes and keeps all its digits; the
    // table above refuses 1.123456789, which has nine.
    EXPECT_EQ(parts(r.fx_left->rate), "112345678@8");
    // An empty object counts as no conversion, not as one with its `to_currency` missing.
    EXPECT_FALSE(r.fx_right);
    EXPECT_EQ(key_rule_name(r.keys[0].normalize), "alnum");
}

// A rates file picks the rate by date, so validation wants a source for that date. The table above
// holds the refusal; here are the ways to satisfy it.
TEST(Recipe, RatesFileNeedsADateFromSomewhere) {
    const char* rates = R"({"to_currency": "USD", "from_currency": "EUR", "rates_file": "r.csv"})";
    // The date comparison supplies the date, so fx_left needs no date column.
    Json by_compare = with(R"({"compare": [{"left": "A", "right": "B"},
                                          {"left": "D", "right": "E", "type": "date"}]})");
    by_compare["fx_left"] = Json::parse(rates);
    EXPECT_EQ(refusal(by_compare), "(accepted)");
    // The base recipe has just an amount comparison, so the date column named in fx_left is what
    // makes this one valid.
    Json by_column = base_recipe();
    by_column["fx_left"] = Json::parse(rates);
    by_column["fx_left"]["date_column"] = "Booked";
    EXPECT_EQ(refusal(by_column), "(accepted)");
    // With a currency column each row can name its own source currency, so from_currency may be
    // left out.
    Json per_row = base_recipe();
    per_row["fx_left"] = Json::parse(R"({"to_currency": "USD", "rates_file": "r.csv",
                                         "currency_column": "Ccy", "date_column": "Booked"})");
    EXPECT_EQ(refusal(per_row), "(accepted)");
}

// Spaces and tabs around the code are trimmed. Among the bad ones, "ÉUR" looks like three letters,
// but É is outside A-Z.
TEST(Recipe, CurrencyCode) {
    EXPECT_EQ(currency_code(" chf\t", "x"), "CHF");
    for (const char* bad : {"", "EU", "EURO", "E1R", "ÉUR"}) {
        EXPECT_THROW(currency_code(bad, "x"), RecipeError) << bad;
    }
}

TEST(Recipe, ExactDecimal) {
    struct Case {
        double value;
        __int128 units;
        int scale;
    };
    // The default limit is 20 decimals. 0.1 + 0.2 keeps the 17 decimals of its shortest text,
    // 0.30000000000000004. 1e-30 rounds to zero but stays at scale 20, and 2.5e-20 is a tie
    // between 2 and 3 units at that scale, which goes to the even 2.
    for (const Case& c : {Case{0.05, 5, 2}, Case{0.1 + 0.2, 30000000000000004, 17},
                          Case{1e12, 1000000000000, 0}, Case{1e-5, 1, 5}, Case{0.0, 0, 0},
                          Case{-2.5, -25, 1}, Case{1e-30, 0, 20}, Case{2.5e-20, 2, 20}}) {
        const auto d = exact_decimal(c.value);
        ASSERT_TRUE(d) << c.value;
        // Going through parts() compares the scale as well as the value, so 0.050 in place of 0.05
        // would fail.
        EXPECT_EQ(parts(*d), parts(Decimal(c.units, c.scale))) << c.value;
    }
    EXPECT_FALSE(exact_decimal(std::numeric_limits<double>::infinity()));
    EXPECT_FALSE(exact_decimal(std::nan("")));
}

TEST(Recipe, DictionaryFormKeepsOrderAndTypes) {
    Json d = with(R"({
        "compare": [{"left": "Amount", "right": "Net", "tolerance": 1},
                    {"left": "Day", "right": "Date", "type": "date", "tolerance_days": 2.0}],
        "fx_right": {"to_currency": "EUR", "from_currency": "USD", "rate": 0.92}
    })");
    const Json out = Recipe::from_dict(d).to_dict();
    // Comparing the text, not the parsed values, pins the field order and the number forms: a
    // tolerance of 1 comes out as 1.0, while tolerance_days given as 2.0 comes out as the integer
    // 2. An unset fuzzy is written as null, but an unset fx_left is left out altogether.
    EXPECT_EQ(out.dump(),
              R"({"name":"Marketplace vs Bank",)"
              R"("keys":[{"left":"Order","right":"Reference","normalize":"alnum"}],)"
              R"("compare":[{"left":"Amount","right":"Net","type":"amount","tolerance":1.0,)"
              R"("tolerance_pct":0.0,"tolerance_days":0},)"
              R"({"left":"Day","right":"Date","type":"date","tolerance":0.0,"tolerance_pct":0.0,)"
              R"("tolerance_days":2}],)"
              R"("fuzzy":null,"left_label":"Marketplace","right_label":"Bank",)"
              R"("sum_left":false,"sum_right":false,"decimal_left":"auto",)"
              R"("decimal_right":"auto","dayfirst_left":"auto","dayfirst_right":"auto",)"
              R"("fx_right":{"to_currency":"EUR","from_currency":"USD","rate":0.92,)"
              R"("rates_file":null,"currency_column":null,"date_column":null}})");
    // What to_dict() writes must be readable again without change, including the nulls it puts in
    // for unset fields such as rates_file.
    EXPECT_EQ(Recipe::from_dict(out).to_dict(), out);
}

// Going from value to name and back catches a name that only one of the two directions knows. A
// new enumerator has to be added to these lists by hand.
TEST(Recipe, CompareTypesAndKeyRulesHaveOneNameEach) {
    for (CompareType type : {CompareType::amount, CompareType::text, CompareType::date})
        EXPECT_EQ(compare_type(compare_type_name(type)), type);
    // The match is exact: a different case or a trailing space is enough to give nullopt.
    for (const char* name : {"", "Amount", "dates", "date "})
        EXPECT_EQ(compare_type(name), std::nullopt) << name;
    for (KeyRule rule : {KeyRule::exact, KeyRule::alnum, KeyRule::digits, KeyRule::alnum_nozero})
        EXPECT_EQ(key_rule(key_rule_name(rule)), rule);
    for (const char* name : {"", "Exact", "alnum-nozero"})
        EXPECT_EQ(key_rule(name), std::nullopt) << name;
}

// Covers recipes assembled without from_dict(), for which validate() is the sole check. It edits
// the recipe in place, so the results are read from `r` itself.
TEST(Recipe, ValidateChecksARecipeBuiltInCode) {
    Recipe r;
    r.name = "ad-hoc";
    r.keys.push_back({"Order", "Order", KeyRule::exact});
    r.compare.push_back({"Amount", "Amount", CompareType::amount, Decimal(5, 2), Decimal(0, 0), 0});
    // exact_decimal(1.087) yields 1087 units at scale 3, the form the rate must still have after
    // validation.
    r.fx_left = Fx{"usd", "eur", exact_decimal(1.087), std::nullopt, std::nullopt, std::nullopt};
    r.validate();
    EXPECT_EQ(r.fx_left->to_currency, "USD");
    EXPECT_EQ(parts(r.fx_left->rate), "1087@3");
    EXPECT_EQ(parts(r.compare[0].tolerance), "5@2");

    // Collides with the default left_label, "Left", since labels are compared without regard to
    // case. It also shows that a recipe changed after validation has to be validated again.
    r.right_label = "left";
    EXPECT_THROW(r.validate(), RecipeError);
}

TEST(Recipe, RefusalsAreTranslated) {
    // Must be a named local: as a bare temporary it would be destroyed at the end of this
    // statement, before the messages are built. The field name `tolerance` stays as the recipe
    // file spells it; the sentence around it changes.
    i18n::LangOverride german("de");
    EXPECT_EQ(refusal(with(R"({"compare": [{"left": "A", "right": "B", "tolerance": "x"}]})")),
              "tolerance muss eine Zahl sein");
    EXPECT_EQ(refusal(with(R"({"keys": [{"left": "", "right": "B"}]})")),
              "Jede Schlüsselspalte braucht einen Namen, der nicht leer ist");
}

// ---------------------------------------------------------------------------------------
// The recipe folder

class RecipeStore : public testing::Test {
  protected:
    // Gives each test its own empty root and directs the data home into it. QUORVEL_RECIPES_DIR is
    // cleared because it takes precedence over the home: a value inherited from the developer's
    // shell would send these tests to a real shared library.
    void SetUp() override {
        // A writable array, not a pointer to a literal, because mkdtemp replaces the X characters
        // in place; root_ is read from it only after that.
        char pattern[] = "/tmp/quorvel-recipe-test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
        ::setenv("QUORVEL_HOME", (root_ / "home").c_str(), 1);
        ::unsetenv("QUORVEL_RECIPES_DIR");
    }
    void TearDown() override {
        ::unsetenv("QUORVEL_HOME");
        ::unsetenv("QUORVEL_RECIPES_DIR");
        // The error_code form keeps a failed clean-up from throwing out of TearDown.
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    // Sets the name on the parsed object, so names with quotes or punctuation need no JSON
    // escaping. The name still passes from_dict(), which accepts "***"; whether it gives a usable
    // file name is decided when saving or loading.
    static Recipe named(const std::string& name) {
        Json d = base_recipe();
        d["name"] = name;
        return Recipe::from_dict(d);
    }

    // A file that cannot be opened reads as an empty string, so a missing file shows up as a
    // failed text comparison in the caller.
    static std::string read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    static void write(const fs::path& path, const std::string& text) {
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before the code under test opens it. The parent folder must already exist.
        std::ofstream(path, std::ios::binary) << text;
    }

    // The loading counterpart of refusal(): RecipeError becomes its text, and other exceptions
    // escape and fail the test.
    static std::string load_refusal(const std::string& name) {
        try {
            load_recipe(name);
        } catch (const RecipeError& e) {
            return e.what();
        }
        return "(loaded)";
    }

    // Everything a test creates belongs below this folder, because TearDown removes this tree and
    // nothing else.
    fs::path root_;
};

TEST_F(RecipeStore, SavesUnderTheSlugAndLoadsBack) {
    Recipe r = named("Marketplace vs Bank");
    r.left_label = "Käufer";
    const fs::path path = save_recipe(r);
    // The file name is the recipe name in lower case with hyphens between the words.
    EXPECT_EQ(path, root_ / "home" / "recipes" / "marketplace-vs-bank.json");
    const std::string text = read(path);
    EXPECT_NE(text.find("\n  \"keys\": [\n    {\n      \"left\": \"Order\""), std::string::npos)
        << text;
    EXPECT_NE(text.find(R"("left_label": "K\u00e4ufer")"), std::string::npos) << text;
    EXPECT_EQ(text.find("fx_left"), std::string::npos);
    EXPECT_FALSE(fs::exists(path.parent_path() / ".marketplace-vs-bank.json.tmp"));

    EXPECT_EQ(load_recipe("Marketplace vs Bank").to_dict(), r.to_dict());
    // Lookup goes through the same file name rule as saving: case is dropped, each run of other
    // characters becomes one hyphen and the trailing "!" vanishes, which gives marketplace-vs-bank
    // again.
    EXPECT_EQ(load_recipe("MARKETPLACE -- vs -- BANK!").left_label, "Käufer");
    EXPECT_EQ(load_recipe(path.string()).name, "Marketplace vs Bank");
}

TEST_F(RecipeStore, SavingNeverWritesThroughWhatIsAtTheTemporaryName) {
    const fs::path dir = root_ / "home" / "recipes";
    // Also creates the recipe folder, which the symlink below needs to exist.
    save_recipe(named("First"));
    const fs::path outside = root_ / "outside.txt";
    write(outside, "keep me");
    // Occupies the temporary name that saving "Monthly" will use. A save that simply opened that
    // name for writing would follow the link and overwrite outside.txt.
    fs::create_symlink(outside, dir / ".monthly.json.tmp");
    const fs::path path = save_recipe(named("Monthly"));
    EXPECT_EQ(read(outside), "keep me");
    EXPECT_EQ(load_recipe(path.string()).name, "Monthly");
    // symlink_status looks at the link itself, not at the file it points to.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / ".monthly.json.tmp")));

    // Stands for the remains of an interrupted save: they must neither block the next save nor end
    // up in its result.
    write(dir / ".first.json.tmp", "half a recipe");
    save_recipe(named("First"));
    EXPECT_EQ(load_recipe("First").name, "First");
    EXPECT_FALSE(fs::exists(dir / ".first.json.tmp"));
}

TEST_F(RecipeStore, ReplacedNameWarnsOfASharedFile) {
    save_recipe(named("Marketplace vs Bank"));
    EXPECT_EQ(replaced_name(named("Marketplace vs Bank")), std::nullopt);
    // Both names lead to marketplace-vs-bank.json but differ as text, so the caller learns which
    // recipe would be lost. Saving under the identical name, as above, is an ordinary update and
    // gives nullopt.
    EXPECT_EQ(replaced_name(named("marketplace-vs-bank")), "Marketplace vs Bank");
    EXPECT_EQ(replaced_name(named("Other")), std::nullopt);
    save_recipe(named("marketplace-vs-bank"));
    EXPECT_EQ(load_recipe("Marketplace vs Bank").name, "marketplace-vs-bank");

    write(root_ / "home" / "recipes" / "damaged.json", "{not json");
    // A file that cannot be read as a recipe has no name to report, so the answer is nullopt and
    // not an exception.
    EXPECT_EQ(replaced_name(named("Damaged")), std::nullopt);
}

TEST_F(RecipeStore, NamesThatGiveNoUsableFile) {
    EXPECT_EQ(load_refusal("?!-- "), "Recipe name must contain letters or numbers");
    // One character over MAX_SLUG. The name of exactly 100 further down passes the length check
    // and fails merely because no such recipe exists.
    EXPECT_EQ(load_refusal(std::string(101, 'a')),
              "Recipe name is too long: at most 100 letters and numbers");
    EXPECT_THROW(save_recipe(named("***")), RecipeError);
    EXPECT_EQ(load_refusal(std::string(100, 'a')),
              "No recipe named '" + std::string(100, 'a') + "'");
}

TEST_F(RecipeStore, JsonNamesAndPaths) {
    EXPECT_EQ(load_refusal("x.json"), "No recipe named 'x.json'");
    EXPECT_EQ(load_refusal("some/where/x.json"), "No recipe named 'some/where/x.json'");
    // A bare "x.json" is the name of the recipe whose file is x-json.json.
    save_recipe(named("x.json"));
    // The dot is turned into a hyphen like other punctuation, and the extension is then added to
    // the result.
    EXPECT_TRUE(fs::exists(root_ / "home" / "recipes" / "x-json.json"));
    EXPECT_EQ(load_recipe("x.json").name, "x.json");
}

TEST_F(RecipeStore, UnusableFilesAreRefusedInOneSentence) {
    const fs::path dir = root_ / "files";
    fs::create_directories(dir);
    struct Case {
        const char* file;
        std::string content;
        const char* starts_with;
    };
    // The cases go from unreadable to merely invalid: text that does not parse, bytes that are not
    // UTF-8 (a lone 0xE4 before "r"), a number beyond the range of double, a file one byte over
    // the size limit, and well-formed JSON that from_dict() refuses.
    for (const Case& c : {
             Case{"text.json", "hello", "Recipe file 'text.json' is damaged: parse error"},
             Case{"cut.json", R"({"name": "x", )", "Recipe file 'cut.json' is damaged: "},
             Case{"latin1.json", "{\"name\": \"M\xe4rz\"}", "Recipe file 'latin1.json' is damaged"},
             Case{"overflow.json", R"({"name": "x", "compare": [{"tolerance": 1e999}]})",
                  "Recipe file 'overflow.json' is damaged: number overflow"},
             Case{"list.json", "[1, 2]", "Recipe file must contain a JSON object"},
             Case{"big.json", std::string(smallfile::MAX_RECIPE_BYTES + 1, ' '),
                  "big.json is larger than 1,024 KB, so Quorvel did not read it. A recipe is a "
                  "few KB."},
             Case{"injected.json",
                  R"({"name": "x", "keys": [{"left": "a", "right": "b"}],
                      "compare": [{"left": "a", "right": "b", "tolerance": "0) OR 1=1"}]})",
                  "tolerance must be a number"},
             Case{"extra.json",
                  R"({"name": "x", "keys": [{"left": "a", "right": "b", "sql": "1"}]})",
                  "Recipe file is invalid: unexpected field 'sql' in keys[0]"},
         }) {
        write(dir / c.file, c.content);
        const std::string message = load_refusal((dir / c.file).string());
        // rfind with position 0 can match only at the very start, so this is a prefix test. It
        // leaves the rest of the parser's message, such as the position of the error, open.
        EXPECT_EQ(message.rfind(c.starts_with, 0), 0u) << c.file << ": " << message;
    }
}

TEST_F(RecipeStore, APipeIsRefusedWithoutWaiting) {
    const fs::path fifo = root_ / "pipe.json";
    // Opening a pipe for reading normally blocks until a writer appears, and none ever does here.
    // If the file type were not checked first, this test would hang instead of failing.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(load_refusal(fifo.string()),
              "pipe.json is not a regular file, so Quorvel did not read it.");
    fs::create_directory(root_ / "folder.json");
    EXPECT_EQ(load_refusal((root_ / "folder.json").string()),
              "folder.json is not a regular file, so Quorvel did not read it.");
}

TEST_F(RecipeStore, ListingSkipsWhatIsNotARecipe) {
    // Saved in reverse, so the order checked below must come from sorting by path (a-first.json
    // before b-second.json) and not from the order of creation.
    save_recipe(named("b second"));
    save_recipe(named("a first"));
    const fs::path dir = root_ / "home" / "recipes";
    write(dir / "broken.json", "{");
    write(dir / "invalid.json", R"({"name": "x"})");
    write(dir / "notes.txt", "not a recipe");
    // The content is a valid recipe, so it is the leading dot in the name that keeps it out of the
    // list.
    write(dir / ".hidden.json", base_recipe().dump());
    write(dir / "huge.json", std::string(smallfile::MAX_RECIPE_BYTES + 10, ' '));
    ASSERT_EQ(::mkfifo((dir / "pipe.json").c_str(), 0600), 0);

    testing::internal::CaptureStderr();
    const std::vector<Recipe> all = list_recipes();
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].name, "a first");
    EXPECT_EQ(all[1].name, "b second");
    // Equality, not a search: the oversized file is the one thing reported, and the broken,
    // invalid and piped files must add no output.
    EXPECT_EQ(err,
              "huge.json is larger than 1,024 KB, so Quorvel did not read it. A recipe is a few "
              "KB.\n");
}

TEST_F(RecipeStore, SharedLibrary) {
    const fs::path shared = root_ / "team" / "recipes";
    ::setenv("QUORVEL_RECIPES_DIR", shared.c_str(), 1);
    EXPECT_EQ(recipes_dir(), shared);
    // Neither `team` nor `recipes` existed before, so asking for the folder created the whole
    // path.
    EXPECT_TRUE(fs::is_directory(shared));
    EXPECT_FALSE(fs::exists(shared / ".quorvel-store"));
    EXPECT_EQ(save_recipe(named("Monthly")), shared / "monthly.json");
    EXPECT_EQ(list_recipes().size(), 1u);

    ::setenv("QUORVEL_RECIPES_DIR", "  ", 1);
    // A value of nothing but spaces counts as unset and falls back to the data home.
    EXPECT_EQ(recipes_dir(), root_ / "home" / "recipes");

    ::setenv("HOME", root_.c_str(), 1);
    ::setenv("QUORVEL_RECIPES_DIR", "~/tilde", 1);
    // A leading "~" is replaced by HOME, which is pointed at the test root so that the folder
    // created here is removed with it.
    EXPECT_EQ(recipes_dir(), root_ / "tilde");
}

TEST_F(RecipeStore, SharedLibraryThatIsAFile) {
    const fs::path file = root_ / "shared";
    write(file, "x");
    ::setenv("QUORVEL_RECIPES_DIR", file.c_str(), 1);
    const std::string prefix = "couldn't use the shared recipe library " + file.string() + ": ";
    // Listing and saving both have to resolve the folder first, so both must raise the same
    // LibraryError; listing must not pass it off as an empty library.
    for (const auto& action : std::vector<std::function<void()>>{
             [] { list_recipes(); }, [] { save_recipe(named("Monthly")); }}) {
        try {
            action();
            // Reached only when the action returned normally. It records a failure without leaving
            // the function, so the second action is still tried.
            ADD_FAILURE() << "the file was used as a folder";
        } catch (const LibraryError& e) {
            const std::string message = e.what();
            EXPECT_EQ(message, prefix + "it is not a folder");
        }
    }
}

TEST_F(RecipeStore, AFailedSaveLeavesNothingHalfWritten) {
    // A folder in the recipe's place cannot be replaced, not even by root.
    const fs::path dir = root_ / "home" / "recipes";
    save_recipe(named("Other"));
    fs::create_directories(dir / "monthly.json" / "inside");
    EXPECT_THROW(save_recipe(named("Monthly")), FileSystemError);
    // The temporary file has been written by the time the rename fails, so the save has to remove
    // it before throwing.
    EXPECT_FALSE(fs::exists(dir / ".monthly.json.tmp"));
    EXPECT_TRUE(fs::is_directory(dir / "monthly.json" / "inside"));
}

}  // namespace
}  // namespace quorvel::recipe
