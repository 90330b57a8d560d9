// DuckDB's own reading of a CSV file as text, with nothing around it: the floor that
// loading a file can approach.
//   bench_bare_read FILE THREADS
#include <chrono>
#include <iostream>
#include <string>

#include "duck.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: bench_bare_read FILE THREADS\n";
        return 2;
    }
    using clock = std::chrono::steady_clock;
    try {
        quorvel::Database db;
        quorvel::Connection con(db);
        con.exec("SET threads = " + std::to_string(std::stoi(argv[2])));
        auto start = clock::now();
        con.exec("CREATE TABLE t AS SELECT * FROM read_csv(" + quorvel::lit(argv[1]) +
                 ", all_varchar=true)");
        auto rows = con.scalar("SELECT count(*) FROM t").value_or("0");
        std::chrono::duration<double> took = clock::now() - start;
        std::cout << "rows " << rows << " seconds " << took.count() << "\n";
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
}
