#include "isolate.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "command_limits.h"
#include "dev_overrides.h"
#include "errors.h"
#include "i18n.h"
#include "posix.h"
#include "read_worker.h"
#include "session.h"

extern char** environ;

namespace quorvel::isolate {

using Clock = std::chrono::steady_clock;

// The worker's parent side keeps its watch here, shared with the watch thread.
struct Watch {
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;
    bool reaped = false;
    bool killed_for_time = false;
    std::thread thread;
};

namespace {

constexpr double POLL_S = 0.25;
constexpr size_t MAX_FIRST_LINE_BYTES = 64u << 20;
constexpr double MIN_READ_TIME_S = 0.001;
constexpr double FINISH_WAIT_S = 30, KILL_WAIT_S = 10, FAIL_WAIT_S = 2;

std::filesystem::path& worker_program() {
    static std::filesystem::path program = "/proc/self/exe";
    return program;
}

int cores() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return static_cast<int>(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)));
}

void sleep_s(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(std::max(0.0, seconds)));
}

// Descriptors 0 to 2 may be closed in the engine (the desktop closes its stdin); a new
// descriptor must never land there, or the worker's standard streams get crossed.
int above_standard(int fd) {
    if (fd < 0 || fd > 2) return fd;
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    ::close(fd);
    return moved;
}

FileSystemError system_failure(const std::string& what) {
    return FileSystemError(what + ": " + std::strerror(errno));
}

std::string tail_of(const std::filesystem::path& file, size_t bytes) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return {};
    in.seekg(0, std::ios::end);
    auto size = static_cast<size_t>(std::max<std::streamoff>(0, in.tellg()));
    in.seekg(static_cast<std::streamoff>(size > bytes ? size - bytes : 0));
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool blank(const std::string& text) {
    return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

}  // namespace

void set_worker_program(const std::filesystem::path& program) {
    worker_program() = program;
}

// ---- the parent's side of a read ----

std::unique_ptr<WorkerRead> worker_stream(const std::filesystem::path& path,
                                          const std::map<std::string, std::string>& settings,
                                          const limits::Limits& limits) {
    limits::check_time();
    std::unique_ptr<WorkerRead> read(new WorkerRead);
    read->name_ = path.filename().string();
    read->limits_ = limits;
    read->watch_ = std::make_shared<Watch>();
    read->folder_ = session::make_folder("read-", session::home() / "tmp");

    int pair[2], out[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        throw system_failure("couldn't start the file reader");
    posix::Fd parent_in(above_standard(pair[0])), child_in(above_standard(pair[1]));
    // The stream is tens of megabytes, and a local socket carries it in about two thirds
    // of the time a pipe takes. Larger buffers are best effort; the system may cap them.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, out) != 0)
        throw system_failure("couldn't start the file reader");
    posix::Fd parent_out(above_standard(out[0])), child_out(above_standard(out[1]));
    const int buffer_bytes = 4 << 20;
    setsockopt(child_out.get(), SOL_SOCKET, SO_SNDBUF, &buffer_bytes, sizeof buffer_bytes);
    setsockopt(parent_out.get(), SOL_SOCKET, SO_RCVBUF, &buffer_bytes, sizeof buffer_bytes);
    posix::Fd child_err(
        above_standard(::open((read->folder_ / "stderr.txt").c_str(),
                              O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600)));
    if (parent_in.get() < 0 || child_in.get() < 0 || parent_out.get() < 0 || child_out.get() < 0 ||
        child_err.get() < 0)
        throw system_failure("couldn't start the file reader");

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, child_in.get(), 0);
    posix_spawn_file_actions_adddup2(&actions, child_out.get(), 1);
    posix_spawn_file_actions_adddup2(&actions, child_err.get(), 2);
    posix_spawn_file_actions_addchdir_np(&actions, read->folder_.c_str());
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    const std::string program = worker_program().string();
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(WORKER_FLAG), nullptr};
    pid_t pid;
    int spawned = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) {
        errno = spawned;
        throw system_failure("couldn't start the file reader");
    }
    read->pid_ = pid;
    // Only the worker may hold its ends, or its exit would never show as end of stream.
    child_in.reset();
    child_out.reset();
    child_err.reset();
    read->stdin_fd_ = parent_in.release();
    read->stdout_fd_ = parent_out.release();

    // A command that reaches its deadline between the time check and this line still has
    // a limit: 0 would tell the worker and the watch that there is none.
    const double time_s =
        limits.minutes > 0
            ? std::max(MIN_READ_TIME_S, limits::remaining_s().value_or(limits.minutes * 60))
            : 0;
    const auto memory_mb = static_cast<int64_t>(limits.memory_mb);
    nlohmann::json request = {
        {"path", path.string()},
        {"time_s", time_s},
        {"memory_mb", memory_mb},
        {"address_mb",
         memory_mb > 0 ? memory_mb + OVERHEAD_MB + OVERHEAD_PER_CORE_MB * cores() : 0},
        {"settings", settings},
        {"spill", read->folder_.string()},
        {"parent_pid", static_cast<int64_t>(getpid())},
        {"lang", i18n::lang()},
    };
    // The line is small; a worker that is already gone shows up as a missing first line.
    // stdin stays open: its closing tells the worker that the parent is gone.
    std::string line = request.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace) + "\n";
    for (size_t sent = 0; sent < line.size();) {
        ssize_t n = send(read->stdin_fd_, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
    }

    read->watch_->thread = std::thread([watch = read->watch_, pid, time_s, started = Clock::now()] {
        std::unique_lock lock(watch->mutex);
        while (!watch->stop && !watch->reaped) {
            siginfo_t info{};
            if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
                info.si_pid != 0)
                return;
            if (time_s > 0 &&
                std::chrono::duration<double>(Clock::now() - started).count() >= time_s) {
                watch->killed_for_time = true;
                kill(pid, SIGKILL);
                return;
            }
            watch->wake.wait_for(lock, std::chrono::duration<double>(POLL_S));
        }
    });

    read->source_ = std::make_unique<arrow_ipc::FdSource>(read->stdout_fd_);
    std::optional<std::string> first;
    try {
        first = read->source_->read_line(MAX_FIRST_LINE_BYTES);
    } catch (const arrow_ipc::StreamError&) {
        read->died();
    }
    if (!first) read->died();
    read->first_line_ = nlohmann::json::parse(*first, nullptr, false);
    const auto& head = read->first_line_;
    if (!head.is_object() || !(head.contains("ok") || head.contains("error"))) read->died();
    if (head.contains("limit_failed") && head["limit_failed"].is_string()) {
        limits::warn_once(
            i18n::tr("Quorvel could not put a memory limit on the file reader on this computer "
                     "({detail}); the time limit still applies.",
                     {{"detail", head["limit_failed"].get<std::string>().substr(0, 200)}}));
    }
    if (head.contains("error") && head["error"].is_object() &&
        head["error"].value("kind", "") == "memory")
        throw limits::memory_stop_at(read->name_, static_cast<int64_t>(limits.memory_mb));
    return read;
}

std::optional<int> WorkerRead::wait_exit(double seconds) {
    const auto until = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                          std::chrono::duration<double>(seconds));
    while (!status_) {
        {
            // Reaping and the watch's kill share one lock, so a kill never reaches a
            // process id that was already given back to the system.
            std::lock_guard lock(watch_->mutex);
            int status = 0;
            pid_t done = waitpid(pid_, &status, WNOHANG);
            if (done == pid_ || (done < 0 && errno == ECHILD)) {
                status_ = done == pid_ ? status : 0;
                watch_->reaped = true;
            }
        }
        if (status_ || Clock::now() >= until) break;
        sleep_s(0.01);
    }
    if (!status_) return std::nullopt;
    if (WIFEXITED(*status_)) return WEXITSTATUS(*status_);
    return WIFSIGNALED(*status_) ? -WTERMSIG(*status_) : -1;
}

void WorkerRead::stop_watch() {
    if (!watch_) return;
    {
        std::lock_guard lock(watch_->mutex);
        watch_->stop = true;
    }
    watch_->wake.notify_all();
    if (watch_->thread.joinable()) watch_->thread.join();
}

void WorkerRead::died() {
    std::optional<int> code = wait_exit(KILL_WAIT_S);
    if (!code) {
        stop_watch();
        kill(pid_, SIGKILL);
        code = wait_exit(KILL_WAIT_S);
    }
    bool killed_for_time;
    {
        std::lock_guard lock(watch_->mutex);
        killed_for_time = watch_->killed_for_time;
    }
    const int exit_code = code.value_or(-SIGKILL);
    const bool signalled = status_ && WIFSIGNALED(*status_);
    if (killed_for_time || (exit_code == TIME_EXIT && limits_.minutes > 0))
        throw limits::time_stop_at(name_, limits_.minutes);
    if (limits_.memory_mb > 0 && (exit_code == MEMORY_EXIT || signalled))
        throw limits::memory_stop_at(name_, static_cast<int64_t>(limits_.memory_mb));
    throw WorkerRefused(
        i18n::tr("Couldn't read {name}: the reader stopped unexpectedly (exit code {code}). "
                 "Quorvel did not open it.",
                 {{"name", name_}, {"code", std::to_string(exit_code)}}));
}

void WorkerRead::finish() {
    std::optional<int> code = wait_exit(FINISH_WAIT_S);
    if (code != 0) died();
}

void WorkerRead::fail(std::exception_ptr failure) {
    std::optional<int> code = wait_exit(FAIL_WAIT_S);
    bool killed_for_time;
    {
        std::lock_guard lock(watch_->mutex);
        killed_for_time = watch_->killed_for_time;
    }
    if (killed_for_time || (code && *code != 0)) died();
    std::rethrow_exception(failure);
}

WorkerRead::~WorkerRead() {
    if (pid_ > 0) {
        stop_watch();
        if (!wait_exit(0)) {
            kill(pid_, SIGKILL);
            wait_exit(KILL_WAIT_S);
        }
    }
    source_.reset();
    if (stdin_fd_ >= 0) ::close(stdin_fd_);
    if (stdout_fd_ >= 0) ::close(stdout_fd_);
    if (folder_.empty()) return;
    const char* debug = std::getenv("QUORVEL_DEBUG");
    if (debug && *debug) {
        std::string tail = tail_of(folder_ / "stderr.txt", 2000);
        if (!blank(tail)) std::cerr << tail << (tail.back() == '\n' ? "" : "\n");
    }
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
}

// ---- a file read through the worker ----

namespace {

namespace fs = std::filesystem;

void drop_quietly(Connection& con, const std::string& name) {
    try {
        con.exec("DROP TABLE IF EXISTS " + q(name));
    } catch (const DuckError&) {
        // The failure that brought us here is the one to report.
    }
}

// "2.8 GiB", "512MB", "5GiB": a number, an optional space, K/M/G/T, an optional i, B.
std::optional<double> size_mb(std::string_view text) {
    size_t i = 0;
    bool digits = false, point = false;
    while (i < text.size() && ((text[i] >= '0' && text[i] <= '9') || (text[i] == '.' && !point))) {
        if (text[i] == '.')
            point = true;
        else
            digits = true;
        ++i;
    }
    if (!digits) return std::nullopt;
    double number = std::stod(std::string(text.substr(0, i)));
    if (i < text.size() && text[i] == ' ') ++i;
    if (i >= text.size()) return std::nullopt;
    static const std::map<char, double> factor = {
        {'K', 1.0 / 1024}, {'M', 1}, {'G', 1024}, {'T', 1048576}};
    auto unit = factor.find(text[i++]);
    if (unit == factor.end()) return std::nullopt;
    if (i < text.size() && text[i] == 'i') ++i;
    if (i + 1 != text.size() || text[i] != 'B') return std::nullopt;
    return std::floor(number * unit->second);
}

}  // namespace

load::TableInfo load_table(Connection& con, const fs::path& path, const std::string& name) {
    const fs::path real = load::check_input(path);
    const limits::Limits limits = limits::active();
    const auto settings_list = worker_settings(con, limits.memory_mb);
    const std::map<std::string, std::string> settings(settings_list.begin(), settings_list.end());
    const std::string file = real.filename().string();
    auto refused = [&](int code) {
        return LoadError(
            i18n::tr("Couldn't read {name}: the reader stopped unexpectedly (exit code "
                     "{code}). Quorvel did not open it.",
                     {{"name", file}, {"code", std::to_string(code)}}));
    };
    try {
        auto read = worker_stream(real, settings, limits);
        const nlohmann::json& head = read->first_line();
        if (head.contains("error")) {
            const nlohmann::json& error = head["error"];
            const std::string kind = error.is_object() ? error.value("kind", "") : "";
            const std::string message = error.is_object() ? error.value("message", "") : "";
            if (kind == "load") throw LoadError(message);
            if (kind == "os") throw FileSystemError(message);
            if (kind == "duckdb") throw DuckError(message, DUCKDB_ERROR_INVALID_INPUT);
            throw std::runtime_error(message);
        }
        const nlohmann::json& ok = head["ok"];
        try {
            con.exec("SET preserve_insertion_order = true");
            arrow_ipc::StreamReader reader(read->stream());
            arrow_ipc::read_into_table(con, name, reader);
        } catch (...) {
            read->fail(std::current_exception());
        }
        read->finish();
        load::TableInfo info;
        info.name = name;
        info.path = real;
        info.columns = ok.value("columns", std::vector<std::string>{});
        info.header_line = ok.value("header_line", int64_t{1});
        info.rows = ok.value("rows", int64_t{-1});
        if (ok.contains("delimiter") && ok["delimiter"].is_string() &&
            ok["delimiter"].get<std::string>().size() == 1)
            info.delimiter = ok["delimiter"].get<std::string>()[0];
        info.notes = ok.value("notes", std::vector<std::string>{});
        // A table that arrived short is a reader that crashed, not a smaller file.
        if (con.scalar("SELECT count(*) FROM " + q(name)) != std::to_string(info.rows))
            throw refused(0);
        return info;
    } catch (const WorkerRefused& e) {
        drop_quietly(con, name);
        throw LoadError(e.what());
    } catch (const arrow_ipc::StreamError&) {
        drop_quietly(con, name);
        throw refused(0);
    } catch (const nlohmann::json::exception&) {
        drop_quietly(con, name);
        throw refused(0);
    } catch (...) {
        drop_quietly(con, name);
        throw;
    }
}

std::vector<std::pair<std::string, std::string>> worker_settings(Connection& con,
                                                                 double memory_mb) {
    std::map<std::string, std::string> kept;
    for (const char* setting : {"memory_limit", "max_temp_directory_size"}) {
        try {
            Prepared statement = con.prepare("SELECT current_setting(?)");
            statement.bind(1, std::string_view(setting));
            std::optional<std::string> value = statement.execute().text(0, 0);
            if (value && size_mb(*value)) kept[setting] = *value;
        } catch (const DuckError&) {
            // A setting this DuckDB cannot report is left at the worker's default.
        }
    }
    auto spill = kept.find("max_temp_directory_size");
    if (spill == kept.end() || *size_mb(spill->second) > *size_mb(limits::SPILL_WORKER))
        kept["max_temp_directory_size"] = limits::SPILL_WORKER;
    if (memory_mb > 0) {
        constexpr double UNKNOWN_MB = 1073741824;
        auto memory = kept.find("memory_limit");
        double caller = memory == kept.end() ? UNKNOWN_MB : *size_mb(memory->second);
        double share = std::max(256.0, std::floor(memory_mb / 3));
        kept["memory_limit"] = std::to_string(static_cast<int64_t>(std::min(caller, share))) + "MB";
    }
    return {kept.begin(), kept.end()};
}

}  // namespace quorvel::isolate
