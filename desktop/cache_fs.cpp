/*
 * Works on names inside an already open folder, so a symbolic link found at such a name is not
 * followed. Reading, writing, permission changes and time stamps all pass through safeOpen, which
 * judges the opened object itself, while statAt, list and the removals act on directory entries.
 * Fd owns the descriptors and closes them on scope exit. Failure comes back as an empty Fd, a
 * Missing entry, an empty list, nullopt or false; the void functions report nothing.
 */
#include "cache_fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <utility>

namespace engine::cachefs {
namespace {

Kind kindOf(mode_t mode) {
    if (S_ISLNK(mode)) return Kind::Link;
    if (S_ISREG(mode)) return Kind::File;
    if (S_ISDIR(mode)) return Kind::Folder;
    return Kind::Other;
}

// Whole milliseconds, the rest cut off: 5 s and 250,999,999 ns give 5250.
qint64 millis(const timespec& time) {
    return static_cast<qint64>(time.tv_sec) * 1000 + time.tv_nsec / 1000000;
}

}  // namespace

Fd::~Fd() {
    if (fd_ >= 0) ::close(fd_);
}

// Closes the descriptor held so far and leaves -1 in `other`, so each descriptor is closed once;
// the self check keeps an object from closing the one it is about to keep.
Fd& Fd::operator=(Fd&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

// Unlike openFolderAt, this follows a link at the end of the path.
Fd openFolder(const QString& path) {
    return Fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

Fd openFolderAt(int dir, const std::string& name) {
    return Fd(::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

Fd safeOpen(int dir, const std::string& name, Access access, bool create, bool exclusive) {
    int flags =
        (access == Access::Read ? O_RDONLY : O_WRONLY) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    if (create) flags |= O_CREAT;
    if (create && exclusive) flags |= O_EXCL;
    Fd fd(::openat(dir, name.c_str(), flags, 0600));
    if (!fd) return fd;
    struct stat info {};
    // Asking the descriptor rather than the name means a swap of the name after the open cannot
    // change what was checked. The early returns close `fd`.
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return Fd();
    if (access == Access::Write && ::ftruncate(fd.get(), 0) != 0) return Fd();
    return fd;
}

Entry statAt(int dir, const std::string& name) {
    struct stat info {};
    // Any failure to stat reads as Missing, not just an absent name.
    if (::fstatat(dir, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return {name};
    return {name, kindOf(info.st_mode), static_cast<qint64>(info.st_size), millis(info.st_mtim)};
}

std::vector<Entry> list(int dir) {
    std::vector<Entry> entries;
    // closedir closes the descriptor given to fdopendir, so the stream gets its own and the
    // caller's `dir` stays open with its read position unmoved.
    const int copy = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (copy < 0) return entries;
    DIR* stream = ::fdopendir(copy);
    if (!stream) {
        ::close(copy);
        return entries;
    }
    while (dirent* entry = ::readdir(stream)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        entries.push_back(statAt(dir, name));
    }
    ::closedir(stream);
    return entries;
}

std::optional<QByteArray> readAt(int dir, const std::string& name, qint64 cap) {
    Fd fd = safeOpen(dir, name, Access::Read, false, false);
    if (!fd) return std::nullopt;
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0) return std::nullopt;
        if (got == 0) break;
        bytes.append(buffer, got);
        // Checked after each chunk: exactly `cap` bytes pass, one more fails, and no more than one
        // buffer beyond the cap is ever held.
        if (bytes.size() > cap) return std::nullopt;
    }
    return bytes;
}

bool writeAt(int dir, const std::string& name, const QByteArray& bytes, bool exclusive) {
    Fd fd = safeOpen(dir, name, Access::Write, true, exclusive);
    if (!fd) return false;
    qsizetype written = 0;
    while (written < bytes.size()) {
        // write may take fewer bytes than offered, so the loop goes on from where it stopped.
        const ssize_t put = ::write(fd.get(), bytes.constData() + written, bytes.size() - written);
        if (put <= 0) return false;
        written += put;
    }
    return true;
}

void makePrivateAt(int dir, const std::string& name, mode_t mode) {
    if (Fd fd = safeOpen(dir, name, Access::Read, false, false)) ::fchmod(fd.get(), mode);
}

void touchAt(int dir, const std::string& name) {
    if (Fd fd = safeOpen(dir, name, Access::Read, false, false)) ::futimens(fd.get(), nullptr);
}

void removeAt(int dir, const std::string& name) {
    ::unlinkat(dir, name.c_str(), 0);
}

// Empties the folder first, because AT_REMOVEDIR removes only empty ones. When `name` is a link,
// the open fails and the final call leaves the link in place.
void removeTreeAt(int dir, const std::string& name) {
    if (Fd inner = openFolderAt(dir, name)) {
        for (const Entry& entry : list(inner.get())) {
            if (entry.kind == Kind::Folder)
                removeTreeAt(inner.get(), entry.name);
            else
                removeAt(inner.get(), entry.name);
        }
    }
    ::unlinkat(dir, name.c_str(), AT_REMOVEDIR);
}

bool ownedFolderAt(int dir, const std::string& name, const std::string& marker) {
    Fd inner = openFolderAt(dir, name);
    return inner && statAt(inner.get(), marker).kind == Kind::File;
}

}  // namespace engine::cachefs
