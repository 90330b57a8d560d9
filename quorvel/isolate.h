// Reading in a child process with memory and time limits, and the command's clock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "duck.h"

namespace quorvel::isolate {

// The limits fixed for a command; 0 switches one off.
struct Limits {
    double memory_mb = 0;
    double minutes = 0;
};

// Called once before a command that reads files: fixes the limits, starts the clock.
void configure(std::optional<double> memory_mb, std::optional<double> minutes);
// The fixed limits (the defaults when nothing was configured).
Limits active();
// Seconds left of the time limit, never negative; nullopt without a limit.
std::optional<double> remaining_s();
// Raise the time stop when no time is left.
void check_time();
// The same, but only in a process whose command set limits.
void check_deadline();
// For handlers of DuckDB errors: after the deadline, DuckDB's interruption is the
// time stop, never a database failure.
void raise_if_expired(const DuckError& error);
// Interrupt the connection's queries from the deadline on.
void arm(Connection& con);
// Print a warning line on stderr once per process.
void warn_once(const std::string& text);
// The computer's memory, or nullopt when unknown.
std::optional<uint64_t> physical_memory_bytes();
// The worker's whole life, entered when the first argument is "--read-worker".
int worker_main();

}  // namespace quorvel::isolate
