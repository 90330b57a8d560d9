/*
 * Checks both directions of the run command without files or a real command line: option values go
 * in as a map of strings and the resulting recipe is inspected, or a fixed JSON summary is printed
 * into a string stream. The recipe tests go through from_args, so validation runs in each of them
 * and the inputs must form a complete recipe unless a refusal is expected. The summary tests start
 * from one shared fixture and change the fields they are about.
 */
#include "run.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "command.h"
#include "errors.h"
#include "i18n.h"

namespace {

using namespace quorvel;

// Falls back to a bare command when "run" isn't registered in the test binary. The fallback is
// static because a reference to it is returned.
const command::Command& run_command() {
    static const command::Command bare{.name = "run"};
    const command::Command* found = command::find("run");
    return found ? *found : bare;
}

// Fills the context directly, so a value such as "-Shop" arrives as given and is not taken for an
// option.
recipe::Recipe from_args(command::Context::Values values) {
    command::Context ctx(run_command(), std::move(values));
    return run::recipe_from_args(ctx);
}

// Pins how a typed specification splits. An escaped colon belongs to the name, a colon left of the
// equals sign is no suffix, and a single name stands for both sides.
TEST(RecipeFromArgs, ColumnSpecificationsBecomeKeysAndComparisons) {
    struct Case {
        const char* option;
        const char* value;
        const char* left;
        const char* right;
        const char* type;
        // Null means the tolerance isn't checked, as for text comparisons. Amount cases without a
        // suffix expect the default 0.01.
        const char* tolerance;
        const char* tolerance_pct;
        int64_t days;
    };
    // The doubled backslashes are C++ escapes: the first value is typed as Total\:EUR=Gross:0.05
    // and loses its backslash, while C:\dir keeps it because no separator follows.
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
        // The key is there only because a recipe without a key or name pair is refused.
        recipe::Recipe r = from_args({{"--key", {"id"}}, {c.option, {c.value}}});
        // Stops the test before the first element is read from a vector that may be empty.
        ASSERT_EQ(r.compare.size(), 1u);
        const recipe::Compare& got = r.compare[0];
        EXPECT_EQ(got.left, c.left);
        EXPECT_EQ(got.right, c.right);
        EXPECT_EQ(got.type, c.type);
        if (c.tolerance) {
            EXPECT_EQ(got.tolerance, *Decimal::parse(c.tolerance));
        }
        if (c.tolerance_pct) {
            EXPECT_EQ(got.tolerance_pct, *Decimal::parse(c.tolerance_pct));
        }
        // Checked for all kinds, so an amount or text comparison must leave the days at 0.
        EXPECT_EQ(got.tolerance_days, c.days);
    }
}

// The options are listed date, text, amount to show that this order doesn't carry over: the recipe
// holds A1, B1, T1, D1. Within one kind the typed order stays.
TEST(RecipeFromArgs, KeysTakeTheRuleAndComparisonsKeepTheirOrderByKind) {
    recipe::Recipe r = from_args({
        {"--key", {"Ref\\=No=Reference", "Order"}},
        {"--key-normalize", {"digits"}},
        {"--compare-date", {"D1=D2:1d"}},
        {"--compare-text", {"T1=T2"}},
        {"--compare", {"A1=A2", "B1=B2:0.5"}},
    });
    ASSERT_EQ(r.keys.size(), 2u);
    // Only the unescaped equals sign splits, so Ref\=No=Reference gives "Ref=No" and "Reference".
    EXPECT_EQ(r.keys[0].left, "Ref=No");
    EXPECT_EQ(r.keys[0].right, "Reference");
    EXPECT_EQ(r.keys[1].left, "Order");
    EXPECT_EQ(r.keys[1].right, "Order");
    // Read from the second key to show that the rule reaches more than the first pair.
    EXPECT_EQ(r.keys[1].normalize, "digits");
    // The left names are unique here, so they are enough to identify each comparison.
    std::vector<std::string> order;
    for (const auto& c : r.compare) order.push_back(c.left);
    EXPECT_EQ(order, (std::vector<std::string>{"A1", "B1", "T1", "D1"}));
    EXPECT_EQ(r.name, "ad-hoc");
    EXPECT_EQ(r.left_label, "Left");
    EXPECT_EQ(r.right_label, "Right");
}

// Also shows that a name pair alone, without a key, makes a valid recipe. Flags are passed with an
// empty value, as their presence is what counts.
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
    // Guards the dereferences below, which would be undefined on an empty optional.
    ASSERT_TRUE(r.fuzzy);
    EXPECT_EQ(r.fuzzy->left, "Customer");
    EXPECT_EQ(r.fuzzy->right, "Payee");
    EXPECT_DOUBLE_EQ(r.fuzzy->threshold, 88.0);
    EXPECT_FALSE(r.fuzzy->require_amount);
    EXPECT_EQ(r.name, "Marketplace vs Bank");
    EXPECT_EQ(r.left_label, "-Shop");
    EXPECT_EQ(r.right_label, "Zahlungsempfänger");
    // The sides are independent: only the right one was asked to be summed, and the left decimal
    // style below likewise stays "auto".
    EXPECT_FALSE(r.sum_left);
    EXPECT_TRUE(r.sum_right);
    EXPECT_EQ(r.decimal_left, "auto");
    EXPECT_EQ(r.decimal_right, "comma");
    EXPECT_EQ(r.dayfirst_left, "yes");

    // Without a suffix or flag the defaults show: threshold 90, and the amount required.
    recipe::Recipe plain = from_args({{"--fuzzy", {"Customer=Payee"}}});
    EXPECT_DOUBLE_EQ(plain.fuzzy->threshold, 90.0);
    EXPECT_TRUE(plain.fuzzy->require_amount);
}

// Covers refusals from the suffix parsers and from the recipe's validation. The day limit shows
// the difference: "3651d" parses well and is refused only by the bound of 3650.
TEST(RecipeFromArgs, RefusalsQuoteWhatWasTyped) {
    struct Case {
        command::Context::Values values;
        const char* message;
    };
    // The suffix is quoted whole, so 'x%' keeps the percent sign that was cut before parsing. The
    // labels "Bank" and " bank " clash although they differ in case and spaces.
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
            // Records a failure without leaving the loop, so the remaining cases still run.
            ADD_FAILURE() << "accepted";
        } catch (const UsageError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        } catch (const LoadError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

// The numbers agree with each other, so keep them balanced when editing: 1100 + 40 + 60 = 1200
// left rows, 1100 + 40 + 47 = 1187 right rows, and 12.00 + 600.25 - 112.00 equals the gap of
// 500.25.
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

// Compares the whole output, so padding, blank lines and order are all fixed. The similar-name row
// is missing because its count is 0, and the null currency adds nothing to the totals line. The
// seconds round to one decimal: 0.44 to 0.4 and 1.26 to 1.3.
TEST(Summary, PrintsCountsBridgeWarningsAndFiles) {
    run::Printed printed{.name = "Shop vs Bank",
                         .summary = summary_with_bridge(),
                         .warnings = {"Bank: 2 value(s) in 'Betrag' couldn't be read as amounts."},
                         .load_seconds = 0.44,
                         .total_seconds = 1.26,
                         .out = "quorvel_out",
                         .files = {"matched.csv", "different.csv", "summary.json"}};
    std::ostringstream out;
    run::print_summary(printed, out);
    EXPECT_EQ(out.str(),
              "Shop vs Bank: 1,200 Shop rows vs 1,187 Bank rows (loaded in 0.4s, total 1.3s)\n"
              "  matched                   1,100\n"
              "  matched, different           40\n"
              "  only in Shop                 60\n"
              "  only in Bank                 47\n"
              "\n"
              "  Totals (Net vs Betrag): Shop 10,500.50 \u2212 Bank 10,000.25 = gap 500.25\n"
              "    differences on matched rows           12.00\n"
              "    only in Shop                         600.25\n"
              "    only in Bank                        -112.00\n"
              "  ! Bank: 2 value(s) in 'Betrag' couldn't be read as amounts.\n"
              "\n"
              "Files in quorvel_out/: matched.csv, different.csv, summary.json\n");
}

// The longest label has 35 characters, well over the minimum of 18, so "matched" is followed by 28
// spaces of padding, one separator and the number column of 12.
TEST(Summary, SimilarNamesCurrencyAndLongLabelsWidenTheTable) {
    run::Json s = summary_with_bridge();
    s["similar_names"] = 3;
    s["left_label"] = "Marktplatz-Auszahlungen";
    // Replaces the fixture's null, which is what makes the ", in EUR" part appear.
    s["bridge"]["currency"] = "EUR";
    std::ostringstream out;
    run::print_summary({.name = "r", .summary = s, .warnings = {}, .out = "o", .files = {}}, out);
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
    // Must be in place before printing, because texts and numbers are put into the language inside
    // print_summary.
    i18n::LangOverride german("de");
    std::ostringstream out;
    run::print_summary(
        {.name = "r", .summary = s, .warnings = {}, .load_seconds = 2.5, .out = "o", .files = {}},
        out);
    const std::string text = out.str();
    // Looks for the German heading, since an English one would be absent under this language even
    // if a bridge were printed.
    EXPECT_EQ(text.find("Summen"), std::string::npos) << text;
    EXPECT_NE(text.find("1.200"), std::string::npos) << text;
    EXPECT_NE(text.find("2,5"), std::string::npos) << text;
}

}  // namespace
