// Deflates a sheet's XML as the pile writer does (independent pieces of about a chunk's
// XML, each ended by a sync flush) at every ISA-L level, on one thread and on several,
// and prints the time and the deflated size of each.
//
//   bench_xlsx_deflate SHEET_XML [PIECE_BYTES] [THREADS]   (defaults: 1000000, 4)
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "zip_writer.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_xlsx_deflate SHEET_XML [PIECE_BYTES] [THREADS]\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string xml = text.str();
    const size_t piece = argc > 2 ? std::stoul(argv[2]) : 1000000;
    const int threads = argc > 3 ? std::stoi(argv[3]) : 4;
    std::vector<std::string_view> pieces;
    for (size_t at = 0; at < xml.size(); at += piece)
        pieces.push_back(std::string_view(xml).substr(at, piece));
    std::printf("%zu bytes of XML in %zu pieces\n", xml.size(), pieces.size());
    for (int level = 0; level <= 3; ++level) {
        for (int t : {1, threads}) {
            std::vector<std::string> out(pieces.size());
            std::atomic<size_t> next{0};
            const auto start = std::chrono::steady_clock::now();
            std::vector<std::thread> pool;
            for (int k = 0; k < t; ++k)
                pool.emplace_back([&] {
                    for (size_t i; (i = next++) < pieces.size();)
                        quorvel::exporter::deflate_append(pieces[i], false, level, out[i]);
                });
            for (std::thread& thread : pool) thread.join();
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            size_t total = 0;
            for (const std::string& o : out) total += o.size();
            std::printf("level %d, %2d thread(s): %6.3f s, %10zu bytes (%.1f %% of the XML)\n",
                        level, t, seconds, total, 100.0 * static_cast<double>(total) / xml.size());
        }
    }
}
