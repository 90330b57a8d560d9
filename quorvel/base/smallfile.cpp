/*
 * Reads small regular files whole up to a cap, or just their first bytes. Both readers open
 * without blocking, check the kind of file on the open descriptor and then share read_up_to for
 * the bytes. read_small_text reports a failure by throwing, while read_head_at returns nullopt.
 */
#include "smallfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "errors.h"
#include "i18n.h"
#include "utf8.h"

namespace quorvel::smallfile {

namespace {

// Reads up to `limit` bytes; returns false on a read error (errno set).
bool read_up_to(int fd, size_t limit, std::string& out) {
    out.clear();
    char buffer[65536];
    while (out.size() < limit) {
        // Asking for no more than is left keeps out at or below limit bytes.
        size_t want = std::min(sizeof buffer, limit - out.size());
        ssize_t got = ::read(fd, buffer, want);
        if (got < 0) {
            // A signal arrived before any byte was read, so nothing is lost by trying again.
            if (errno == EINTR) continue;
            return false;
        }
        if (got == 0) break;
        out.append(buffer, static_cast<size_t>(got));
    }
    return true;
}

}  // namespace

std::string read_small_text(const std::filesystem::path& path, size_t cap, std::string_view what) {
    const std::string name = what.empty() ? path.filename().string() : std::string(what);
    const std::string shown(utf8::cut_chars(name, 80));
    // O_NONBLOCK: opening a named pipe must not wait for a writer.
    Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd) {
        throw FileSystemError(i18n::tr("couldn't read {file}: {detail}",
                                       {{"file", shown}, {"detail", std::strerror(errno)}}));
    }
    struct stat st {};
    // Asked of the descriptor, not the path, so the answer holds for the very file read below.
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        throw LoadError(i18n::tr("{file} is not a regular file, so Quorvel did not read it.",
                                 {{"file", shown}}));
    }
    // The division rounds down: a cap of 10 bytes is shown as 0 KB.
    const auto too_large = [&] {
        return LoadError(i18n::tr(
            "{file} is larger than {kb} KB, so Quorvel did not read it. A recipe is a few KB.",
            {{"file", shown}, {"kb", i18n::num(static_cast<int64_t>(cap / 1024))}}));
    };
    if (static_cast<uint64_t>(st.st_size) > cap) throw too_large();
    // The size can change between fstat and read: one byte more than the cap tells.
    std::string text;
    if (!read_up_to(fd.get(), cap + 1, text)) {
        throw FileSystemError(i18n::tr("couldn't read {file}: {detail}",
                                       {{"file", shown}, {"detail", std::strerror(errno)}}));
    }
    // With a cap of 10 at most 11 bytes are read, and an 11th means refusal.
    if (text.size() > cap) throw too_large();
    return text;
}

std::optional<std::string> read_head_at(int dirfd, const std::string& name, size_t n) {
    Fd fd(::openat(dirfd, name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY));
    if (!fd) return std::nullopt;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    std::string head;
    // A file shorter than n gives all it has, and an empty one gives an empty string, not nullopt.
    if (!read_up_to(fd.get(), n, head)) return std::nullopt;
    return head;
}

}  // namespace quorvel::smallfile
