// What the reconciliation costs over the bare minimum: two generated tables paired by
// key with one amount and one date comparison, against a plain DuckDB script that
// normalises the keys (letters and digits of any script, upper-cased), parses the amount, joins and
// counts the piles. Usage: bench_reconcile_bench [rows] [rounds]   (defaults: 1,000,000 per
// side, 3 rounds)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "duck.h"
#include "engine.h"
#include "recipe.h"

namespace {

using quorvel::Connection;

using Clock = std::chrono::steady_clock;

double since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Payouts and a bank export of the same orders: the bank writes the order number in
// lower case with a space, drops every 50th order, adds a cent to every 97th amount and
// books every 13th a day later.
void make_input(Connection& con, long rows) {
    const std::string n = std::to_string(rows);
    con.exec(
        "CREATE OR REPLACE TABLE left_raw AS SELECT 'ORD-' || lpad(CAST(i AS VARCHAR), 8, "
        "'0') AS \"Order\", format('{:.2f}', (i % 100000) / 100.0) AS \"Amount\", "
        "strftime(DATE '2024-01-01' + CAST(i % 365 AS INTEGER), '%Y-%m-%d') AS \"Date\", "
        "'shop ' || (i % 1000) AS \"Note\" FROM range(" +
        n + ") t(i)");
    con.exec(
        "CREATE OR REPLACE TABLE right_raw AS SELECT 'ord ' || lpad(CAST(i AS VARCHAR), 8, "
        "'0') AS \"Reference\", format('{:.2f}', (i % 100000) / 100.0 + CASE WHEN i % 97 = 0 "
        "THEN 0.01 ELSE 0 END) AS \"Value\", strftime(DATE '2024-01-01' + CAST(i % 365 + "
        "CASE WHEN i % 13 = 0 THEN 1 ELSE 0 END AS INTEGER), '%d.%m.%Y') AS \"Booked\" FROM "
        "range(" +
        n + ") t(i) WHERE i % 50 <> 0");
}

quorvel::load::TableInfo info_of(Connection& con, const std::string& name) {
    quorvel::load::TableInfo info;
    info.name = name;
    info.rows = std::stoll(*con.scalar("SELECT count(*) FROM " + quorvel::q(name)));
    quorvel::Result cols = con.query("SELECT * FROM " + quorvel::q(name) + " LIMIT 0");
    for (idx_t c = 0; c < cols.column_count(); ++c) info.columns.push_back(cols.column_name(c));
    return info;
}

double run_engine(Connection& con, std::string& counts) {
    const auto recipe = quorvel::recipe::Recipe::from_dict(
        {{"name", "bench"},
         {"keys", {{{"left", "Order"}, {"right", "Reference"}}}},
         {"compare",
          {{{"left", "Amount"}, {"right", "Value"}, {"type", "amount"}, {"tolerance", 0}},
           {{"left", "Date"}, {"right", "Booked"}, {"type", "date"}, {"tolerance_days", 0}}}}});
    const auto left = info_of(con, "left_raw");
    const auto right = info_of(con, "right_raw");
    const auto start = Clock::now();
    const auto result = quorvel::engine::reconcile(con, left, right, recipe);
    const double took = since(start);
    counts = "matched " + result.summary["matched"].dump() + ", different " +
             result.summary["different"].dump() + ", left only " +
             result.summary["left_only"].dump() + ", right only " +
             result.summary["right_only"].dump();
    return took;
}

double run_bare(Connection& con, std::string& counts) {
    const auto start = Clock::now();
    con.exec(
        "CREATE OR REPLACE TEMP TABLE bl AS SELECT rowid + 1 AS n, "
        "upper(regexp_replace(nfc_normalize("
        "\"Order\"), '[^\\p{L}\\p{M}\\p{N}]', '', 'g')) AS k, TRY_CAST(\"Amount\" AS "
        "DECIMAL(18,4)) AS a, "
        "TRY_CAST(\"Date\" AS DATE) AS d FROM left_raw");
    con.exec(
        "CREATE OR REPLACE TEMP TABLE br AS SELECT rowid + 1 AS n, "
        "upper(regexp_replace(nfc_normalize("
        "\"Reference\"), '[^\\p{L}\\p{M}\\p{N}]', '', 'g')) AS k, TRY_CAST(\"Value\" AS "
        "DECIMAL(18,4)) AS a, "
        "strptime(\"Booked\", '%d.%m.%Y')::DATE AS d FROM right_raw");
    con.exec(
        "CREATE OR REPLACE TEMP TABLE bj AS SELECT l.n AS ln, r.n AS rn, l.a = r.a AND l.d = r.d "
        "AS ok FROM bl l JOIN br r ON l.k = r.k");
    quorvel::Result r = con.query(
        "SELECT (SELECT count(*) FILTER (WHERE ok) FROM bj), (SELECT count(*) FILTER (WHERE NOT "
        "ok) FROM bj), (SELECT count(*) FROM bl ANTI JOIN bj ON bl.n = bj.ln), (SELECT count(*) "
        "FROM br ANTI JOIN bj ON br.n = bj.rn)");
    const double took = since(start);
    counts = "matched " + r.text(0, 0).value_or("?") + ", different " + r.text(1, 0).value_or("?") +
             ", left only " + r.text(2, 0).value_or("?") + ", right only " +
             r.text(3, 0).value_or("?");
    return took;
}

}  // namespace

int main(int argc, char** argv) {
    const long rows = argc > 1 ? std::atol(argv[1]) : 1000000;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    quorvel::Database db;
    Connection con(db);
    make_input(con, rows);

    // Rounds alternate the two, so that a busy moment of the machine weighs on both; the
    // medians are compared.
    std::string bare_counts, engine_counts;
    std::vector<double> bare, engine;
    for (int round = 0; round < rounds; ++round) {
        bare.push_back(run_bare(con, bare_counts));
        engine.push_back(run_engine(con, engine_counts));
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    std::printf("rows per side: %ld, median of %d rounds\n", rows, rounds);
    std::printf("bare DuckDB: %.2f s (%s)\n", median(bare), bare_counts.c_str());
    std::printf("reconcile:   %.2f s (%s)\n", median(engine), engine_counts.c_str());
    std::printf("ratio: %.2fx (target: within 2.5x)\n", median(engine) / median(bare));
    return 0;
}
