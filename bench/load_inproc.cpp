// One file loaded either through the read worker, as every engine command loads it, or
// by the reader alone in this process: what isolating a read costs.
//   bench_load_inproc FILE worker|local
// Both ways use the connection settings an engine command gets and DuckDB's own thread
// count, so the caller fixes the threads of every process with the CPU affinity. Prints
// the rows, the seconds of the load, and the peak resident memory of this process and of
// the worker.
#include <sys/resource.h>

#include <chrono>
#include <cstring>
#include <iostream>
#include <string>

#include "command_limits.h"
#include "duck.h"
#include "isolate.h"
#include "load.h"
#include "read_worker.h"
#include "session.h"

namespace {

long peak_mb(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_maxrss / 1024;
}

}  // namespace

int main(int argc, char** argv) {
    namespace isolate = quorvel::isolate;
    namespace limits = quorvel::limits;
    // The worker is this program started again, so both ways run the same reader.
    if (argc >= 2 && std::strcmp(argv[1], isolate::WORKER_FLAG) == 0) return isolate::worker_main();
    const std::string mode = argc == 3 ? argv[2] : "";
    if (mode != "worker" && mode != "local") {
        std::cerr << "usage: bench_load_inproc FILE worker|local\n";
        return 2;
    }
    using clock = std::chrono::steady_clock;
    try {
        limits::configure(std::nullopt, std::nullopt);
        const auto tmp = quorvel::session::home() / "tmp";
        quorvel::Database db(
            {{"autoinstall_known_extensions", "false"}, {"autoload_known_extensions", "false"}});
        quorvel::Connection con(db);
        con.exec("SET temp_directory = " + quorvel::lit(tmp.string()));
        if (auto limit = quorvel::limits::default_memory_limit(0, limits::physical_memory_bytes()))
            con.exec("SET memory_limit = " + quorvel::lit(*limit));
        const std::string threads = con.scalar("SELECT current_setting('threads')").value_or("?");
        auto start = clock::now();
        quorvel::load::TableInfo info = mode == "worker"
                                            ? quorvel::isolate::load_table(con, argv[1], "t")
                                            : quorvel::load::load_table_local(con, argv[1], "t");
        std::chrono::duration<double> took = clock::now() - start;
        std::cout << "rows " << info.rows << " seconds " << took.count() << " threads " << threads
                  << " self_mb " << peak_mb(RUSAGE_SELF) << " worker_mb "
                  << peak_mb(RUSAGE_CHILDREN) << "\n";
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
}
