// The command's clock and its limits: the memory and time figures a command fixes
// once, the deadline that follows from them, and the stops raised when one is passed.
// Every long task checks the deadline here; the read worker gets its share of both.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "duck.h"
#include "errors.h"

namespace quorvel::limits {

constexpr int64_t DEFAULT_MEMORY_FLOOR_MB = 4096;
constexpr double DEFAULT_MINUTES = 60;
constexpr int64_t MAX_MEMORY_MB = 16777216;
constexpr int64_t MAX_MINUTES = 525600;
constexpr int64_t MIN_MEMORY_MB = 4096;
// Upper bound of the default memory limit, in MB.
constexpr int64_t SPILL_ABOVE_MB = 3072;
// The least default database limit, in MB, physical memory permitting.
constexpr int64_t SMALL_DATABASE_MB = 1536;
// The most DuckDB may write into its temp folder, in the engine and in a read worker.
constexpr const char* SPILL_PARENT = "15GiB";
constexpr const char* SPILL_WORKER = "5GiB";

// The limits fixed for a command; 0 switches one off.
struct Limits {
    int64_t memory_mb = 0;  // whole megabytes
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
// Print a warning line ("warning: " and the text) on stderr once per process.
void warn_once(const std::string& text);
// The computer's memory, or nullopt when unknown.
std::optional<uint64_t> physical_memory_bytes();
// The cores this process may run on (its CPU affinity), at least 1. DuckDB starts a
// thread for every core of the computer, however few the process is given.
int usable_cores();
// Threads for the engine's database with inputs of this many bytes (0: not known): one
// for every 4 MiB of input, at least 2, at most usable_cores(); all of them when unknown.
int database_threads(uint64_t input_bytes);
// The memory limit without a configured one: half the computer's memory, at least
// DEFAULT_MEMORY_FLOOR_MB.
int64_t default_memory_mb();

// The stop of the command's time limit, for a file being read (its name) or for the whole
// run.
LimitStop time_stop(const std::optional<std::string>& file = std::nullopt);
// The stops for limits of the caller's own: a read's, which its worker was started with.
LimitStop time_stop_at(const std::optional<std::string>& file, double minutes);
LimitStop memory_stop_at(const std::optional<std::string>& file, int64_t mb);

// A stop for memory that no limit of Quorvel's set: the computer had no more to give.
LimitStop computer_memory_stop(const std::optional<std::string>& file);
// A stop for the database's own memory limit that the person set with --memory-limit
// (`typed`, as parse_memory gives it back): that option is the one to raise.
LimitStop database_memory_stop(const std::optional<std::string>& file, const std::string& typed);

// The database memory limit the person typed for this command, if any; a read worker's
// database gets it too, and a stop it causes names it.
void note_typed_database_limit(const std::optional<std::string>& typed);
std::optional<std::string> typed_database_limit();

// A DuckDB memory limit as typed ("1500 mb" -> "1500mb"); anything that is not a positive
// number of MB, GB, MiB or GiB throws UsageError. Strict, since it ends up in a SET.
std::string parse_memory(std::string_view text);

// About six times the input, never under 1.5 GB, over 3 GB or over 60% of the physical
// memory; nullopt when the physical memory is unknown (DuckDB keeps its own default).
std::optional<std::string> default_memory_limit(uint64_t input_bytes,
                                                std::optional<uint64_t> physical_bytes);

// The engine's own database limit within default_memory_limit (the figure the engine
// as a whole keeps to): two thirds of it, never under 1.5 GB or over the whole. What the
// engine holds outside DuckDB's count (query results, the writers' buffers, what the
// allocator keeps) grew to about a third of the database's figure on large inputs; a
// database given the whole limit took the engine 3.6 GB under 3 GB at four million rows
// a side. Nullopt when the physical memory is unknown.
std::optional<std::string> default_database_limit(uint64_t input_bytes,
                                                  std::optional<uint64_t> physical_bytes);

// DuckDB's Parquet writer holds buffers for every column at once, about 1.5 MB each, so
// a copy of a wide table needs a database limit above the default: the figure in MB
// ("3000MB") when `columns` need more than 1.5 GB, at most 60% of the physical memory
// and at most the command's memory limit (`memory_mb`, 0 = none); else nullopt.
std::optional<std::string> wide_write_memory_limit(size_t columns,
                                                   std::optional<uint64_t> physical_bytes,
                                                   double memory_mb);

}  // namespace quorvel::limits
