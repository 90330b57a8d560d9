// The few POSIX routines the engine, the reader library and the desktop share: one owner
// of a file descriptor, one loop that writes everything, the entries of a folder, private
// folders, random names and whether a process still runs. They report failures as errno
// values and leave the sentence to the caller, which knows what was being done.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvel::posix {

// An owned file descriptor; closed when it goes.
class Fd {
  public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(Fd&& other) noexcept : fd_(other.release()) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release() { return std::exchange(fd_, -1); }
    void reset(int fd = -1);
    // Closes now and returns what close() returned, for writers that must know.
    int close() { return close_fd(std::exchange(fd_, -1)); }

  private:
    static int close_fd(int fd);
    int fd_ = -1;
};

// Writes all of `bytes`, again after an interruption or a short write. Returns 0, or the
// errno of the failure (EIO when the system wrote nothing without saying why).
int write_all(int fd, std::string_view bytes);

// One entry of a folder, as it is: a link is not followed.
struct Entry {
    std::string name;
    struct stat st;
};

// The entries of the open folder `dirfd` ("." and ".." left out), in the order the
// system lists them; entries that vanish while listed are left out. Empty when the
// folder cannot be read.
std::vector<Entry> list_at(int dirfd);

// `n` random letters and digits (a-z, 0-9) into `out`. Returns 0, or the errno of the
// failure of the system's random source.
int random_chars(size_t n, std::string& out);

// Whether a process with this id runs; one that we may not signal runs too.
bool process_exists(pid_t pid);

}  // namespace quorvel::posix
