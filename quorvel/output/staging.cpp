#include "staging.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>

#include "dev_overrides.h"
#include "export.h"
#include "export_formats.h"
#include "session.h"
#include "smallfile.h"

namespace quorvel::exporter::staging {

namespace fs = std::filesystem;

namespace {

constexpr auto LOCK_POLL = std::chrono::milliseconds(50);
// A record is a list of file names; anything larger is no record this module wrote.
constexpr size_t MAX_RECORD_BYTES = 65536;
// Development builds only: a pause before each move, so that tests can stop a write
// between two moves.
constexpr double MAX_MOVE_DELAY_S = 60;

void write_text(const fs::path& path, const std::string& text) {
    Fd fd = create_file(path);
    write_all_bytes(fd.get(), text.data(), text.size(), path);
    if (fd.close() != 0) throw fs_error(path, errno);
}

struct Record {
    std::vector<std::string> moves;
    std::vector<std::string> removals;
};

// Only plain names of the results the engine writes: a record can never move or remove
// anything else.
std::optional<std::vector<std::string>> names_of(const nlohmann::json& list) {
    if (!list.is_array()) return std::nullopt;
    const auto& known = all_outputs();
    std::vector<std::string> names;
    for (const auto& item : list) {
        if (!item.is_string()) return std::nullopt;
        std::string name = item.get<std::string>();
        if (std::find(known.begin(), known.end(), name) == known.end()) return std::nullopt;
        names.push_back(std::move(name));
    }
    return names;
}

std::optional<Record> read_record(const fs::path& staging) {
    struct stat st {};
    if (::lstat((staging / COMPLETE).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    try {
        const auto doc = nlohmann::json::parse(
            smallfile::read_small_text(staging / COMPLETE, MAX_RECORD_BYTES), nullptr, false);
        if (!doc.is_object()) return std::nullopt;
        auto moves = names_of(doc.value("move", nlohmann::json()));
        auto removals = names_of(doc.value("remove", nlohmann::json()));
        if (!moves || !removals) return std::nullopt;
        return Record{std::move(*moves), std::move(*removals)};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void remove_quietly(const fs::path& path) {
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

}  // namespace

FolderLock::FolderLock(const fs::path& folder) {
    fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) throw fs_error(folder, errno);
    while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        if (err != EWOULDBLOCK && err != EINTR) {
            ::close(fd_);
            throw fs_error(folder, err);
        }
        try {
            check_deadline();
        } catch (...) {
            ::close(fd_);
            throw;
        }
        std::this_thread::sleep_for(LOCK_POLL);
    }
}

FolderLock::~FolderLock() {
    ::close(fd_);  // releases the lock
}

Journal::Journal(const fs::path& results_folder) {
    try {
        std::string name = (session::home() / "tmp" / JOURNAL_PREFIX).string() + "XXXXXX";
        const int fd = ::mkstemp(name.data());
        if (fd < 0) return;
        Fd file(fd);
        path_ = name;
        const std::string text = fs::absolute(results_folder).lexically_normal().string() + "\n";
        write_all_bytes(file.get(), text.data(), text.size(), path_);
        if (file.close() != 0) return;
    } catch (const std::exception&) {
        // Without a journal only delete-all-data misses what a killed run leaves behind;
        // the next write into the folder still settles it.
    }
}

Journal::~Journal() {
    if (!path_.empty()) ::unlink(path_.c_str());
}

bool is_staging(const fs::path& folder) {
    if (!folder.filename().string().starts_with(PREFIX)) return false;
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    return ::lstat((folder / session::OWN_MARKER).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void settle_unfinished(const fs::path& results_folder) {
    std::error_code ec;
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(results_folder, ec))
        if (is_staging(entry.path())) found.push_back(entry.path());
    for (const fs::path& staging : found) {
        if (auto record = read_record(staging)) {
            try {
                finish(staging, results_folder, record->moves, record->removals);
            } catch (const std::exception&) {
                // What could not be moved in is no use half-way; the write that follows
                // replaces the results anyway.
            }
        }
        remove_quietly(staging);
    }
}

void record_complete(const fs::path& staging, const std::vector<std::string>& moves,
                     const std::vector<std::string>& removals) {
    const nlohmann::json doc = {{"move", moves}, {"remove", removals}};
    // Complete only once the whole record is there: it appears in one rename.
    const fs::path part = staging / (std::string(COMPLETE) + ".part");
    write_text(part, doc.dump() + "\n");
    if (::rename(part.c_str(), (staging / COMPLETE).c_str()) != 0) throw fs_error(part, errno);
}

void finish(const fs::path& staging, const fs::path& results_folder,
            const std::vector<std::string>& moves, const std::vector<std::string>& removals) {
    const auto delay = dev_overrides::read("QUORVEL_EXPORT_MOVE_DELAY_S", MAX_MOVE_DELAY_S);
    for (const std::string& name : moves) {
        if (delay) std::this_thread::sleep_for(std::chrono::duration<double>(*delay));
        struct stat st {};
        if (::lstat((staging / name).c_str(), &st) != 0) continue;  // already moved
        if (::rename((staging / name).c_str(), (results_folder / name).c_str()) != 0)
            throw fs_error(results_folder / name, errno);
    }
    // A file that cannot be deleted (or is a folder) simply stays.
    for (const std::string& name : removals) ::unlink((results_folder / name).c_str());
    remove_quietly(staging);
}

}  // namespace quorvel::exporter::staging
