// Reading in a child process with memory and time limits, and the command's clock.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>

#include "arrow_ipc.h"
#include "duck.h"
#include "errors.h"

namespace quorvel::isolate {

constexpr const char* WORKER_FLAG = "--read-worker";
constexpr int EXIT_MEMORY = 5;
constexpr int EXIT_TIME = 6;
constexpr int64_t DEFAULT_MEMORY_FLOOR_MB = 4096;
constexpr double DEFAULT_MINUTES = 60;
constexpr int64_t MAX_MEMORY_MB = 16777216;
constexpr double MAX_MINUTES = 525600;
constexpr int64_t MIN_MEMORY_MB = 4096;
constexpr int64_t OVERHEAD_MB = 1024;
constexpr int64_t OVERHEAD_PER_CORE_MB = 80;
constexpr const char* SPILL_PARENT = "15GiB";
constexpr const char* SPILL_WORKER = "5GiB";
constexpr int MEMORY_EXIT = 75;
constexpr int TIME_EXIT = 76;
constexpr double WORKER_GRACE_S = 5.0;

// The limits fixed for a command; 0 switches one off.
struct Limits {
    double memory_mb = 0;
    double minutes = 0;
};

// The worker died without reporting; the text is one sentence for people.
class WorkerRefused : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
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

// The stops of the limits, for a file being read (its name) or for the whole run.
LimitStop time_stop(const std::optional<std::string>& file = std::nullopt);
LimitStop memory_stop(const std::optional<std::string>& file = std::nullopt);

// One read in a worker. The first line is there once worker_stream returns; when it
// describes a table, the stream follows. Destroying the read stops the worker and
// removes its folder.
class WorkerRead {
  public:
    ~WorkerRead();
    WorkerRead(const WorkerRead&) = delete;
    WorkerRead& operator=(const WorkerRead&) = delete;

    const nlohmann::json& first_line() const { return first_line_; }
    arrow_ipc::Source& stream() { return *source_; }
    // After the stream was read to its end: the worker must exit cleanly.
    void finish();
    // When reading the stream failed: a worker that was stopped or died turns the
    // failure into the limit stop or WorkerRefused; otherwise `failure` travels on.
    [[noreturn]] void fail(std::exception_ptr failure);

  private:
    friend std::unique_ptr<WorkerRead> worker_stream(const std::filesystem::path&,
                                                     const std::map<std::string, std::string>&,
                                                     const Limits&);
    WorkerRead() = default;
    [[noreturn]] void died();
    std::optional<int> wait_exit(double seconds);
    void stop_watch();

    std::string name_;
    std::filesystem::path folder_;
    Limits limits_;
    pid_t pid_ = -1;
    std::optional<int> status_;  // as waitpid reports it
    int stdin_fd_ = -1, stdout_fd_ = -1;
    std::unique_ptr<arrow_ipc::FdSource> source_;
    nlohmann::json first_line_;
    std::shared_ptr<struct Watch> watch_;
};

// Starts a worker for `path` with the DuckDB `settings` (memory_limit,
// max_temp_directory_size) and the limits, and reads its first line.
std::unique_ptr<WorkerRead> worker_stream(const std::filesystem::path& path,
                                          const std::map<std::string, std::string>& settings,
                                          const Limits& limits);

// The program started as the worker; by default this process's own executable. Test
// programs that are not the engine name the engine here.
void set_worker_program(const std::filesystem::path& program);

// The worker's whole life, entered when the first argument is "--read-worker".
int worker_main();

}  // namespace quorvel::isolate
