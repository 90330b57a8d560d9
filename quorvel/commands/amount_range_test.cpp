// Random pairs of files whose amounts span everything the reader accepts (up to 14 digits
// before the point and four after, either sign), reconciled, reviewed, written and
// printed. Whatever the amounts, the run completes, the bridge adds up to totals summed
// here independently, and every number a person reads (the verdict, the findings, the
// report's bridge, the printed summary) is the bridge's figure rounded half up.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "decimal.h"
#include "i18n.h"
#include "run.h"
#include "test_support.h"

namespace {

using namespace quorvel;
namespace fs = std::filesystem;
using Json = run::Json;

const Decimal LIMIT = *Decimal::parse("99999999999999.9999");
constexpr auto HALF_UP = Decimal::Rounding::half_away_from_zero;

std::string slurp(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Amounts of every size: 1 to 14 digits before the point, 0 to 4 after, either sign, with
// the reader's extremes, zero and half cents among them.
class Amounts {
  public:
    explicit Amounts(uint64_t seed) : rng_(seed) {}

    Decimal any() {
        switch (pick(20)) {
            case 0:
                return LIMIT;
            case 1:
                return -LIMIT;
            case 2:
                return Decimal();
            case 3:
                return Decimal(pick(2000000) * 10 + 5, 3);  // a half cent
            default:
                break;
        }
        const int digits = 1 + pick(14);
        const int decimals = pick(5);
        __int128 units = 1 + pick(9);
        for (int i = 1; i < digits + decimals; ++i) units = units * 10 + pick(10);
        return Decimal(pick(2) ? units : -units, decimals);
    }

    // The right file's amount for a left amount, by the kind of difference asked for.
    Decimal against(const Decimal& a, int kind) {
        Decimal b;
        switch (kind) {
            case 0:
                b = a;
                break;
            case 1:
                b = (a * *Decimal::parse("0.97")).round(4, HALF_UP);
                break;  // commission
            case 2:
                b = a - *Decimal::parse("0.35");
                break;  // a fee
            case 3:
                b = -a;
                break;  // sign flipped
            case 4:
                b = a + *Decimal::parse("0.005");
                break;  // half a cent
            default:
                b = any();
        }
        return b.abs() > LIMIT ? any() : b;
    }

    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

  private:
    std::mt19937_64 rng_;
};

// One generated pair of files with the figures their bridge must show.
struct Case {
    std::string left_csv = "ID,Amount\n";
    std::string right_csv = "ID,Amount\n";
    Decimal left_total, right_total, on_matched, in_different, left_only, right_only;
};

Case generate(Amounts& gen, const Decimal& tolerance) {
    Case c;
    const int keys = 12 + gen.pick(30);
    const int usual = gen.pick(6);  // most pairs differ the same way, so patterns show
    for (int k = 0; k < keys; ++k) {
        const std::string id = std::string("K").append(std::to_string(k));
        const int where = gen.pick(10);  // 0: left only, 1: right only, else both
        const Decimal a = gen.any();
        const Decimal b = gen.against(a, gen.pick(4) ? usual : gen.pick(6));
        if (where != 1) {
            c.left_csv += id + "," + a.to_string() + "\n";
            c.left_total = c.left_total + a;
        }
        if (where != 0) {
            c.right_csv += id + "," + b.to_string() + "\n";
            c.right_total = c.right_total + b;
        }
        if (where == 0) c.left_only = c.left_only + a;
        if (where == 1) c.right_only = c.right_only + b;
        if (where < 2) continue;
        c.on_matched = c.on_matched + (a - b);
        if ((a - b).abs() > tolerance) c.in_different = c.in_different + (a - b);
    }
    return c;
}

std::string exact(const Decimal& d) {
    return d.round(4, HALF_UP).to_string();
}

std::string shown(const Decimal& d) {
    return i18n::num(d, 2);
}

std::string direction(const Decimal& part) {
    const Decimal rounded = part.round(2, HALF_UP);
    if (rounded.is_zero()) return "";
    return rounded.negative() ? "Right higher" : "Left higher";
}

TEST(AmountRange, EveryRunAddsUpAndEveryNumberShownIsTheBridgesFigure) {
    test::TempDir dir("quorvel-amounts");
    // The read workers' folders go into a data home of the test's own.
    const char* const before = std::getenv("QUORVEL_HOME");
    const std::string kept = before ? before : "";
    ::setenv("QUORVEL_HOME", (dir.path() / "home").c_str(), 1);
    struct Restore {
        bool had;
        std::string value;
        ~Restore() {
            had ? ::setenv("QUORVEL_HOME", value.c_str(), 1) : ::unsetenv("QUORVEL_HOME");
        }
    } restore{before != nullptr, kept};
    i18n::LangOverride english(std::string("en"));
    const char* formats[] = {"csv", "xlsx", "parquet"};
    for (uint64_t seed = 1; seed <= 24; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Amounts gen(seed);
        const char* tolerance = gen.pick(2) ? "0.01" : "0";
        Case c = generate(gen, *Decimal::parse(tolerance));
        const fs::path left = dir.path() / "left.csv", right = dir.path() / "right.csv";
        const fs::path out = dir.path() / ("out" + std::to_string(seed));
        std::ofstream(left, std::ios::binary) << c.left_csv;
        std::ofstream(right, std::ios::binary) << c.right_csv;

        recipe::Recipe recipe;
        recipe.name = "amounts";
        recipe.keys = {{.left = "ID", .right = "ID", .normalize = recipe::KeyRule::exact}};
        recipe.compare = {{.left = "Amount",
                           .right = "Amount",
                           .type = recipe::CompareType::amount,
                           .tolerance = *Decimal::parse(tolerance)}};
        recipe.decimal_left = recipe.decimal_right = "dot";
        recipe.validate();
        Database db;
        Connection con(db);
        run::Reconciled done;
        ASSERT_NO_THROW(
            done = run::reconcile_files(con, left, right, recipe, out, formats[seed % 3], true))
            << c.left_csv << c.right_csv;

        // The bridge against the totals summed here.
        const Json& bridge = done.summary["bridge"];
        EXPECT_EQ(bridge["left_total"], exact(c.left_total));
        EXPECT_EQ(bridge["right_total"], exact(c.right_total));
        EXPECT_EQ(bridge["differences_on_matched"], exact(c.on_matched));
        EXPECT_EQ(bridge["differences_in_different"], exact(c.in_different));
        EXPECT_EQ(bridge["left_only_total"], exact(c.left_only));
        EXPECT_EQ(bridge["right_only_total"], exact(c.right_only));
        EXPECT_EQ(bridge["check"], "0.0000");

        const Decimal gap = c.left_total - c.right_total;
        const Decimal rounded_gap = gap.round(2, HALF_UP);
        const Json review = Json::parse(slurp(out / "review.json"));
        EXPECT_EQ(review["gap"], rounded_gap.to_string());
        const std::string verdict = review["verdict"];
        if (rounded_gap.is_zero()) {
            EXPECT_TRUE(verdict.starts_with("Everything matches") ||
                        verdict.starts_with("The totals are equal"))
                << verdict;
        } else {
            EXPECT_EQ(verdict, "Right is " + shown(gap.abs()) +
                                   (gap.negative() ? " higher" : " lower") +
                                   " than Left in total.");
        }
        const std::map<std::string, Decimal> shares = {{"left_only", c.left_only},
                                                       {"different", c.in_different},
                                                       {"right_only", -c.right_only}};
        for (const Json& finding : review["findings"]) {
            EXPECT_EQ(finding["amount"], shares.at(finding["id"]).round(2, HALF_UP).to_string())
                << finding["id"];
        }

        // The report's bridge and the printed summary show the same parts, each with one
        // sign and the side it makes higher.
        const std::string report = slurp(out / "report.html");
        const std::pair<std::string, Decimal> parts[] = {
            {"differences on matched rows", c.on_matched},
            {"only in Left", c.left_only},
            {"only in Right", -c.right_only}};
        std::ostringstream printed;
        run::print_summary({.name = "r",
                            .summary = done.summary,
                            .warnings = {},
                            .out = "o",
                            .files = {},
                            .review = {}},
                           printed);
        EXPECT_NE(report.find("<td><b>Gap</b></td><td class=\"num\"><b>" + shown(gap) +
                              "</b></td><td class=\"muted\">" + direction(gap) + "</td>"),
                  std::string::npos);
        EXPECT_NE(printed.str().find(" = gap " + shown(gap) + "\n"), std::string::npos)
            << printed.str();
        for (const auto& [label, part] : parts) {
            SCOPED_TRACE(label);
            const std::string report_row = std::string("from ") +
                                           (label.starts_with("only") ? "rows " : "") + label +
                                           "</td><td class=\"num\">" + shown(part) +
                                           "</td><td class=\"muted\">" + direction(part) + "</td>";
            EXPECT_NE(report.find(report_row), std::string::npos) << report_row;
            const std::string printed_row =
                " " + shown(part) + (direction(part).empty() ? "" : "  " + direction(part)) + "\n";
            const size_t line = printed.str().find("    " + label + " ");
            ASSERT_NE(line, std::string::npos) << printed.str();
            EXPECT_EQ(printed.str().find(printed_row, line),
                      printed.str().find('\n', line) + 1 - printed_row.size())
                << printed.str();
        }
    }
}

}  // namespace
