/*
 * Checks the `run` command at three depths. Option values are first turned into a recipe in memory
 * and its fields or refusal texts compared; then hand-written summary mappings are printed to a
 * string stream and the text is checked; last, the engine runs on small files in a temporary
 * folder, and its exit code, output and result files are examined. The engine tests share a
 * fixture that writes the left file before the test body runs, so a test adds only its right file
 * and any extras. Expected amounts follow from those few rows, so changing a sample row means
 * working out the figures again.
 */
#include "run.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "command.h"
#include "errors.h"
#include "i18n.h"
#include "test_support.h"

namespace {

using namespace quorvel;

// Falls back to an otherwise empty command named "run" when the lookup finds nothing, so the
// reference is valid either way. The fallback is static because a reference to a plain local would
// dangle after the return.
const command::Command& run_command() {
    static const command::Command bare{.name = "run"};
    const command::Command* found = command::find("run");
    return found ? *found : bare;
}

// Builds the context straight from option names and their value lists, so splitting a command line
// into words plays no part here. What recipe_from_args throws reaches the calling test, which the
// refusal tests depend on.
recipe::Recipe from_args(command::Context::Values values) {
    command::Context ctx(run_command(), std::move(values));
    return run::recipe_from_args(ctx);
}

// Covers how one comparison option is split into left column, right column and tolerance, one row
// per spelling.
TEST(RecipeFromArgs, ColumnSpecificationsBecomeKeysAndComparisons) {
    // One option with its value and the comparison expected from it. The tolerances are text so
    // they can be parsed as exact decimals; a null one is not checked, as for text comparisons.
    struct Case {
        const char* option;
        const char* value;
        const char* left;
        const char* right;
        const char* type;
        const char* tolerance;
        const char* tolerance_pct;
        int64_t days;
    };
    // An escaped colon belongs to the name: `Total\:EUR=Gross:0.05` gives left "Total:EUR", right
    // "Gross", tolerance 0.05. A colon before the equals sign needs no escape when a right column
    // follows, as in `a:b=c`, and a backslash before another character stays, as in `C:\dir`. A
    // single name stands for both sides. Amounts without a tolerance get 0.01, while a percentage
    // sets the absolute tolerance to 0, so `Total=Gross:1%` gives 0 and 1. Days may be written 3d,
    // 3D or plain 7.
    const Case cases[] = {
        {"--compare", "Total\\:EUR=Gross:0.05", "Total:EUR", "Gross", "amount", "0.05", "0", 0},
        {"--compare", "a:b=c", "a:b", "c", "amount", "0.01", "0", 0},
        {"--compare", "Total=Gross:1%", "Total", "Gross", "amount", "0", "1", 0},
        {"--compare", "Amount", "Amount", "Amount", "amount", "0.01", "0", 0},
        {"--compare", "Amount:1%", "Amount", "Amount", "amount", "0", "1", 0},
        {"--compare", " Net = Betrag : 2.5 ", "Net", "Betrag", "amount", "2.5", "0", 0},
        {"--compare", "C:\\dir=x", "C:\\dir", "x", "amount", "0.01", "0", 0},
        {"--compare-date", "Order Date=Buchungsdatum:3d", "Order Date", "Buchungsdatum", "date",
         "0", "0", 3},
        {"--compare-date", "Order Date=Buchungsdatum: 3D ", "Order Date", "Buchungsdatum", "date",
         "0", "0", 3},
        {"--compare-date", "Paid=Booked:7", "Paid", "Booked", "date", "0", "0", 7},
        {"--compare-date", "Paid=Booked", "Paid", "Booked", "date", "0", "0", 0},
        {"--compare-text", "Customer=Payee", "Customer", "Payee", "text", nullptr, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.option) + " " + c.value);
        // The key is there only to make the recipe valid: without a key or a name pair it would be
        // refused before its comparison could be looked at.
        recipe::Recipe r = from_args({{"--key", {"id"}}, {c.option, {c.value}}});
        ASSERT_EQ(r.compare.size(), 1u);
        const recipe::Compare& got = r.compare[0];
        EXPECT_EQ(got.left, c.left);
        EXPECT_EQ(got.right, c.right);
        EXPECT_EQ(recipe::compare_type_name(got.type), c.type);
        if (c.tolerance) {
            EXPECT_EQ(got.tolerance, *Decimal::parse(c.tolerance));
        }
        if (c.tolerance_pct) {
            EXPECT_EQ(got.tolerance_pct, *Decimal::parse(c.tolerance_pct));
        }
        EXPECT_EQ(got.tolerance_days, c.days);
    }
}

// The options are listed with dates first, yet the recipe holds amounts, then texts, then dates:
// A1, B1, T1, D1. Within one kind the typed order stays. Without --save the name is "ad-hoc", and
// without label options the sides are "Left" and "Right".
TEST(RecipeFromArgs, KeysTakeTheRuleAndComparisonsKeepTheirOrderByKind) {
    recipe::Recipe r = from_args({
        {"--key", {"Ref\\=No=Reference", "Order"}},
        {"--key-normalize", {"digits"}},
        {"--compare-date", {"D1=D2:1d"}},
        {"--compare-text", {"T1=T2"}},
        {"--compare", {"A1=A2", "B1=B2:0.5"}},
    });
    ASSERT_EQ(r.keys.size(), 2u);
    // The escaped equals sign is part of the name, so the split happens at the second one and
    // gives "Ref=No" and "Reference".
    EXPECT_EQ(r.keys[0].left, "Ref=No");
    EXPECT_EQ(r.keys[0].right, "Reference");
    EXPECT_EQ(r.keys[1].left, "Order");
    EXPECT_EQ(r.keys[1].right, "Order");
    // The rule was given once but is checked on the second key, which shows that it reaches
    // further than the first pair.
    EXPECT_EQ(recipe::key_rule_name(r.keys[1].normalize), "digits");
    std::vector<std::string> order;
    for (const auto& c : r.compare) order.push_back(c.left);
    EXPECT_EQ(order, (std::vector<std::string>{"A1", "B1", "T1", "D1"}));
    EXPECT_EQ(r.name, "ad-hoc");
    EXPECT_EQ(r.left_label, "Left");
    EXPECT_EQ(r.right_label, "Right");
}

// A name pair alone is enough for a valid recipe, so no key is given. Settings for one side must
// leave the other at its default: summing is on only for the right, and the left decimal style
// stays "auto". A label may begin with a dash and keeps it.
TEST(RecipeFromArgs, NamesLabelsSidesAndNamePair) {
    recipe::Recipe r = from_args({
        {"--fuzzy", {"Customer=Payee:88"}},
        {"--fuzzy-any-amount", {""}},
        {"--save", {"Marketplace vs Bank"}},
        {"--left-label", {"-Shop"}},
        {"--right-label", {"Zahlungsempfänger"}},
        {"--sum-right", {""}},
        {"--decimal-right", {"comma"}},
        {"--dayfirst-left", {"yes"}},
    });
    EXPECT_TRUE(r.keys.empty());
    ASSERT_TRUE(r.fuzzy);
    EXPECT_EQ(r.fuzzy->left, "Customer");
    EXPECT_EQ(r.fuzzy->right, "Payee");
    EXPECT_DOUBLE_EQ(r.fuzzy->threshold, 88.0);
    EXPECT_FALSE(r.fuzzy->require_amount);
    EXPECT_EQ(r.name, "Marketplace vs Bank");
    EXPECT_EQ(r.left_label, "-Shop");
    EXPECT_EQ(r.right_label, "Zahlungsempfänger");
    EXPECT_FALSE(r.sum_left);
    EXPECT_TRUE(r.sum_right);
    EXPECT_EQ(r.decimal_left, "auto");
    EXPECT_EQ(r.decimal_right, "comma");
    EXPECT_EQ(r.dayfirst_left, "yes");

    // Without a threshold or the any-amount switch, the pair gets a threshold of 90 and still
    // requires the amount.
    recipe::Recipe plain = from_args({{"--fuzzy", {"Customer=Payee"}}});
    EXPECT_DOUBLE_EQ(plain.fuzzy->threshold, 90.0);
    EXPECT_TRUE(plain.fuzzy->require_amount);
}

// The messages are compared whole, because they are what the user reads, and a bad tolerance or
// threshold must be quoted as typed, without the column names: `D=E:3x` is reported as '3x'.
TEST(RecipeFromArgs, RefusalsQuoteWhatWasTyped) {
    struct Case {
        command::Context::Values values;
        const char* message;
    };
    // Some cases sit right at a rule's edge: 3651 days is one more than the limit of 3650, and the
    // labels "Bank" and " bank " count as equal because case and outer spaces are ignored.
    const Case cases[] = {
        {{{"--key", {"id"}}, {"--compare-date", {"D=E:3x"}}},
         "Date tolerance must be a whole number of days like :3d, not '3x'"},
        {{{"--key", {"id"}}, {"--compare-date", {"D=E:-3d"}}},
         "Date tolerance must be a whole number of days like :3d, not '-3d'"},
        {{{"--key", {"id"}}, {"--compare", {"A=B:abc"}}},
         "Tolerance must be a number like :0.05 or :1%, not 'abc'"},
        {{{"--key", {"id"}}, {"--compare", {"A=B:x%"}}},
         "Tolerance must be a number like :0.05 or :1%, not 'x%'"},
        {{{"--fuzzy", {"A=B:high"}}}, "Name-match threshold must be a number like :88, not 'high'"},
        {{{"--compare", {"A=B"}}},
         "A recipe needs at least one key column pair or a fuzzy column pair."},
        {{{"--key", {"id"}}, {"--left-label", {"Bank"}}, {"--right-label", {" bank "}}},
         "The two files need different labels (e.g. 'Marketplace' and 'Bank')."},
        {{{"--key", {"id"}}, {"--compare-date", {"D=E:3651d"}}},
         "tolerance_days must be between 0 and 3650"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            from_args(c.values);
            // Reached only when no exception came. ADD_FAILURE records the failure and lets the
            // loop go on, so the remaining cases are still tried.
            ADD_FAILURE() << "accepted";
        } catch (const UsageError& e) {
            // Either exception type is accepted here, since only the text is compared. Any other
            // type leaves the loop and makes GoogleTest fail the test.
            EXPECT_EQ(std::string(e.what()), c.message);
        } catch (const LoadError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

// Gives the two sides different forms of conversion: the left a fixed rate, the right a rates file
// with a currency and a date column. The rate is typed with a decimal comma, so "1,0870" must come
// out as 1.087. A star as source currency leaves from_currency unset, and a conversion without "="
// leaves the rate unset.
TEST(RecipeFromArgs, CurrencyOptionsBecomeTheSidesConversion) {
    recipe::Recipe fixed = from_args({{"--key", {"id"}},
                                      {"--compare", {"Net=Amount"}},
                                      {"--fx-left", {"EUR->USD=1,0870"}},
                                      {"--fx-right", {"*->USD"}},
                                      {"--fx-rates-right", {"rates.csv"}},
                                      {"--fx-currency-right", {"Currency"}},
                                      {"--fx-date-right", {"Booked"}}});
    ASSERT_TRUE(fixed.fx_left);
    EXPECT_EQ(fixed.fx_left->from_currency, "EUR");
    EXPECT_EQ(fixed.fx_left->to_currency, "USD");
    EXPECT_EQ(fixed.fx_left->rate, Decimal::parse("1.087"));
    EXPECT_FALSE(fixed.fx_left->rates_file);
    ASSERT_TRUE(fixed.fx_right);
    EXPECT_FALSE(fixed.fx_right->from_currency);
    EXPECT_FALSE(fixed.fx_right->rate);
    // A saved recipe is re-run from anywhere, so the rates file must not depend on the
    // folder the command was started in.
    EXPECT_EQ(fixed.fx_right->rates_file, (std::filesystem::current_path() / "rates.csv").string());
    EXPECT_EQ(fixed.fx_right->currency_column, "Currency");
    EXPECT_EQ(fixed.fx_right->date_column, "Booked");

    recipe::Recipe plain = from_args({{"--key", {"id"}}, {"--compare", {"Net=Amount"}}});
    EXPECT_FALSE(plain.fx_left);
    EXPECT_FALSE(plain.fx_right);
}

// A rates file, currency column or date column means nothing without a target currency on the same
// side. In the second case --fx-left is present but does not help --fx-rates-right. When both a
// currency and a date column lack their conversion, the message names the currency option.
TEST(RecipeFromArgs, CurrencyCompanionsWithoutTheConversionAreRefused) {
    struct Case {
        command::Context::Values values;
        const char* message;
    };
    const Case cases[] = {
        {{{"--fx-date-left", {"D"}}, {"--fx-currency-left", {"C"}}},
         "--fx-currency-left needs --fx-left \"FROM->TO\" to say which currency to convert to"},
        {{{"--fx-rates-right", {"r.csv"}}, {"--fx-left", {"EUR->USD=1.1"}}},
         "--fx-rates-right needs --fx-right \"FROM->TO\" to say which currency to convert to"},
        {{{"--fx-left", {"EUR=USD"}}},
         "Currency conversion must look like EUR->USD=1.0870 or EUR->USD, not 'EUR=USD'"},
        {{{"--fx-left", {"EUR->USD=0"}}}, "The rate in 'EUR->USD=0' must be greater than zero"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // The case is const, so a copy takes the key and comparison. With those in place the
        // recipe is otherwise valid, and the currency option is the only thing left to refuse.
        command::Context::Values values = c.values;
        values["--key"] = {"id"};
        values["--compare"] = {"Net"};
        try {
            from_args(values);
            ADD_FAILURE() << "accepted";
        } catch (const UsageError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

// The figures agree with one another, and edits should keep it so. Rows: 1100 + 40 + 60 = 1200 on
// the left, 1100 + 40 + 47 = 1187 on the right. Totals: 10500.50 - 10000.25 = 500.25, which is
// also 12.00 + 600.25 - 112.00. The right-only total is stored as a positive number and is printed
// with a minus sign.
run::Json summary_with_bridge() {
    return run::Json::parse(R"({
      "left_rows": 1200, "right_rows": 1187, "matched": 1100, "different": 40,
      "similar_names": 0, "left_only": 60, "right_only": 47, "matched_by_name": 0,
      "left_label": "Shop", "right_label": "Bank",
      "bridge": {"differences_in_different": "12.0000", "differences_in_similar": "0.0000",
        "within_tolerance_rows": 0, "within_tolerance_max": null,
        "column": "Net vs Betrag", "left_column": "Net", "right_column": "Betrag",
        "left_total": "10500.5000", "right_total": "10000.2500",
        "differences_on_matched": "12.0000", "left_only_total": "600.2500",
        "right_only_total": "112.0000", "currency": null, "check": "0.0000"}
    })");
}

// The summary ends with the answer: the verdict, the findings that explain most of the
// gap with their hints, and the report to open; both tables end their numbers in one
// column, and every figure is written as the report writes it.
TEST(Summary, PrintsCountsBridgeVerdictFindingsAndTheReport) {
    // Holds four findings although three are printed, so the last one shows that the list is cut.
    // The third carries a pattern, whose text and hint are joined on one indented line below it.
    const run::Json review = run::Json::parse(R"({
        "verdict": "Bank is 500.25 lower than Shop in total.",
        "findings": [
          {"title": "60 rows in Shop have no match in Bank", "amount": "600.25", "patterns": []},
          {"title": "47 rows in Bank have no match in Shop", "amount": "-112.00", "patterns": []},
          {"title": "40 rows are in both files, but the values differ", "amount": "12.00",
           "patterns": [{"text": "On 12 of them, Bank is exactly 0.35 lower than Shop.",
                         "hint": "If that's expected, allow a difference of 0.35 next time."}]},
          {"title": "a fourth finding is left to the report", "amount": "0.00", "patterns": []}
        ]})");
    // The seconds are chosen to show rounding to one decimal: 0.44 is printed as 0.4 and 1.26 as
    // 1.3.
    run::Printed printed{.name = "Shop vs Bank",
                         .summary = summary_with_bridge(),
                         .warnings = {"Bank: 2 value(s) in 'Betrag' couldn't be read as amounts."},
                         .load_seconds = 0.44,
                         .total_seconds = 1.26,
                         .out = "quorvel_out",
                         .files = {"matched.csv", "different.csv", "summary.json", "report.html"},
                         .review = review};
    std::ostringstream out;
    run::print_summary(printed, out);
    // The whole text is compared, so a changed space or line order fails. Counts of zero get no
    // line: similar_names is 0 here and does not appear. The totals line uses the Unicode minus
    // sign between the two totals, whereas negative amounts in the table and findings use a plain
    // hyphen. Warnings follow the findings, marked with "!".
    EXPECT_EQ(out.str(),
              "Shop vs Bank: 1,200 Shop rows vs 1,187 Bank rows (loaded in 0.4s, total 1.3s)\n"
              "  matched                                 1,100\n"
              "  matched, different                         40\n"
              "  only in Shop                               60\n"
              "  only in Bank                               47\n"
              "\n"
              "  Totals (Net vs Betrag): Shop 10,500.50 \u2212 Bank 10,000.25 = gap 500.25\n"
              "    differences on matched rows           12.00  Shop higher\n"
              "    only in Shop                         600.25  Shop higher\n"
              "    only in Bank                        -112.00  Bank higher\n"
              "\n"
              "Bank is 500.25 lower than Shop in total.\n"
              "  - 60 rows in Shop have no match in Bank: 600.25\n"
              "  - 47 rows in Bank have no match in Shop: -112.00\n"
              "  - 40 rows are in both files, but the values differ: 12.00\n"
              "      On 12 of them, Bank is exactly 0.35 lower than Shop. If that's expected, "
              "allow a difference of 0.35 next time.\n"
              "  ! Bank: 2 value(s) in 'Betrag' couldn't be read as amounts.\n"
              "\n"
              "Files in quorvel_out/: matched.csv, different.csv, summary.json, report.html\n"
              "Open quorvel_out/report.html to see the whole review.\n");
}

// A similar-name count above zero brings in its own line, and a bridge currency is added to the
// totals heading. The searched strings include the padding, so they check column width as well as
// wording.
TEST(Summary, SimilarNamesCurrencyAndLongLabelsWidenTheTable) {
    run::Json s = summary_with_bridge();
    s["similar_names"] = 3;
    s["left_label"] = "Marktplatz-Auszahlungen";
    s["bridge"]["currency"] = "EUR";
    std::ostringstream out;
    run::print_summary(
        {.name = "r", .summary = s, .warnings = {}, .out = "o", .files = {}, .review = {}}, out);
    const std::string text = out.str();
    EXPECT_NE(text.find("  paired by similar name (check each)            3\n"), std::string::npos)
        << text;
    // The label column grows to the longest label, so the numbers stay in one column.
    EXPECT_NE(text.find("  matched                                    1,100\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("Totals (Net vs Betrag, in EUR): "), std::string::npos) << text;
}

TEST(Summary, WithoutBridgeThereIsNoTotalsLineAndGermanNumbers) {
    run::Json s = summary_with_bridge();
    s.erase("bridge");
    // Held in a named variable so that it lasts through the printing below; an unnamed temporary
    // would be gone at the end of this statement.
    i18n::LangOverride german("de");
    std::ostringstream out;
    run::print_summary({.name = "r",
                        .summary = s,
                        .warnings = {},
                        .load_seconds = 2.5,
                        .out = "o",
                        .files = {},
                        .review = {}},
                       out);
    const std::string text = out.str();
    // "Summen" is the word that opens the German totals line, so its absence shows that the
    // missing bridge dropped that line. The next two checks look for a dot between thousands and a
    // decimal comma, the latter from the 2.5 seconds of loading.
    EXPECT_EQ(text.find("Summen"), std::string::npos) << text;
    EXPECT_NE(text.find("1.200"), std::string::npos) << text;
    EXPECT_NE(text.find("2,5"), std::string::npos) << text;
}

// ---- the real engine ------------------------------------------------------------------

namespace fs = std::filesystem;

using Ran = test::EngineRun;

// Reads the bytes unchanged. A file that can't be opened gives an empty string instead of an
// error, so the caller's own check on the content is what fails.
std::string slurp(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Replaces a file that already exists. The unnamed stream closes at the end of the statement, so
// the data has left its buffer before an engine is started on the file. Binary mode keeps "\n" as
// a single byte on Windows too.
void write(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

// The left file for most of the engine tests. Net adds up to 125.00, and the dates matter to the
// rates test, where A-3 lies before the earliest rate.
const char* const payouts =
    "Order ID,Net,Paid\n"
    "A-1,100.00,2024-01-04\n"
    "A-2,20.00,2024-01-10\n"
    "A-3,5.00,2024-01-01\n";

// Runs `quorvel-engine run ...` in a folder of its own, with a data home of its own.
class RunEngine : public ::testing::Test {
  protected:
    void SetUp() override { write(root_ / "payouts.csv", payouts); }

    // The engine with `args` after "run", started in `cwd` (default: the test's folder).
    Ran run(const std::vector<std::string>& args, const std::string& lang = "en",
            const fs::path& cwd = {}) {
        std::vector<std::string> words{"run"};
        words.insert(words.end(), args.begin(), args.end());
        // The data home lies inside the test's own folder, so recipes saved by one test can't be
        // found by another. No value is given for the recipes folder, and the saved recipe test
        // expects its file under home/recipes.
        return test::run_engine(words,
                                {{"QUORVEL_HOME", (root_ / "home").string()},
                                 {"QUORVEL_LANG", lang},
                                 {"QUORVEL_RECIPES_DIR", std::nullopt}},
                                cwd.empty() ? root_ : cwd);
    }

    // summary.json keeps the counts under its "summary" key. If the file is missing, slurp returns
    // nothing and the parse throws, which fails the test.
    run::Json summary(const std::string& folder = "out") const {
        return run::Json::parse(slurp(root_ / folder / "summary.json"))["summary"];
    }

    // Must stay above root_: members are initialised in the order they are declared, and root_
    // takes its path from dir_.
    test::TempDir dir_{"quorvel-run"};
    fs::path root_ = dir_.path();
};

// The printed summary without its first line, which holds the timings.
std::string without_timings(const std::string& printed) {
    return printed.substr(printed.find('\n') + 1);
}

// With --json the work reports each phase as events, a file's loading in its bytes,
// every figure within its total, and the summary as the last line; without it, and
// without a terminal, nothing about progress is printed anywhere.
TEST_F(RunEngine, ProgressIsEventsWithJsonAndSilentInAPipe) {
    write(root_ / "bank.csv", "Ref,Amount\nA-1,100.00\nA-2,21.00\n");
    Ran ran = run({"payouts.csv", "bank.csv", "--key", "Order ID=Ref", "--compare", "Net=Amount",
                   "--out", "out", "--json"});
    ASSERT_EQ(ran.code, 0) << ran.err;
    std::vector<run::Json> events;
    std::istringstream lines(ran.out);
    // With --json, each line on standard output has to be JSON by itself; a line of ordinary text
    // would make the parse throw.
    for (std::string line; std::getline(lines, line);) events.push_back(run::Json::parse(line));
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back()["event"], "summary");
    EXPECT_EQ(events.back()["summary"], summary());
    std::vector<std::string> phases;
    // Stops before the last event, which is the summary and was checked above; the ones before it
    // must all be progress.
    for (size_t i = 0; i + 1 < events.size(); ++i) {
        const run::Json& e = events[i];
        ASSERT_EQ(e["event"], "progress") << e;
        EXPECT_GE(e["done"].get<int64_t>(), 0) << e;
        EXPECT_LE(e["done"].get<int64_t>(), e["total"].get<int64_t>()) << e;
        std::string phase = e["phase"].get<std::string>();
        if (e.contains("file")) phase.append(" ").append(e["file"].get<std::string>());
        // A phase may report many times, so neighbouring repeats are folded into one entry. A
        // phase that came back after another had begun would be listed twice and break the
        // comparison below.
        if (phases.empty() || phases.back() != phase) phases.push_back(phase);
        if (phase == "loading payouts.csv") {
            EXPECT_EQ(e["total"], fs::file_size(root_ / "payouts.csv")) << e;
        }
    }
    EXPECT_EQ(phases,
              (std::vector<std::string>{"loading payouts.csv", "loading bank.csv", "preparing",
                                        "pairing", "writing matched", "writing different",
                                        "writing left_only", "writing right_only", "review"}));
    // Result files never carry progress.
    EXPECT_EQ(slurp(root_ / "out" / "summary.json").find("progress"), std::string::npos);

    // The same files without --json and without a terminal: standard error must be completely
    // empty, not merely free of the word "progress".
    Ran quiet = run({"payouts.csv", "bank.csv", "--key", "Order ID=Ref", "--out", "out2"});
    ASSERT_EQ(quiet.code, 0) << quiet.err;
    EXPECT_EQ(quiet.err, "");
    EXPECT_EQ(quiet.out.find("progress"), std::string::npos);
}

// On a terminal the progress is one line on standard error that overwrites itself and
// is cleared before the summary.
TEST_F(RunEngine, ProgressOnATerminalOverwritesOneLine) {
    write(root_ / "bank.csv", "Ref,Amount\nA-1,100.00\n");
    // This helper takes the command word itself and no starting folder, so the paths are absolute.
    // Progress and summary are both looked for in `out`, which lets their order be compared.
    test::EngineRun ran = test::run_engine_on_terminal(
        {"run", (root_ / "payouts.csv").string(), (root_ / "bank.csv").string(), "--key",
         "Order ID=Ref", "--out", (root_ / "out").string()});
    EXPECT_NE(ran.out.find("\rReading payouts.csv"), std::string::npos) << ran.out;
    const size_t summary = ran.out.find(" rows vs ");
    ASSERT_NE(summary, std::string::npos) << ran.out;
    // Searching from the first summary line onwards shows that no progress text is printed after
    // it.
    for (const char* phase : {"Reading", "Writing", "Reviewing"})
        EXPECT_EQ(ran.out.find(phase, summary), std::string::npos) << phase;
    // No escape character may appear, so the line has to be overwritten and cleared without
    // terminal control sequences.
    EXPECT_EQ(ran.out.find('\x1b'), std::string::npos);
}

// The report names the answer: each pile's sample starts with the rows that move the
// gap most, and its table shows the compared amounts, their difference and the dates
// before the columns that say how rows were paired.
TEST_F(RunEngine, TheReportShowsTheRowsThatMoveTheGapMostFirst) {
    // File order is deliberately not the expected order. A-1 differs by 1.00, A-2 by 2442.23 -
    // (-2442.23) = 4884.46 and A-3 by 20.00 - 25.00 = -5.00, so sorting by size, ignoring the
    // sign, gives A-2, A-3, A-1. Among the rows only on the left, A-4 with 7.00 comes before A-5
    // with 900.00 in the file and after it in the report.
    write(root_ / "pay.csv",
          "Order ID,Net,Paid\nA-1,10.00,2024-01-04\nA-2,2442.23,2024-01-10\n"
          "A-3,20.00,2024-01-01\nA-4,7.00,2024-01-02\nA-5,900.00,2024-01-03\n");
    write(root_ / "bank.csv",
          "Ref,Amount,Booked\nA-1,9.00,2024-01-04\nA-2,-2442.23,2024-01-10\n"
          "A-3,25.00,2024-01-01\nA-9,3.00,2024-01-02\n");
    Ran ran = run({"pay.csv", "bank.csv", "--key", "Order ID=Ref", "--compare", "Net=Amount",
                   "--compare-date", "Paid=Booked", "--out", "out"});
    ASSERT_EQ(ran.code, 0) << ran.err;
    const std::string html = slurp(root_ / "out" / "report.html");
    // Returns the position of a text at or after `from`, so two texts can be compared for order
    // within one section. A missing text is recorded as a failure here; otherwise npos, the
    // largest value, could pass as the later of two positions.
    auto at = [&](const std::string& text, size_t from = 0) {
        const size_t found = html.find(text, from);
        EXPECT_NE(found, std::string::npos) << text;
        return found;
    };
    const size_t different = at("Matched but different");
    // Differences 4,884.46, then -5.00, then 1.00.
    EXPECT_LT(at("4,884.46", different), at("-5.00", different));
    // The search includes the cell's tags so that 1.00 can't match the end of a longer figure;
    // ">7.00<" below does the same.
    EXPECT_LT(at("-5.00", different), at("<td class=\"num\">1.00</td>", different));
    const size_t header = at("<tr>", different);
    EXPECT_LT(at("Difference (Net)", header), at("Matched by", header));
    EXPECT_LT(at("Left: Paid", header), at("Left row", header));
    // Only in Left: 900.00 before 7.00.
    const size_t left_only = at("Only in Left");
    EXPECT_LT(at("900.00", left_only), at(">7.00<", left_only));
}

TEST_F(RunEngine, FixedRateConvertsTheLeftSideBeforeComparing) {
    // 100.00 and 20.00 EUR are 108.70 and 21.74 USD; 5.00 EUR is 5.435, rounded to 5.44.
    write(root_ / "bank.csv", "Ref,Amount\nA-1,108.70\nA-2,21.74\nA-3,5.40\n");
    Ran ran = run({"payouts.csv", "bank.csv", "--key", "Order ID=Ref", "--compare", "Net=Amount",
                   "--fx-left", "EUR->USD=1.0870", "--out", "out"});
    ASSERT_EQ(ran.code, 0) << ran.err;
    run::Json s = summary();
    // No tolerance is given, so the default of 0.01 applies: A-1 and A-2 agree exactly, while A-3
    // is 5.44 against 5.40 and counts as different.
    EXPECT_EQ(s["matched"], 2);
    EXPECT_EQ(s["different"], 1);
    EXPECT_EQ(s["fx"]["currency"], "USD");
    EXPECT_EQ(s["fx"]["left"]["conversion"], "EUR->USD at 1.087");
    EXPECT_EQ(s["fx"]["left"]["rows_with_rate"], 3);
    EXPECT_TRUE(s["fx"]["right"].is_null());
    // The left total adds the rounded rows: 108.70 + 21.74 + 5.44 = 135.88. The right one is
    // 108.70 + 21.74 + 5.40 = 135.84.
    EXPECT_NE(ran.out.find("Totals (Net vs Amount, in USD): Left 135.88 \u2212 Right 135.84"),
              std::string::npos)
        << ran.out;
}

TEST_F(RunEngine, RatesFileByDateAndTheSavedRecipeRunsFromAnotherFolder) {
    write(root_ / "rates.csv",
          "date,from,to,rate\n2024-01-02,EUR,USD,1.10\n2024-01-05,EUR,USD,1.20\n");
    // A-1 is 100.00 at 1.10 and A-2 is 20.00 at 1.20, so both match. A-3 has 5.00 on both sides,
    // yet without a rate it counts as different, because an unconverted amount is not taken as
    // equal.
    write(root_ / "bank.csv", "Ref,Amount\nA-1,110.00\nA-2,24.00\nA-3,5.00\n");
    // The rates file is named relative to the folder the command starts in.
    Ran ran = run({"payouts.csv", "bank.csv", "--key", "Order ID=Ref", "--compare", "Net=Amount",
                   "--fx-left", "EUR->USD", "--fx-rates-left", "rates.csv", "--fx-date-left",
                   "Paid", "--out", "out", "--save", "Payouts in dollars"});
    ASSERT_EQ(ran.code, 0) << ran.err;
    run::Json s = summary();
    // 2024-01-04 takes the rate of 01-02, 2024-01-10 the last one; 2024-01-01 has none.
    EXPECT_EQ(s["matched"], 2);
    EXPECT_EQ(s["different"], 1);
    EXPECT_EQ(s["fx"]["left"]["rows_without_rate"], 1);
    EXPECT_NE(ran.out.find("  ! Left: 1 row(s) could not be converted (no EUR->USD rate on or "
                           "before 2024-01-01, first at row 3)"),
              std::string::npos)
        << ran.out;
    EXPECT_NE(ran.out.find("The earliest rate in rates.csv is 2024-01-02."), std::string::npos)
        << ran.out;
    EXPECT_NE(ran.out.find("Recipe saved: "), std::string::npos) << ran.out;

    fs::create_directories(root_ / "elsewhere");
    // Started in another folder, so the input files and the output are given as absolute paths.
    // The rates file is not named again; it has to be found through the path stored in the recipe.
    Ran again = run({(root_ / "payouts.csv").string(), (root_ / "bank.csv").string(), "--recipe",
                     "Payouts in dollars", "--out", (root_ / "again").string()},
                    "en", root_ / "elsewhere");
    ASSERT_EQ(again.code, 0) << again.err;
    EXPECT_EQ(summary("again")["fx"], s["fx"]);
}

TEST_F(RunEngine, SavedRecipeGivesTheSameSummary) {
    // Differs from the left file in separator, decimal style and key spelling; "a 1" still pairs
    // with "A-1" although no key rule is given. With a tolerance of 0.10, A-1 matches at 100.00,
    // and A-2 is different because 20.00 - 19.50 = 0.50.
    write(root_ / "bank.csv", "Ref;Betrag\na 1;100,00\na 2;19,50\nb 9;1,00\n");
    const std::vector<std::string> files{"payouts.csv", "bank.csv"};
    std::vector<std::string> args = files;
    for (const char* word : {"--key", "Order ID=Ref", "--compare", "Net=Betrag:0.10",
                             "--decimal-right", "comma", "--left-label", "Shop", "--right-label",
                             "Bank", "--save", "Shop vs Bank", "--out", "out"}) {
        args.push_back(word);
    }
    Ran first = run(args);
    ASSERT_EQ(first.code, 0) << first.err;
    EXPECT_NE(first.out.find("Recipe saved: " + (root_ / "home" / "recipes").string()),
              std::string::npos)
        << first.out;
    EXPECT_NE(first.out.find("(next time: quorvel run L R --recipe \"Shop vs Bank\")"),
              std::string::npos);

    // Options that describe the reconciliation are ignored with a recipe, --save too.
    std::vector<std::string> again_args = files;
    for (const char* word :
         {"--recipe", "Shop vs Bank", "--compare", "Nothing", "--save", "x", "--out", "out"}) {
        again_args.push_back(word);
    }
    Ran again = run(again_args);
    ASSERT_EQ(again.code, 0) << again.err;
    EXPECT_EQ(again.out.find("Recipe saved"), std::string::npos) << again.out;
    const std::string printed = without_timings(first.out);
    // Two things may differ between the runs and are cut away: the first line with its timings,
    // and the "Recipe saved" ending that only the first run prints.
    EXPECT_EQ(without_timings(again.out), printed.substr(0, printed.find("Recipe saved")));
    EXPECT_EQ(first.out.substr(0, first.out.find(':')), "Shop vs Bank");
    // Both runs write to the same folder, so these counts come from the second run. They could not
    // arise if its comparison of "Nothing" had replaced the recipe's own.
    EXPECT_EQ(summary()["matched"], 1);
    EXPECT_EQ(summary()["different"], 1);
    EXPECT_FALSE(fs::exists(root_ / "home" / "recipes" / "x.json"));
}

TEST_F(RunEngine, FailuresAreOneErrorLineWithTheirExitCode) {
    write(root_ / "bank.csv", "Ref,Amount\nA-1,100.00\n");
    write(root_ / "ragged.csv", "Ref,Amount\nA-1,100.00,extra,more\nA-2,1\n");
    // An ordinary file where the results folder should go, which makes writing fail after loading
    // and reconciling have succeeded.
    write(root_ / "a-file", "not a folder");
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string line;  // the whole first line of stderr, or its beginning with "..."
    };
    const std::string left = "payouts.csv", right = "bank.csv";
    // Bad options and unreadable input end with code 2, a failure to write with 3. Paths differ in
    // form: a missing input is quoted as typed, a missing rates file with its full path, since the
    // recipe holds it that way. Endings that are left open are marked with "...".
    const Case cases[] = {
        {{left, right, "--key", "Order ID=Ref", "--memory-limit", "4 TB"},
         2,
         "error: Memory limit must look like 4GB or 1500MB, not '4 TB'"},
        {{left, "missing.csv", "--key", "Order ID=Ref"}, 2, "error: File not found: missing.csv"},
        {{left, "ragged.csv", "--key", "Order ID=Ref"}, 2, "error: Couldn't read ragged.csv..."},
        {{left, right, "--key", "Order Id=Reff"},
         2,
         "error: Column 'Reff' not found in bank.csv. Did you mean: 'Ref'?..."},
        {{left, right, "--key", "Order ID=Ref", "--fx-rates-left", "rates.csv"},
         2,
         "error: --fx-rates-left needs --fx-left \"FROM->TO\" to say which currency to convert "
         "to"},
        {{left, right, "--key", "Order ID=Ref", "--compare", "Net=Amount", "--fx-left", "EUR->USD",
          "--fx-rates-left", "nowhere.csv", "--fx-date-left", "Paid"},
         2,
         "error: Rates file not found: " + (root_ / "nowhere.csv").string() +
             ". Check the path, or give a fixed rate instead."},
        {{left, right, "--key", "Order ID=Ref", "--out", "a-file"},
         3,
         "error: couldn't write results to a-file: ..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Ran ran = run(c.args);
        EXPECT_EQ(ran.code, c.code) << ran.err;
        const std::string first = ran.err.substr(0, ran.err.find('\n'));
        // The three dots are a marker and not part of the message, so they are removed before the
        // beginnings are compared.
        if (c.line.ends_with("...")) {
            EXPECT_TRUE(first.starts_with(c.line.substr(0, c.line.size() - 3))) << first;
        } else {
            EXPECT_EQ(first, c.line);
        }
        EXPECT_TRUE(ran.out.empty()) << ran.out;
    }
    // A failed run writes nothing into the folder it was given.
    EXPECT_EQ(slurp(root_ / "a-file"), "not a folder");
}

TEST_F(RunEngine, GermanSummaryAndErrorLines) {
    write(root_ / "bank.csv", "Ref,Amount\nA-1,100.00\nA-2,21.00\nB-7,3.00\n");
    // The environment asks for English here and --lang for German, so the option has to win. The
    // default labels "Left" and "Right" are not translated.
    Ran ran = run({"payouts.csv", "bank.csv", "--key", "Order ID=Ref", "--compare", "Net=Amount",
                   "--lang", "de", "--out", "out"});
    ASSERT_EQ(ran.code, 0) << ran.err;
    EXPECT_NE(ran.out.find("  abgeglichen "), std::string::npos) << ran.out;
    EXPECT_NE(ran.out.find("  nur in Right "), std::string::npos) << ran.out;
    // 125,00 is the sum of the payouts and 124,00 that of the bank rows, 100 + 21 + 3.
    EXPECT_NE(ran.out.find("Summen (Net gegen Amount): Left 125,00 \u2212 Right 124,00 = "
                           "Differenz 1,00"),
              std::string::npos)
        << ran.out;
    EXPECT_NE(ran.out.find("Dateien in out/: "), std::string::npos) << ran.out;

    // Without --lang the language comes from the environment, where a full locale name such as
    // de_DE.UTF-8 must be enough to select German. Standard error is compared whole, so nothing
    // may follow the one error line.
    Ran failed = run(
        {"payouts.csv", "bank.csv", "--key", "Order ID=Ref", "--compare-date", "Paid=Amount:3x"},
        "de_DE.UTF-8");
    EXPECT_EQ(failed.code, 2);
    EXPECT_EQ(failed.err,
              "Fehler: Die Datumstoleranz muss eine ganze Zahl von Tagen wie :3d sein, nicht "
              "'3x'\n");
}

}  // namespace
