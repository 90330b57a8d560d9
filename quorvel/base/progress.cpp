/*
 * Reports the progress of long work as JSON lines on stdout or as one rewritten line on stderr. A
 * `Phase` announces its start, then a thread of its own polls for figures and passes them through
 * `State::report`, which drops small steps, to `emit`, which writes them in the current mode. The
 * destructor stops and joins that thread before it reports the end and blanks the line. The mode
 * has to be set before a phase is built, since one built while it is off stays silent for good.
 */
#include "progress.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "i18n.h"

namespace quorvel::progress {

namespace {

constexpr double POLL_S = 0.25;
constexpr int64_t STEP_PERCENT = 2;

// Atomic because it is also read without `output` held, in `mode` and by phases as they start and
// end.
std::atomic<Mode> current{Mode::off};
// Events come from the main thread and from a phase's poller; one line at a time.
std::mutex output;
size_t shown_width = 0;  // of the progress line on the terminal; 0 when none is shown

// Flushes `cerr` first so that earlier text keeps its place. A write may take only part of the
// text or be interrupted, so the loop goes on from `done`; on any other failure the rest is
// dropped, as progress must not stop the work.
void write_terminal(const std::string& text) {
    std::cerr << std::flush;
    for (size_t done = 0; done < text.size();) {
        ssize_t n = ::write(STDERR_FILENO, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

// Only the terminal gets these translated words; JSON events carry the raw phase name. An unknown
// phase is shown as it is.
std::string phase_words(const std::string& phase) {
    if (phase == "loading") return i18n::tr("Reading");
    if (phase == "preparing") return i18n::tr("Preparing");
    if (phase == "pairing") return i18n::tr("Pairing");
    if (phase == "name_matching") return i18n::tr("Matching names");
    if (phase == "review") return i18n::tr("Reviewing");
    if (phase == "writing") return i18n::tr("Writing");
    return phase;
}

void emit(const std::string& phase, const std::optional<std::string>& file, int64_t done,
          int64_t total) {
    std::lock_guard lock(output);
    if (current == Mode::json) {
        nlohmann::ordered_json event;
        event["event"] = "progress";
        event["phase"] = phase;
        if (file) event["file"] = *file;
        event["done"] = done;
        event["total"] = total;
        // A file name need not be valid UTF-8, and `dump` would throw on it by default; `replace`
        // puts a substitute character there instead. The indent of -1 keeps the event on one line.
        std::cout << event.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n'
                  << std::flush;
    } else if (current == Mode::terminal) {
        std::string text = phase_words(phase);
        // A file name may hold control characters; none of them reaches the terminal.
        if (file)
            for (char c : " " + *file)
                text += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '?' : c;
        if (total > 0) {
            text += ' ';
            text += std::to_string(done * 100 / total);
            text += '%';
        }
        // A carriage return and the text, padded with spaces over a longer line before
        // it; no escape sequence, since a terminal never receives one from the engine.
        // Written past the guard that escapes control characters: this one is our own.
        const size_t width = text.size();
        if (width < shown_width) text.append(shown_width - width, ' ');
        write_terminal("\r" + text);
        // The width without the padding: the cells past it are already blank, so the next line
        // need not cover them.
        shown_width = width;
    }
}

}  // namespace

// Waits for `output` so that the mode cannot change halfway through an event.
void set_mode(Mode mode) {
    std::lock_guard lock(output);
    current = mode;
}

Mode mode() {
    return current;
}

struct Phase::State {
    std::string name;
    std::optional<std::string> file;
    Poll poll;
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;
    int64_t shown_percent = -1;
    std::pair<int64_t, int64_t> last{0, 0};
    std::thread thread;

    // Takes no lock of its own: it runs before the thread starts, on the thread, and after the
    // join, so no two calls for a phase overlap. After 10 percent, 11 is skipped and 12 is
    // reported; `always` lets the first and last events through.
    void report(std::pair<int64_t, int64_t> figures, bool always) {
        auto [done, total] = figures;
        if (total <= 0) return;
        done = std::clamp<int64_t>(done, 0, total);
        const int64_t percent = done * 100 / total;
        if (!always && percent < shown_percent + STEP_PERCENT) return;
        shown_percent = percent;
        last = {done, total};
        emit(name, file, done, total);
    }
};

Phase::Phase(std::string name, std::optional<std::string> file, Poll poll) {
    if (current == Mode::off) return;
    state_ = std::make_shared<State>();
    state_->name = std::move(name);
    state_->file = std::move(file);
    state_->poll = std::move(poll);
    // The first event names the phase's total (bytes of a file, or percent).
    const auto first = state_->poll();
    state_->report({0, first && first->second > 0 ? first->second : 100}, true);
    // The thread holds its own reference to the state. The mutex is free only during the wait, so
    // the destructor cannot set `stop` between the check and the wait and have its wake-up lost.
    state_->thread = std::thread([state = state_] {
        std::unique_lock lock(state->mutex);
        while (!state->stop) {
            state->wake.wait_for(lock, std::chrono::duration<double>(POLL_S));
            if (state->stop) break;
            if (auto figures = state->poll()) state->report(*figures, false);
        }
    });
}

Phase::Phase(std::string name, Connection& con, std::optional<std::string> file)
    : Phase(std::move(name), std::move(file),
            [raw = con.raw()]() -> std::optional<std::pair<int64_t, int64_t>> {
                // A negative percentage means DuckDB has no figure yet, so that round reports
                // nothing. Fractions are cut off: 41.9 becomes 41. The lambda keeps only the raw
                // handle, so `con` must outlive the phase.
                duckdb_query_progress_type progress = duckdb_query_progress(raw);
                if (progress.percentage < 0) return std::nullopt;
                return std::pair<int64_t, int64_t>{static_cast<int64_t>(progress.percentage), 100};
            }) {}

Phase::~Phase() {
    if (!state_) return;
    {
        std::lock_guard lock(state_->mutex);
        state_->stop = true;
    }
    state_->wake.notify_all();
    if (state_->thread.joinable()) state_->thread.join();
    // Ends on the last reported total, so a file of 5000 bytes finishes as 5000 of 5000, even when
    // the phase is left by an exception.
    const auto total = state_->last.second > 0 ? state_->last.second : 100;
    state_->report({total, total}, true);
    if (current == Mode::terminal) {
        std::lock_guard lock(output);
        if (shown_width > 0) {
            // Two extra places hold the carriage returns: a width of 12 gives 14 characters, with
            // 12 spaces between them, and leaves the cursor at the start of the line.
            std::string blank(shown_width + 2, ' ');
            blank.front() = blank.back() = '\r';
            write_terminal(blank);
        }
        shown_width = 0;
    }
}

}  // namespace quorvel::progress
