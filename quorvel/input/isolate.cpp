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

#include <algorithm>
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
#include <numeric>
#include <set>
#include <thread>

#include "command_limits.h"
#include "errors.h"
#include "i18n.h"
#include "posix.h"
#include "progress.h"
#include "read_worker.h"
#include "session.h"

extern char** environ;

namespace quorvel::isolate {

using Clock = std::chrono::steady_clock;

std::optional<double> size_mb(std::string_view text);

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

bool utf8_valid(std::string_view text) {
    nlohmann::json probe = std::string(text);
    try {
        (void)probe.dump();
        return true;
    } catch (const nlohmann::json::type_error&) {
        return false;
    }
}

std::string to_hex(std::string_view bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) out += {digits[b >> 4], digits[b & 15]};
    return out;
}

// Signals that come from outside the reader (a person, the system's out-of-memory
// killer) rather than from a fault in it.
bool sent_from_outside(int signal) {
    return signal == SIGKILL || signal == SIGTERM || signal == SIGINT || signal == SIGHUP;
}

std::string signal_name(int signal) {
    static const std::map<int, const char*> names = {
        {SIGKILL, "SIGKILL"}, {SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"},
        {SIGHUP, "SIGHUP"},   {SIGSEGV, "SIGSEGV"}, {SIGABRT, "SIGABRT"},
        {SIGBUS, "SIGBUS"},   {SIGILL, "SIGILL"},   {SIGFPE, "SIGFPE"}};
    auto found = names.find(signal);
    return found != names.end() ? found->second : "signal " + std::to_string(signal);
}

bool blank(const std::string& text) {
    return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

// Which limit a worker that ran out of memory met: the database limit the person typed
// (when it was the one the worker's database had), the command's memory limit, or,
// with neither, the computer's own memory.
LimitStop memory_stop_of(const std::string& name, const limits::Limits& limits,
                         const std::map<std::string, std::string>& settings, bool database) {
    const auto typed = limits::typed_database_limit();
    auto given = settings.find("memory_limit");
    if (database && typed && given != settings.end() && size_mb(*typed) && size_mb(given->second) &&
        *size_mb(*typed) <= *size_mb(given->second))
        return limits::database_memory_stop(name, *typed);
    if (limits.memory_mb > 0)
        return limits::memory_stop_at(name, static_cast<int64_t>(limits.memory_mb));
    return limits::computer_memory_stop(name);
}

}  // namespace

void set_worker_program(const std::filesystem::path& program) {
    worker_program() = program;
}

// ---- the parent's side of a read ----

std::unique_ptr<WorkerRead> start_worker(const std::filesystem::path& path,
                                         const std::map<std::string, std::string>& settings,
                                         const limits::Limits& limits,
                                         std::optional<int64_t> share_mb,
                                         std::optional<int> cores) {
    limits::check_time();
    std::unique_ptr<WorkerRead> read(new WorkerRead);
    read->settings_ = settings;
    read->name_ = path.filename().string();
    read->path_ = path;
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
        {"memory_mb", memory_mb > 0 ? share_mb.value_or(memory_mb) : 0},
        {"address_mb", memory_mb > 0
                           ? memory_mb + OVERHEAD_MB + OVERHEAD_PER_CORE_MB * limits::usable_cores()
                           : 0},
        {"settings", settings},
        {"spill", read->folder_.string()},
        {"parent_pid", static_cast<int64_t>(getpid())},
        {"lang", i18n::lang()},
    };
    if (cores) request["cores"] = *cores;
    // JSON text holds only UTF-8, and a file name need not be: the exact bytes travel
    // as hexadecimal beside the readable form, or the worker would look for another file.
    if (!utf8_valid(path.string())) request["path_hex"] = to_hex(path.string());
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
            double wait_s = POLL_S;
            if (time_s > 0) {
                const double left =
                    time_s - std::chrono::duration<double>(Clock::now() - started).count();
                if (left <= 0) {
                    watch->killed_for_time = true;
                    kill(pid, SIGKILL);
                    return;
                }
                // Wake at the deadline itself: a read that ends between two polls after its
                // deadline has still run out of time.
                wait_s = std::min(wait_s, left);
            }
            watch->wake.wait_for(lock, std::chrono::duration<double>(wait_s));
        }
    });

    read->source_ = std::make_unique<arrow_ipc::FdSource>(read->stdout_fd_);
    return read;
}

void WorkerRead::read_head() {
    std::optional<std::string> first;
    try {
        first = source_->read_line(MAX_FIRST_LINE_BYTES);
    } catch (const arrow_ipc::StreamError&) {
        died();
    }
    if (!first) died();
    first_line_ = nlohmann::json::parse(*first, nullptr, false);
    const auto& head = first_line_;
    if (!head.is_object() || !(head.contains("ok") || head.contains("error"))) died();
    if (head.contains("limit_failed") && head["limit_failed"].is_string()) {
        limits::warn_once(
            i18n::tr("Quorvel could not put a memory limit on the file reader on this computer "
                     "({detail}); the time limit still applies.",
                     {{"detail", head["limit_failed"].get<std::string>().substr(0, 200)}}));
    }
    if (head.contains("error") && head["error"].is_object() &&
        head["error"].value("kind", "") == "memory")
        throw memory_stop_of(name_, limits_, settings_,
                             !head["error"].value("message", "").empty());
}

nlohmann::json WorkerRead::read_tail() {
    std::optional<std::string> line = source_->read_line(MAX_FIRST_LINE_BYTES);
    if (!line) throw arrow_ipc::StreamError("the stream ends without its row count");
    nlohmann::json tail = nlohmann::json::parse(*line, nullptr, false);
    const bool counted = tail.is_object() && tail.contains("rows") &&
                         tail["rows"].is_number_integer() && tail["rows"].get<int64_t>() >= 0;
    const bool again = tail.is_object() && tail.value("again", false) == true;
    if (counted == again) throw arrow_ipc::StreamError("the stream's row count is damaged");
    return tail;
}

std::unique_ptr<WorkerRead> worker_stream(const std::filesystem::path& path,
                                          const std::map<std::string, std::string>& settings,
                                          const limits::Limits& limits) {
    std::unique_ptr<WorkerRead> read = start_worker(path, settings, limits);
    read->read_head();
    return read;
}

std::optional<int> WorkerRead::wait_exit(double seconds) {
    const auto until = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                          std::chrono::duration<double>(seconds));
    double pause = 0.0002;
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
        // A worker that has sent its stream exits within a millisecond or two; waiting
        // in steps that start small keeps a read of a small file from idling.
        sleep_s(pause);
        pause = std::min(0.01, pause * 2);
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
    // Only the memory watch and an allocation that failed end a worker with this code; a
    // signal is a crash or a kill from outside, whatever the limit.
    if (exit_code == MEMORY_EXIT) {
        if (limits_.memory_mb > 0)
            throw limits::memory_stop_at(name_, static_cast<int64_t>(limits_.memory_mb));
        throw limits::computer_memory_stop(name_);
    }
    if (signalled && sent_from_outside(-exit_code)) {
        // clang-format off
        throw WorkerRefused(i18n::tr("Couldn't read {name}: the reader was stopped from outside ({signal}), often because the computer ran short of memory. Quorvel did not open it.",
            {{"name", name_}, {"signal", signal_name(-exit_code)}}));
        // clang-format on
    }
    if (signalled) {
        // clang-format off
        throw WorkerRefused(i18n::tr("Couldn't read {name}: the reader crashed on it (the file may be damaged). Quorvel did not open it.",
            {{"name", name_}}));
        // clang-format on
    }
    throw WorkerRefused(
        i18n::tr("Couldn't read {name}: the reader stopped unexpectedly (exit code {code}). "
                 "Quorvel did not open it.",
                 {{"name", name_}, {"code", std::to_string(exit_code)}}));
}

void WorkerRead::stop() {
    std::lock_guard lock(watch_->mutex);
    if (!watch_->reaped) kill(pid_, SIGKILL);
}

std::optional<std::pair<int64_t, int64_t>> WorkerRead::bytes_read(pid_t pid, int64_t size) {
    // The system's count of the worker's reads; DuckDB may read parts twice, so the
    // figure is capped at the file's size where it is shown.
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    std::string key;
    int64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:") return std::pair<int64_t, int64_t>{value, size};
    return std::nullopt;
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

}  // namespace

// "2.8 GiB", "512MB", "5GiB": a number, an optional space, K/M/G/T, an optional i, B.
// Typed limits may be lower case ("1500mb").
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
    auto unit = factor.find(static_cast<char>(std::toupper(static_cast<unsigned char>(text[i++]))));
    if (unit == factor.end()) return std::nullopt;
    if (i < text.size() && (text[i] == 'i' || text[i] == 'I')) ++i;
    if (i + 1 != text.size() || (text[i] != 'B' && text[i] != 'b')) return std::nullopt;
    return std::floor(number * unit->second);
}

namespace {

constexpr size_t WIDE_COLUMNS = 200;
constexpr int64_t ROW_GROUP_ROWS = 122880;

// The thread count is the database's, not a connection's: copies side by side share
// one narrowing, and the last to end gives the count back.
struct Narrowing {
    std::mutex mutex;
    int holders = 0;
    std::optional<std::string> threads;
};

Narrowing& narrowing() {
    static Narrowing state;
    return state;
}

}  // namespace

// A wide table of less than one row group is copied in on one thread: DuckDB has no
// row groups to share out, and coordinating its threads over thousands of columns cost
// more than the copy. The database's thread count comes back however the copy ends.
class OneThreadForWide {
  public:
    OneThreadForWide(Connection& con, const nlohmann::json& table) : con_(con) {
        const auto columns = table.value("columns", nlohmann::json::array()).size();
        const auto rows = table.contains("rows") && table["rows"].is_number_integer()
                              ? table["rows"].get<int64_t>()
                              : int64_t{0};
        if (columns < WIDE_COLUMNS || rows >= ROW_GROUP_ROWS) return;
        Narrowing& state = narrowing();
        std::lock_guard lock(state.mutex);
        if (state.holders == 0) {
            state.threads = con_.scalar("SELECT current_setting('threads')");
            if (state.threads) con_.exec("SET threads = 1");
        }
        ++state.holders;
        held_ = true;
    }
    ~OneThreadForWide() {
        if (!held_) return;
        Narrowing& state = narrowing();
        std::lock_guard lock(state.mutex);
        if (--state.holders > 0 || !state.threads) return;
        try {
            con_.exec("SET threads = " + lit(*state.threads));
        } catch (const DuckError&) {
            // A connection that refuses this has failed already; that failure is reported.
        }
    }
    OneThreadForWide(const OneThreadForWide&) = delete;
    OneThreadForWide& operator=(const OneThreadForWide&) = delete;

  private:
    Connection& con_;
    bool held_ = false;
};

load::TableInfo WorkerRead::import(Connection& con, const std::string& name) {
    std::error_code ec;
    const auto size = static_cast<int64_t>(std::filesystem::file_size(path_, ec));
    progress::Phase loading("loading", name_, [pid = pid_, size] { return bytes_read(pid, size); });
    return copy_into(con, name);
}

load::TableInfo WorkerRead::copy_into(Connection& con, const std::string& name) {
    auto refused = [&](int code) {
        return LoadError(
            i18n::tr("Couldn't read {name}: the reader stopped unexpectedly (exit code "
                     "{code}). Quorvel did not open it.",
                     {{"name", name_}, {"code", std::to_string(code)}}));
    };
    try {
        nlohmann::json ok;
        int64_t rows = -1;
        while (true) {
            if (first_line_.is_null()) read_head();
            const nlohmann::json& head = first_line_;
            if (head.contains("error")) {
                const nlohmann::json& error = head["error"];
                const std::string kind = error.is_object() ? error.value("kind", "") : "";
                const std::string message = error.is_object() ? error.value("message", "") : "";
                if (kind == "load") throw LoadError(message);
                if (kind == "os") throw FileSystemError(message);
                if (kind == "duckdb") throw DuckError(message, DUCKDB_ERROR_INVALID_INPUT);
                throw std::runtime_error(message);
            }
            ok = head["ok"];
            // A file streamed as it is read counts its rows on a line after the stream.
            const bool counted_after = ok.contains("rows") && ok["rows"].is_null();
            nlohmann::json tail;
            try {
                con.exec("SET preserve_insertion_order = true");
                arrow_ipc::StreamReader reader(stream());
                OneThreadForWide narrow(con, ok);
                arrow_ipc::read_into_table(con, name, reader);
                if (counted_after) tail = read_tail();
            } catch (...) {
                fail(std::current_exception());
            }
            if (!counted_after) {
                rows = ok.value("rows", int64_t{-1});
                break;
            }
            if (tail.contains("rows")) {
                rows = tail["rows"].get<int64_t>();
                break;
            }
            // DuckDB refused a row part-way; the worker's ordinary read follows, with a
            // first line of its own.
            drop_quietly(con, name);
            first_line_ = nullptr;
        }
        finish();
        load::TableInfo info;
        info.name = name;
        info.path = path_;
        info.columns = ok.value("columns", std::vector<std::string>{});
        info.header_line = ok.value("header_line", int64_t{1});
        info.rows = rows;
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

load::TableInfo load_table(Connection& con, const fs::path& path, const std::string& name) {
    return load_tables(con, {{path, name}}).front();
}

std::vector<load::TableInfo> load_tables(Connection& con, const std::vector<TableFile>& files) {
    const auto settings = worker_settings(con, limits::active().memory_mb);
    return PendingReads(files, std::map<std::string, std::string>(settings.begin(), settings.end()))
        .import(con);
}

PendingReads::PendingReads(std::vector<TableFile> files) : PendingReads(std::move(files), {}) {}

PendingReads::PendingReads(std::vector<TableFile> files,
                           std::optional<std::map<std::string, std::string>> settings)
    : files_(std::move(files)), limits_(limits::active()), reads_(files_.size()) {
    for (const auto& file : files_) real_.push_back(load::check_input(file.path));
    if (!settings) {
        // The engine's own spill cap is larger than a worker's, so a worker gets its own.
        const auto defaults = worker_settings(std::nullopt, limits_.memory_mb);
        settings = std::map<std::string, std::string>(defaults.begin(), defaults.end());
    }
    settings_ = std::move(*settings);
    shared_settings_ = settings_;
    if (shared() && limits_.memory_mb > 0) {
        // Workers side by side hold the limit between them: each watches its share, and
        // its database keeps to half of that, as a lone worker's does of the whole.
        share_mb_ = limits_.memory_mb / static_cast<int64_t>(files_.size());
        double database_mb = std::max(256.0, std::floor(static_cast<double>(*share_mb_) / 2));
        auto given = settings_.find("memory_limit");
        if (given != settings_.end())
            if (auto mb = size_mb(given->second)) database_mb = std::min(database_mb, *mb);
        shared_settings_["memory_limit"] = std::to_string(static_cast<int64_t>(database_mb)) + "MB";
    }
    // Workers side by side share the cores by the size of their files: each with every
    // core kept some thirty threads busy on fifteen cores beside the engine's copies, and
    // held a few hundred megabytes more at four million rows for no gain in time.
    std::vector<std::optional<int>> cores(files_.size());
    if (shared()) {
        std::vector<double> sizes;
        for (const auto& real : real_) {
            std::error_code ec;
            sizes.push_back(static_cast<double>(fs::file_size(real, ec)) + 1);
        }
        const double total = std::accumulate(sizes.begin(), sizes.end(), 0.0);
        const int usable = limits::usable_cores();
        for (size_t i = 0; i < files_.size(); ++i)
            cores[i] = std::max(1, static_cast<int>(std::lround(usable * sizes[i] / total)));
    }
    for (size_t i = 0; i < files_.size(); ++i)
        reads_[i] = start_worker(real_[i], shared() ? shared_settings_ : settings_, limits_,
                                 shared() ? share_mb_ : std::nullopt, cores[i]);
}

PendingReads::~PendingReads() = default;
PendingReads::PendingReads(PendingReads&&) noexcept = default;

std::vector<load::TableInfo> PendingReads::import(Connection& con) {
    if (shared()) return import_side_by_side(con);
    std::vector<load::TableInfo> loaded;
    for (size_t i = 0; i < files_.size(); ++i) {
        loaded.push_back(reads_[i]->import(con, files_[i].table));
        reads_[i].reset();
    }
    return loaded;
}

namespace {

bool out_of_memory(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const LimitStop& stop) {
        return stop.kind == LimitStop::Kind::memory;
    } catch (...) {
        return false;
    }
}

// One file's copy into the engine's database, on a thread and a connection of its own.
struct Copy {
    explicit Copy(Connection& con) : con(con.sibling()) { limits::arm(this->con); }
    Connection con;
    std::atomic<pid_t> pid{-1};
    std::optional<load::TableInfo> info;
    std::exception_ptr failure;
    std::thread thread;

    void run(WorkerRead& read, const std::string& table) {
        try {
            info = read.copy_into(con, table);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    void join() {
        if (thread.joinable()) thread.join();
    }
};

}  // namespace

std::vector<load::TableInfo> PendingReads::import_side_by_side(Connection& con) {
    const size_t n = files_.size();
    std::vector<std::unique_ptr<Copy>> copies;
    for (size_t i = 0; i < n; ++i) copies.push_back(std::make_unique<Copy>(con));
    auto stop_all = [&] {
        for (auto& read : reads_)
            if (read) read->stop();
        for (auto& copy : copies) copy->join();
    };
    std::vector<load::TableInfo> loaded;
    size_t at = 0;
    try {
        for (size_t i = 0; i < n; ++i) {
            copies[i]->pid = reads_[i]->pid();
            copies[i]->thread =
                std::thread([copy = copies[i].get(), read = reads_[i].get(),
                             &table = files_[i].table] { copy->run(*read, table); });
        }
        // The files report their progress, and fail, in their order: the events and the
        // error are those of reading them one by one.
        for (; at < n; ++at) {
            Copy& copy = *copies[at];
            std::error_code ec;
            const auto size = static_cast<int64_t>(fs::file_size(real_[at], ec));
            // A worker that is gone has read its whole file: the phase of a file read while
            // the one before it was being reported still counts in the file's bytes.
            progress::Phase loading("loading", real_[at].filename().string(), [&copy, size] {
                auto read = WorkerRead::bytes_read(copy.pid, size);
                if (!read && size > 0) read = std::pair<int64_t, int64_t>{size, size};
                return read;
            });
            copy.join();
            if (copy.failure && share_mb_ && out_of_memory(copy.failure)) {
                // Its share was too small: read it again alone, with the whole limit.
                for (size_t later = at + 1; later < n; ++later) copies[later]->join();
                reads_[at].reset();
                copy.failure = nullptr;
                reads_[at] = start_worker(real_[at], settings_, limits_);
                copy.pid = reads_[at]->pid();
                copy.run(*reads_[at], files_[at].table);
            }
            reads_[at].reset();
            if (copy.failure) std::rethrow_exception(copy.failure);
            loaded.push_back(std::move(*copy.info));
        }
    } catch (...) {
        stop_all();
        // The files before the failed one stay loaded, as they would one by one; the
        // failed one and those after it leave no table behind.
        for (size_t i = at; i < n; ++i) drop_quietly(con, files_[i].table);
        throw;
    }
    return loaded;
}

std::vector<std::pair<std::string, std::string>> worker_settings(Connection& con,
                                                                 double memory_mb) {
    std::optional<std::string> spill_cap;
    try {
        Prepared statement = con.prepare("SELECT current_setting(?)");
        statement.bind(1, std::string_view("max_temp_directory_size"));
        std::optional<std::string> value = statement.execute().text(0, 0);
        if (value && size_mb(*value)) spill_cap = *value;
    } catch (const DuckError&) {
        // A setting this DuckDB cannot report is left at the worker's default.
    }
    return worker_settings(spill_cap, memory_mb);
}

std::vector<std::pair<std::string, std::string>> worker_settings(
    const std::optional<std::string>& spill_cap, double memory_mb) {
    std::map<std::string, std::string> kept;
    if (spill_cap) kept["max_temp_directory_size"] = *spill_cap;
    auto spill = kept.find("max_temp_directory_size");
    if (spill == kept.end() || *size_mb(spill->second) > *size_mb(limits::SPILL_WORKER))
        kept["max_temp_directory_size"] = limits::SPILL_WORKER;
    // The worker's database gets its share of the command's memory limit, not the
    // engine's own database limit, which is sized for the engine's work and made wide
    // files fail under a limit that was nowhere near; only a limit the person typed
    // with --memory-limit is kept. Without a memory limit DuckDB keeps its default.
    const auto typed = limits::typed_database_limit();
    std::optional<double> limit_mb = typed ? size_mb(*typed) : std::nullopt;
    if (memory_mb > 0) {
        const double share = std::max(256.0, std::floor(memory_mb / 2));
        limit_mb = std::min(limit_mb.value_or(share), share);
    }
    if (limit_mb) kept["memory_limit"] = std::to_string(static_cast<int64_t>(*limit_mb)) + "MB";
    return {kept.begin(), kept.end()};
}

}  // namespace quorvel::isolate
