// The few kinds of failure the engine knows. Only main turns them into exit codes.
#pragma once

#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quorvel {

// The engine's exit codes, the same for every command.
enum class Exit : int {
    ok = 0,
    some_failed = 1,   // run-all: at least one recipe could not be run
    refused = 2,       // the command line, an input or a recipe cannot be used
    failed = 3,        // the system, the database or the engine itself failed
    memory_limit = 5,  // the memory limit stopped the command
    time_limit = 6,    // the time limit stopped the command
};

constexpr int code(Exit exit) {
    return static_cast<int>(exit);
}

// This input cannot be used; the text is one sentence for people.
class LoadError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The recipe folder cannot be used; the text is one sentence for people.
class LibraryError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A usage error of the command line or a refused option value (exit 2).
class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A file-system failure (reading, writing, removing) with the system's own detail.
class FileSystemError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The memory or time limit stopped the command. It is never turned into a LoadError
// and never swallowed by a handler of bad files: it travels to main.
class LimitStop : public std::runtime_error {
  public:
    enum class Kind { memory, time };
    LimitStop(Kind kind, double limit, const std::string& message)
        : std::runtime_error(message), kind(kind), limit(limit) {}
    int exit_code() const {
        return code(kind == Kind::memory ? Exit::memory_limit : Exit::time_limit);
    }
    Kind kind;
    double limit;  // megabytes for memory, minutes for time
};

// The first line of a text: error lines show one line of a failure's detail.
std::string first_line(std::string_view text);

// A failure's full type name, demangled: "std::filesystem::__cxx11::filesystem_error".
std::string failure_type(const std::exception& error);

// A failure's type without its namespaces, for people: "filesystem_error", not
// "St10filesystem_error" or "std::filesystem::__cxx11::filesystem_error".
std::string failure_kind(const std::exception& error);

// The first line of a failure's text, or its kind when the text is empty, so that a
// failure is never reported as nothing.
std::string failure_detail(const std::exception& error);

}  // namespace quorvel
