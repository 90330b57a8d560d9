/*
 * Holds the command's limits in one process-wide variable, prints repeated warnings once and works
 * out the computer's memory from its page count and page size.
 */
#include "isolate.h"

#include <unistd.h>

#include <iostream>
#include <set>

namespace quorvel::isolate {

namespace {
Limits limits;
}

void configure(std::optional<double> memory_mb, std::optional<double> minutes) {
    // An omitted value overwrites any earlier limit with 0.
    limits.memory_mb = memory_mb.value_or(0);
    limits.minutes = minutes.value_or(0);
}

Limits active() { return limits; }
std::optional<double> remaining_s() { return std::nullopt; }
void check_time() {}
void check_deadline() {}
void raise_if_expired(const DuckError&) {}
void arm(Connection&) {}

void warn_once(const std::string& text) {
    static std::set<std::string> printed;
    // insert reports whether the text was new, so a repeated one is dropped.
    if (printed.insert(text).second) std::cerr << text << '\n';
}

std::optional<uint64_t> physical_memory_bytes() {
    long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || size <= 0) return std::nullopt;
    return static_cast<uint64_t>(pages) * static_cast<uint64_t>(size);
}

int worker_main() { return 2; }

}  // namespace quorvel::isolate
