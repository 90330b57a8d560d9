// How much reading amounts and dates costs over a plain cast: one amount column and one
// date column of a generated table, style detection plus the parse, against a bare
// TRY_CAST of the same columns; the parse once on every row and once, as the
// reconciliation does it, on each distinct text. Usage: bench_parse_bench [rows]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "amount.h"
#include "dates.h"
#include "duck.h"

namespace {

using quorvel::Connection;

double seconds_of(Connection& con, const std::string& sql) {
    const auto start = std::chrono::steady_clock::now();
    con.exec(sql);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Amounts in the comma style with thousands separators and a few negatives and
// currency signs; dates day-first with slashes, as a European bank export writes them.
void make_input(Connection& con, long rows) {
    con.exec(
        "CREATE OR REPLACE TABLE raw AS SELECT "
        "CASE WHEN i % 10 = 0 THEN '(' || replace(format('{:,}', i % 100000), ',', '.') || ',' || "
        "lpad(CAST(i % 100 AS VARCHAR), 2, '0') || ')' "
        "WHEN i % 10 = 1 THEN replace(format('{:,}', i % 100000), ',', '.') || ',' || "
        "lpad(CAST(i % 100 AS VARCHAR), 2, '0') || ' €' "
        "ELSE replace(format('{:,}', i % 1000000), ',', '.') || ',' || "
        "lpad(CAST(i % 100 AS VARCHAR), 2, '0') END AS amount, "
        "strftime(DATE '2020-01-01' + CAST(i % 2000 AS INTEGER), '%d/%m/%Y') AS booked "
        "FROM range(" +
        std::to_string(rows) + ") t(i)");
}

}  // namespace

int main(int argc, char** argv) {
    const long rows = argc > 1 ? std::atol(argv[1]) : 5000000;
    quorvel::Database db;
    Connection con(db);
    con.exec(quorvel::amount::macros());
    make_input(con, rows);

    // The machine may be shared, so each side keeps its best of a few rounds.
    double bare = 1e300, parsed = 1e300, looked_up = 1e300;
    quorvel::amount::Style amount_style;
    quorvel::dates::Style date_style;
    for (int round = 0; round < 3; ++round) {
        bare = std::min(bare, seconds_of(con,
                                         "CREATE OR REPLACE TABLE bare AS SELECT TRY_CAST(amount "
                                         "AS DECIMAL(18,4)) AS a, TRY_CAST(booked AS DATE) AS d "
                                         "FROM raw"));
        const auto start = std::chrono::steady_clock::now();
        amount_style = quorvel::amount::amount_style(con, "raw", "amount");
        date_style = quorvel::dates::detect_style(con, "raw", "booked");
        con.exec("CREATE OR REPLACE TABLE parsed AS SELECT " +
                 quorvel::amount::parse_expr(amount_style.style, "amount") + " AS __a0, " +
                 quorvel::dates::date_expr("booked", date_style.dayfirst, date_style.serial) +
                 " AS __d0 FROM raw");
        parsed = std::min(
            parsed,
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());

        // As the reconciliation reads them: each distinct text parsed once, joined back.
        const auto again = std::chrono::steady_clock::now();
        amount_style = quorvel::amount::amount_style(con, "raw", "amount");
        date_style = quorvel::dates::detect_style(con, "raw", "booked");
        con.exec(
            "CREATE OR REPLACE TABLE looked_up AS SELECT a.p AS __a0, d.p AS __d0 FROM raw "
            "LEFT JOIN (SELECT w, " +
            quorvel::amount::parse_expr(amount_style.style, "w") +
            " AS p FROM (SELECT DISTINCT amount AS w FROM raw WHERE amount IS NOT NULL)) a "
            "ON raw.amount = a.w LEFT JOIN (SELECT w, " +
            quorvel::dates::date_expr("w", date_style.dayfirst, date_style.serial) +
            " AS p FROM (SELECT DISTINCT booked AS w FROM raw WHERE booked IS NOT NULL)) d "
            "ON raw.booked = d.w");
        looked_up = std::min(
            looked_up,
            std::chrono::duration<double>(std::chrono::steady_clock::now() - again).count());
    }

    const auto unread = con.scalar(
        "SELECT count(*) FILTER (WHERE __a0 IS NULL) + count(*) FILTER (WHERE __d0 IS NULL) "
        "FROM parsed");
    std::printf("rows %ld, amount style %s, day-first %s, unreadable cells %s\n", rows,
                amount_style.style == quorvel::amount::DecimalStyle::comma ? "comma" : "dot",
                date_style.dayfirst ? "yes" : "no", unread.value_or("?").c_str());
    std::printf("bare TRY_CAST  %.3f s\n", bare);
    std::printf("detect + parse %.3f s\n", parsed);
    std::printf("ratio          %.2fx\n", parsed / bare);
    std::printf("detect + parse of distinct values %.3f s, ratio %.2fx\n", looked_up,
                looked_up / bare);
    return 0;
}
