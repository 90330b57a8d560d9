// Name matching without amounts: 20,000 × 20,000 names of up to 30 characters at a
// threshold of 60, all searched exhaustively. Prints comparisons per second in total and
// per core. Optional arguments: rows per side, threshold.
#include <sched.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "fuzzy.h"

namespace {

// Builds a name of exactly 6 to 30 characters: syllables are added until the target is reached,
// then the excess is cut, so a name may end in part of a syllable.
std::string random_name(std::mt19937& rng) {
    static const char* syllables[] = {"ka",  "lo",  "mi",   "ne",  "ru", "sa",  "to",  "vi",
                                      "ber", "son", "gmbh", "ltd", "co", "and", "ing", "ma"};
    size_t target = 6 + rng() % 25;
    std::string name;
    while (name.size() < target) {
        // A space is followed at once by a syllable and is not tried on an empty name, so names
        // have no leading or double spaces.
        if (!name.empty() && rng() % 3 == 0) name += ' ';
        name += syllables[rng() % 16];
    }
    return name.substr(0, target);
}

}  // namespace

int main(int argc, char** argv) {
    size_t rows = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 20000;
    double threshold = argc > 2 ? std::strtod(argv[2], nullptr) : 60;
    // The fixed seed repeats the same names on every run, and since left and right names are drawn
    // in turn, a larger run begins with those of a smaller one.
    std::mt19937 rng(1);
    std::vector<int64_t> lrow, rrow, lamt(rows, 0), ramt(rows, 0);
    std::vector<std::string> lname, rname;
    for (size_t i = 0; i < rows; ++i) {
        lrow.push_back(int64_t(i + 1));
        rrow.push_back(int64_t(i + 1));
        lname.push_back(random_name(rng));
        rname.push_back(random_name(rng));
    }
    cpu_set_t set;
    CPU_ZERO(&set);
    // Counts the cores this process may use, not those of the machine, so a run pinned to 4
    // divides by 4.
    int cores = sched_getaffinity(0, sizeof(set), &set) == 0 ? CPU_COUNT(&set) : 1;

    quorvel::fuzzy::SearchStats stats;
    auto start = std::chrono::steady_clock::now();
    auto pairs =
        quorvel::fuzzy::match_arrays(lrow, lname, lamt, rrow, rname, ramt, threshold,
                                     quorvel::Decimal(), quorvel::Decimal(), false, &stats);
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The full cross product, not a count kept by the search: 20,000 rows a side make 400 million,
    // which in 2 s on 4 cores is 200 million a second, 50 million per core.
    double comparisons = double(rows) * double(rows);
    std::printf("%zu x %zu names, threshold %.0f, %s search\n", rows, rows, threshold,
                stats.indexed ? "indexed" : "exhaustive");
    std::printf("pairs: %zu, time: %.3f s, cores: %d\n", pairs.size(), seconds, cores);
    std::printf("comparisons per second: %.1f million total, %.1f million per core\n",
                comparisons / seconds / 1e6, comparisons / seconds / 1e6 / cores);
    return 0;
}
