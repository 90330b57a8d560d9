/*
 * Runs tasks on threads that each hold one connection and draw the next task from a shared
 * counter, keeping the first failure until the threads are joined.
 */
#include "crew.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>

#include "command_limits.h"

namespace quorvel {

Crew::Crew(Connection& con, size_t size) {
    size = std::max<size_t>(1, size);
    cons_.reserve(size);
    for (size_t i = 0; i < size; ++i) {
        cons_.push_back(con.sibling());
        limits::arm(cons_.back());
    }
}

void Crew::run(const std::vector<Task>& tasks, const std::function<void()>& meanwhile) {
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex mutex;
    std::exception_ptr first;
    auto note = [&](std::exception_ptr error) {
        std::lock_guard lock(mutex);
        if (!first) first = error;
        failed = true;
    };
    auto work = [&](Connection& con) {
        while (!failed) {
            // Each index is drawn once: without a failure, 3 tasks on 2 threads use 0, 1 and 2,
            // and drawing 3 and 4 ends the threads.
            const size_t i = next++;
            if (i >= tasks.size()) return;
            try {
                tasks[i](con);
            } catch (...) {
                note(std::current_exception());
            }
        }
    };
    std::vector<std::thread> threads;
    try {
        for (size_t i = 0; i < cons_.size() && i < tasks.size(); ++i)
            threads.emplace_back(work, std::ref(cons_[i]));
    } catch (const std::system_error&) {
        // No thread to spare: the tasks still run, on the threads there are.
    }
    // Also reached without tasks, where work returns at once; the constructor's minimum of one
    // connection keeps front() valid.
    if (threads.empty()) work(cons_.front());
    if (meanwhile) {
        try {
            meanwhile();
        } catch (...) {
            // Held back so the joins still happen: destroying a joinable std::thread terminates
            // the process.
            note(std::current_exception());
        }
    }
    for (std::thread& t : threads) t.join();
    if (first) std::rethrow_exception(first);
}

}  // namespace quorvel
