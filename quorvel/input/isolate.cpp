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
#include <mutex>
#include <set>
#include <thread>

#include "dev_overrides.h"
#include "errors.h"
#include "i18n.h"
#include "load.h"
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
constexpr double ARM_REPEAT_S = 0.25;
constexpr double MEMORY_WATCH_S = 0.2;
constexpr int EXIT_WORKER_LATE = 5;
constexpr int EXIT_USAGE = 2;
constexpr int EXIT_ORPHAN = 7;
constexpr int64_t MAX_ADDRESS_MB = 33554432;
// AddressSanitizer reserves terabytes of address space for its shadow memory, so a
// sanitizer build leaves the address space open and keeps only the peak-memory watch.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool LIMIT_ADDRESS_SPACE = false;
#else
constexpr bool LIMIT_ADDRESS_SPACE = true;
#endif
constexpr double MAX_WORKER_SECONDS = 31536000;
constexpr size_t MAX_REQUEST_BYTES = 1 << 20;
constexpr size_t MAX_FIRST_LINE_BYTES = 64u << 20;
constexpr double MIN_READ_TIME_S = 0.001;
// Development builds only: the worker waits this long before it reads, so that tests can
// catch a read in progress.
constexpr double MAX_READ_DELAY_S = 3600;
constexpr double FINISH_WAIT_S = 30, KILL_WAIT_S = 10, FAIL_WAIT_S = 2;
constexpr const char* OUT_OF_MEMORY_LINE =
    "{\"error\": {\"kind\": \"memory\", \"message\": \"\"}}\n";

// Process-wide state of the limits. Never destroyed: the interrupter thread may still
// look at it while the process exits.
struct State {
    std::mutex mutex;
    Limits limits;
    bool configured = false;
    Clock::time_point start = Clock::now();
    std::atomic<bool> deadline_passed{false};
};

State& state() {
    static State* s = new State;
    return *s;
}

std::filesystem::path& worker_program() {
    static std::filesystem::path program = "/proc/self/exe";
    return program;
}

int64_t default_memory_mb() {
    auto bytes = physical_memory_bytes();
    if (!bytes) return DEFAULT_MEMORY_FLOOR_MB;
    return std::max<int64_t>(DEFAULT_MEMORY_FLOOR_MB, static_cast<int64_t>(*bytes / 2 / 1048576));
}

int cores() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return static_cast<int>(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)));
}

// A file name for a sentence: long names keep their first 45 characters.
std::string short_name(const std::string& name) {
    std::vector<size_t> starts;
    for (size_t i = 0; i < name.size(); ++i)
        if ((static_cast<unsigned char>(name[i]) & 0xC0) != 0x80) starts.push_back(i);
    if (starts.size() <= 48) return name;
    return name.substr(0, starts[45]) + "...";
}

// Minutes with as many decimals as the value needs, at most four.
std::string minutes_text(double minutes) {
    double rounded = std::round(minutes * 10000) / 10000;
    int decimals = 0;
    while (decimals < 4 && std::fabs(rounded * std::pow(10, decimals) -
                                     std::round(rounded * std::pow(10, decimals))) > 1e-9)
        ++decimals;
    return i18n::num(rounded, decimals);
}

void sleep_s(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(std::max(0.0, seconds)));
}

class UniqueFd {
  public:
    explicit UniqueFd(int fd = -1) : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

  private:
    int fd_;
};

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

// ---- the limits and the clock ----

void configure(std::optional<double> memory_mb, std::optional<double> minutes) {
    double asked_memory = memory_mb ? *memory_mb
                                    : dev_overrides::read("QUORVEL_MAX_MEMORY_MB", MAX_MEMORY_MB)
                                          .value_or(static_cast<double>(default_memory_mb()));
    double asked_minutes =
        minutes ? *minutes
                : dev_overrides::read("QUORVEL_MAX_MINUTES", MAX_MINUTES).value_or(DEFAULT_MINUTES);
    asked_memory = std::isfinite(asked_memory) ? std::floor(std::max(0.0, asked_memory)) : 0;
    asked_minutes = std::isfinite(asked_minutes) ? std::max(0.0, asked_minutes) : 0;
    double floor = std::floor(
        dev_overrides::read("QUORVEL_MAX_MEMORY_FLOOR_MB", MAX_MEMORY_MB).value_or(MIN_MEMORY_MB));
    double applied = asked_memory > 0 && asked_memory < floor ? floor : asked_memory;
    if (applied != asked_memory) {
        warn_once(
            i18n::tr("the memory limit of {asked} MB is raised to {mb} MB, the least the file "
                     "reader can start in.",
                     {{"asked", i18n::num(static_cast<int64_t>(asked_memory))},
                      {"mb", i18n::num(static_cast<int64_t>(applied))}}));
    }
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.limits = {applied, asked_minutes};
    s.configured = true;
    s.start = Clock::now();
    s.deadline_passed = false;
}

Limits active() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (s.configured) return s.limits;
    return {static_cast<double>(default_memory_mb()), DEFAULT_MINUTES};
}

std::optional<double> remaining_s() {
    Limits limits = active();
    if (limits.minutes <= 0) return std::nullopt;
    State& s = state();
    Clock::time_point start;
    {
        std::lock_guard lock(s.mutex);
        start = s.start;
    }
    double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    return std::max(0.0, limits.minutes * 60 - elapsed);
}

namespace {

LimitStop time_stop_at(const std::optional<std::string>& file, double minutes) {
    std::string shown = minutes_text(minutes);
    std::string message =
        file
            ? i18n::tr(
                  "Reading {name} took longer than the time limit of {minutes} minutes, so Quorvel "
                  "stopped and kept nothing. Raise it with --max-minutes (0 switches it off) or, "
                  "in "
                  "the app, in Settings > Limits.",
                  {{"name", short_name(*file)}, {"minutes", shown}})
            : i18n::tr(
                  "The run took longer than the time limit of {minutes} minutes, so Quorvel "
                  "stopped "
                  "and kept nothing. Raise it with --max-minutes (0 switches it off) or, in the "
                  "app, "
                  "in Settings > Limits.",
                  {{"minutes", shown}});
    return LimitStop(LimitStop::Kind::time, std::round(minutes * 10000) / 10000, message);
}

LimitStop memory_stop_at(const std::optional<std::string>& file, int64_t mb) {
    std::string message =
        file
            ? i18n::tr(
                  "{name} needs more memory than the limit of {mb} MB, so Quorvel stopped and kept "
                  "nothing. Raise it with --max-memory-mb (0 switches it off) or, in the app, in "
                  "Settings > Limits.",
                  {{"name", short_name(*file)}, {"mb", i18n::num(mb)}})
            : i18n::tr(
                  "The run needs more memory than the limit of {mb} MB, so Quorvel stopped and "
                  "kept "
                  "nothing. Raise it with --max-memory-mb (0 switches it off) or, in the app, in "
                  "Settings > Limits.",
                  {{"mb", i18n::num(mb)}});
    return LimitStop(LimitStop::Kind::memory, static_cast<double>(mb), message);
}

}  // namespace

LimitStop time_stop(const std::optional<std::string>& file) {
    return time_stop_at(file, active().minutes);
}

LimitStop memory_stop(const std::optional<std::string>& file) {
    return memory_stop_at(file, static_cast<int64_t>(active().memory_mb));
}

void check_time() {
    auto left = remaining_s();
    if (left && *left <= 0) throw time_stop();
}

void check_deadline() {
    bool configured;
    {
        std::lock_guard lock(state().mutex);
        configured = state().configured;
    }
    if (configured) check_time();
}

void raise_if_expired(const DuckError& error) {
    if (!error.interrupted()) return;
    auto left = remaining_s();
    if (state().deadline_passed || (left && *left <= 0)) throw time_stop();
}

void arm(Connection& con) {
    auto left = remaining_s();
    if (!left) return;
    std::weak_ptr<InterruptHandle> weak = con.interrupt_handle();
    const Clock::time_point deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                          std::chrono::duration<double>(*left));
    // DuckDB forgets an interrupt that arrives while no query runs, so after the
    // deadline the interrupt is repeated for as long as the connection exists.
    std::thread([weak, deadline] {
        while (Clock::now() < deadline) {
            if (weak.expired()) return;
            sleep_s(std::min(ARM_REPEAT_S,
                             std::chrono::duration<double>(deadline - Clock::now()).count()));
        }
        state().deadline_passed = true;
        while (true) {
            auto handle = weak.lock();
            if (!handle || !handle->interrupt()) return;
            handle.reset();
            sleep_s(ARM_REPEAT_S);
        }
    }).detach();
}

void warn_once(const std::string& text) {
    static std::mutex mutex;
    static std::set<std::string> printed;
    std::lock_guard lock(mutex);
    const std::string line = text.rfind("warning: ", 0) == 0 ? text : "warning: " + text;
    if (printed.insert(line).second) std::cerr << line << std::endl;
}

std::optional<uint64_t> physical_memory_bytes() {
    long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || size <= 0) return std::nullopt;
    return static_cast<uint64_t>(pages) * static_cast<uint64_t>(size);
}

void set_worker_program(const std::filesystem::path& program) {
    worker_program() = program;
}

// ---- the parent's side of a read ----

std::unique_ptr<WorkerRead> worker_stream(const std::filesystem::path& path,
                                          const std::map<std::string, std::string>& settings,
                                          const Limits& limits) {
    check_time();
    std::unique_ptr<WorkerRead> read(new WorkerRead);
    read->name_ = path.filename().string();
    read->limits_ = limits;
    read->watch_ = std::make_shared<Watch>();
    read->folder_ = session::make_folder("read-", session::home() / "tmp");

    int pair[2], out[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        throw system_failure("couldn't start the file reader");
    UniqueFd parent_in(above_standard(pair[0])), child_in(above_standard(pair[1]));
    // The stream is tens of megabytes, and a local socket carries it in about two thirds
    // of the time a pipe takes. Larger buffers are best effort; the system may cap them.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, out) != 0)
        throw system_failure("couldn't start the file reader");
    UniqueFd parent_out(above_standard(out[0])), child_out(above_standard(out[1]));
    const int buffer_bytes = 4 << 20;
    setsockopt(child_out.get(), SOL_SOCKET, SO_SNDBUF, &buffer_bytes, sizeof buffer_bytes);
    setsockopt(parent_out.get(), SOL_SOCKET, SO_RCVBUF, &buffer_bytes, sizeof buffer_bytes);
    UniqueFd child_err(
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
        limits.minutes > 0 ? std::max(MIN_READ_TIME_S, remaining_s().value_or(limits.minutes * 60))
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
        warn_once(
            i18n::tr("Quorvel could not put a memory limit on the file reader on this computer "
                     "({detail}); the time limit still applies.",
                     {{"detail", head["limit_failed"].get<std::string>().substr(0, 200)}}));
    }
    if (head.contains("error") && head["error"].is_object() &&
        head["error"].value("kind", "") == "memory")
        throw memory_stop_at(read->name_, static_cast<int64_t>(limits.memory_mb));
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
        throw time_stop_at(name_, limits_.minutes);
    if (limits_.memory_mb > 0 && (exit_code == MEMORY_EXIT || signalled))
        throw memory_stop_at(name_, static_cast<int64_t>(limits_.memory_mb));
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

// ---- the worker ----

namespace {

[[noreturn]] void exit_now(int code) {
    std::fflush(nullptr);
    _exit(code);
}

void write_all(int fd, const std::string& text) {
    for (size_t done = 0; done < text.size();) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) exit_now(EXIT_ORPHAN);
        done += static_cast<size_t>(n);
    }
}

std::string json_line(const nlohmann::json& value) {
    return value.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace) + "\n";
}

// One line from stdin, read byte by byte so that nothing after it is consumed: the
// parent watch reads on from here.
std::optional<std::string> read_request() {
    std::string line;
    char c;
    while (true) {
        ssize_t n = ::read(0, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        if (c == '\n') return line;
        line += c;
        if (line.size() > MAX_REQUEST_BYTES) exit_now(EXIT_USAGE);
    }
    if (line.empty()) return std::nullopt;
    return line;
}

// A number within [0, bound] under `key`, the fallback when the key is missing, or
// nullopt when the request is unusable.
std::optional<double> bounded(const nlohmann::json& request, const char* key, double bound,
                              double fallback) {
    if (!request.contains(key)) return fallback;
    const auto& value = request[key];
    if (!value.is_number()) return std::nullopt;
    double number = value.get<double>();
    if (!std::isfinite(number) || number < 0 || number > bound) return std::nullopt;
    return number;
}

void start_detached(std::function<void()> body) {
    std::thread(std::move(body)).detach();
}

struct Report {
    std::string kind;
    std::string message;
};

Report classify(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
        return {"memory", ""};
    } catch (const DuckError& e) {
        if (e.out_of_memory()) return {"memory", e.what()};
        return {"duckdb", e.what()};
    } catch (const LoadError& e) {
        return {"load", e.what()};
    } catch (const FileSystemError& e) {
        return {"os", e.what()};
    } catch (const std::filesystem::filesystem_error& e) {
        return {"os", e.what()};
    } catch (const std::system_error& e) {
        return {"os", e.what()};
    } catch (const std::exception& e) {
        return {"other", failure_kind(e) + ": " + first_line(e.what())};
    } catch (...) {
        return {"other", "unknown: "};
    }
}

}  // namespace

int worker_main() {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    std::optional<std::string> line = read_request();
    if (!line) return EXIT_ORPHAN;
    nlohmann::json request = nlohmann::json::parse(*line, nullptr, false);
    if (!request.is_object() || !request.contains("path") || !request["path"].is_string() ||
        !request.contains("spill") || !request["spill"].is_string())
        return EXIT_USAGE;
    if (request.contains("parent_pid")) {
        if (!request["parent_pid"].is_number_integer()) return EXIT_USAGE;
        if (getppid() != request["parent_pid"].get<int64_t>()) return EXIT_ORPHAN;
    }
    auto memory =
        bounded(request, "memory_mb", MAX_MEMORY_MB, static_cast<double>(default_memory_mb()));
    auto address =
        bounded(request, "address_mb", MAX_ADDRESS_MB, memory ? *memory + OVERHEAD_MB : 0);
    auto seconds = bounded(request, "time_s", MAX_WORKER_SECONDS, DEFAULT_MINUTES * 60);
    if (!memory || !address || !seconds) return EXIT_USAGE;
    const std::string path = request["path"], spill = request["spill"];
    std::vector<std::pair<std::string, std::string>> settings;
    if (request.contains("settings") && request["settings"].is_object()) {
        for (const char* key : {"memory_limit", "max_temp_directory_size"}) {
            const auto& value = request["settings"].value(key, nlohmann::json());
            if (value.is_string()) settings.emplace_back(key, value.get<std::string>());
        }
    }
    std::optional<std::string> lang;
    if (request.contains("lang") && request["lang"].is_string())
        lang = request["lang"].get<std::string>();

    // A worker that no parent watches still has a time limit of its own.
    if (*seconds > 0) {
        const double total = *seconds + WORKER_GRACE_S;
        start_detached([total] {
            sleep_s(total);
            _exit(TIME_EXIT);
        });
    }
    std::optional<std::string> limit_failed;
    if (*memory > 0) {
        // The address space allows what the libraries reserve on top of the limit; the
        // watch of the peak resident memory holds the limit itself.
        if (LIMIT_ADDRESS_SPACE) {
            const auto mb = static_cast<rlim_t>(*address > 0 ? *address : *memory + OVERHEAD_MB);
            rlimit current{};
            getrlimit(RLIMIT_AS, &current);
            rlim_t target = mb * 1048576;
            if (current.rlim_max != RLIM_INFINITY) target = std::min(target, current.rlim_max);
            rlimit wanted{target, target};
            if (setrlimit(RLIMIT_AS, &wanted) != 0) limit_failed = std::strerror(errno);
        }
        const long limit_kb = static_cast<long>(*memory * 1024);
        start_detached([limit_kb] {
            while (true) {
                rusage usage{};
                if (getrusage(RUSAGE_SELF, &usage) == 0 && usage.ru_maxrss > limit_kb)
                    _exit(MEMORY_EXIT);
                sleep_s(MEMORY_WATCH_S);
            }
        });
    }
    // The parent never writes again; stdin closes when it is gone.
    start_detached([] {
        char buffer[256];
        while (true) {
            ssize_t n = ::read(0, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) _exit(EXIT_ORPHAN);
        }
    });

    if (auto delay = dev_overrides::read("QUORVEL_READ_DELAY_S", MAX_READ_DELAY_S)) sleep_s(*delay);

    i18n::LangOverride language(lang);
    bool sent = false;
    try {
        Database db(
            {{"autoinstall_known_extensions", "false"}, {"autoload_known_extensions", "false"}});
        Connection con(db);
        con.exec("SET temp_directory = " + lit(spill));
        for (const auto& [key, value] : settings) con.exec("SET " + key + " = " + lit(value));
        load::TableInfo info = load::load_table_local(con, path, "t");
        nlohmann::json table = {
            {"columns", info.columns},
            {"header_line", info.header_line},
            {"rows", info.rows},
            {"delimiter",
             info.delimiter ? nlohmann::json(std::string(1, *info.delimiter)) : nlohmann::json()},
            {"notes", info.notes},
        };
        nlohmann::json head = {{"ok", table}};
        if (limit_failed) head["limit_failed"] = *limit_failed;
        write_all(1, json_line(head));
        sent = true;
        const size_t ncols = std::max<size_t>(1, info.columns.size());
        const size_t batch_rows =
            std::max<size_t>(1024, std::min<size_t>(1000000, 8000000 / ncols));
        arrow_ipc::FdSink sink(1);
        arrow_ipc::write_table(db, con, "t", sink, batch_rows);
    } catch (...) {
        Report report = classify(std::current_exception());
        const char* debug = std::getenv("QUORVEL_DEBUG");
        if (debug && *debug) std::cerr << report.kind << ": " << report.message << std::endl;
        if (sent) exit_now(report.kind == "memory" ? MEMORY_EXIT : EXIT_WORKER_LATE);
        try {
            nlohmann::json error = {
                {"error", {{"kind", report.kind}, {"message", report.message}}}};
            if (limit_failed) error["limit_failed"] = *limit_failed;
            write_all(1, json_line(error));
        } catch (const std::bad_alloc&) {
            write_all(1, OUT_OF_MEMORY_LINE);
        }
    }
    exit_now(0);
}

}  // namespace quorvel::isolate
