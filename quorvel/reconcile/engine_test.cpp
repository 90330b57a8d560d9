/*
 * Runs the reconciliation end to end on small in-memory tables and checks what it leaves behind. A
 * test loads left_raw and right_raw as text, builds a recipe from JSON, calls reconcile, and then
 * reads the summary, the warnings, the pile views or the working tables such as __pairs and
 * __prep_left_raw. The loaded tables, working tables and views all sit on the fixture's one
 * connection under fixed names, so a test that reconciles more than once must read a run's tables
 * before the next run replaces them. The larger tests compare whole results: with pairs worked out
 * by separate SQL, with row counts across all piles, or with a second run under another option.
 */
#include "engine.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "errors.h"
#include "i18n.h"
#include "review.h"

namespace quorvel::engine {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
namespace fs = std::filesystem;
using Cell = std::optional<std::string>;
using Table = std::vector<std::vector<Cell>>;

// Tables are loaded straight into DuckDB as text, as the readers would leave them.
class Reconcile : public ::testing::Test {
  protected:
    Reconcile() : con(db) {}

    // Builds one CREATE and at most one INSERT statement and returns the TableInfo that reconcile
    // takes in place of a file. CREATE OR REPLACE lets a loop load new rows under the same name,
    // but a TableInfo from an earlier call then describes rows that are gone. Rows go in with a
    // single INSERT in the order given, which is the order the tests count row numbers in, from 1.
    load::TableInfo table(const std::string& name, const std::vector<std::string>& columns,
                          const Table& rows) {
        std::string cols;
        for (const auto& c : columns) cols += (cols.empty() ? "" : ", ") + q(c) + " VARCHAR";
        con.exec("CREATE OR REPLACE TABLE " + q(name) + " (" + cols + ")");
        // An INSERT with an empty VALUES list is not valid SQL, so a table without rows is only
        // created. Its TableInfo then reports 0 rows, which is how the tests set up a file that
        // has a header and no data.
        if (!rows.empty()) {
            std::string values;
            for (const auto& row : rows) {
                std::string cells;
                for (const auto& cell : row) {
                    // A missing cell becomes a real SQL NULL, while an empty string stays a text
                    // of length zero. The two have to stay apart here because several tests check
                    // that both are treated as blank.
                    cells += (cells.empty() ? "" : ", ") + (cell ? lit(*cell) : "NULL");
                }
                values += (values.empty() ? "(" : ", (") + cells + ")";
            }
            con.exec("INSERT INTO " + q(name) + " VALUES " + values);
        }
        load::TableInfo info;
        info.name = name;
        info.columns = columns;
        info.rows = static_cast<int64_t>(rows.size());
        return info;
    }

    // Takes the JSON by value, so adding the name leaves the caller's object alone. Tests rely on
    // that when they build a recipe, change a few entries of the same object and build another.
    static recipe::Recipe make(recipe::Json d) {
        d["name"] = "test";
        return recipe::Recipe::from_dict(d);
    }

    // Column `col` of every row of a pile, in pile order.
    std::vector<Cell> column(const Result& r, const std::string& pile, const std::string& col) {
        // Inside this namespace a plain Result is the outcome of a reconciliation, so the query
        // result has to be written quorvel::Result. The query has no ORDER BY and takes the order
        // the view gives. Asking for similar_names when the recipe has no name pair throws,
        // because that pile is then not in `tables`.
        quorvel::Result res = con.query("SELECT " + q(col) + " FROM " + r.tables.at(pile));
        std::vector<Cell> out;
        for (idx_t i = 0; i < res.row_count(); ++i) out.push_back(res.text(0, i));
        return out;
    }

    // Reads the number the summary reports, not the rows of the view, so a test that wants to know
    // whether the two agree must count the view as well. A key that is not in the summary throws
    // instead of passing as 0. It also serves summary counts that are not piles, such as
    // matched_by_name.
    int64_t count(const Result& r, const std::string& pile) {
        return r.summary.at(pile).get<int64_t>();
    }

    // Must stay declared before `con`: members are initialised in the order of declaration and
    // `con` is built from `db`. Destruction runs the other way round, so the connection goes
    // before the database it belongs to. GoogleTest makes a new fixture for each test, so no table
    // carries over from one test to another.
    Database db;
    Connection con;
};

// The braces of name and value pairs turn into a JSON object, one entry of the recipe's key list.
// The default rule ignores case and punctuation, so tests that depend on the exact spelling must
// pass "exact" themselves.
recipe::Json key(const std::string& l, const std::string& r, const std::string& rule = "alnum") {
    return {{"left", l}, {"right", r}, {"normalize", rule}};
}

// The default tolerance of 0.01 includes its limit: 10.00 against 10.01 counts as agreeing, and
// several expected results below rest on that.
recipe::Json amount(const std::string& l, const std::string& r, double tol = 0.01) {
    return {{"left", l}, {"right", r}, {"type", "amount"}, {"tolerance", tol}};
}

// The day tolerance is put in whatever the type is; it matters for dates, and text comparisons
// work with it present. At the default of 0 a single day apart is already a difference.
recipe::Json cmp(const std::string& l, const std::string& r, const std::string& type,
                 int days = 0) {
    return {{"left", l}, {"right", r}, {"type", type}, {"tolerance_days", days}};
}

// The recipe has keys and no comparisons, so a pair can only land in "different" because of how
// its keys are built. That separates three outcomes: keys that agree, keys that become equal under
// the rule but group their numbers differently, and keys that do not pair at all.
TEST_F(Reconcile, EachKeyRulePairsWhatItShould) {
    struct Case {
        std::string rule, left, right;
        const char* pile;  // where the pair lands; nullptr: no pair
    };
    // Under alnum, INV-0042 and INV-42 stay apart because the zeros count. Under alnum_nozero the
    // zeros at the start of a number go, so ORD-0042 meets ord 42, but the zero inside 1042 stays
    // and ORD-142 is another key. A-1-12 and A-11-2 both shrink to A112 and so pair, yet their
    // numbers are 1 and 12 against 11 and 2, which makes the pair different. The exact rule still
    // drops the no-break and zero-width characters at the ends and treats composed and decomposed
    // umlauts as one.
    const std::vector<Case> cases = {
        {"alnum", "INV-0042", "inv 0042", "matched"},
        {"alnum", "INV-0042", "INV-42", nullptr},
        {"alnum_nozero", "ORD-0042", "ord 42", "matched"},
        {"alnum_nozero", "ORD-1042", "ORD-142", nullptr},
        {"digits", "A-123", "B123", "matched"},
        {"exact", "K1\u00a0", "K1", "matched"},
        {"exact", "\u200bK1\ufeff", "K1", "matched"},
        {"exact", "Mu\u0308ller", "M\u00fcller", "matched"},
        {"exact", "k1", "K1", nullptr},
        {"exact", "K 1", "K1", nullptr},
        {"alnum", "Mu\u0308ller-1", "M\u00dcLLER 1", "matched"},
        {"alnum", "A-1-12", "A-11-2", "different"},
        {"alnum_nozero", "A-01-12", "a 1 12", "matched"},
        {"digits", "1-12", "11-2", "different"},
        // A circled one has no place value: it is a letter of the structure.
        {"alnum", "A-\u2460", "A\u2460", "different"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule + ": " + c.left + " / " + c.right);
        const auto l = table("left_raw", {"id"}, {{c.left}});
        const auto r = table("right_raw", {"id"}, {{c.right}});
        const Result res = reconcile(con, l, r, make({{"keys", {key("id", "id", c.rule)}}}));
        for (const char* pile : {"matched", "different"}) {
            // The null check comes first so that no std::string is built from a null pointer. For
            // a case without a pair both piles are expected to be empty, and the two checks after
            // the loop then want the rows in the one-side piles.
            EXPECT_EQ(count(res, pile), c.pile && std::string(c.pile) == pile ? 1 : 0) << pile;
        }
        EXPECT_EQ(count(res, "left_only"), c.pile ? 0 : 1);
        EXPECT_EQ(count(res, "right_only"), c.pile ? 0 : 1);
    }
}

// The amounts are equal, so the key is the only reason the pair can be called different, and the
// expected sentence has no other part. The same finding shows up in three places: the reason in
// the pile, one warning for the run, and a count kept on the left side.
TEST_F(Reconcile, KeysGroupedDifferentlyAreDifferentWithTheirReasonAndWarning) {
    const auto l = table("left_raw", {"id", "amt"}, {{"A-1-12", "5"}});
    const auto r = table("right_raw", {"ref", "amount"}, {{"A-11-2", "5"}});
    const Result res = reconcile(
        con, l, r, make({{"keys", {key("id", "ref")}}, {"compare", {amount("amt", "amount")}}}));
    EXPECT_THAT(column(res, "different", "What differs"),
                ElementsAre("keys A-1-12 and A-11-2 pair only through the key option: the numbers "
                            "in them are grouped differently, so they may be different records"));
    EXPECT_THAT(res.warnings,
                ElementsAre("1 pair(s) were made only by the key option, and their keys are "
                            "grouped differently (for example A-1-12 and A-11-2). They are listed "
                            "as different, not matched: check whether they are the same record."));
    EXPECT_EQ(res.left.key_collisions.count, 1);
    // What the check keeps about the failing pair stays out of what the pile shows.
    EXPECT_THAT(
        res.rows("different").columns,
        ElementsAre("What differs", "Matched by", "Match score", "Left row", "Right row",
                    "Left: id", "Right: ref", "Left: amt", "Right: amount", "Difference (amt)"));
}

// Put together with a bar, both first rows read A|B|C, although the parts are A|B and C on one
// side and A and B|C on the other. They pair, but must not count as matched. The row X, Y is the
// control: the same two-part exact key with nothing unusual in it still matches.
TEST_F(Reconcile, TwoExactKeyPartsThatJoinToTheSameTextAreDifferent) {
    const auto l = table("left_raw", {"a", "b"}, {{"A|B", "C"}, {"X", "Y"}});
    const auto r = table("right_raw", {"a", "b"}, {{"A", "B|C"}, {"X", "Y"}});
    const Result res =
        reconcile(con, l, r, make({{"keys", {key("a", "a", "exact"), key("b", "b", "exact")}}}));
    EXPECT_EQ(count(res, "matched"), 1);
    EXPECT_EQ(count(res, "different"), 1);
    EXPECT_THAT(*column(res, "different", "What differs").at(0),
                HasSubstr("keys A|B | C and A | B|C"));
}

TEST_F(Reconcile, RepeatedKeysPairEqualValuesFirstThenFileOrder) {
    struct Case {
        std::string name;
        Table left, right;
        std::vector<std::pair<int64_t, int64_t>> pairs;  // (left row, right row)
        std::vector<std::string> matched_rows;           // left rows in the matched pile
    };
    // In the last case left row 3 and right row 1 both hold 3 and are paired first. Only then are
    // the remaining rows taken in file order, so left row 1 gets right row 2 and left row 2 stays
    // over. Plain file order would have joined 1 with 1 and 2 with 2 and found no match at all. In
    // the second case no values are equal, so file order decides everything.
    const std::vector<Case> cases = {
        {"same set in another order",
         {{"K", "10"}, {"K", "20"}},
         {{"K", "20"}, {"K", "10"}},
         {{1, 2}, {2, 1}},
         {"1", "2"}},
        {"three against two, all different",
         {{"K", "1"}, {"K", "2"}, {"K", "3"}},
         {{"K", "7"}, {"K", "8"}},
         {{1, 1}, {2, 2}},
         {}},
        {"equal value found late",
         {{"K", "1"}, {"K", "2"}, {"K", "3"}},
         {{"K", "3"}, {"K", "9"}},
         {{1, 2}, {3, 1}},
         {"3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto l = table("left_raw", {"id", "amt"}, c.left);
        const auto r = table("right_raw", {"id", "amt"}, c.right);
        const Result res = reconcile(
            con, l, r, make({{"keys", {key("id", "id")}}, {"compare", {amount("amt", "amt")}}}));
        // The pairs are read from the working table because it holds both row numbers whichever
        // pile a pair ends up in. This has to happen inside the loop, since the next case replaces
        // the table.
        quorvel::Result p = con.query("SELECT lrow, rrow FROM __pairs ORDER BY lrow");
        std::vector<std::pair<int64_t, int64_t>> pairs;
        for (idx_t i = 0; i < p.row_count(); ++i) pairs.push_back({*p.int64(0, i), *p.int64(1, i)});
        EXPECT_EQ(pairs, c.pairs);
        std::vector<std::string> matched;
        for (const auto& v : column(res, "matched", "Left row")) matched.push_back(*v);
        EXPECT_EQ(matched, c.matched_rows);
        EXPECT_EQ(count(res, "left_only"), static_cast<int64_t>(c.left.size() - c.pairs.size()));
    }
}

// Keys found at most once on each side are paired by a plain join and only the repeated
// ones by row numbers; together they must give the pairs the row-number rules give when
// applied to every row.
TEST_F(Reconcile, AFewRepeatedKeysAmongManyUniqueOnesPairAsOverTheWholeTable) {
    // The 200 U keys are unique on each side and are written differently in the two files, U12
    // against u-12, so they meet only through the key rule. The rows added part way through give
    // R1 to R4 their repeats, R3 has no partner on the right, and one row without a key stands on
    // each side with the same amount to show that it is not paired.
    Table left, right;
    for (int i = 0; i < 200; ++i) {
        const std::string n = std::to_string(i);
        left.push_back({std::string("U").append(n), n});
        // Ten keys have no partner and every seventh amount differs.
        if (i % 20 != 3) right.push_back({std::string("u-").append(n), i % 7 ? n : "-" + n});
        // The repeated keys sit among the unique ones, so file order counts.
        if (i == 50)
            left.insert(left.end(), {{"R1", "1"}, {"R2", "5"}, {"R1", "2"}, {std::nullopt, "1"}});
        if (i == 120) left.insert(left.end(), {{"R1", "3"}, {"R3", "5"}, {"R3", "5"}, {"R4", "8"}});
        if (i == 70)
            right.insert(right.end(), {{"R2", "4"}, {"R1", "3"}, {"R2", "5"}, {std::nullopt, "1"}});
        if (i == 150)
            right.insert(right.end(), {{"R1", "9"}, {"R2", "5"}, {"R4", "8"}, {"R4", "8"}});
    }
    const auto l = table("left_raw", {"id", "amt"}, left);
    const auto r = table("right_raw", {"id", "amt"}, right);
    const Result res = reconcile(
        con, l, r, make({{"keys", {key("id", "id")}}, {"compare", {amount("amt", "amt")}}}));
    auto pairs = [&](const std::string& sql) {
        quorvel::Result p = con.query(sql);
        std::vector<std::pair<int64_t, int64_t>> out;
        for (idx_t i = 0; i < p.row_count(); ++i) out.push_back({*p.int64(0, i), *p.int64(1, i)});
        return out;
    };
    const std::string lp = q(res.left.prepared), rp = q(res.right.prepared);
    // Numbers the rows that share key, key signature and first amount, in file order. Joining on
    // that number pairs the first with the first and the second with the second, where a join on
    // the values alone would give every combination. For R2 the right rows holding 5 get numbers 1
    // and 2 and the single left 5 gets 1, so exactly one pair comes out.
    auto numbered = [](const std::string& t) {
        return "(SELECT __row, __k, __ks, __a0, row_number() OVER (PARTITION BY __k, __ks, __a0 "
               "ORDER BY __row) AS __eq FROM " +
               t + " WHERE __k IS NOT NULL)";
    };
    // IS NOT DISTINCT FROM lets two blank amounts count as equal. With a plain equals sign a NULL
    // on both sides would not join, and such rows would slip to the file-order step.
    const std::string equal = "SELECT l.__row AS lrow, r.__row AS rrow FROM " + numbered(lp) +
                              " l JOIN " + numbered(rp) +
                              " r ON l.__k = r.__k AND l.__eq = r.__eq AND l.__ks IS NOT DISTINCT "
                              "FROM r.__ks AND l.__a0 IS NOT DISTINCT FROM r.__a0";
    // Takes the rows that the equal-value step left over and numbers them again by key alone. For
    // R1 the left amounts 1 and 2 get numbers 1 and 2 and the right 9 gets 1, so the left 1 is
    // joined with 9 and the left 2 stays unpaired. NOT IN is usable here because the row numbers
    // it reads come from an inner join and hold no NULL, which would otherwise empty the result.
    auto rest = [&](const std::string& t, const std::string& col) {
        return "(SELECT __row, __k, row_number() OVER (PARTITION BY __k ORDER BY __row) AS __dup "
               "FROM " +
               t + " WHERE __k IS NOT NULL AND __row NOT IN (SELECT " + col + " FROM (" + equal +
               ")))";
    };
    const auto expected = pairs(
        "SELECT * FROM (" + equal + " UNION ALL SELECT l.__row, r.__row FROM " + rest(lp, "lrow") +
        " l JOIN " + rest(rp, "rrow") + " r ON l.__k = r.__k AND l.__dup = r.__dup) ORDER BY 1, 2");
    EXPECT_EQ(pairs("SELECT lrow, rrow FROM __pairs ORDER BY 1, 2"), expected);
    // R1: 3 left against 3 and 9 on the right; R2: one left 5 against 4, 5, 5; R4: 1 against 2.
    EXPECT_EQ(expected.size(), 190u + 2 + 1 + 1);
    // The left table has 208 rows and 194 of them are paired, so 14 remain: ten U keys without a
    // partner, one R1 row, both R3 rows and the row without a key.
    EXPECT_EQ(count(res, "left_only"), static_cast<int64_t>(left.size() - expected.size()));
}

// The two files hold the same values in opposite order, so both pairs match and the warnings still
// appear: repeated keys are reported even when pairing went well. Each side names its own option
// in the hint.
TEST_F(Reconcile, RepeatedKeysWarnEachSideWithTheHint) {
    const auto l = table("left_raw", {"id", "amt"}, {{"K", "10"}, {"K", "20"}});
    const auto r = table("right_raw", {"id", "amt"}, {{"K", "20"}, {"K", "10"}});
    const Result res = reconcile(
        con, l, r, make({{"keys", {key("id", "id")}}, {"compare", {amount("amt", "amt")}}}));
    const std::string hint =
        " Rows with the same values were paired first, the rest in file order; to add them up "
        "instead, use {flag} (in the app: New review → More options → Add up repeated IDs in).";
    // Works on a copy of the hint, so the placeholder is still there for the second side. The 6 is
    // the length of "{flag}" and has to change along with it.
    auto with_flag = [&](const std::string& flag) {
        std::string h = hint;
        h.replace(h.find("{flag}"), 6, flag);
        return h;
    };
    EXPECT_THAT(res.warnings,
                ElementsAre("Left: 1 key(s) appear more than once." + with_flag("--sum-left"),
                            "Right: 1 key(s) appear more than once." + with_flag("--sum-right")));
    EXPECT_EQ(count(res, "matched"), 2);
}

// K and k are one key, so 10.00 and 5.00 add up to 15.0000 and match the right row. A group
// carries the row number and spelling of its first row: X sits in rows 2 and 5 and is shown as row
// 2 with 2.5000. The row with an empty key is not added to anything and keeps a count of 1. A
// summed side gives no warning about repeated keys, since adding them up is what was asked for.
TEST_F(Reconcile, SummedSideAddsUpRowsSharingAKey) {
    const auto l = table("left_raw", {"id", "amt"},
                         {{"K", "10.00"}, {"X", "1"}, {"k", "5.00"}, {"", "2"}, {"X", "1.5"}});
    const auto r = table("right_raw", {"id", "amt"}, {{"K", "15.00"}});
    const Result res = reconcile(con, l, r,
                                 make({{"keys", {key("id", "id")}},
                                       {"compare", {amount("amt", "amt")}},
                                       {"sum_left", true}}));
    EXPECT_EQ(count(res, "matched"), 1);
    quorvel::Result m = con.query(
        "SELECT \"Left row\", \"Left: key\", \"Left: rows combined\", \"Left: amt\" FROM "
        "__matched");
    EXPECT_THAT(m.rows()[0], ElementsAre("1", "K", "2", "15.0000"));
    // The surplus group and the keyless row stay one by one in the left-only pile.
    quorvel::Result only = con.query("SELECT * FROM __left_only");
    EXPECT_EQ(only.column_name(0), "Row");
    EXPECT_EQ(only.column_name(1), "Key");
    EXPECT_EQ(only.column_name(2), "Rows combined");
    EXPECT_EQ(only.column_name(3), "amt");
    const auto rows = only.rows();
    // An ASSERT and not an EXPECT, because the next lines index into the rows and must not run
    // when there are fewer than two.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_THAT(rows[0], ElementsAre("2", "X", "2", "2.5000"));
    EXPECT_THAT(rows[1], ElementsAre("4", std::nullopt, "1", "2.0000"));
    // The merged-keys warning speaks of groups that were added up.
    EXPECT_THAT(res.warnings, ElementsAre("Left: 1 row(s) have an empty key.",
                                          "Left: 1 group(s) of rows were added up although their "
                                          "keys are written differently (for example 'K' and 'k'), "
                                          "because --key-normalize makes them one key. If those "
                                          "are different records, use --key-normalize exact."));
}

// One blank part makes the whole two-part key blank: the row A with only spaces in sub counts as
// keyless although A is there. A lone hyphen has no letter or digit and so is blank under the
// default rule, which is why the rows "-", "2" do not pair although they are the same in both
// files.
TEST_F(Reconcile, EmptyKeysAreNeverPairedAndAreCounted) {
    const auto l = table("left_raw", {"id", "sub"},
                         {{"A", "1"}, {"A", "  "}, {"-", "2"}, {std::nullopt, "3"}});
    const auto r = table("right_raw", {"id", "sub"}, {{"A", "1"}, {"A", ""}, {"-", "2"}});
    const Result res = reconcile(con, l, r, make({{"keys", {key("id", "id"), key("sub", "sub")}}}));
    EXPECT_EQ(count(res, "matched"), 1);
    EXPECT_EQ(count(res, "left_only"), 3);
    EXPECT_EQ(count(res, "right_only"), 2);
    EXPECT_THAT(res.warnings, ElementsAre("Left: 3 row(s) have an empty key.",
                                          "Right: 2 row(s) have an empty key."));
}

// Looks for one warning among others, because INV-1 and inv1 becoming one key also makes that key
// appear more than once.
TEST_F(Reconcile, KeysMergedByTheRuleWithinOneFileAreNamed) {
    const auto l = table("left_raw", {"id"}, {{"INV-1"}, {"inv1"}, {"B"}});
    const auto r = table("right_raw", {"id"}, {{"INV1"}});
    const Result res = reconcile(con, l, r, make({{"keys", {key("id", "id")}}}));
    EXPECT_THAT(res.warnings,
                testing::Contains("Left: 1 key(s) are only the same once --key-normalize is "
                                  "applied (for example 'INV-1' and 'inv1'), so their rows count "
                                  "as one key. If those are different records, use "
                                  "--key-normalize exact."));
    // The same loaded tables can be used again because reconcile keeps its inputs unless told to
    // release them. Under the exact rule all three left keys are distinct and none equals INV1, so
    // no pair is made, and rows that merely find no partner raise no warning.
    const Result exact = reconcile(con, l, r, make({{"keys", {key("id", "id", "exact")}}}));
    EXPECT_TRUE(exact.warnings.empty());
}

// Without a key rule every prepared row has a NULL key, so no pair can come from keys. "ACME Ltd."
// and "acme ltd" still score 100.0, because case and the final full stop do not count. The column
// of further differences is empty since 10 and 10.00 are the same amount. Such a pair is counted
// under similar_names and matched_by_name, not under matched.
TEST_F(Reconcile, NameOnlyRecipePairsByNameIntoItsOwnPile) {
    const auto l = table("left_raw", {"name", "amt"}, {{"ACME Ltd.", "10"}, {"Zeta", "5"}});
    const auto r = table("right_raw", {"payee", "amount"}, {{"acme ltd", "10.00"}, {"Other", "7"}});
    const Result res = reconcile(con, l, r,
                                 make({{"fuzzy", {{"left", "name"}, {"right", "payee"}}},
                                       {"compare", {amount("amt", "amount")}}}));
    EXPECT_EQ(count(res, "similar_names"), 1);
    EXPECT_EQ(count(res, "matched_by_name"), 1);
    EXPECT_EQ(count(res, "matched"), 0);
    EXPECT_EQ(res.tables.at("similar_names"), "__similar");
    quorvel::Result s = con.query(
        "SELECT \"What else differs\", \"Matched by\", \"Match score\", \"Left: name\", "
        "\"Right: payee\" FROM __similar");
    EXPECT_THAT(s.rows()[0], ElementsAre("", "name", "100.0", "ACME Ltd.", "acme ltd"));
    EXPECT_TRUE(res.warnings.empty());
    EXPECT_EQ(*con.scalar("SELECT count(*) FROM __prep_left_raw WHERE __k IS NOT NULL"), "0");
}

// The pairs table keeps a name pair's score as the matcher found it, not cut to a few
// decimals on its way into DuckDB.
TEST_F(Reconcile, NamePairsKeepTheirScore) {
    // The two names share three letters out of 3 + 4, so the score is 100 * 2 * 3 / 7 = 600 / 7,
    // about 85.714, which is above the threshold of 80. The fraction does not end, so with a
    // margin of 1e-12 a score rounded on its way into the table would fail. The last check wants
    // the helper table __name_pairs to be gone once the run is over.
    const auto l = table("left_raw", {"name"}, {{"abc"}});
    const auto r = table("right_raw", {"name"}, {{"abcd"}});
    reconcile(con, l, r,
              make({{"fuzzy", {{"left", "name"}, {"right", "name"}, {"threshold", 80}}}}));
    const double score = std::stod(*con.scalar("SELECT score FROM __pairs WHERE method = 'name'"));
    EXPECT_NEAR(score, 600.0 / 7.0, 1e-12);
    EXPECT_EQ(*con.scalar("SELECT count(*) FROM duckdb_tables() WHERE table_name = "
                          "'__name_pairs'"),
              "0");
}

TEST_F(Reconcile, SidesWithoutData) {
    const auto none_l = table("left_raw", {"id"}, {});
    const auto none_r = table("right_raw", {"id"}, {});
    const auto recipe = make({{"keys", {key("id", "id")}}});
    // A try block is used so that the sentence can be checked as well as the type. FAIL records
    // the failure and returns from the test; it does not throw, so the catch below cannot take it
    // for the expected error.
    try {
        reconcile(con, none_l, none_r, recipe);
        FAIL() << "two empty tables were reconciled";
    } catch (const LoadError& e) {
        EXPECT_STREQ(e.what(), "Both files have a header but no data rows.");
    }
    // Replaces left_raw on the connection, so from here on `none_l` no longer describes the table.
    // `none_r` is still good because right_raw was not touched. One empty side is only a warning,
    // and the rows of the other side all go to its own pile.
    const auto some = table("left_raw", {"id"}, {{"A"}, {"B"}});
    const Result res = reconcile(con, some, none_r, recipe);
    EXPECT_THAT(
        res.warnings,
        ElementsAre("Right: the file has no data rows, so nothing in it could be matched."));
    EXPECT_EQ(count(res, "left_only"), 2);
    EXPECT_EQ(count(res, "right_only"), 0);
}

// Covers comparisons of all three types in one run. The parts of a reason are joined with a
// semicolon in the order of the recipe, and an empty expected reason means the pair must be in the
// matched pile.
TEST_F(Reconcile, WhatDiffersNamesEveryFailingCheckInOrder) {
    struct Case {
        std::string name;
        std::vector<Cell> left, right;  // id, amt, date, note
        std::string why;                // empty: matched
    };
    // A blank is equal to another blank and to nothing else: an empty amount against 0 differs,
    // and a date missing on one side names the side it is missing from. Texts ignore case and runs
    // of spaces, so "ACME  Ltd" equals "acme ltd", but a space is not dropped entirely, so "a b"
    // and "ab" differ.
    const std::vector<Case> cases = {
        {"all agree",
         {"K", "10.00", "2024-01-05", "ACME  Ltd"},
         {"K", "10.00", "2024-01-05", "acme ltd"},
         ""},
        {"within tolerance",
         {"K", "10.00", "2024-01-05", "x"},
         {"K", "10.01", "2024-01-05", "x"},
         ""},
        {"amount and one day",
         {"K", "10.00", "2024-01-05", "x"},
         {"K", "12.00", "2024-01-06", "x"},
         "amt differs; when differs by 1 day"},
        {"days",
         {"K", "1", "2024-01-05", "x"},
         {"K", "1", "2024-01-15", "x"},
         "when differs by 10 days"},
        {"blank left date",
         {"K", "1", "", "x"},
         {"K", "1", "2024-01-05", "x"},
         "when: blank in Shop"},
        {"blank right date",
         {"K", "1", "2024-01-05", "x"},
         {"K", "1", std::nullopt, "x"},
         "when: blank in Bank"},
        {"both dates blank", {"K", "1", "", "x"}, {"K", "1", "", "x"}, ""},
        {"one amount blank",
         {"K", "", "2024-01-05", "x"},
         {"K", "0", "2024-01-05", "x"},
         "amt differs"},
        {"text", {"K", "1", "2024-01-05", "a b"}, {"K", "1", "2024-01-05", "ab"}, "note differs"},
        {"blank text equals empty",
         {"K", "1", "2024-01-05", " "},
         {"K", "1", "2024-01-05", std::nullopt},
         ""},
    };
    const auto recipe =
        make({{"keys", {key("id", "id")}},
              {"compare",
               {amount("amt", "amt"), cmp("when", "when", "date"), cmp("note", "note", "text")}},
              {"left_label", "Shop"},
              {"right_label", "Bank"}});
    // All cases in one pair of files, one key each.
    Table lt, rt;
    for (size_t i = 0; i < cases.size(); ++i) {
        const std::string id = "K" + std::to_string(i);
        lt.push_back(cases[i].left);
        rt.push_back(cases[i].right);
        // Writes over the K that every case carries as its id. With one shared key the rows would
        // be paired by the rules for repeated keys, and cases could be mixed with one another.
        lt.back()[0] = rt.back()[0] = id;
    }
    const auto l = table("left_raw", {"id", "amt", "when", "note"}, lt);
    const auto r = table("right_raw", {"id", "amt", "when", "note"}, rt);
    const Result res = reconcile(con, l, r, recipe);
    std::map<std::string, std::string> why;
    quorvel::Result d = con.query("SELECT \"Shop: id\", \"What differs\" FROM __different");
    for (const auto& row : d.rows()) why[*row[0]] = *row[1];
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const auto found = why.find("K" + std::to_string(i));
        // A case that is missing from the different pile is read as having no reason. That alone
        // would also accept a row that was never paired, so the sum after the loop checks that
        // every case is in one of the two paired piles.
        EXPECT_EQ(found == why.end() ? "" : found->second, cases[i].why);
    }
    EXPECT_EQ(count(res, "matched") + count(res, "different"), static_cast<int64_t>(cases.size()));
}

// The first pair gives the date reason with the column name and the day count put in, the second
// the key reason with both keys as written. The second pair has equal dates, so its text holds the
// key reason alone.
TEST_F(Reconcile, ReasonsAreTranslatedWithTheirValuesSplicedIn) {
    i18n::LangOverride german("de");
    const auto l = table("left_raw", {"id", "d"}, {{"K", "2024-01-05"}, {"A-1-12", "2024-01-01"}});
    const auto r = table("right_raw", {"id", "d"}, {{"K", "2024-01-07"}, {"A-11-2", "2024-01-01"}});
    const Result res = reconcile(
        con, l, r, make({{"keys", {key("id", "id")}}, {"compare", {cmp("d", "d", "date")}}}));
    EXPECT_THAT(column(res, "different", "What differs"),
                ElementsAre("d weicht um 2 Tage ab",
                            "die Schlüssel A-1-12 und A-11-2 passen nur durch die Schlüsseloption "
                            "zusammen: Ihre Zahlen sind anders gegliedert, es können also "
                            "verschiedene Datensätze sein"));
}

// With nothing to compare, a pair of equal exact keys is a match whatever the other columns hold.
// The summary leaves out the bridge and fx entries altogether when there is no amount comparison
// and no conversion, so a reader must test for them first. The columns x and y are not compared
// and do not show in the matched pile, while right_only lists its file's columns in full.
TEST_F(Reconcile, ExactSingleKeyWithoutComparisonsMatchesEveryPair) {
    const auto l = table("left_raw", {"id", "x"}, {{"a", "1"}, {"b", "2"}});
    const auto r = table("right_raw", {"id", "y"}, {{"a", "9"}, {"b", "8"}, {"c", "7"}});
    const Result res = reconcile(con, l, r, make({{"keys", {key("id", "id", "exact")}}}));
    EXPECT_EQ(count(res, "matched"), 2);
    EXPECT_EQ(count(res, "right_only"), 1);
    EXPECT_FALSE(res.summary.contains("bridge"));
    EXPECT_FALSE(res.summary.contains("fx"));
    // A side that is not summed shows the row number and the file's columns as written.
    const Rows only = res.rows("right_only");
    EXPECT_THAT(only.columns, ElementsAre("Row", "id", "y"));
    EXPECT_THAT(only.rows[0], ElementsAre("3", "c", "7"));
    const Rows matched = res.rows("matched", 1);
    EXPECT_THAT(matched.columns, ElementsAre("Matched by", "Match score", "Left row", "Right row",
                                             "Left: id", "Right: id"));
    EXPECT_EQ(matched.rows.size(), 1u);
}

TEST_F(Reconcile, SummaryAndBridgeAddUpExactly) {
    const auto l =
        table("left_raw", {"id", "amt"},
              {{"A", "10.00"}, {"B", "20.00"}, {"C", "3.3333"}, {"D", "0.10"}, {"E", ""}});
    const auto r =
        table("right_raw", {"id", "amount"},
              {{"A", "10.01"}, {"B", "25.00"}, {"C", "3.3333"}, {"F", "7.77"}, {"G", "x"}});
    const Result res = reconcile(
        con, l, r, make({{"keys", {key("id", "id")}}, {"compare", {amount("amt", "amount")}}}));
    // Collects the keys as the summary iterates them. The summary is an ordered JSON object, so
    // this checks the order of the entries as well as their presence.
    std::vector<std::string> keys;
    for (const auto& [k, v] : res.summary.items()) keys.push_back(k);
    EXPECT_THAT(keys, ElementsAre("left_rows", "right_rows", "matched", "different",
                                  "similar_names", "left_only", "right_only", "matched_by_name",
                                  "left_label", "right_label", "bridge"));
    // Traced by hand: the totals differ by 33.4333 - 46.1133 = -12.6800. The pairs account for
    // -5.0000 from B and -0.0100 from A, together -5.0100; the one-side rows add 0.1000 and take
    // away 7.7700, which gives -12.6800 again, so the check is zero. Only A counts as within
    // tolerance, because C agrees exactly. The blank amount of E and the unreadable x of G add
    // nothing to the totals.
    const recipe::Json expected = {{"differences_in_different", "-5.0000"},
                                   {"differences_in_similar", "0.0000"},
                                   {"within_tolerance_rows", 1},
                                   {"within_tolerance_max", "0.0100"},
                                   {"column", "amt vs amount"},
                                   {"left_column", "amt"},
                                   {"right_column", "amount"},
                                   {"left_total", "33.4333"},
                                   {"right_total", "46.1133"},
                                   {"differences_on_matched", "-5.0100"},
                                   {"left_only_total", "0.1000"},
                                   {"right_only_total", "7.7700"},
                                   {"check", "0.0000"}};
    EXPECT_EQ(res.summary.at("bridge"), expected);
    EXPECT_EQ(count(res, "matched"), 2);
    EXPECT_EQ(count(res, "left_only"), 2);
    EXPECT_EQ(*con.scalar("SELECT \"Difference (amt)\" FROM __matched WHERE \"Left: id\" = 'A'"),
              "-0.0100");
    // Only the x is reported. The blank amount of row E is not an unreadable value and brings no
    // warning.
    EXPECT_THAT(res.warnings,
                ElementsAre("Right: 1 value(s) in 'amount' couldn't be read as amounts."));
}

// The reader accepts 14 digits before the point. Two such amounts of opposite sign differ
// by twice that, and a percentage of an amount of 10^10 in ten-thousandths has 18 digits:
// none of it may overflow the DECIMAL(18,4) the amounts are held in.
TEST_F(Reconcile, AmountsAtTheReadersLimitsReconcileReviewAndPairByName) {
    const std::string top = "99999999999999.9999";
    Table left{{"MAX", top, "Max Ltd"}, {"MIN", "-" + top, "Min Ltd"}};
    Table right{{"MAX", "-" + top, "Max Ltd"}, {"MIN", top, "Min Ltd"}};
    // Twelve pairs where the right amount is 3% below the left one: a commission.
    for (int i = 0; i < 12; ++i) {
        const std::string id = std::string("P").append(std::to_string(i));
        // Each value is a multiple of 100, so dividing by 100 and then multiplying by 97 is exact
        // in integers and the right amount is 97% of the left one to the cent. The amounts rise by
        // 1,000,000 from pair to pair, so the differences vary while the percentage does not.
        const int64_t units = 10000000000 + 1000000 * i;
        left.push_back({id, std::to_string(units) + ".00", id});
        right.push_back({id, std::to_string(units / 100 * 97) + ".00", id});
    }
    // Left over for name matching, which compares the amounts of name pairs too.
    left.push_back({"N1", top, "Acme Trading"});
    right.push_back({"N2", top, "acme trading"});
    const auto l = table("left_raw", {"id", "amt", "name"}, left);
    const auto r = table("right_raw", {"id", "amount", "payee"}, right);
    const Result res = reconcile(con, l, r,
                                 make({{"keys", {key("id", "id")}},
                                       {"compare", {amount("amt", "amount")}},
                                       {"fuzzy", {{"left", "name"}, {"right", "payee"}}}}));
    EXPECT_EQ(count(res, "different"), 14);
    EXPECT_EQ(count(res, "similar_names"), 1);
    EXPECT_EQ(
        *con.scalar("SELECT \"Difference (amt)\" FROM __different WHERE \"Left: id\" = 'MAX'"),
        "199999999999999.9998");
    EXPECT_EQ(
        *con.scalar("SELECT \"Difference (amt)\" FROM __different WHERE \"Left: id\" = 'MIN'"),
        "-199999999999999.9998");
    // The differences of MAX and MIN are equal with opposite signs and cancel. What is left is 3%
    // of 120,066,000,000, the sum of the twelve left amounts, which is 3,601,980,000.
    const recipe::Json& bridge = res.summary.at("bridge");
    EXPECT_EQ(bridge.at("differences_in_different"), "3601980000.0000");  // 3% of the twelve
    EXPECT_EQ(bridge.at("check"), "0.0000");

    const review::Json rv = review::build(res);
    // The first finding has to exist and be the one about differing rows before its patterns are
    // indexed. Of the 14 differing pairs, the 12 commission pairs form the pattern; MAX and MIN do
    // not belong to it.
    ASSERT_EQ(rv["findings"][0]["id"], "different");
    const review::Json& pattern = rv["findings"][0]["patterns"][0];
    EXPECT_EQ(pattern["id"], "constant_percent");
    EXPECT_EQ(pattern["value"], "3.0");
    EXPECT_EQ(pattern["rows"], 12);
}

TEST_F(Reconcile, EveryCellIsParsedAsItsOwnTextWouldBe) {
    // Repeated cells, cells that differ only in spaces, blanks and NULLs, in columns whose
    // names are those a parse query could use for itself.
    const Table rows = {{"A", "12.50", "2024-01-05", "x"},      {"B", " 12.50", "2024-01-05 ", "x"},
                        {"C", std::nullopt, std::nullopt, "x"}, {"D", "", "", "x"},
                        {"E", "12.50", "2024-01-05", "x"},      {"F", "(3)", "05.01.2024", "x"}};
    const auto l = table("left_raw", {"id", "__w", "__v", "__w_"}, rows);
    const auto r = table("right_raw", {"id", "__w", "__v", "__w_"}, rows);
    const Result res =
        reconcile(con, l, r,
                  make({{"keys", {key("id", "id")}},
                        {"compare", {amount("__w", "__w"), cmp("__v", "__v", "date")}}}));
    // All six rows pair and match, C and D included: their amounts and dates are blank on both
    // sides, and two blanks agree.
    EXPECT_EQ(count(res, "matched"), 6);
    // Reads the parsed amount and date of every row as one string. The dash stands in for NULL
    // because joining text with NULL gives NULL, and string_agg would then skip the row without a
    // trace. The order by row number is needed since an aggregate otherwise promises no order. The
    // space around 12.50 changes nothing, and (3) is read as -3.
    EXPECT_EQ(*con.scalar("SELECT string_agg(coalesce(CAST(__a0 AS VARCHAR), '-') || ' ' || "
                          "coalesce(CAST(__d0 AS VARCHAR), '-'), ', ' ORDER BY __row) FROM "
                          "__prep_left_raw"),
              "12.5000 2024-01-05, 12.5000 2024-01-05, - -, - -, 12.5000 2024-01-05, "
              "-3.0000 2024-01-05");
}

TEST_F(Reconcile, PreparedKeysAreTheMacrosValuesWhateverTheScript) {
    // A column of plain ASCII keys and one that mixes in other scripts are read by
    // different SQL; both must give every row the macros' values.
    for (const Table& keys : {Table{{"INV-1"}, {"--"}, {std::nullopt}, {"a1B2"}, {"x 07"}},
                              Table{{"INV-1"}, {"Zo\u00eb-2"}, {"--"}, {std::nullopt}, {"a1B2"}}}) {
        const auto l = table("left_raw", {"id"}, keys);
        const auto r = table("right_raw", {"id"}, {{"INV 1"}});
        for (const char* rule : {"alnum", "alnum_nozero"}) {
            reconcile(con, l, r, make({{"keys", {key("id", "id", rule)}}}));
            const std::string macro =
                std::string(rule) == "alnum" ? "rm_sig_alnum" : "rm_sig_nozero";
            // Counts the rows where the stored key or its signature differs from what the macros
            // give for the same cell, matched by rowid + 1, the row's number in the file. IS
            // DISTINCT FROM is needed because "--" and NULL have no key: with a plain inequality,
            // a NULL on either side would hide a mismatch. The signature is stored as an empty
            // text where the macro gives NULL, hence the coalesce. The join needs left_raw to be
            // there after the run, so the inputs must not be released.
            EXPECT_EQ(*con.scalar("SELECT count(*) FROM __prep_left_raw p JOIN left_raw t ON "
                                  "p.__row = t.rowid + 1 WHERE p.__k IS DISTINCT FROM " +
                                  key_expr("id", rule) + " OR p.__ks IS DISTINCT FROM coalesce(" +
                                  macro + "(t.id), '')"),
                      "0")
                << rule << " " << *keys[1][0];
        }
    }
}

// Both mistakes lie in the recipe while the data is fine: a key column that the right table does
// not have, and one column used both as an amount and as a date. Each has to stop the run with a
// LoadError and not turn into a warning.
TEST_F(Reconcile, SetupProblemsStopTheRun) {
    const auto l = table("left_raw", {"id", "amt"}, {{"A", "1"}});
    const auto r = table("right_raw", {"id", "amt"}, {{"A", "1"}});
    EXPECT_THROW(reconcile(con, l, r, make({{"keys", {key("id", "nope")}}})), LoadError);
    try {
        reconcile(con, l, r,
                  make({{"keys", {key("id", "id")}},
                        {"compare", {amount("amt", "amt"), cmp("amt", "amt", "date")}}}));
        FAIL() << "an amount column was compared as a date";
    } catch (const LoadError& e) {
        EXPECT_STREQ(e.what(),
                     "Left: 'amt' is compared both as an amount and as a date. Pick the date "
                     "column for the date comparison, or remove it.");
    }
}

// The findings of a side come in a fixed order, all of the left side before the right:
// the files' notes first, then rows that could not be converted, then how amounts and
// dates were read, what could not be read, and the keys.
TEST_F(Reconcile, WarningsComeInTheirOrder) {
    i18n::LangOverride english("en");
    const std::vector<std::string> cols = {"id", "a1", "a2", "d1", "d2", "cur"};
    // Each row brings out several findings. Column a1 leaves open whether the point marks
    // thousands or decimals, and a2 holds both styles, a value with five decimals, a DR ending and
    // a word. In d1 no number is above 12, so the day could come first or second, while d2 has
    // both 13/04 and 04/13. INV-1 with inv1 and INV-2 with itself make the two repeated keys, and
    // the first of these is also the merged one.
    const Table rows = {
        {"INV-1", "1.234", "1.234,50", "03/04/2024", "13/04/2024", "EUR"},
        {"inv1", "2.500", "1,234.50", "05/06/2024", "04/13/2024", "EUR"},
        {"INV-2", "3.000", "1.23456", "07/08/2024", "2024-01-01", "GBP"},
        {"INV-2", "4.000", "5.00 DR", "09/10/2024", "2024-01-02", "EUR"},
        {"", "5.000", "abc", "11/12/2024", "nonsense", "EUR"},
    };
    auto l = table("left_raw", cols, rows);
    auto r = table("right_raw", cols, rows);
    l.notes = {"left note"};
    r.notes = {"right note"};
    recipe::Json d = {{"keys", {key("id", "id")}},
                      {"compare",
                       {amount("a1", "a1"), amount("a2", "a2"), cmp("d1", "d1", "date"),
                        cmp("d2", "d2", "date")}},
                      {"left_label", "L"},
                      {"right_label", "R"}};
    // Only the left side is converted, and only from EUR, so the GBP row is the one that cannot be
    // converted. That is why this warning appears once and for L alone.
    d["fx_left"] = {{"to_currency", "USD"},
                    {"from_currency", "EUR"},
                    {"rate", 1.1},
                    {"currency_column", "cur"}};
    const Result res = reconcile(con, l, r, make(d));
    std::vector<std::string> expected = {"left note", "right note",
                                         "L: 1 row(s) could not be converted"};
    for (const std::string side : {"L: ", "R: "}) {
        for (const std::string finding :
             {"amounts in 'a1' look like", "amounts in 'a2' use both",
              "1 value(s) in 'a2' have more than 4 decimals", "1 value(s) in 'a2' end in DR",
              "dates in 'd1' could be day-first", "'d2' mixes day-first",
              "1 value(s) in 'a2' couldn't be read as amounts",
              "2 value(s) in 'd2' couldn't be read as dates", "1 row(s) have an empty key",
              "2 key(s) appear more than once",
              "1 key(s) are only the same once --key-normalize"}) {
            expected.push_back(side + finding);
        }
    }
    // The sizes must agree before the loop, which indexes both lists by the same number. The loop
    // compares only how each sentence begins, so the examples and advice that follow can change
    // without touching this test.
    ASSERT_EQ(res.warnings.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_THAT(res.warnings[i], ::testing::StartsWith(expected[i])) << i;
    }
}

// The paired piles list amounts, then texts, then dates, whatever order the recipe gives
// its comparisons in; a summed side shows its key and row count, a converted side its
// amount as written, converted and the rate.
TEST_F(Reconcile, PairedColumnsComeInTheirFixedOrder) {
    i18n::LangOverride english("en");
    const std::vector<std::string> cols = {"id", "amt", "d", "t", "name"};
    const auto l = table("left_raw", cols, {{"A", "10", "2024-01-01", "x", "Acme"}});
    const auto r = table("right_raw", cols, {{"A", "11", "2024-01-01", "x", "Acme"}});
    recipe::Json d = {
        {"keys", {key("id", "id")}},
        {"compare", {cmp("d", "d", "date"), cmp("t", "t", "text"), amount("amt", "amt")}},
        {"fuzzy", {{"left", "name"}, {"right", "name"}}}};
    // Here 10 and 11 differ by more than the tolerance, so the matched pile is empty. The check
    // therefore also shows that a pile without rows still gives its full list of columns.
    const Result plain = reconcile(con, l, r, make(d));
    EXPECT_THAT(
        plain.rows("matched").columns,
        ElementsAre("Matched by", "Match score", "Left row", "Right row", "Left: id", "Left: name",
                    "Right: id", "Right: name", "Left: amt", "Right: amt", "Difference (amt)",
                    "Left: t", "Right: t", "Left: d", "Right: d", "Days apart (d)"));

    d["sum_right"] = true;
    // At a rate of 1.1 the left 10 becomes 11, equal to the right amount, so the same pair that
    // differed above now matches. The converted amount gets a column of its own next to the one as
    // written, and the rate comes last.
    d["fx_left"] = {{"to_currency", "USD"}, {"from_currency", "EUR"}, {"rate", 1.1}};
    const Result mixed = reconcile(con, l, r, make(d));
    EXPECT_THAT(
        mixed.rows("matched").columns,
        ElementsAre("Matched by", "Match score", "Left row", "Right row", "Left: id", "Left: name",
                    "Right: key", "Right: rows combined", "Right: name", "Left: amt", "Right: amt",
                    "Left: amt (USD)", "Difference (amt)", "Left: t", "Right: t", "Left: d",
                    "Right: d", "Days apart (d)", "Left: FX rate to USD"));
    EXPECT_EQ(count(mixed, "matched"), 1);
}

// Messy generated files: repeated and blank keys, case and punctuation variants, names,
// summed and plain sides. Every row of each file must land in exactly one pile.
TEST_F(Reconcile, EveryRowLandsInExactlyOnePile) {
    // A fixed seed makes a failing round come out the same when the test is run again. `pick`
    // gives a number from 0 to n - 1 and needs n above zero.
    std::mt19937 gen(7);
    auto pick = [&](int n) { return static_cast<int>(gen() % n); };
    const std::vector<std::string> currencies = {"EUR", "USD", "GBP", "eur", "", "XX"};
    const std::vector<std::string> names = {"Acme Ltd", "acme ltd.", "Beta GmbH", "Gamma 7",
                                            "Gamma 8",  "",          "Delta"};
    auto make_rows = [&](int n) {
        Table rows;
        for (int i = 0; i < n; ++i) {
            // Forty numbers for a hundred or more rows make repeats certain, and the two spellings
            // "INV-" and "inv " meet only when the rule is not exact. The second form splits the
            // number: 37 becomes INV-3-7, which has the same alnum key as INV-37 but groups its
            // digits differently, so such pairs end up as different.
            const int k = pick(40);
            std::string id = pick(10) == 0 ? "" : (pick(2) ? "INV-" : "inv ") + std::to_string(k);
            if (pick(15) == 0) id = "INV-" + std::to_string(k / 10) + "-" + std::to_string(k % 10);
            rows.push_back({id, std::to_string(pick(5)) + "." + std::to_string(pick(100)),
                            names[pick(static_cast<int>(names.size()))],
                            "2024-01-" + std::to_string(10 + pick(3)),
                            currencies[pick(static_cast<int>(currencies.size()))]});
        }
        return rows;
    };
    const std::vector<std::string> cols = {"id", "amt", "name", "d", "cur"};
    // The process number in the name keeps two runs of the tests at the same time from sharing, or
    // deleting, one directory.
    const fs::path dir = fs::temp_directory_path() / ("quorvel-piles-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string rates = (dir / "rates.csv").string();
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // rates are on disk before round 5 reads them.
    std::ofstream(rates)
        << "date,from,to,rate\n2024-01-11,EUR,USD,1.0870\n2024-01-12,GBP,USD,1.27\n";
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        const auto l = table("left_raw", cols, make_rows(120));
        const auto r = table("right_raw", cols, make_rows(100));
        recipe::Json d = {{"keys", {key("id", "id", round == 3 ? "exact" : "alnum")}},
                          {"compare", {amount("amt", "amt"), cmp("d", "d", "date", 1)}},
                          {"sum_left", round == 1 || round == 4},
                          {"sum_right", round == 2}};
        // Round 2 goes without a name pair on purpose: there is then no similar_names view, and
        // the checks below have to cope with both shapes of result.
        if (round != 2) d["fuzzy"] = {{"left", "name"}, {"right", "name"}, {"threshold", 80}};
        // Conversion on: a fixed rate with rows in several currencies, and a rates file
        // that has no rate for some rows' day or currency.
        if (round == 4) {
            d["fx_left"] = {{"to_currency", "USD"},
                            {"from_currency", "EUR"},
                            {"rate", 1.087},
                            {"currency_column", "cur"}};
        }
        if (round == 5) {
            d["fx_right"] = {{"to_currency", "USD"},
                             {"rates_file", rates},
                             {"currency_column", "cur"},
                             {"date_column", "d"}};
            d["fuzzy"]["require_amount"] = false;
        }
        const Result res = reconcile(con, l, r, make(d));

        for (const auto& [side, raw, col, only, rows] :
             {std::tuple{"left", "left_raw", "lrow", "left_only", l.rows},
              std::tuple{"right", "right_raw", "rrow", "right_only", r.rows}}) {
            SCOPED_TRACE(side);
            const bool summed = ((round == 1 || round == 4) && std::string(side) == "left") ||
                                (round == 2 && std::string(side) == "right");
            // Each prepared row: in exactly one pair, or in the one-side pile.
            const std::string prep = "__prep_" + std::string(raw);
            const std::string row_col =
                std::string(side) == "left" ? "\"Left row\"" : "\"Right row\"";
            // Gathers the row numbers of one side from all its piles. The __joined part adds no
            // rows; it completes the SELECT that the text before it ends with, so the statement is
            // whole whether or not __similar is part of it.
            const std::string piles =
                "SELECT " + row_col + " AS x FROM __matched UNION ALL SELECT " + row_col +
                " FROM __different UNION ALL SELECT " + row_col +
                (res.tables.count("similar_names") ? " FROM __similar UNION ALL SELECT " + row_col
                                                   : std::string()) +
                " FROM __joined WHERE FALSE UNION ALL SELECT \"Row\" FROM " + res.tables.at(only);
            // The three checks prove the claim together. An equal total could hide one row listed
            // twice and another lost, the distinct count rules that out, and the anti join finds
            // row numbers that belong to no prepared row.
            EXPECT_EQ(*con.scalar("SELECT count(*) FROM (" + piles + ")"),
                      *con.scalar("SELECT count(*) FROM " + prep));
            EXPECT_EQ(*con.scalar("SELECT count(DISTINCT x) FROM (" + piles + ")"),
                      *con.scalar("SELECT count(*) FROM " + prep));
            EXPECT_EQ(*con.scalar("SELECT count(*) FROM (" + piles + ") ANTI JOIN " + prep +
                                  " p ON p.__row = x"),
                      "0");
            // And the prepared rows stand for every input row exactly once.
            EXPECT_EQ(*con.scalar(std::string("SELECT ") + (summed ? "sum(__n)" : "count(*)") +
                                  " FROM " + prep),
                      std::to_string(rows));
            // The summary counts the one-side pile as it is shown.
            EXPECT_EQ(std::to_string(count(res, only)),
                      *con.scalar("SELECT count(*) FROM " + res.tables.at(only)));
            // Only for a side that is not summed is a prepared row the same as a row of the file,
            // so only there do pairs and leftovers add up to the file's row count. For a summed
            // side the sum of __n above does this job.
            if (!summed) {
                const int64_t paired =
                    count(res, "matched") + count(res, "different") + count(res, "similar_names");
                EXPECT_EQ(paired + count(res, only), rows);
            }
        }
        EXPECT_EQ(res.summary.at("bridge").at("check"), "0.0000");
        // Makes sure the generated data really has both kinds of rows, some converted and some
        // without a usable rate. If either were missing, the checks above would pass without
        // having tried conversion.
        if (round >= 4) {
            const Side& converted = round == 4 ? res.left : res.right;
            EXPECT_GT(converted.fx_converted, 0);
            EXPECT_GT(converted.fx_missing, 0);
        }
    }
    fs::remove_all(dir);
}

// A reconciliation that may drop its loaded tables does so and trims its prepared tables,
// and its piles, summary and review are those of one that keeps them: with unique keys,
// with keys that repeat on one side or both (the two ways pairing leaves pairs to the
// joined table), blank keys, and with a name pair (every pair in __pairs).
TEST_F(Reconcile, DroppingTheLoadedTablesLeavesThePilesAsTheyWere) {
    struct Case {
        const char* what;
        Table left, right;
        bool fuzzy;
    };
    // In the first case B pairs with b, A pairs but its amounts 1 and 5 differ, and the rest, one
    // row without a key among them, stay on their own side. In the last case A pairs by key while
    // Q and Z, having different keys, pair by the name Bolt GmbH.
    const std::vector<Case> cases = {
        {"unique keys",
         {{"A", "1", "x"}, {"B", "2", "y"}, {std::nullopt, "3", "z"}, {"C", "4", "w"}},
         {{"b", "2", "y"}, {"A", "5", "x"}, {"D", "6", "v"}},
         false},
        // Three left keys split into parts that add up to the bank's single rows: the
        // review reads the prepared keys and amounts for that.
        {"keys that repeat",
         {{"A", "1", "x"}, {"A", "2", "x"}, {"B", "1", "y"}, {"B", "1", "y"}, {"C", "5", "w"},
          {"C", "5", "w"}, {"", "9", "u"}},
         {{"A", "3", "x"}, {"B", "2", "y"}, {"C", "10", "w"}, {"E", "3", "q"}, {"E", "4", "q"}},
         false},
        {"a name pair",
         {{"A", "1", "Acme Ltd"}, {"Q", "2", "Bolt GmbH"}, {"C", "4", "w"}},
         {{"A", "1", "Acme Ltd"}, {"Z", "2", "Bolt GmbH"}},
         true},
    };
    const std::vector<std::string> cols = {"id", "amt", "name"};
    for (const Case& c : cases) {
        recipe::Json d = {{"keys", {key("id", "id")}}, {"compare", {amount("amt", "amt")}}};
        if (c.fuzzy) d["fuzzy"] = {{"left", "name"}, {"right", "name"}, {"threshold", 80}};
        std::map<std::string, std::vector<std::vector<Cell>>> kept;
        Json kept_summary, kept_review;
        // The run that keeps its inputs must come first, because it fills the values the second
        // run is compared with.
        for (const bool release : {false, true}) {
            // Both tables are loaded again on every pass: the releasing run drops them, and the
            // next case could not start without them.
            const auto l = table("left_raw", cols, c.left);
            const auto r = table("right_raw", cols, c.right);
            const Result res = reconcile(con, l, r, make(d), release);
            for (const auto& [pile, view] : res.tables) {
                const auto rows = con.query("SELECT * FROM " + view).rows();
                if (!release) kept[pile] = rows;
                else EXPECT_EQ(rows, kept[pile]) << c.what << ": " << pile;
            }
            if (!release) {
                kept_summary = res.summary;
                // The review has to be built within the same pass, since it reads tables on the
                // connection that the next run replaces. In the releasing pass this also shows
                // that the trimmed prepared tables still hold all that the review needs.
                kept_review = review::build(res);
            } else {
                EXPECT_EQ(res.summary, kept_summary) << c.what;
                EXPECT_EQ(review::build(res), kept_review) << c.what;
            }
            EXPECT_EQ(con.scalar("SELECT count(*) FROM duckdb_tables() WHERE table_name IN "
                                 "('left_raw', 'right_raw')"),
                      release ? "0" : "2")
                << c.what;
        }
    }
}

}  // namespace
}  // namespace quorvel::engine
