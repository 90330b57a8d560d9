// The floor a reconciliation can approach: DuckDB alone reads both files as text,
// normalises the keys, parses one amount per side, joins on the key and writes the four
// piles as CSV. Nothing else: no date, no pairing of repeated keys (a repeated key simply
// joins more than once), no row order, no checks, no review, no report.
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
        // Keys: letters and digits only, lower case, leading zeros of the digits dropped.
        con.exec(
            "CREATE MACRO norm_key(k) AS nullif(regexp_replace(regexp_replace(lower(k), "
            "'[^a-z0-9]', '', 'g'), '(^|[a-z])0+([0-9])', '\\1\\2', 'g'), '')");
        con.exec(
            "CREATE TABLE l AS SELECT norm_key(\"Order ID\") AS __k, "
            "TRY_CAST(\"Net Payout\" AS DECIMAL(18,4)) AS __a, * FROM read_csv(" +
            lit(argv[1]) + ", all_varchar=true)");
        con.exec(
            "CREATE TABLE r AS SELECT norm_key(Referenz) AS __k, "
            "TRY_CAST(replace(replace(Betrag, '.', ''), ',', '.') AS DECIMAL(18,4)) AS __a, "
            "* FROM read_csv(" +
            lit(argv[2]) + ", all_varchar=true)");
        auto copy = [&](const std::string& select, const char* file) {
            con.exec("COPY (" + select + ") TO " + lit((out / file).string()) +
                     " (HEADER, DELIMITER ',')");
        };
        const std::string paired = "SELECT l.*, r.* FROM l JOIN r USING (__k) WHERE ";
        const std::string agree = "abs(coalesce(l.__a, 0) - coalesce(r.__a, 0)) <= 0.01";
        copy(paired + agree, "matched.csv");
        copy(paired + "NOT (" + agree + ")", "different.csv");
        // A row without a key never joins, so it lands here.
        copy("SELECT l.* FROM l ANTI JOIN r ON l.__k = r.__k", "left_only.csv");
        copy("SELECT r.* FROM r ANTI JOIN l ON r.__k = l.__k", "right_only.csv");
        std::chrono::duration<double> took = clock::now() - start;
        std::cout << "seconds " << took.count() << "\n";
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
}
