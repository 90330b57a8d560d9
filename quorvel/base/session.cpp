#include "session.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "errors.h"
#include "i18n.h"
#include "posix.h"
#include "smallfile.h"

namespace quorvel::session {

namespace {

using smallfile::Fd;
namespace fs = std::filesystem;

constexpr int dir_flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// Worker folders nest only a few levels; this bounds a sweep of a hostile tree.
constexpr int max_tree_depth = 16;

bool is_alnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Creates `path` (0700) when missing; true when this call created it.
bool create_private(const fs::path& path) {
    std::error_code ec;
    if (fs::exists(fs::symlink_status(path, ec))) return false;
    fs::create_directories(path.parent_path(), ec);
    return ::mkdir(path.c_str(), 0700) == 0;
}

void write_store_marker(const fs::path& folder) {
    Fd dir(::open(folder.c_str(), dir_flags));
    if (!dir) return;
    Fd fd(::openat(dir.get(), STORE_MARKER, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                   0600));
    if (!fd) return;
    const std::string_view text = STORE_MARKER_TEXT;
    [[maybe_unused]] auto written = ::write(fd.get(), text.data(), text.size());
}

void make_owner_only(const fs::path& folder) {
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
    if (st.st_mode & 077) ::chmod(folder.c_str(), st.st_mode & 0700);
}

using posix::list_at;

// Removes the folder `name` in `dirfd` and what is in it, never following a link (a
// link inside is removed as a link). Failures are left for a later sweep.
void remove_tree_at(int dirfd, const std::string& name, int depth) {
    if (depth > max_tree_depth) return;
    Fd dir(::openat(dirfd, name.c_str(), dir_flags));
    if (!dir) return;
    for (const auto& e : list_at(dir.get())) {
        if (S_ISDIR(e.st.st_mode)) {
            remove_tree_at(dir.get(), e.name, depth + 1);
        } else {
            ::unlinkat(dir.get(), e.name.c_str(), 0);
        }
    }
    ::unlinkat(dirfd, name.c_str(), AT_REMOVEDIR);
}

bool has_own_marker(int dirfd, const std::string& folder) {
    Fd dir(::openat(dirfd, folder.c_str(), dir_flags));
    if (!dir) return false;
    struct stat st {};
    return ::fstatat(dir.get(), OWN_MARKER, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
}

// Folders the engine makes for a run: a read worker's, a convert work folder, or a
// temporary folder named like the temporary copies. Each counts only with its marker.
bool is_work_folder_name(std::string_view name) {
    return name.starts_with("read-") || name.starts_with(".convert-") || is_spill_name(name);
}

// The process id of a ".live-<pid>" run marker; 0 when the name is not one.
pid_t live_marker_pid(std::string_view name) {
    constexpr std::string_view prefix = ".live-";
    if (!name.starts_with(prefix)) return 0;
    name.remove_prefix(prefix.size());
    if (name.empty() || name.size() > 10) return 0;
    long long value = 0;
    for (char c : name) {
        if (c < '0' || c > '9') return 0;
        value = value * 10 + (c - '0');
    }
    return value > 0 && value <= INT_MAX ? static_cast<pid_t>(value) : 0;
}

std::string random_chars(size_t n) {
    std::string out;
    if (int err = posix::random_chars(n, out)) throw FileSystemError(std::strerror(err));
    return out;
}

}  // namespace

fs::path home_path() {
    const char* env = std::getenv("QUORVEL_HOME");
    if (env && *env) return env;
    const char* user_home = std::getenv("HOME");
    return fs::path(user_home ? user_home : ".") / ".quorvel";
}

fs::path home() {
    const fs::path path = home_path();
    // Errors are ignored here: a command that cannot use the folder says so in its own words.
    for (const fs::path& folder : {path, path / "recipes", path / "tmp"}) {
        if (create_private(folder)) write_store_marker(folder);
    }
    // These two hold copies of the user's data.
    make_owner_only(path);
    make_owner_only(path / "tmp");
    return path;
}

fs::path make_folder(std::string_view prefix, const fs::path& parent) {
    const auto fail = [&](int err) {
        return FileSystemError(
            i18n::tr("couldn't create a private folder in {folder}: {detail}",
                     {{"folder", parent.string()}, {"detail", std::strerror(err)}}));
    };
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path folder = parent / (std::string(prefix) + random_chars(12));
        if (::mkdir(folder.c_str(), 0700) != 0) {
            if (errno == EEXIST) continue;
            throw fail(errno);
        }
        Fd dir(::open(folder.c_str(), dir_flags));
        Fd marker(dir ? ::openat(dir.get(), OWN_MARKER,
                                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)
                      : -1);
        if (!marker) {
            int err = errno;
            ::rmdir(folder.c_str());
            throw fail(err);
        }
        return folder;
    }
    throw fail(EEXIST);
}

bool is_spill_name(std::string_view name) {
    constexpr std::string_view duck = "duckdb_temp_";
    if (name.starts_with(duck)) {
        std::string_view rest = name.substr(duck.size());
        size_t suffix = rest.ends_with(".block") ? 6 : rest.ends_with(".tmp") ? 4 : 0;
        if (suffix == 0) return false;
        std::string_view middle = rest.substr(0, rest.size() - suffix);
        if (middle.empty() || middle.size() > 200) return false;
        for (char c : middle) {
            if (!is_alnum(c) && c != '_' && c != '.' && c != '-') return false;
        }
        return true;
    }
    constexpr std::string_view own = "quorvel-";
    if (!name.starts_with(own)) return false;
    std::string_view rest = name.substr(own.size());
    if (rest.size() < 8) return false;
    for (char c : rest.substr(0, 8)) {
        if (!is_alnum(c) && c != '_') return false;
    }
    std::string_view ext = rest.substr(8);
    if (ext.empty()) return true;
    if (ext[0] != '.' || ext.size() < 2 || ext.size() > 9) return false;
    for (char c : ext.substr(1)) {
        if (!is_alnum(c)) return false;
    }
    return true;
}

bool other_run_alive(const fs::path& tmp) {
    Fd dir(::open(tmp.c_str(), dir_flags));
    if (!dir) return false;
    const pid_t self = ::getpid();
    bool alive = false;
    for (const auto& e : list_at(dir.get())) {
        pid_t pid = live_marker_pid(e.name);
        if (pid == 0 || pid == self) continue;
        if (posix::process_exists(pid)) {
            alive = true;
        } else if (!S_ISDIR(e.st.st_mode)) {
            // The run that wrote it was killed; its marker goes with its leftovers.
            ::unlinkat(dir.get(), e.name.c_str(), 0);
        }
    }
    return alive;
}

void sweep(const fs::path& tmp) {
    // Another run may still be using what is here: keep everything until the last one ends.
    if (other_run_alive(tmp)) return;
    Fd dir(::open(tmp.c_str(), dir_flags));
    if (!dir) return;
    for (const auto& e : list_at(dir.get())) {
        if (S_ISREG(e.st.st_mode) && is_spill_name(e.name)) {
            ::unlinkat(dir.get(), e.name.c_str(), 0);
        } else if (S_ISDIR(e.st.st_mode) && is_work_folder_name(e.name) &&
                   has_own_marker(dir.get(), e.name)) {
            remove_tree_at(dir.get(), e.name, 0);
        }
    }
}

Scope::Scope(const fs::path& tmp) : tmp_(tmp) {
    std::error_code ec;
    fs::create_directories(tmp_, ec);
    const std::string name = ".live-" + std::to_string(::getpid());
    Fd dir(::open(tmp_.c_str(), dir_flags));
    if (dir) {
        Fd fd(::openat(dir.get(), name.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
        struct stat st {};
        if (fd && ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode)) marker_ = name;
    }
    // Without its marker the run still works, just without the sweeps that need it.
    if (!marker_.empty()) sweep(tmp_);
}

Scope::~Scope() {
    if (marker_.empty()) return;
    Fd dir(::open(tmp_.c_str(), dir_flags));
    if (dir) ::unlinkat(dir.get(), marker_.c_str(), 0);
    sweep(tmp_);
}

}  // namespace quorvel::session
