// The floor a reconciliation can approach: DuckDB alone reads both files as text,
// normalises the keys, parses one amount and one date per side, joins, and writes the
// four piles as CSV. No checks, no review, no report.
//   bench_bare_run PAYOUTS BANK OUT_DIR THREADS
#include <chrono>
#include <filesystem>
#include <iostream>
#include <string>

#include "duck.h"

int main(int argc, char** argv) {
    if (argc != 5) {
        std::cerr << "usage: bench_bare_run PAYOUTS BANK OUT_DIR THREADS\n";
        return 2;
    }
    using clock = std::chrono::steady_clock;
    using quorvel::lit;
    const std::filesystem::path out = argv[3];
    try {
        std::filesystem::create_directories(out);
        quorvel::Database db;
        quorvel::Connection con(db);
        con.exec("SET threads = " + std::to_string(std::stoi(argv[4])));
        auto start = clock::now();
        con.exec("CREATE TABLE l_raw AS SELECT * FROM read_csv(" + lit(argv[1]) +
                 ", all_varchar=true)");
        con.exec("CREATE TABLE r_raw AS SELECT * FROM read_csv(" + lit(argv[2]) +
                 ", all_varchar=true)");
        // Keys: letters and digits only, lower case, leading zeros of the digits dropped.
        con.exec(
            "CREATE MACRO norm_key(k) AS nullif(regexp_replace(regexp_replace(lower(k), "
            "'[^a-z0-9]', '', 'g'), '(^|[a-z])0+([0-9])', '\\1\\2', 'g'), '')");
        auto prepare = [&](const char* name, const char* raw, const char* key_col,
                           const char* amount_sql, const char* date_sql) {
            con.exec(std::string("CREATE TABLE ") + name + " AS SELECT rowid + 1 AS __row, " +
                     "norm_key(" + key_col + ") AS __k, " + amount_sql + " AS __a0, " + date_sql +
                     " AS __d0, * FROM " + raw);
        };
        prepare("l", "l_raw", "\"Order ID\"", "TRY_CAST(\"Net Payout\" AS DECIMAL(18,4))",
                "TRY_CAST(\"Payout Date\" AS DATE)");
        prepare("r", "r_raw", "Referenz",
                "TRY_CAST(replace(replace(Betrag, '.', ''), ',', '.') AS DECIMAL(18,4))",
                "try_strptime(Buchungstag, '%d.%m.%Y')::DATE");
        con.exec(
            "CREATE TABLE pairs AS SELECT l.__row AS lrow, r.__row AS rrow, "
            "abs(coalesce(l.__a0, 0) - coalesce(r.__a0, 0)) <= 0.01 AND "
            "abs(date_diff('day', l.__d0, r.__d0)) <= 3 AS ok "
            "FROM (SELECT *, row_number() OVER (PARTITION BY __k ORDER BY __row) AS n FROM l "
            "WHERE __k IS NOT NULL) l JOIN (SELECT *, row_number() OVER (PARTITION BY __k "
            "ORDER BY __row) AS n FROM r WHERE __k IS NOT NULL) r USING (__k, n)");
        auto copy = [&](const std::string& select, const char* file) {
            con.exec("COPY (" + select + ") TO " + lit((out / file).string()) +
                     " (HEADER, DELIMITER ',')");
        };
        const std::string paired =
            "SELECT l.*, r.* FROM pairs p JOIN l ON l.__row = p.lrow JOIN r ON r.__row = p.rrow ";
        copy(paired + "WHERE p.ok ORDER BY l.__row", "matched.csv");
        copy(paired + "WHERE NOT p.ok ORDER BY l.__row", "different.csv");
        copy("SELECT * FROM l ANTI JOIN pairs p ON l.__row = p.lrow ORDER BY __row",
             "left_only.csv");
        copy("SELECT * FROM r ANTI JOIN pairs p ON r.__row = p.rrow ORDER BY __row",
             "right_only.csv");
        std::chrono::duration<double> took = clock::now() - start;
        std::cout << "seconds " << took.count() << "\n";
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
}
