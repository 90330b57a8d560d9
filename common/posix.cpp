/*
 * Small wrappers over POSIX calls for descriptors, directory listing, random names and process
 * checks. write_all and random_chars return 0 or an errno value and retry when a signal interrupts
 * them.
 */
#include "posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>

namespace quorvel::posix {

int Fd::close_fd(int fd) {
    return fd >= 0 ? ::close(fd) : 0;
}

// The new descriptor is stored first and the old one closed after; a negative old value is
// skipped.
void Fd::reset(int fd) {
    close_fd(std::exchange(fd_, fd));
}

int write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        // Without progress the loop would never end, so this counts as an I/O error.
        if (n == 0) return EIO;
        // A write may be partial: if 4 of 10 bytes go out, the next round sends the other 6.
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return 0;
}

// An empty list can also mean that the directory could not be opened.
std::vector<Entry> list_at(int dirfd) {
    std::vector<Entry> entries;
    // closedir also closes its descriptor, so a copy is used and the caller keeps dirfd. The two
    // share a read position, hence the rewind.
    int copy = ::dup(dirfd);
    if (copy < 0) return entries;
    DIR* dir = ::fdopendir(copy);
    if (!dir) {
        ::close(copy);
        return entries;
    }
    ::rewinddir(dir);
    while (dirent* d = ::readdir(dir)) {
        std::string name = d->d_name;
        if (name == "." || name == "..") continue;
        Entry e{name, {}};
        // An entry deleted since readdir is left out, and a symbolic link is described itself, not
        // its target.
        if (::fstatat(dirfd, name.c_str(), &e.st, AT_SYMLINK_NOFOLLOW) == 0) {
            entries.push_back(std::move(e));
        }
    }
    ::closedir(dir);
    return entries;
}

int random_chars(size_t n, std::string& out) {
    static constexpr char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string bytes(n, '\0');
    size_t got = 0;
    while (got < n) {
        ssize_t r = ::getrandom(bytes.data() + got, n - got, 0);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return errno;
        got += static_cast<size_t>(r);
    }
    out.clear();
    // The alphabet has 36 characters, the final zero not counted: byte 200 gives 200 % 36 = 20,
    // which is "u".
    for (char b : bytes) out += alphabet[static_cast<unsigned char>(b) % (sizeof alphabet - 1)];
    return 0;
}

// Signal 0 only checks. EPERM means the process exists but belongs to someone else.
bool process_exists(pid_t pid) {
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

}  // namespace quorvel::posix
