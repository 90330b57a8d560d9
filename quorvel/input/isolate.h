// The parent's side of a read: the file is read in a child process (the read worker)
// under the command's memory and time limits, and its table arrives as an Arrow stream.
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
#include <utility>
#include <vector>

#include "arrow_ipc.h"
#include "command_limits.h"
#include "duck.h"
#include "errors.h"
#include "load.h"

namespace quorvel::isolate {

// How a worker reports a limit through its exit code, when it cannot write a line.
constexpr int MEMORY_EXIT = 75;
constexpr int TIME_EXIT = 76;
// A worker's memory on top of its DuckDB limit: the libraries, and each core's share.
constexpr int64_t OVERHEAD_MB = 1024;
constexpr int64_t OVERHEAD_PER_CORE_MB = 80;
// A worker outlives its time limit by this much before it stops itself.
constexpr double WORKER_GRACE_S = 5.0;

// The worker died without reporting; the text is one sentence for people.
class WorkerRefused : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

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
                                                     const limits::Limits&);
    WorkerRead() = default;
    [[noreturn]] void died();
    std::optional<int> wait_exit(double seconds);
    void stop_watch();

    std::string name_;
    std::filesystem::path folder_;
    limits::Limits limits_;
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
                                          const limits::Limits& limits);

// The program started as the worker; by default this process's own executable. Test
// programs that are not the engine name the engine here.
void set_worker_program(const std::filesystem::path& program);

// Loads `path` into table `name` of `con` through the read worker. After any failure
// no table `name` is left behind.
load::TableInfo load_table(Connection& con, const std::filesystem::path& path,
                           const std::string& name);

// The DuckDB settings a read worker's own connection gets, taken from `con`'s:
// `memory_limit` (capped by the worker's share of `memory_mb`, 0 meaning no limit) and
// `max_temp_directory_size` (at most "5GiB"), as (name, value) pairs.
std::vector<std::pair<std::string, std::string>> worker_settings(Connection& con, double memory_mb);

}  // namespace quorvel::isolate
