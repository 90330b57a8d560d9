/*
 * Keeps the process-wide memory and time limits, builds the translated LimitStop for a breach of
 * either, and works out thread counts and memory settings from the machine and the input size.
 * configure() stores the limits and starts the clock; until then active() answers with defaults.
 * Time is enforced in two ways: check_time() and check_deadline() throw when called, while the
 * thread started by arm() interrupts the connection and raise_if_expired() turns the resulting
 * database error into the same stop. One non-recursive mutex guards the state, so each function
 * releases it before calling another that locks it.
 */
#include "command_limits.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <iostream>
#include <mutex>
#include <set>
#include <thread>

#include "dev_overrides.h"
#include "errors.h"
#include "i18n.h"
#include "text.h"
#include "utf8.h"

namespace quorvel::limits {

using Clock = std::chrono::steady_clock;

namespace {

// Also bounds how long the interrupter thread outlives its connection while it waits for the
// deadline.
constexpr double ARM_REPEAT_S = 0.25;

// Process-wide state of the limits. Never destroyed: the interrupter thread may still
// look at it while the process exits.
struct State {
    std::mutex mutex;
    Limits limits;
    bool configured = false;
    // Set here too, so remaining_s() has a starting point even when configure() was never called.
    Clock::time_point start = Clock::now();
    // Atomic because the interrupter thread sets it without taking the mutex.
    std::atomic<bool> deadline_passed{false};
    std::optional<std::string> typed_database_limit;
};

State& state() {
    static State* s = new State;
    return *s;
}

// A file name for a sentence: long names keep their first 45 characters.
std::string short_name(const std::string& name) {
    if (utf8::count_chars(name) <= 48) return name;
    // 45 characters and three dots make 48, the longest name returned uncut.
    return std::string(utf8::cut_chars(name, 45)) + "...";
}

// Minutes with as many decimals as the value needs, at most four.
std::string minutes_text(double minutes) {
    // Rounding to four decimals first guarantees that the loop's limit of four is enough. For 1.25
    // the scaled values 1.25 and 12.5 are not whole but 125 is, so it is shown with two decimals.
    double rounded = std::round(minutes * 10000) / 10000;
    int decimals = 0;
    while (decimals < 4 && std::fabs(rounded * std::pow(10, decimals) -
                                     std::round(rounded * std::pow(10, decimals))) > 1e-9)
        ++decimals;
    return i18n::num(rounded, decimals);
}

void sleep_s(double seconds) {
    // A deadline that has just passed gives a negative wait, which counts as zero.
    std::this_thread::sleep_for(std::chrono::duration<double>(std::max(0.0, seconds)));
}

}  // namespace

// Each limit comes from the argument, else the developer override, else the default. Zero means no
// limit, and negative or non-finite values end up as zero as well.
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
    // Zero must stay zero here, because raising it to the floor would turn a switched-off limit
    // into a very tight one.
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
    s.limits = {static_cast<int64_t>(applied), asked_minutes};
    s.configured = true;
    // The time allowance counts from this call, so calling again grants the full time anew and
    // clears the passed deadline.
    s.start = Clock::now();
    s.deadline_passed = false;
}

Limits active() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (s.configured) return s.limits;
    return {default_memory_mb(), DEFAULT_MINUTES};
}

// Seconds left, never below zero; no value means that no time limit applies. With a limit of 2
// minutes and 30 seconds gone it returns 90.
std::optional<double> remaining_s() {
    // active() takes and releases the mutex itself, so it has to be called before the lock below.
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
    // The stop carries the minutes rounded to the same four decimals as the text shows.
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

LimitStop computer_memory_stop(const std::optional<std::string>& file) {
    std::string message =
        file ? i18n::tr(
                   "{name} needs more memory than this computer could give it, so Quorvel "
                   "stopped and kept nothing. Close other programs and try again.",
                   {{"name", short_name(*file)}})
             : i18n::tr(
                   "The run needs more memory than this computer could give it, so Quorvel "
                   "stopped and kept nothing. Close other programs and try again.");
    // No configured limit was reached here, so the stop carries 0 as its figure.
    return LimitStop(LimitStop::Kind::memory, 0, message);
}

LimitStop database_memory_stop(const std::optional<std::string>& file, const std::string& typed) {
    const std::string name = file ? short_name(*file) : i18n::tr("The run");
    // clang-format off
    std::string message = i18n::tr("{name} needs more memory than the database limit of {limit} set with --memory-limit, so Quorvel stopped and kept nothing. Raise --memory-limit, or leave it out to let Quorvel choose.",
        {{"name", name}, {"limit", typed}});
    // clang-format on
    return LimitStop(LimitStop::Kind::memory, static_cast<double>(active().memory_mb), message);
}

void note_typed_database_limit(const std::optional<std::string>& typed) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.typed_database_limit = typed;
}

std::optional<std::string> typed_database_limit() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    return s.typed_database_limit;
}

LimitStop time_stop(const std::optional<std::string>& file) {
    return time_stop_at(file, active().minutes);
}

void check_time() {
    auto left = remaining_s();
    if (left && *left <= 0) throw time_stop();
}

// Does nothing until configure() has run, so the default time limit cannot stop code that never
// set one up.
void check_deadline() {
    bool configured;
    {
        // The lock ends with this block because check_time() locks the same mutex further down.
        std::lock_guard lock(state().mutex);
        configured = state().configured;
    }
    if (configured) check_time();
}

// Returns normally when the error is no interrupt, or when time is left and no deadline has
// passed; the caller then still has the original error to deal with.
void raise_if_expired(const DuckError& error) {
    if (!error.interrupted()) return;
    auto left = remaining_s();
    if (state().deadline_passed || (left && *left <= 0)) throw time_stop();
}

// Call after configure(), since the deadline is fixed from the time left at this moment. Without a
// time limit no thread is started.
void arm(Connection& con) {
    auto left = remaining_s();
    if (!left) return;
    // A weak pointer lets the thread notice that the connection is gone instead of keeping its
    // handle alive.
    std::weak_ptr<InterruptHandle> weak = con.interrupt_handle();
    const Clock::time_point deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                          std::chrono::duration<double>(*left));
    // DuckDB forgets an interrupt that arrives while no query runs, so after the
    // deadline the interrupt is repeated for as long as the connection exists.
    std::thread([weak, deadline] {
        while (Clock::now() < deadline) {
            if (weak.expired()) return;
            // Short naps rather than one long sleep let the thread end soon after its connection
            // does.
            sleep_s(std::min(ARM_REPEAT_S,
                             std::chrono::duration<double>(deadline - Clock::now()).count()));
        }
        // Set before the first interrupt, so raise_if_expired() already sees it when the
        // interrupted query reports its error.
        state().deadline_passed = true;
        while (true) {
            auto handle = weak.lock();
            if (!handle || !handle->interrupt()) return;
            // Let go before sleeping, otherwise this thread would hold the handle through the nap.
            handle.reset();
            sleep_s(ARM_REPEAT_S);
        }
    }).detach();
}

void warn_once(const std::string& text) {
    static std::mutex mutex;
    static std::set<std::string> printed;
    std::lock_guard lock(mutex);
    // The prefix is added before the lookup, so a text with and without it counts as the same
    // warning.
    const std::string line = text.rfind("warning: ", 0) == 0 ? text : "warning: " + text;
    if (printed.insert(line).second) std::cerr << line << std::endl;
}

int64_t default_memory_mb() {
    auto bytes = physical_memory_bytes();
    if (!bytes) return DEFAULT_MEMORY_FLOOR_MB;
    // Half the physical memory in whole MiB: 16 GiB gives 8192, unless the floor is higher.
    return std::max<int64_t>(DEFAULT_MEMORY_FLOOR_MB, static_cast<int64_t>(*bytes / 2 / 1048576));
}

std::optional<uint64_t> physical_memory_bytes() {
    long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGE_SIZE);
    // sysconf reports failure as -1, which must not reach the unsigned multiplication.
    if (pages <= 0 || size <= 0) return std::nullopt;
    return static_cast<uint64_t>(pages) * static_cast<uint64_t>(size);
}

int usable_cores() {
    cpu_set_t set;
    // The affinity mask counts only the processors this process may run on, which can be fewer
    // than are online; the online count serves when the mask cannot be read.
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return static_cast<int>(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)));
}

// One thread per 4 MiB of input, at least two, capped by the usable cores. On 8 cores, 1 MiB gets
// 2 threads, 12 MiB gets 3 and 40 MiB gets 8; a size of zero gets all cores.
int database_threads(uint64_t input_bytes) {
    const int cores = usable_cores();
    if (input_bytes == 0) return cores;
    constexpr uint64_t BYTES_PER_THREAD = 4u << 20;
    const uint64_t wanted = std::max<uint64_t>(2, input_bytes / BYTES_PER_THREAD);
    return static_cast<int>(std::min<uint64_t>(wanted, static_cast<uint64_t>(cores)));
}

// Accepts digits, an optional fraction and a unit, with spaces around each part, and returns them
// joined with the unit's case kept: " 1.5 GB " becomes "1.5GB". Both ".5GB" and "4.GB" are
// refused.
std::string parse_memory(std::string_view text) {
    auto refuse = [&] {
        return UsageError(i18n::tr("Memory limit must look like 4GB or 1500MB, not '{text}'",
                                   {{"text", std::string(text)}}));
    };
    size_t i = 0;
    auto skip_space = [&] {
        while (i < text.size() && text::is_ascii_space(text[i])) ++i;
    };
    auto digits = [&] {
        size_t start = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
        return text.substr(start, i - start);
    };
    skip_space();
    size_t number_start = i;
    std::string_view whole = digits();
    if (whole.empty()) throw refuse();
    std::string_view fraction;
    if (i < text.size() && text[i] == '.') {
        ++i;
        fraction = digits();
        if (fraction.empty()) throw refuse();
    }
    std::string_view number = text.substr(number_start, i - number_start);
    // Looking for a nonzero digit rejects "0.0GB" without converting the number, so its length
    // cannot overflow anything.
    bool positive =
        std::any_of(number.begin(), number.end(), [](char c) { return c >= '1' && c <= '9'; });
    skip_space();
    size_t unit_start = i;
    while (i < text.size() && std::isalpha(static_cast<unsigned char>(text[i]))) ++i;
    std::string unit(text.substr(unit_start, i - unit_start));
    std::string lower = unit;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    skip_space();
    bool known = lower == "mb" || lower == "gb" || lower == "mib" || lower == "gib";
    // Anything left after the unit, as in "4GB x", is refused too.
    if (!positive || !known || i != text.size()) throw refuse();
    return std::string(number) + unit;
}

// Six times the input, at least 1536 MB and at most SPILL_ABOVE_MB, then held to 60% of physical
// memory, though that share never counts as less than 1024 MB. With 8 GiB the share is 4915, with
// 1 GiB it is 614 and 1024 is used.
std::optional<std::string> default_memory_limit(uint64_t input_bytes,
                                                std::optional<uint64_t> physical_bytes) {
    if (!physical_bytes) return std::nullopt;
    constexpr unsigned __int128 mib = 1048576;
    auto six_times = static_cast<unsigned __int128>(input_bytes) * 6 / mib;
    unsigned __int128 mb =
        std::min<unsigned __int128>(std::max<unsigned __int128>(1536, six_times), SPILL_ABOVE_MB);
    // floor(0.6 * physical / MiB), in whole numbers so that no rounding moves it.
    auto share = static_cast<unsigned __int128>(*physical_bytes) * 3 / (5 * mib);
    unsigned __int128 limit = std::min(mb, std::max<unsigned __int128>(1024, share));
    return std::to_string(static_cast<uint64_t>(limit)) + "MB";
}

std::optional<std::string> default_database_limit(uint64_t input_bytes,
                                                  std::optional<uint64_t> physical_bytes) {
    const auto whole = default_memory_limit(input_bytes, physical_bytes);
    if (!whole) return std::nullopt;
    // stoull stops at the first non-digit, so the "MB" suffix does no harm.
    const uint64_t mb = std::stoull(*whole);
    // Two thirds of the whole limit, but not under SMALL_DATABASE_MB unless the whole itself is
    // smaller.
    return std::to_string(std::min(mb, std::max<uint64_t>(SMALL_DATABASE_MB, mb * 2 / 3))) + "MB";
}

std::optional<std::string> wide_write_memory_limit(size_t columns,
                                                   std::optional<uint64_t> physical_bytes,
                                                   double memory_mb) {
    // One and a half MB per column: 1024 columns need 1536 and get no special limit, 2000 columns
    // need 3000.
    uint64_t needed = static_cast<uint64_t>(columns) * 3 / 2;
    if (needed <= 1536) return std::nullopt;
    if (physical_bytes) needed = std::min<uint64_t>(needed, *physical_bytes * 3 / (5 * 1048576));
    if (memory_mb > 0) needed = std::min<uint64_t>(needed, static_cast<uint64_t>(memory_mb));
    // Tested again because the caps may have pulled the figure down: 2 GiB of physical memory caps
    // it at 1228, and no limit is returned.
    if (needed <= 1536) return std::nullopt;
    return std::to_string(needed) + "MB";
}

}  // namespace quorvel::limits
