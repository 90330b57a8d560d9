// Times the workbook pre-read check alone on one file, in this process, so that its share
// of a whole `inspect` can be reported.
//
//   bench_workbook_check FILE.xlsx
#include "workbook_check.h"

#include <fcntl.h>

#include <chrono>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_workbook_check FILE.xlsx\n");
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    quorvel::load::workbook::Zip zip(::open(argv[1], O_RDONLY | O_CLOEXEC));
    if (!zip.ok()) return 1;
    quorvel::load::workbook::check_xlsx_limits(zip, "bench.xlsx");
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf("%.3f\n", took.count());
    return 0;
}
