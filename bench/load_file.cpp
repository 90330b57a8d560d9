// The engine's loading of one file (sniffing, header, read as text) in this process.
//   bench_load_file FILE THREADS
#include <chrono>
#include <iostream>
#include <string>

#include "duck.h"
#include "load.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: bench_load_file FILE THREADS\n";
        return 2;
    }
    using clock = std::chrono::steady_clock;
    try {
        quorvel::Database db;
        quorvel::Connection con(db);
        con.exec("SET threads = " + std::to_string(std::stoi(argv[2])));
        auto start = clock::now();
        quorvel::load::TableInfo info = quorvel::load::load_table(con, argv[1], "t");
        std::chrono::duration<double> took = clock::now() - start;
        std::cout << "rows " << info.rows << " seconds " << took.count() << "\n";
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
}
