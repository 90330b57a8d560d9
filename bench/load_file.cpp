// The engine's loading of one file (sniffing, header, read as text, through the read worker).
//   bench_load_file FILE THREADS
#include <chrono>
#include <cstring>
#include <iostream>
#include <string>

#include "duck.h"
#include "isolate.h"
#include "load.h"
#include "read_worker.h"

int main(int argc, char** argv) {
    // load_table reads in a worker, which is this program started again.
    if (argc >= 2 && std::strcmp(argv[1], quorvel::isolate::WORKER_FLAG) == 0)
        return quorvel::isolate::worker_main();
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
        quorvel::load::TableInfo info = quorvel::isolate::load_table(con, argv[1], "t");
        std::chrono::duration<double> took = clock::now() - start;
        std::cout << "rows " << info.rows << " seconds " << took.count() << "\n";
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
}
