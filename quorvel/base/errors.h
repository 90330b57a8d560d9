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

// A failure that ends the command with one sentence for people and its exit code; the
// command line reports every one of them the same way.
class Failure : public std::runtime_error {
  public:
    Failure(Exit exit, const std::string& sentence) : std::runtime_error(sentence), exit(exit) {}
    Exit exit;
};

// This input cannot be used.
class LoadError : public Failure {
  public:
    explicit LoadError(const std::string& sentence) : Failure(Exit::refused, sentence) {}
};

// The recipe folder cannot be used.
class LibraryError : public Failure {
  public:
    explicit LibraryError(const std::string& sentence) : Failure(Exit::refused, sentence) {}
};

// A usage error of the command line or a refused option value.
class UsageError : public Failure {
  public:
    explicit UsageError(const std::string& sentence) : Failure(Exit::refused, sentence) {}
};

// A file-system failure (reading, writing, removing) with the system's own detail.
class FileSystemError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The memory or time limit stopped the command. It is never turned into a LoadError
// and never swallowed by a handler of bad files: it travels to main.
class LimitStop : public Failure {
  public:
    enum class Kind { memory, time };
    LimitStop(Kind kind, double limit, const std::string& message)
        : Failure(kind == Kind::memory ? Exit::memory_limit : Exit::time_limit, message),
          kind(kind),
          limit(limit) {}
    int exit_code() const { return code(exit); }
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
