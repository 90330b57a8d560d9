#include "review.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "amount.h"
#include "decimal.h"
#include "engine.h"
#include "i18n.h"

namespace quorvel::review {

namespace {

using i18n::tr;
using Cells = std::vector<std::optional<std::string>>;

// Amounts are shown as i18n::num writes them, so a sentence, a review amount and a bridge
// row never round the same value two ways.
constexpr Decimal::Rounding kHalfUp = Decimal::Rounding::half_away_from_zero;
// How many of the rows behind the unexplained differences the review names.
constexpr int64_t OTHER_ROWS_SHOWN = 10;

// The first row of a query as text cells; empty cells when there is no row.
Cells first_row(Connection& con, const std::string& sql, idx_t columns) {
    Result res = con.query(sql);
    // Sized before the query result is looked at, so a caller may index any of the requested
    // cells. A missing row or column then reads as an empty cell.
    Cells cells(columns);
    if (res.row_count() == 0) return cells;
    for (idx_t c = 0; c < columns && c < res.column_count(); ++c) cells[c] = res.text(c, 0);
    return cells;
}

// Absent text and text that doesn't parse both become zero. A caller that must tell "nothing
// there" from a real zero has to test the cell first, as constant_percent does.
Decimal decimal_or_zero(const std::optional<std::string>& text) {
    if (!text) return Decimal();
    return Decimal::parse(*text).value_or(Decimal());
}

// An empty cell counts as 0, so a query that returned no row needs no test of its own. std::stoll
// throws on text that doesn't start with a number, so this is for integer columns.
int64_t count_of(const std::optional<std::string>& text) {
    return text ? std::stoll(*text) : 0;
}

// A summary amount: the summary holds exact decimals as strings; a plain JSON number is
// read through its shortest text so that 0.1 stays 0.1.
std::optional<Decimal> json_decimal(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::nullopt;
    if (it->is_string()) return Decimal::parse(it->get<std::string>());
    // Integers are taken before the general number test, which is true for them as well. Going
    // through a double would lose digits above 2^53.
    if (it->is_number_integer()) return Decimal::from_int(it->get<int64_t>());
    if (it->is_number()) return recipe::exact_decimal(it->get<double>(), 8);
    return std::nullopt;
}

// A count that is missing or stored as anything but a JSON integer reads as 0; 3.0 or "3" would
// make pile_findings skip that pile.
int64_t json_count(const Json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_number_integer() ? it->get<int64_t>() : 0;
}

// Half away from zero treats both signs alike: 0.005 becomes 0.01 and -0.005 becomes -0.01.
Decimal round2(const Decimal& value) {
    return value.round(2, kHalfUp);
}

// An amount inside a sentence: the same two decimals as the amount strings, written as
// the active language writes numbers.
std::string shown(const Decimal& value) {
    return i18n::num(round2(value), 2);
}

std::string count_text(int64_t n) {
    return i18n::num(n);
}

// k rows make a pattern when they are enough on their own and cover the agreed share
// of the n rows the pattern describes.
bool covers(int64_t k, int64_t n) {
    // Multiplying instead of dividing keeps the test in whole numbers. If the share were 80, 8
    // rows of 9 would pass that half (800 >= 720) and 7 of 9 would fail (700 < 720).
    return k >= PATTERN_MIN_ROWS && k * 100 >= n * PATTERN_SHARE_PERCENT;
}

// The recipe's order decides: a second comparison of the same type gets no patterns. The pointer
// refers into recipe.compare, so it is valid while the recipe lives and that vector is not
// changed.
const recipe::Compare* first_of_type(const recipe::Recipe& recipe, recipe::CompareType type) {
    for (const recipe::Compare& c : recipe.compare)
        if (c.type == type) return &c;
    return nullptr;
}

// Where the review reads each pair's left row number and its first amounts and dates: FROM
// items and an SQL expression for each.
struct Pairs {
    // build fills these fields by position. They are all strings, so reordering them here would
    // still compile and would silently swap columns.
    std::string from;
    std::string left_row = "p.lrow";
    std::string left_amount = "l.__a0", right_amount = "r.__a0";
    std::string left_date = "l.__d0", right_date = "r.__d0";
};

// The pairs joined back to both prepared tables.
Pairs joined_back(const Side& left, const Side& right) {
    Pairs p;
    // The aliases l, r and p must match the default expressions in Pairs, which name them.
    p.from = " FROM __pairs p JOIN " + q(left.prepared) + " l ON l.__row = p.lrow JOIN " +
             q(right.prepared) + " r ON r.__row = p.rrow";
    return p;
}

// A work table of the review, dropped again however the review ends.
class WorkTable {
  public:
    WorkTable(Connection& con, std::string name, const std::string& select_sql)
        : con_(con), name_(std::move(name)) {
        // Uses name_ because the constructor's parameter has already been moved from. OR REPLACE
        // lets a leftover table of the same name be overwritten instead of failing the review.
        con_.exec("CREATE OR REPLACE TEMP TABLE " + q(name_) + " AS " + select_sql);
    }
    ~WorkTable() {
        // A destructor is noexcept by default, so an exception leaving it would end the program,
        // for example while another error is already unwinding the stack.
        try {
            con_.exec("DROP TABLE IF EXISTS " + q(name_));
        } catch (...) {
            // An interrupted connection refuses this too; the table dies with it.
        }
    }
    // Two copies would share one table, and the first to be destroyed would drop it while the
    // other still used it.
    WorkTable(const WorkTable&) = delete;
    WorkTable& operator=(const WorkTable&) = delete;
    const std::string& name() const { return name_; }

  private:
    Connection& con_;
    std::string name_;
};

// An observation without a guess at its cause, so it has neither a value nor a hint. The amount is
// rounded here; pass the exact sum.
Json fact(const char* id, int64_t rows, const Decimal& amount, std::string text) {
    Json j;
    j["id"] = id;
    j["kind"] = "fact";
    j["rows"] = rows;
    j["amount"] = money(amount);
    j["text"] = std::move(text);
    return j;
}

// The value is the bare parameter of the pattern, not formatted for the active language: "2.50"
// for a fee, "1.5" for a percentage, "3" for days. The sentences carry the formatted form.
Json pattern(const char* id, int64_t rows, const Decimal& amount, std::string value,
             std::string text, std::string hint) {
    Json j;
    j["id"] = id;
    j["kind"] = "pattern";
    j["rows"] = rows;
    j["amount"] = money(amount);
    j["value"] = std::move(value);
    j["text"] = std::move(text);
    j["hint"] = std::move(hint);
    return j;
}

// A note belongs to no pile, hence the null. Without a row count, rows is written as null, whereas
// a missing hint leaves its key out altogether.
Json note(const char* id, std::optional<int64_t> rows, const Decimal& amount, std::string text,
          std::optional<std::string> hint = std::nullopt) {
    Json j;
    j["id"] = id;
    j["kind"] = "fact";
    j["pile"] = nullptr;
    j["rows"] = rows ? Json(*rows) : Json(nullptr);
    j["amount"] = money(amount);
    j["text"] = std::move(text);
    if (hint) j["hint"] = std::move(*hint);
    return j;
}

// The paired rows whose first amounts are both present and differ beyond the tolerance
// (__both), and those with an amount on one side only, which differ by the whole amount as
// the pile's difference column counts it and which no pattern can explain: a the left
// amount, b the right one, d = a - b with a blank as 0. One pass over the pairs gives both.
std::string amount_rows(const recipe::Compare& c, const Pairs& pairs) {
    const std::string& a = pairs.left_amount;
    const std::string& b = pairs.right_amount;
    // With a tolerance of 0.01, 100.00 against 97.50 gives d = 2.50 with __both true. 25.00
    // against a blank gives d = 25.00 with __both false. Two blanks fail both branches of the
    // WHERE and are left out.
    const std::string both = a + " IS NOT NULL AND " + b + " IS NOT NULL";
    return "SELECT " + a + " AS a, " + b + " AS b, " +
           amount::difference_sql("coalesce(" + a + ", 0)", "coalesce(" + b + ", 0)") + " AS d, " +
           pairs.left_row + " AS lrow, " + both + " AS __both" + pairs.from + " WHERE (" + both +
           " AND abs(" + amount::difference_sql(a, b) + ") > " + amount::tolerance_sql(c, a) +
           ") OR (" + a + " IS NULL) <> (" + b + " IS NULL)";
}

// Each pattern also gives, in `covered_sql`, the condition on (a, b, d) of the rows it
// explains, so that what no pattern explains can be named.
std::optional<Json> constant_difference(Connection& con, const std::string& rows, int64_t n,
                                        const Side& left, const Side& right,
                                        std::string& covered_sql) {
    // The most frequent difference; among equally frequent ones the smallest in size.
    const Cells top = first_row(con,
                                "SELECT d, count(*) AS k, sum(d) FROM " + rows +
                                    " GROUP BY d ORDER BY k DESC, abs(d), d LIMIT 1",
                                3);
    // If 9 of 10 rows have d = -2.50, then k is 9 and the summed amount is -22.50. The value
    // becomes 2.50 and the sentence says that the right side is higher. With no rows the cells are
    // empty and k is 0.
    const int64_t k = count_of(top[1]);
    if (!covers(k, n)) return std::nullopt;
    const Decimal d = decimal_or_zero(top[0]);
    const Decimal fee = d.abs();
    // The condition uses the exact signed difference, not the rounded fee, so a row with d = 2.50
    // is not taken as explained by a pattern of -2.50.
    covered_sql = "d = " + lit(d.to_string());
    const i18n::Values values{
        {"k", count_text(k)}, {"right", right.label}, {"amount", shown(fee)}, {"left", left.label}};
    std::string text =
        d.negative() ? tr("On {k} of them, {right} is exactly {amount} higher than {left}: this "
                          "looks like a fixed fee or charge per row, not separate errors.",
                          values)
                     : tr("On {k} of them, {right} is exactly {amount} lower than {left}: this "
                          "looks like a fixed fee or charge per row, not separate errors.",
                          values);
    return pattern("constant_difference", k, decimal_or_zero(top[2]), money(fee), std::move(text),
                   tr("If that's expected, allow a difference of {amount} next time.",
                      {{"amount", shown(fee)}}));
}

// The differences may vary in size and sign, unlike in constant_difference, so their sum says
// little about them: 0.01 and -0.01 add up to 0.00. That is why the value and the hint use the
// largest single difference.
std::optional<Json> rounding(Connection& con, const std::string& rows, int64_t n,
                             std::string& covered_sql) {
    const Cells r = first_row(con,
                              "SELECT count(*), coalesce(sum(d), 0), max(abs(d)) FROM " + rows +
                                  " WHERE abs(d) <= " + ROUNDING_MAX,
                              3);
    const int64_t k = count_of(r[0]);
    if (!covers(k, n)) return std::nullopt;
    const Decimal worst = decimal_or_zero(r[2]);
    covered_sql = std::string("abs(d) <= ") + ROUNDING_MAX;
    return pattern(
        "rounding", k, decimal_or_zero(r[1]), money(worst),
        tr("On {k} of them the amounts differ by {amount} at most: this looks like rounding.",
           {{"k", count_text(k)}, {"amount", shown(worst)}}),
        tr("If that's expected, allow a difference of {amount} next time.",
           {{"amount", shown(worst)}}));
}

// (b - a) / a in tenths of a percent, rounded half away from zero on whole numbers of
// ten-thousandths, so that no binary fraction decides which rows share a percentage.
std::string percent_tenths() {
    const std::string num =
        "(CAST(" + amount::difference_sql("b", "a") + " * 10000 AS HUGEINT) * 1000)";
    const std::string den = "CAST(" + amount::widened_sql("a") + " * 10000 AS HUGEINT)";
    return "(CASE WHEN (" + num + " < 0) <> (" + den + " < 0) THEN -1 ELSE 1 END * ((2 * abs(" +
           num + ") + abs(" + den + ")) // (2 * abs(" + den + "))))";
}

// `rows` carry p, the percent_tenths of each row with both amounts and a <> 0.
std::optional<Json> constant_percent(Connection& con, const std::string& rows, int64_t n,
                                     const Side& left, const Side& right,
                                     std::string& covered_sql) {
    const Cells top = first_row(con,
                                "SELECT p, count(*) AS k, sum(d) FROM " + rows +
                                    " WHERE a <> 0 GROUP BY p ORDER BY k DESC, abs(p), p LIMIT 1",
                                3);
    if (!top[0]) return std::nullopt;
    const Decimal p(decimal_or_zero(top[0]).units(), 1);
    const int64_t k = count_of(top[1]);
    if (p.is_zero() || !covers(k, n)) return std::nullopt;
    covered_sql = "a <> 0 AND p = CAST(" + lit(*top[0]) + " AS HUGEINT)";
    const std::string pct = i18n::num(p.abs(), 1);
    const i18n::Values values{
        {"k", count_text(k)}, {"right", right.label}, {"pct", pct}, {"left", left.label}};
    std::string text = p.negative() ? tr("On {k} of them, {right} is {pct}% lower than {left}: "
                                         "this looks like a commission or a percentage fee.",
                                         values)
                                    : tr("On {k} of them, {right} is {pct}% higher than {left}: "
                                         "this looks like a surcharge or a percentage fee.",
                                         values);
    return pattern(
        "constant_percent", k, decimal_or_zero(top[2]), p.abs().to_string(), std::move(text),
        tr("If that's expected, allow a difference of {pct}% next time.", {{"pct", pct}}));
}

// What the patterns leave unexplained, so that a large difference of a row or two is
// never hidden behind a pattern that explains a few cents: its rows and amount, and the
// left rows that make it, largest difference first.
void other_differences(Connection& con, const std::string& differences,
                       const std::vector<std::string>& covered, const Side& left, Json& out) {
    std::string outside;
    for (const std::string& sql : covered)
        outside += (outside.empty() ? "" : " AND ") + ("NOT coalesce(" + sql + ", false)");
    const std::string unexplained =
        "(SELECT d, lrow FROM " + differences + " WHERE NOT __both OR (" + outside + "))";
    // Their count and total come with the largest rows, so that the conditions run over
    // the differences once.
    Result largest = con.query("SELECT lrow, count(*) OVER (), sum(d) OVER () FROM " +
                               unexplained + " ORDER BY abs(d) DESC, lrow LIMIT " +
                               std::to_string(OTHER_ROWS_SHOWN));
    if (largest.row_count() == 0) return;
    const int64_t k = largest.int64(1, 0).value_or(0);
    const Cells rest = {std::nullopt, largest.text(2, 0)};
    Json row_numbers = Json::array();
    std::string listed;
    for (idx_t i = 0; i < largest.row_count(); ++i) {
        const int64_t row = largest.int64(0, i).value_or(0);
        row_numbers.push_back(row);
        listed += (listed.empty() ? "" : ", ") + i18n::num(row);
    }
    if (k > static_cast<int64_t>(largest.row_count())) listed += ", …";
    const Decimal amount = decimal_or_zero(rest[1]);
    Json j = fact("other_differences", k, amount,
                  tr("Other differences: {k} row(s), {amount} in total, that no pattern explains "
                     "(largest first: {label} rows {rows}).",
                     {{"k", count_text(k)},
                      {"amount", shown(amount)},
                      {"label", left.label},
                      {"rows", listed}}));
    j["left_rows"] = std::move(row_numbers);
    out.push_back(std::move(j));
}

// Sign flips stand as a fact beside at most one of the "looks like" patterns, which are
// tried in order: a constant difference, rounding, a constant percentage.
void difference_patterns(Connection& con, const recipe::Compare& c, const Side& left,
                         const Side& right, const Pairs& pairs, Json& out) {
    // The percentage of each row is worked out here, while the rows are made on every
    // thread, rather than by each pattern query over the small table on one.
    WorkTable diffs(con, "__review_differences",
                    "SELECT *, CASE WHEN __both AND a <> 0 THEN " + percent_tenths() +
                        " END AS p FROM (" + amount_rows(c, pairs) + ")");
    const std::string rows =
        "(SELECT a, b, d, lrow, p FROM " + q(diffs.name()) + " WHERE __both)";
    const int64_t n = count_of(first_row(con, "SELECT count(*) FROM " + rows, 1)[0]);
    if (n == 0) return;

    const Cells flips = first_row(
        con, "SELECT count(*), coalesce(sum(d), 0) FROM " + rows + " WHERE a = -b AND a <> 0", 2);
    const int64_t k = count_of(flips[0]);
    std::vector<std::string> covered;
    if (k >= FACT_MIN_ROWS) {
        covered.push_back("a = -b AND a <> 0");
        out.push_back(
            fact("sign_flip", k, decimal_or_zero(flips[1]),
                 tr("{k} of them have the same amount with the opposite sign: check whether "
                    "refunds or credits are recorded the other way round in one file.",
                    {{"k", count_text(k)}})));
    }
    if (n >= PATTERN_MIN_ROWS) {
        std::string sql;
        std::optional<Json> found = constant_difference(con, rows, n, left, right, sql);
        if (!found) found = rounding(con, rows, n, sql);
        if (!found) found = constant_percent(con, rows, n, left, right, sql);
        if (found) {
            out.push_back(std::move(*found));
            covered.push_back(sql);
        }
    }
    if (!covered.empty()) other_differences(con, q(diffs.name()), covered, left, out);
}

void date_pattern(Connection& con, const recipe::Compare& c, const Side& left, const Side& right,
                  const Pairs& pairs, Json& out) {
    // g: the days by which the right date is later than the left one.
    const std::string& ld = pairs.left_date;
    const std::string& rd = pairs.right_date;
    // The comparison is strict, as for amounts: with a tolerance of 2 days a gap of 2 is accepted
    // and left out, and a gap of 3 is kept. Pairs with a blank date are left out too.
    const std::string gaps = "(SELECT " + rd + " - " + ld + " AS g" + pairs.from + " WHERE " + ld +
                             " IS NOT NULL AND " + rd + " IS NOT NULL AND abs(" + rd + " - " + ld +
                             ") > " + std::to_string(c.tolerance_days) + ")";
    // The window sum runs after the grouping and before the LIMIT, so the one returned row still
    // knows the total of all groups. Gaps of 3 days on 9 pairs and 7 days on 1 pair give g = 3, k
    // = 9 and total = 10.
    const Cells top = first_row(con,
                                "SELECT g, k, total FROM (SELECT g, count(*) AS k, sum(count(*)) "
                                "OVER () AS total FROM " +
                                    gaps + " GROUP BY g) ORDER BY k DESC, abs(g), g LIMIT 1",
                                3);
    const int64_t total = count_of(top[2]);
    const int64_t k = count_of(top[1]);
    // This must come before top[0] is dereferenced: with no gap at all that cell is empty and
    // total is 0. It relies on PATTERN_MIN_ROWS being above 0.
    if (total < PATTERN_MIN_ROWS || !covers(k, total)) return;
    const int64_t g = std::stoll(*top[0]);
    const std::string days = std::to_string(g < 0 ? -g : g);
    const i18n::Values values{
        {"k", count_text(k)}, {"right", right.label}, {"n", days}, {"left", left.label}};
    std::string text =
        g > 0
            ? tr("On {k} rows, the {right} date is {n} days later than the {left} date: this looks "
                 "like booking or transfer time.",
                 values)
            : tr("On {k} rows, the {right} date is {n} days earlier than the {left} date.", values);
    // A shift in days moves no money, so the amount is zero.
    out.push_back(
        pattern("date_lag", k, Decimal(), days, std::move(text),
                tr("If that's expected, allow dates {n} days apart next time.", {{"n", days}})));
}

// Keys that repeat on one side: payments split across rows when they add up to the
// other file's single row, else plain duplicates.
void key_facts(Connection& con, const Side& side, const Side& other, bool with_amounts,
               bool is_left, Json& notes) {
    // Repeats are not reported for a side marked as summed, and without keys there are no IDs that
    // could repeat.
    if (side.summed || !side.keyed) return;
    // Either source has to offer the columns __k and n, plus total when amounts are compared,
    // because the queries below read them by those names.
    const std::string repeated_keys =
        side.repeated.empty()
            ? "(SELECT __k, count(*) AS n" +
                  std::string(with_amounts ? ", sum(__a0) AS total" : "") + " FROM " +
                  q(side.prepared) + " WHERE __k IS NOT NULL GROUP BY __k HAVING count(*) > 1)"
            : q(side.repeated);
    // If one key is on 3 rows and another on 2, ids is 2 and rows is 5.
    const Cells repeated =
        first_row(con, "SELECT count(*), coalesce(sum(n), 0) FROM " + repeated_keys, 2);
    const int64_t ids = count_of(repeated[0]);
    const int64_t rows = count_of(repeated[1]);
    if (ids < FACT_MIN_ROWS) return;

    // Stays 0 when no amounts are compared, so the result can then be nothing more than the
    // duplicates note.
    int64_t split = 0;
    if (with_amounts) {
        // The other file's keys found once: its rows of keys that are not among its
        // repeated ones.
        const std::string single =
            other.repeated.empty()
                ? "(SELECT __k, any_value(__a0) AS a FROM " + q(other.prepared) +
                      " WHERE __k IS NOT NULL GROUP BY __k HAVING count(*) = 1)"
                : "(SELECT __k, __a0 AS a FROM " + q(other.prepared) + " ANTI JOIN " +
                      q(other.repeated) + " USING (__k) WHERE __k IS NOT NULL)";
        // Rows of 40.00 and 60.00 under one ID match a single 100.00 in the other file. An ID
        // whose total or counterpart is NULL fails the comparison and is not counted as split.
        split = count_of(first_row(con,
                                   "SELECT count(*) FROM " + repeated_keys + " s JOIN " + single +
                                       " o USING (__k) WHERE abs(s.total - o.a) <= 0.01",
                                   1)[0]);
    }
    // The share is taken of the repeated IDs, not of all IDs in the file. The return below makes
    // sure that a side gets one of the two notes, not both.
    if (split >= FACT_MIN_ROWS && split * 100 >= ids * PATTERN_SHARE_PERCENT) {
        notes.push_back(note(
            is_left ? "split_left" : "split_right", rows, Decimal(),
            tr("{n} IDs in {label} are split across several rows that add up to the other file's "
               "amount: these look like payments made in parts.",
               {{"n", count_text(split)}, {"label", side.label}}),
            tr("Add up rows with the same ID in {label} next time.", {{"label", side.label}})));
        return;
    }
    notes.push_back(
        note(is_left ? "duplicates_left" : "duplicates_right", rows, Decimal(),
             tr("{n} IDs appear more than once in {label} ({rows} rows); rows with the same values "
                "were paired first, the rest in file order.",
                {{"n", count_text(ids)}, {"label", side.label}, {"rows", count_text(rows)}})));
}

// The JSON already holds the amount rounded to text. The decimal is kept beside it because
// review_of adds up the unrounded values.
struct Finding {
    Json json;
    std::optional<Decimal> amount;  // the exact share of the gap; none without a bridge
};

// The last return serves right_only and any other name, so a new pile needs its own branch here as
// well as in pile_amount.
std::string pile_title(const std::string& pile, int64_t n, const Side& left, const Side& right) {
    const i18n::Values values{{"n", count_text(n)}, {"left", left.label}, {"right", right.label}};
    if (pile == "left_only")
        return n == 1 ? tr("1 row in {left} has no match in {right}", values)
                      : tr("{n} rows in {left} have no match in {right}", values);
    if (pile == "different")
        return n == 1 ? tr("1 row is in both files, but the values differ", values)
                      : tr("{n} rows are in both files, but the values differ", values);
    if (pile == "similar_names")
        return n == 1 ? tr("1 row was paired with a row in {right} only because their names are "
                           "similar: check it",
                           values)
                      : tr("{n} rows were paired with rows in {right} only because their names are "
                           "similar: check each",
                           values);
    return n == 1 ? tr("1 row in {right} has no match in {left}", values)
                  : tr("{n} rows in {right} have no match in {left}", values);
}

// A missing or unparsable entry counts as zero, so the sums built on it still work, and what it
// should have held ends up in the remainder.
Decimal bridge_amount(const Json& bridge, const char* key) {
    return json_decimal(bridge, key).value_or(Decimal());
}

// The pile's share of the gap left - right, from the bridge.
Decimal pile_amount(const std::string& pile, const Json& bridge) {
    const GapParts parts = gap_parts(bridge);
    if (pile == "left_only") return parts.left_only;
    if (pile == "different")
        return json_decimal(bridge, "differences_in_different").value_or(parts.on_matched);
    if (pile == "similar_names") return bridge_amount(bridge, "differences_in_similar");
    return parts.right_only;
}

std::vector<Finding> pile_findings(Connection& con, const recipe::Recipe& recipe, const Side& left,
                                   const Side& right, const Pairs& pairs, const Json& summary,
                                   const Json* bridge) {
    std::vector<Finding> findings;
    // This order decides between findings of equal amount, because the sort below is stable.
    for (const std::string pile : {"left_only", "different", "similar_names", "right_only"}) {
        const int64_t n = json_count(summary, pile.c_str());
        // Empty piles make no finding, so an empty result means that none of the four piles has
        // rows. The verdict relies on this.
        if (n == 0) continue;
        Finding f;
        // The bridge is the same for the whole loop, so either every finding has an amount or none
        // has.
        if (bridge) f.amount = pile_amount(pile, *bridge);
        Json patterns = Json::array();
        if (pile == "different") {
            if (const recipe::Compare* c = first_of_type(recipe, recipe::CompareType::amount))
                difference_patterns(con, *c, left, right, pairs, patterns);
            if (const recipe::Compare* c = first_of_type(recipe, recipe::CompareType::date))
                date_pattern(con, *c, left, right, pairs, patterns);
        }
        f.json["id"] = pile;
        f.json["kind"] = "pile";
        f.json["pile"] = pile;
        f.json["rows"] = n;
        f.json["amount"] = f.amount ? Json(money(*f.amount)) : Json(nullptr);
        f.json["title"] = pile_title(pile, n, left, right);
        f.json["patterns"] = std::move(patterns);
        findings.push_back(std::move(f));
    }
    // Largest share of the gap first, as the amounts are shown; without an amount last.
    std::stable_sort(findings.begin(), findings.end(), [](const Finding& a, const Finding& b) {
        if (!a.amount || !b.amount) return a.amount.has_value() && !b.amount.has_value();
        // Size counts, not sign: -50.00 comes before 20.00.
        return round2(*a.amount).abs() > round2(*b.amount).abs();
    });
    return findings;
}

int64_t rows_to_look_at(const Json& summary) {
    return json_count(summary, "different") + json_count(summary, "similar_names") +
           json_count(summary, "left_only") + json_count(summary, "right_only");
}

// The cases run from special to general. Equal totals are split by whether rows need a look and
// whether values were unreadable. A gap that still shows is worded by its direction, even when
// there are no findings.
std::string verdict_with_bridge(bool no_findings, const Decimal& gap, int64_t unread,
                                const Json& summary, const Side& left, const Side& right) {
    // A gap that shows as 0.00 reads as equal totals: "0.00 higher" would say nothing.
    const Decimal shown_gap = round2(gap);
    const std::string matched = count_text(json_count(summary, "matched"));
    if (no_findings && shown_gap.is_zero() && unread > 0)
        return tr(
            "{n} rows agree, but {k} value(s) couldn't be read, so not everything was compared.",
            {{"n", matched}, {"k", count_text(unread)}});
    if (no_findings && shown_gap.is_zero())
        return tr("Everything matches: {n} rows agree and the totals are equal.", {{"n", matched}});
    if (shown_gap.is_zero())
        return tr("The totals are equal, but {n} rows need a look.",
                  {{"n", count_text(rows_to_look_at(summary))}});
    const i18n::Values values{
        {"right", right.label}, {"amount", shown(gap.abs())}, {"left", left.label}};
    // The gap is left minus right, so a positive one means the right file's total is the lower.
    if (!shown_gap.negative()) return tr("{right} is {amount} lower than {left} in total.", values);
    return tr("{right} is {amount} higher than {left} in total.", values);
}

// Without totals the rows decide. Rows to look at come first, then unreadable values, so that
// "everything matches" is not claimed over values that weren't compared. A recipe without
// comparisons gets its own wording, since just the keys were paired.
std::string verdict_without_bridge(const recipe::Recipe& recipe, int64_t unread,
                                   const Json& summary) {
    const std::string matched = count_text(json_count(summary, "matched"));
    if (const int64_t n = rows_to_look_at(summary); n > 0)
        return tr("{n} rows need a look.", {{"n", count_text(n)}});
    if (unread > 0)
        return tr(
            "{n} rows agree, but {k} value(s) couldn't be read, so not everything was compared.",
            {{"n", matched}, {"k", count_text(unread)}});
    if (recipe.compare.empty())
        return tr(
            "The keys pair up: {n} rows have a partner. No values were compared, because no "
            "comparison column was chosen.",
            {{"n", matched}});
    return tr("Everything matches: {n} rows agree.", {{"n", matched}});
}

Side side_of(const engine::Side& s) {
    Side out;
    out.label = s.label;
    out.prepared = s.prepared;
    out.summed = s.aggregated;
    out.keyed = !s.keys.empty();
    out.repeated = s.repeated;
    // Adds the counts of all columns, since the review reports a single number of unreadable
    // values per run.
    for (const auto& [column, n] : s.unreadable) out.unreadable += n;
    return out;
}

// Declared ahead because the first build calls it before its definition, which follows in the
// reopened unnamed namespace. Both blocks are the same namespace within one source file.
Json review_of(Connection& con, const recipe::Recipe& recipe, const Side& left, const Side& right,
               const Pairs& pairs, const Json& summary);

}  // namespace

Json build(const engine::Result& r) {
    const Side left = side_of(r.left), right = side_of(r.right);
    // The joined table holds one row per pair with the values the review reads, so the
    // pairs need not be joined back to both sides again.
    Pairs pairs = joined_back(left, right);
    const engine::JoinedColumns& j = r.joined;
    const bool amounts = first_of_type(r.recipe, recipe::CompareType::amount) != nullptr;
    const bool dates = first_of_type(r.recipe, recipe::CompareType::date) != nullptr;
    // Columns are required just for the kinds of comparison the recipe has. A recipe with amounts
    // but no dates can use the joined table without date columns, because date_pattern is then not
    // run.
    if (!j.left_row.empty() && (!amounts || (!j.left_amount.empty() && !j.right_amount.empty())) &&
        (!dates || (!j.left_date.empty() && !j.right_date.empty()))) {
        pairs = {" FROM __joined", j.left_row,  j.left_amount,
                 j.right_amount,   j.left_date, j.right_date};
    }
    return review_of(*r.con, r.recipe, left, right, pairs, r.summary);
}

std::string money(const Decimal& value) {
    return round2(value).to_string();
}

GapParts gap_parts(const Json& bridge) {
    GapParts parts;
    parts.gap = bridge_amount(bridge, "left_total") - bridge_amount(bridge, "right_total");
    parts.on_matched = bridge_amount(bridge, "differences_on_matched");
    parts.left_only = bridge_amount(bridge, "left_only_total");
    parts.right_only = -bridge_amount(bridge, "right_only_total");
    return parts;
}

// Tests the rounded part, so one of 0.004, which shows as 0.00, gets no direction. A positive part
// names the left file.
std::string direction(const Decimal& part, const std::string& left_label,
                      const std::string& right_label) {
    const Decimal shown_part = round2(part);
    if (shown_part.is_zero()) return "";
    return tr("{label} higher", {{"label", shown_part.negative() ? right_label : left_label}});
}

namespace {

Json review_of(Connection& con, const recipe::Recipe& recipe, const Side& left, const Side& right,
               const Pairs& pairs, const Json& summary) {
    auto bridge_it = summary.find("bridge");
    // Null when the summary has no bridge object; amounts, gap and remainder are then left out or
    // written as null.
    const Json* bridge =
        bridge_it != summary.end() && bridge_it->is_object() ? &*bridge_it : nullptr;

    std::vector<Finding> findings = pile_findings(con, recipe, left, right, pairs, summary, bridge);

    Json notes = Json::array();
    const bool with_amounts = first_of_type(recipe, recipe::CompareType::amount) != nullptr;
    key_facts(con, left, right, with_amounts, true, notes);
    key_facts(con, right, left, with_amounts, false, notes);

    Decimal within;
    if (bridge && json_count(*bridge, "within_tolerance_rows") != 0) {
        auto get = [&](const char* key) { return json_decimal(*bridge, key).value_or(Decimal()); };
        // What remains of the differences on matched rows once the two piles have taken theirs:
        // 10.05 in total with 10.00 in different and 0.00 in similar leaves 0.05.
        within = get("differences_on_matched") - get("differences_in_different") -
                 get("differences_in_similar");
        const int64_t k = json_count(*bridge, "within_tolerance_rows");
        notes.push_back(note("within_tolerance", k, within,
                             tr("{k} matched row(s) differ by up to {max}, {total} in total, which "
                                "is inside your tolerance.",
                                {{"k", count_text(k)},
                                 {"max", shown(get("within_tolerance_max"))},
                                 {"total", shown(within)}})));
    }

    const int64_t unread = left.unreadable + right.unreadable;
    Json out;
    out["version"] = VERSION;
    std::optional<Decimal> gap;
    std::optional<Decimal> remainder;
    if (bridge) {
        gap = gap_parts(*bridge).gap;
        // Two sums run side by side: one of exact values for the remainder, one of rounded values
        // as a reader would add up the displayed figures.
        Decimal explained = within;
        Decimal shown_parts = round2(within);
        for (const Finding& f : findings) {
            // Dereferencing is valid here because pile_findings sets each amount when there is a
            // bridge.
            explained = explained + *f.amount;
            shown_parts = shown_parts + round2(*f.amount);
        }
        remainder = *gap - explained;
        out["verdict"] = verdict_with_bridge(findings.empty(), *gap, unread, summary, left, right);
        // Exact parts that add up to the gap can still be a cent off once each is rounded.
        if (remainder->abs() < Decimal(5, 3) && shown_parts != round2(*gap)) {
            notes.push_back(note("rounding", std::nullopt, round2(*gap) - shown_parts,
                                 tr("Amounts are shown to 2 decimals, but the files hold more "
                                    "digits, so the parts shown can differ from the total shown by "
                                    "a cent. Added up exactly, the parts equal the gap.")));
        }
    } else {
        out["verdict"] = verdict_without_bridge(recipe, unread, summary);
    }
    out["currency"] = nullptr;
    if (bridge && bridge->contains("currency") && (*bridge)["currency"].is_string())
        out["currency"] = (*bridge)["currency"];
    out["gap"] = gap ? Json(money(*gap)) : Json(nullptr);
    out["findings"] = Json::array();
    // The JSON is moved out, so the findings must not be read for it after this loop.
    for (Finding& f : findings) out["findings"].push_back(std::move(f.json));
    out["notes"] = std::move(notes);
    // The counterpart of the limit above: at 0.005 or more the remainder rounds to at least 0.01
    // and is reported on its own, so a review has either this or the rounding note, not both.
    if (remainder && remainder->abs() >= Decimal(5, 3)) {
        Json rest;
        rest["amount"] = money(*remainder);
        rest["text"] =
            tr("{amount} of the gap comes from amounts that couldn't be read or converted.",
               {{"amount", shown(*remainder)}});
        out["remainder"] = std::move(rest);
    } else {
        out["remainder"] = nullptr;
    }
    return out;
}

}  // namespace

// For callers that have no joined table: the pairs are read by joining __pairs to both prepared
// tables.
Json build(Connection& con, const recipe::Recipe& recipe, const Side& left, const Side& right,
           const Json& summary) {
    return review_of(con, recipe, left, right, joined_back(left, right), summary);
}

}  // namespace quorvel::review
