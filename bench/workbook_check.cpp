// Times the workbook pre-read check alone on one file, in this process, so that its share
// of a whole `inspect` can be reported:
//   quick   the check as the engine runs it (the strict scanner, expat where it gives up);
//   expat   the check with expat alone, as it ran before the strict scanner;
//   unpack  only the unpacking of every part the check reads (ISA-L, as the engine unpacks),
//           which the reader repeats;
//   zlib    the same unpacking through libzip and zlib alone, as it was before ISA-L.
//
//   bench_workbook_check FILE.xlsx [quick|expat|unpack|zlib]
#include "workbook_check.h"

#include <fcntl.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

namespace wb = quorvel::load::workbook;

int main(int argc, char** argv) {
    const char* mode = argc == 3 ? argv[2] : "quick";
    if (argc < 2 || argc > 3 ||
        (std::strcmp(mode, "quick") && std::strcmp(mode, "expat") && std::strcmp(mode, "unpack") &&
         std::strcmp(mode, "zlib"))) {
        std::fprintf(stderr, "usage: bench_workbook_check FILE.xlsx [quick|expat|unpack|zlib]\n");
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    wb::Zip zip(::open(argv[1], O_RDONLY | O_CLOEXEC));
    if (!zip.ok()) return 1;
    if (std::strcmp(mode, "zlib") == 0) {
        std::string buffer(wb::XL_READ_BLOCK, '\0');
        for (int64_t i = 0; i < zip.count(); ++i) {
            zip_file_t* file = zip_fopen_index(zip.get(), static_cast<zip_uint64_t>(i), 0);
            if (!file) continue;
            while (zip_fread(file, buffer.data(), buffer.size()) > 0) {
            }
            zip_fclose(file);
        }
    } else if (std::strcmp(mode, "unpack") == 0) {
        for (int64_t i = 0; i < zip.count(); ++i)
            zip.for_each_block(i, wb::XL_READ_BLOCK, [](std::string_view) { return true; });
    } else {
        wb::check_xlsx_limits(
            zip, "bench.xlsx", nullptr,
            std::strcmp(mode, "expat") == 0 ? wb::CheckScanner::expat : wb::CheckScanner::quick);
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf("%.3f\n", took.count());
    return 0;
}
