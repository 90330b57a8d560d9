// What the reconciliation costs over the bare minimum: two generated tables paired by
// key with one amount and one date comparison, against a plain DuckDB script that
// normalises the keys (letters and digits of any script, upper-cased), parses the amount, joins and
// counts the piles. Usage: bench_reconcile_bench [rows] [rounds]   (defaults: 1,000,000 per
// side, 3 rounds)
//
// With --profile it instead reconciles two files as bench/run.sh does (same recipe) and
// writes their results, in this process, and tells where the statements spent the time:
//   bench_reconcile_bench --profile LEFT RIGHT OUT [csv|xlsx|parquet] [top] [explain]
// prints the seconds of loading, reconciling and writing, the number of statements each
// phase ran, and the `top` slowest statements (default 25) with their first characters;
// with "explain", also DuckDB's profile of the slowest one after loading, run again.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <map>
#include <string>
#include <vector>

#include "duck.h"
#include "engine.h"
#include "export.h"
#include "load.h"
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

struct Statement {
    std::string phase;
    std::string sql;
    double seconds;
};

int profile(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr,
                     "usage: bench_reconcile_bench --profile LEFT RIGHT OUT [format] [top]\n");
        return 2;
    }
    const std::string format = argc > 5 ? argv[5] : "csv";
    const size_t top = argc > 6 ? std::strtoul(argv[6], nullptr, 10) : 25;
    const bool explain = argc > 7 && std::strcmp(argv[7], "explain") == 0;
    std::vector<Statement> seen;
    std::string phase = "load";
    quorvel::set_statement_observer([&](std::string_view sql, double seconds) {
        seen.push_back({phase, std::string(sql), seconds});
    });
    std::map<std::string, double> took;
    quorvel::Database db(
        {{"autoinstall_known_extensions", "false"}, {"autoload_known_extensions", "false"}});
    Connection con(db);
    auto start = Clock::now();
    const auto left = quorvel::load::load_table_local(con, argv[2], "left_raw");
    const auto right = quorvel::load::load_table_local(con, argv[3], "right_raw");
    took["load"] = since(start);
    const auto recipe = quorvel::recipe::Recipe::from_dict(
        {{"name", "bench"},
         {"keys", {{{"left", "Order ID"}, {"right", "Referenz"}, {"normalize", "alnum_nozero"}}}},
         {"compare",
          {{{"left", "Net Payout"}, {"right", "Betrag"}, {"type", "amount"}},
           {{"left", "Payout Date"},
            {"right", "Buchungstag"},
            {"type", "date"},
            {"tolerance_days", 3}}}},
         {"decimal_right", "comma"},
         {"dayfirst_right", "yes"},
         {"left_label", "Marketplace"},
         {"right_label", "Bank"}});
    phase = "reconcile";
    start = Clock::now();
    // As `run` does: the loaded tables go once the reconciliation no longer reads them.
    auto result = quorvel::engine::reconcile(con, left, right, recipe, true);
    took["reconcile"] = since(start);
    phase = "export";
    start = Clock::now();
    quorvel::exporter::write_results(result, argv[4], format);
    took["export"] = since(start);
    quorvel::set_statement_observer({});

    std::map<std::string, std::pair<int, double>> per_phase;
    for (const auto& s : seen) {
        per_phase[s.phase].first += 1;
        per_phase[s.phase].second += s.seconds;
    }
    for (const char* name : {"load", "reconcile", "export"}) {
        std::printf("%-10s %7.2f s, %3d statements taking %.2f s\n", name, took[name],
                    per_phase[name].first, per_phase[name].second);
    }
    std::sort(seen.begin(), seen.end(),
              [](const Statement& a, const Statement& b) { return a.seconds > b.seconds; });
    for (size_t i = 0; i < seen.size() && i < top; ++i) {
        std::string text = seen[i].sql.substr(0, 150);
        std::replace(text.begin(), text.end(), '\n', ' ');
        std::printf("%7.3f s  %-9s %s\n", seen[i].seconds, seen[i].phase.c_str(), text.c_str());
    }
    const auto slowest = std::find_if(seen.begin(), seen.end(),
                                      [](const Statement& s) { return s.phase != "load"; });
    if (explain && slowest != seen.end()) {
        // The slowest statement after loading once more, with DuckDB's account of its
        // operators. It replaces what it made with the same again.
        // A COPY's file may be gone with the staging folder: its query is what costs.
        std::string sql = slowest->sql;
        if (const size_t to = sql.rfind(") TO ");
            sql.starts_with("COPY (") && to != std::string::npos)
            sql = sql.substr(6, to - 6);
        quorvel::Result plan = con.query("EXPLAIN ANALYZE " + sql);
        for (idx_t row = 0; row < plan.row_count(); ++row)
            std::printf("%s\n", plan.text(1, row).value_or("").c_str());
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--profile") == 0) {
        try {
            return profile(argc, argv);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
    }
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
    for (int round = 0; round < rounds; ++round)
        std::printf("  round %d: bare %.2f s, reconcile %.2f s\n", round + 1, bare[round],
                    engine[round]);
    std::printf("bare DuckDB: %.2f s (%s)\n", median(bare), bare_counts.c_str());
    std::printf("reconcile:   %.2f s (%s)\n", median(engine), engine_counts.c_str());
    std::printf("ratio: %.2fx (target: within 2.5x)\n", median(engine) / median(bare));
    return 0;
}
