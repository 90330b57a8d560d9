// File operations of the cleaned-copy cache that never follow a symbolic link inside the
// cache folder and never block on a pipe: everything is opened relative to a folder handle
// with O_NOFOLLOW and O_NONBLOCK, checked to be what it claims after opening, and deleted
// with unlinkat, which removes a link itself and never what it points to.
#pragma once

#include <sys/types.h>

#include <QByteArray>
#include <QString>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace engine::cachefs {

// An owned file descriptor; closed when it goes.
class Fd {
  public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd();
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept;
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
};

enum class Kind { Missing, Link, File, Folder, Other };

struct Entry {
    std::string name;
    Kind kind = Kind::Missing;
    qint64 size = 0;
    qint64 modifiedMs = 0;
};

// A folder named by a full path (the cache folder itself, which the person may have named).
Fd openFolder(const QString& path);
// A folder inside `dir`; fails when `name` is a link or not a folder.
Fd openFolderAt(int dir, const std::string& name);

enum class Access { Read, Write };
// Opens `name` in `dir`: never through a link, never blocking, close-on-exec. `create`
// makes a missing file with owner-only permissions; `exclusive` fails when it exists.
// The open fails unless it is a regular file; a write open truncates only after that check.
Fd safeOpen(int dir, const std::string& name, Access access, bool create, bool exclusive);

Entry statAt(int dir, const std::string& name);
// Every entry of `dir` but "." and "..", hidden ones included, as they are (links not followed).
std::vector<Entry> list(int dir);

// The bytes of a regular file, when it has at most `cap` of them.
std::optional<QByteArray> readAt(int dir, const std::string& name, qint64 cap);
// Writes `bytes` as the whole of `name`; false when it cannot be opened safely or written.
bool writeAt(int dir, const std::string& name, const QByteArray& bytes, bool exclusive);
// Owner-only permissions for a regular file; a link or anything else is left alone.
void makePrivateAt(int dir, const std::string& name, mode_t mode);
// Sets the modification time of a regular file to now.
void touchAt(int dir, const std::string& name);
// Removes a file or a link (never what it points to).
void removeAt(int dir, const std::string& name);
// Removes a folder with everything in it; links inside are removed, never followed.
void removeTreeAt(int dir, const std::string& name);
// A folder (not a link) that holds the owner marker as a regular file: the engine's own.
bool ownedFolderAt(int dir, const std::string& name, const std::string& marker);

}  // namespace engine::cachefs
