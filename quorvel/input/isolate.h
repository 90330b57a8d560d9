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

    // Reads the first line when that was not done yet and copies the announced table
    // into `name` of `con`; the worker is gone when this returns. After any failure no
    // table `name` is left behind.
    load::TableInfo import(Connection& con, const std::string& name);
    // The same without the progress of the read, which the caller reports.
    load::TableInfo copy_into(Connection& con, const std::string& name);
    // Kills the worker; safe from another thread while the stream is being read, which
    // then fails.
    void stop();
    // The bytes the worker has read so far, of the file's size, for the progress of a
    // read; nullopt when the system does not say.
    static std::optional<std::pair<int64_t, int64_t>> bytes_read(pid_t pid, int64_t size);
    pid_t pid() const { return pid_; }

  private:
    friend std::unique_ptr<WorkerRead> start_worker(const std::filesystem::path&,
                                                    const std::map<std::string, std::string>&,
                                                    const limits::Limits&, std::optional<int64_t>,
                                                    std::optional<int>);
    friend std::unique_ptr<WorkerRead> worker_stream(const std::filesystem::path&,
                                                     const std::map<std::string, std::string>&,
                                                     const limits::Limits&);
    WorkerRead() = default;
    // Reads and checks the first line: a worker that died, or one out of memory, ends
    // here with WorkerRefused or the limit stop.
    void read_head();
    // The line after a stream that counts its rows at the end: {"rows": N}, or
    // {"again": true} when the read starts over; anything else is a StreamError.
    nlohmann::json read_tail();
    [[noreturn]] void died();
    std::optional<int> wait_exit(double seconds);
    void stop_watch();

    std::string name_;
    std::filesystem::path path_;
    std::map<std::string, std::string> settings_;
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
// max_temp_directory_size) and the limits; its first line is read later. A worker that
// reads beside another gets `share_mb` of the memory limit for its memory watch; its
// address space stays that of the whole limit, which DuckDB needs to start at all; it
// reads on at most `cores` threads, its part of the cores.
std::unique_ptr<WorkerRead> start_worker(const std::filesystem::path& path,
                                         const std::map<std::string, std::string>& settings,
                                         const limits::Limits& limits,
                                         std::optional<int64_t> share_mb = std::nullopt,
                                         std::optional<int> cores = std::nullopt);

// The same, and reads its first line.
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

// One file and the table it is loaded into.
struct TableFile {
    std::filesystem::path path;
    std::string table;
};

// Loads each file into its table as load_table does. The files are read by workers
// that run side by side and copied in side by side, each on a connection of its own;
// failures and progress come in the files' order, as if they were read one by one.
std::vector<load::TableInfo> load_tables(Connection& con, const std::vector<TableFile>& files);

// Reads started before the connection they go into exists, so that the workers read
// while the engine opens its database. The paths are checked first (LoadError). Workers
// that read side by side share the memory limit; one that needs more than its share is
// read again alone, with the whole limit, once the others are done.
class PendingReads {
  public:
    explicit PendingReads(std::vector<TableFile> files);
    PendingReads(std::vector<TableFile> files,
                 std::optional<std::map<std::string, std::string>> settings);
    ~PendingReads();
    PendingReads(PendingReads&&) noexcept;
    PendingReads(const PendingReads&) = delete;
    PendingReads& operator=(const PendingReads&) = delete;
    // Loads every file into its table of `con`, as load_table does.
    std::vector<load::TableInfo> import(Connection& con);

  private:
    std::vector<load::TableInfo> import_side_by_side(Connection& con);
    bool shared() const { return reads_.size() > 1; }

    std::vector<TableFile> files_;
    std::vector<std::filesystem::path> real_;
    limits::Limits limits_;
    std::map<std::string, std::string> settings_;
    // The worker settings and the memory watch of a worker that reads beside others.
    std::map<std::string, std::string> shared_settings_;
    std::optional<int64_t> share_mb_;
    std::vector<std::unique_ptr<WorkerRead>> reads_;
};

// The DuckDB settings a read worker's own connection gets, taken from `con`'s:
// `memory_limit` (capped by the worker's share of `memory_mb`, 0 meaning no limit) and
// `max_temp_directory_size` (at most "5GiB"), as (name, value) pairs.
std::vector<std::pair<std::string, std::string>> worker_settings(Connection& con, double memory_mb);
// The same from the caller's spill cap, when known.
std::vector<std::pair<std::string, std::string>> worker_settings(
    const std::optional<std::string>& spill_cap, double memory_mb);

}  // namespace quorvel::isolate
