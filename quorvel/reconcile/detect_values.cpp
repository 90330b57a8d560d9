// The second half of detection: once a key is chosen, the rows it pairs show which amount
// and date columns line up.
#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "detect_internal.h"

namespace quorvel::detect {
namespace {

// The names built here are not yet quoted, so callers pass them through q before putting them into
// SQL. build_paired_rows creates the columns and the candidate functions read them back, so both
// must use the same prefixes; a summed amount stacks two, as in sum:la:total.
std::string working(const char* prefix, const std::string& name) {
    return std::string(prefix) + name;
}

// ---- Amounts ---------------------------------------------------------------------------

struct AmountCandidate {
    std::string left;
    std::string right;
    // True when the compared value is the sum over the side's rows that share a key, false when it
    // is the value of the row with the lowest row number.
    bool sum_left = false;
    bool sum_right = false;
    // Share of the checked rows whose two amounts differ by at most 0.01.
    double agree = 0;
    // Share of the checked rows in the largest group that has one and the same difference,
    // counting only rows that do not already agree.
    double constant_difference = 0;
    double constant_ratio = 0;
    // Paired rows where both amounts are present; the three shares above are taken of this number.
    int64_t checked = 0;
    std::string a;  // the working columns of __j compared
    std::string b;

    // The larger of the two and not their sum, because one row can sit in both the largest
    // difference group and the largest ratio group. Neither group holds agreeing rows, which is
    // why choose_amount may add this to agree.
    double pattern() const { return std::max(constant_difference, constant_ratio); }
    int summed() const { return int(sum_left) + int(sum_right); }
};

Json amount_json(const AmountCandidate& c) {
    return {{"left", c.left},
            {"right", c.right},
            {"sum_left", c.sum_left},
            {"sum_right", c.sum_right},
            {"agree", c.agree},
            {"constant_difference", c.constant_difference},
            {"constant_ratio", c.constant_ratio},
            {"checked", c.checked}};
}

// Tries every left amount against every right amount, as single values and as sums, and returns
// the candidates with evidence, best first. It reads __j and the rows-per-ID averages, so
// build_paired_rows must have run before.
std::vector<AmountCandidate> amount_candidates(Connection& con, const PairedValues& v) {
    std::vector<AmountCandidate> tried;
    // With about one row per ID a sum nearly always equals the single value and would only repeat
    // the candidate. A hundred IDs with 103 rows average 1.03, so sums are tried for that side.
    const bool sum_left_too = v.left_rows_per_id > 1.02, sum_right_too = v.right_rows_per_id > 1.02;
    for (const ValueColumn& l : v.left_amounts) {
        for (const ValueColumn& r : v.right_amounts) {
            for (bool sl : {false, true}) {
                if (sl && !sum_left_too) continue;
                for (bool sr : {false, true}) {
                    if (sr && !sum_right_too) continue;
                    const std::string a = working("la:", l.name), b = working("ra:", r.name);
                    tried.push_back({.left = l.name,
                                     .right = r.name,
                                     .sum_left = sl,
                                     .sum_right = sr,
                                     .a = sl ? working("sum:", a) : a,
                                     .b = sr ? working("sum:", b) : b});
                }
            }
        }
    }
    // With no amount column on one side there is nothing to join, and the query below would be
    // only an ORDER BY.
    if (tried.empty()) return {};
    std::vector<std::string> parts;
    for (size_t i = 0; i < tried.size(); ++i) {
        const std::string A = q(tried[i].a), B = q(tried[i].b);
        // Needed for the count of checked rows and for the difference groups: a NULL difference
        // would otherwise form a group of its own.
        const std::string both = A + " IS NOT NULL AND " + B + " IS NOT NULL";
        // Agreeing rows are kept out of the groups, or a difference of 0 and a ratio of 1 would
        // show up as patterns. Pairs 100/102.5 and 200/202.5 share the difference -2.5; pairs
        // 100/120 and 50/60 share the ratio 1.2.
        const std::string apart = "abs(" + A + " - " + B + ") > 0.01";
        parts.push_back("SELECT " + std::to_string(i) + " AS i, count(*) FILTER (WHERE abs(" + A +
                        " - " + B + ") <= 0.01), count(*) FILTER (WHERE " + both +
                        "), (SELECT max(n) FROM (SELECT count(*) AS n FROM __j WHERE " + both +
                        " AND " + apart + " GROUP BY " + A + " - " + B +
                        ")), (SELECT max(n) FROM (SELECT count(*) AS n FROM __j WHERE " + A +
                        " <> 0 AND " + B + " IS NOT NULL AND " + apart + " GROUP BY round(" + B +
                        " / " + A + ", 4))) FROM __j");
    }
    // The order of tried is restored here, since UNION ALL promises none; the stable sort below
    // then settles full ties by it.
    Result r = con.query(join(parts, " UNION ALL ") + " ORDER BY i");
    std::vector<AmountCandidate> out;
    for (idx_t row = 0; row < r.row_count(); ++row) {
        AmountCandidate c = tried[static_cast<size_t>(r.int64(0, row).value_or(0))];
        c.checked = r.int64(2, row).value_or(0);
        // No row has both amounts, so there is nothing to divide by and no evidence for the pair.
        if (c.checked == 0) continue;
        c.agree = share4(ratio(r.int64(1, row).value_or(0), c.checked));
        // The maximum over no groups is NULL, which counts as 0: no row shows a pattern.
        c.constant_difference = share4(ratio(r.int64(3, row).value_or(0), c.checked));
        c.constant_ratio = share4(ratio(r.int64(4, row).value_or(0), c.checked));
        out.push_back(std::move(c));
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const AmountCandidate& x, const AmountCandidate& y) {
                         // Exact agreement outranks any pattern. When both are equal, the reading
                         // with fewer sums wins, so a sum is chosen only where it explains more
                         // rows than the plain value.
                         if (x.agree != y.agree) return x.agree > y.agree;
                         if (x.pattern() != y.pattern()) return x.pattern() > y.pattern();
                         return x.summed() < y.summed();
                     });
    return out;
}

// Two pairs of working columns that hold the same values on nearly every paired row are
// one choice written twice (a column copied under another name), not rivals.
bool same_values(Connection& con, const AmountCandidate& x, const AmountCandidate& y) {
    // IS NOT DISTINCT FROM counts two NULLs as equal, so rows empty in both copies speak for
    // sameness. Of 200 paired rows, 198 equal ones give 0.99 and pass, 197 give 0.985 and do not.
    auto share =
        con.query("SELECT avg(CASE WHEN " + q(x.a) + " IS NOT DISTINCT FROM " + q(y.a) + " AND " +
                  q(x.b) + " IS NOT DISTINCT FROM " + q(y.b) + " THEN 1 ELSE 0 END) FROM __j")
            .real(0, 0);
    return share.value_or(0.0) >= 0.99;
}

// ---- Dates -----------------------------------------------------------------------------

struct DateCandidate {
    std::string left;
    std::string right;
    // Smallest whole-day gap, in either direction, that covers the DATE_WITHIN share of the rows;
    // empty when no gap up to DATE_MAX_DAYS does.
    std::optional<int64_t> tolerance_days;
    // The most common signed distance, right date minus left date: positive when the right one is
    // later.
    int64_t lag_days = 0;
    // Share of the checked rows inside tolerance_days, or inside DATE_MAX_DAYS when there is no
    // tolerance.
    double within = 0;
    int64_t checked = 0;
};

Json date_json(const DateCandidate& c) {
    return {{"left", c.left},
            {"right", c.right},
            {"tolerance_days", c.tolerance_days ? Json(*c.tolerance_days) : Json(nullptr)},
            {"lag_days", c.lag_days},
            {"within", c.within},
            {"checked", c.checked}};
}

std::optional<DateCandidate> date_candidate(Connection& con, const ValueColumn& l,
                                            const ValueColumn& r) {
    const std::string A = q(working("ld:", l.name)), B = q(working("rd:", r.name));
    // One distribution of signed distances gives the lag and, folded, the whole-day gaps.
    Result days =
        con.query("SELECT date_diff('day', " + A + ", " + B + ") AS d, count(*) FROM __j WHERE " +
                  A + " IS NOT NULL AND " + B + " IS NOT NULL GROUP BY d");
    std::map<int64_t, int64_t> gaps;
    int64_t total = 0, lag = 0, lag_count = 0;
    for (idx_t i = 0; i < days.row_count(); ++i) {
        const int64_t d = days.int64(0, i).value_or(0), n = days.int64(1, i).value_or(0);
        // Folding drops the sign: distances of -2 and +2 both add to gap 2.
        gaps[std::abs(d)] += n;
        total += n;
        // Of two lags as common and as near, the earlier one: -1 before +1.
        const bool better =
            n > lag_count || (n == lag_count && (std::abs(d) < std::abs(lag) ||
                                                 (std::abs(d) == std::abs(lag) && d < lag)));
        if (better) {
            lag = d;
            lag_count = n;
        }
    }
    // No paired row has both dates; compare_values drops the empty result.
    if (total == 0) return std::nullopt;
    DateCandidate c{.left = l.name,
                    .right = r.name,
                    .tolerance_days = std::nullopt,
                    .lag_days = lag,
                    .checked = total};
    int64_t running = 0;
    // The map runs from the smallest gap up, so the first one to reach the share is the tightest
    // tolerance. If DATE_WITHIN were 0.8, gaps 0, 1 and 3 with 60, 25 and 15 rows would add up to
    // 60, then 85, and give a tolerance of 1 day and a within of 0.85.
    for (const auto& [g, n] : gaps) {
        if (g > DATE_MAX_DAYS) break;
        running += n;
        if (static_cast<double>(running) >= DATE_WITHIN * static_cast<double>(total)) {
            c.tolerance_days = g;
            break;
        }
    }
    const int64_t reach = c.tolerance_days.value_or(DATE_MAX_DAYS);
    int64_t within = 0;
    for (const auto& [g, n] : gaps)
        if (g <= reach) within += n;
    c.within = share4(ratio(within, total));
    return c;
}

}  // namespace

// Adds one column to a nested SELECT. The inner level does the fast reading and passes the raw
// value on only where that gave NULL and the gate, if there is one, holds; the outer level falls
// back to full_sql for those rows. Both strings gain a leading comma and space, which the caller
// has to cut off.
void add_two_step(TwoStepReading& reading, std::vector<std::string>& taken,
                  const ValueColumn& column, const std::string& outer_name) {
    // taken grows with each call, so the number tried first differs each time. The caller must
    // have listed the real column names in it, or a helper column could hide one of them.
    const std::string fast_name = unused_name(taken, "__f" + std::to_string(taken.size()));
    taken.push_back(fast_name);
    const std::string fast = column.fast + "(" + q(column.name) + ")";
    const std::string gate = column.gate.empty() ? "" : " AND " + column.gate;
    reading.inner += ", " + fast + " AS " + q(fast_name) + ", CASE WHEN " + fast + " IS NULL" +
                     gate + " THEN " + q(column.name) + " END AS " + q(column.name);
    reading.outer +=
        ", coalesce(" + q(fast_name) + ", " + column.full_sql + ") AS " + q(outer_name);
}

void add_two_step(TwoStepReading& reading, std::vector<std::string>& taken,
                  const std::vector<ValueColumn>& columns, const std::string& prefix) {
    for (const ValueColumn& c : columns) add_two_step(reading, taken, c, prefix + c.name);
}

// Builds __pl and __pr, the rows of each side with their key, then __j with one row per key found
// on both sides, and returns the row count of __j. It needs the left sample __sl to exist and
// fills in the rows-per-ID averages that amount_candidates relies on.
int64_t build_paired_rows(Crew& crew, PairedValues& v, const RowNames& rows) {
    std::string left_aggs, right_aggs;
    auto add = [](std::string& aggs, const char* prefix, const std::vector<ValueColumn>& columns,
                  const char* order, bool summed) {
        for (const ValueColumn& c : columns) {
            const std::string name = q(working(prefix, c.name));
            // Reduces a key to one value before the join; otherwise a key with 3 left and 2 right
            // rows would pair up 6 times. For left rows of 40 and 60, la: holds 40 and sum:la:
            // holds 100, so only the sum can match a right amount of 100.
            aggs += ", arg_min(" + name + ", " + order + ") AS " + name;
            if (summed)
                aggs += ", sum(" + name + ") AS " + q(working("sum:", working(prefix, c.name)));
        }
    };
    // Sums are made for amounts in any case, because the rows per ID are still being measured
    // while __j is built.
    add(left_aggs, "la:", v.left_amounts, "__lr", true);
    add(left_aggs, "ld:", v.left_dates, "__lr", false);
    add(right_aggs, "ra:", v.right_amounts, "__rr", true);
    add(right_aggs, "rd:", v.right_dates, "__rr", false);

    // A side's rows with their key value as __k, their row number as `order` and their
    // value columns read, all in the same two steps; `row` is the row number in `from_sql`.
    auto read_side = [&](const std::string& from_sql, const std::string& key,
                         const std::string& row, const char* order,
                         const std::vector<ValueColumn>& amounts,
                         const std::vector<ValueColumn>& dates, const char* amount_prefix,
                         const char* date_prefix) {
        // All real names go in before the first helper name is made, so that none made for the key
        // can clash with a value column added later.
        std::vector<std::string> taken{key, row};
        for (const auto* columns : {&amounts, &dates})
            for (const ValueColumn& c : *columns) taken.push_back(c.name);
        TwoStepReading reading;
        add_two_step(reading, taken, key_column(key, v.normalize), "__k");
        reading.outer += ", " + q(row) + " AS " + order;
        reading.inner += ", " + q(row);
        add_two_step(reading, taken, amounts, amount_prefix);
        add_two_step(reading, taken, dates, date_prefix);
        // substr(2) cuts the comma and space in front of the first column.
        return "(SELECT " + reading.outer.substr(2) + " FROM (SELECT " + reading.inner.substr(2) +
               " FROM " + from_sql + "))";
    };
    const std::string pl = "CREATE OR REPLACE TABLE __pl AS SELECT * FROM " +
                           read_side("__sl", v.left_key, rows.left, "__lr", v.left_amounts,
                                     v.left_dates, "la:", "ld:") +
                           " WHERE __k IS NOT NULL";

    // The right side is the whole table, limited to the IDs of the left sample; the rows
    // that cannot hold one of them go before their key is computed. The IDs are read from
    // the sample itself, so that both sides are built at once.
    const std::string left_ids = "(SELECT __k FROM " + keyed("__sl", {}, v.left_key, v.normalize) +
                                 " WHERE __k IS NOT NULL)";
    // Only these columns of the right table are read, the key first and then the values.
    std::vector<std::string> needed{v.right_key};
    for (const auto* columns : {&v.right_amounts, &v.right_dates})
        for (const ValueColumn& c : *columns) needed.push_back(c.name);
    // The right table may itself have a column called __rr, so the row number gets a free name
    // until the outer SELECT renames it.
    const std::string row = unused_name(needed, "__rr");
    std::string picked;
    for (const auto& name : needed) picked += ", " + q(name);
    const std::string candidates = "(SELECT rowid AS " + q(row) + picked + " FROM " +
                                   q(rows.right) + " WHERE " +
                                   may_hold_key(v.right_key, v.normalize, left_ids) + ")";
    // The filter inside candidates only removes rows that cannot match; this test on the computed
    // key decides, and it drops NULL keys too.
    const std::string pr = "CREATE OR REPLACE TABLE __pr AS SELECT * FROM " +
                           read_side(candidates, v.right_key, row, "__rr", v.right_amounts,
                                     v.right_dates, "ra:", "rd:") +
                           " WHERE __k IN " + left_ids;
    // Both tables must be complete before the next run, whose two tasks read them.
    crew.run({[&](Connection& c) { c.exec(pl); }, [&](Connection& c) { c.exec(pr); }});

    std::optional<double> left_per_id, right_per_id;
    int64_t paired = 0;
    // The tasks write to different variables, so they can run side by side without a lock.
    crew.run({[&](Connection& c) {
                  Result per_id = c.query(
                      "SELECT (SELECT avg(n) FROM (SELECT count(*) AS n FROM __pl GROUP BY __k)), "
                      "(SELECT avg(n) FROM (SELECT count(*) AS n FROM __pr GROUP BY __k))");
                  left_per_id = per_id.real(0, 0);
                  right_per_id = per_id.real(1, 0);
              },
              [&](Connection& c) {
                  // A table made from a query answers with its number of rows.
                  paired = c.query("CREATE OR REPLACE TABLE __j AS SELECT * FROM (SELECT __k" +
                                   left_aggs + " FROM __pl GROUP BY __k) a JOIN (SELECT __k" +
                                   right_aggs + " FROM __pr GROUP BY __k) b USING (__k)")
                               .int64(0, 0)
                               .value_or(0);
              }});
    // A side without rows has no average; 1.0 then keeps its sums from being tried.
    v.left_rows_per_id = left_per_id.value_or(1.0);
    v.right_rows_per_id = right_per_id.value_or(1.0);
    return paired;
}

namespace {

// Expects the candidates best first. A strong best without a rival is written as the answer, a
// weak one without a rival only as a question, and with a rival both are written, so the user can
// confirm the preset choice.
void choose_amount(Crew& crew, const std::vector<AmountCandidate>& c, Json& result) {
    for (size_t i = 0; i < c.size() && i < 5; ++i)
        result["candidates"]["amount"].push_back(amount_json(c[i]));
    if (c.empty()) return;
    const AmountCandidate& best = c[0];
    std::optional<size_t> rival;
    for (size_t i = 1; i < c.size(); ++i) {
        // The same two columns with other sums are another reading of the best pair, not a rival
        // to it.
        if (c[i].left == best.left && c[i].right == best.right) continue;
        // If AMOUNT_LEAD were 0.05, a best of 0.97 would be contested by a candidate at 0.93 but
        // not by one at 0.91.
        if (c[i].agree > best.agree - AMOUNT_LEAD) {
            bool same = false;
            crew.run({[&](Connection& con) { same = same_values(con, best, c[i]); }});
            if (!same) rival = i;
            break;
        }
    }
    // The two shares cover separate rows, so they add up: 0.70 agreeing and 0.25 off by one fixed
    // amount explain 0.95 of the rows.
    const bool strong = best.agree >= AMOUNT_AGREE || best.agree + best.pattern() >= AMOUNT_PATTERN;
    if (strong || rival) {
        result["amount"] = {{"left", best.left},
                            {"right", best.right},
                            {"agree", best.agree},
                            {"constant_difference", best.constant_difference},
                            {"constant_ratio", best.constant_ratio}};
        result["sum_left"] = best.sum_left;
        result["sum_right"] = best.sum_right;
    }
    if (!strong || rival) {
        Json options = Json::array({amount_json(best)});
        if (rival) options.push_back(amount_json(c[*rival]));
        result["questions"].push_back({{"field", "amount"}, {"options", options}});
    }
}

void choose_date(std::vector<DateCandidate> c, Json& result) {
    std::stable_sort(c.begin(), c.end(), [](const DateCandidate& x, const DateCandidate& y) {
        // Pairs with a tolerance come first, then those covering more rows, then those with the
        // tighter tolerance. The last test sees two tolerances or none, so its fallback of 0 only
        // produces a tie.
        if (x.tolerance_days.has_value() != y.tolerance_days.has_value())
            return x.tolerance_days.has_value();
        if (x.within != y.within) return x.within > y.within;
        return x.tolerance_days.value_or(0) < y.tolerance_days.value_or(0);
    });
    for (size_t i = 0; i < c.size() && i < 5; ++i)
        result["candidates"]["date"].push_back(date_json(c[i]));
    // Without a tolerance no date is set and no question is asked; the pair shows up only among
    // the candidates.
    if (!c.empty() && c[0].tolerance_days) result["date"] = date_json(c[0]);
}

}  // namespace

// Runs the amount comparison and one task per pair of date columns over __j, then writes the
// choices into result. build_paired_rows must have filled __j and v first.
void compare_values(Crew& crew, const PairedValues& v, Json& result) {
    std::vector<AmountCandidate> amounts;
    // One slot per date pair, sized up front, so each task writes its own element and the vector
    // never moves. With 3 right dates, left 1 and right 2 go to slot 5.
    std::vector<std::optional<DateCandidate>> dates(v.left_dates.size() * v.right_dates.size());
    std::vector<Crew::Task> tasks{[&](Connection& c) { amounts = amount_candidates(c, v); }};
    for (size_t i = 0; i < v.left_dates.size(); ++i) {
        for (size_t j = 0; j < v.right_dates.size(); ++j) {
            // i and j are copied because the loops have moved on by the time the task runs; the
            // rest outlives crew.run and is taken by reference.
            tasks.push_back([&, i, j](Connection& c) {
                dates[i * v.right_dates.size() + j] =
                    date_candidate(c, v.left_dates[i], v.right_dates[j]);
            });
        }
    }
    crew.run(tasks);
    choose_amount(crew, amounts, result);
    std::vector<DateCandidate> found;
    // Slots are read in column order, not in the order the tasks ended, so ties in choose_date
    // come out the same on each run.
    for (auto& d : dates)
        if (d) found.push_back(std::move(*d));
    choose_date(std::move(found), result);
}

}  // namespace quorvel::detect
