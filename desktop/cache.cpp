/*
 * Makes cleaned Parquet copies of source files by running the engine, keeps them in a cache folder
 * and reuses them while the source is unchanged. A conversion prepares the folder, derives the
 * copy's name from the source, looks for a copy with a usable sidecar, runs the engine for the
 * rest and writes the sidecar last. Marker files decide what may be deleted, and lock files named
 * by process id tell instances of each other. The process-wide state records which folders are
 * prepared and locked and which copies a clear must spare. Releasing the instance sweeps the
 * folder while its lock is still held.
 */
#include "cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "cache_fs.h"
#include "engine.h"

namespace engine {
namespace {

using cachefs::Entry;
using cachefs::Fd;
using cachefs::Kind;

// Leftovers newer than this may belong to a run in progress in another instance.
const qint64 processStartMs = QDateTime::currentMSecsSinceEpoch();

// Marks a cache or spill folder as ours, which widens what the sweeps may delete there; OWN_MARKER
// does the same for a single work folder.
const std::string MARKER = ".quorvel-cache";
const std::string OWN_MARKER = ".quorvel-own";
const std::string INSTANCES = "instances";
const std::string SPILL = "spill";
const std::string CONVERT_PREFIX = ".convert-";
const std::string DUCKDB_SPILL_PREFIX = "duckdb_temp";
const QByteArray MARKER_TEXT =
    "Quorvel cache folder: the cleaned copies of opened files (<hash>.parquet) and the spill "
    "folder live here.\nQuorvel only deletes files it wrote in this folder. Delete this file "
    "to make Quorvel leave the folder alone.\n";
// The most that is read of a sidecar when a copy is looked up, 16 MiB.
constexpr qint64 SIDECAR_CAP_BYTES = 16 * 1024 * 1024;
constexpr qint64 SAMPLE_BYTES = 1024 * 1024;
// Part of every copy's key, as is APP_VERSION: changing either gives each source a new copy name,
// so older copies are no longer reused.
constexpr int KEY_FORMAT = 3;
const char* const APP_VERSION = "0.1.0";
constexpr int ERROR_CHARS = 2000;

struct CacheState {
    // Folders whose lock and first sweep have been dealt with, so cacheDir does this once per
    // folder until releaseInstance.
    QSet<QString> prepared;
    std::map<QString, std::unique_ptr<QLockFile>> locks;
    // Full paths of the copies handed to callers. Nothing takes a path out again, so clearCache
    // spares such a copy for the rest of the process.
    QSet<QString> inUse;
    // Copies an engine of this process is writing now; a clear must not take them.
    QSet<QString> pending;
};

CacheState& cache() {
    static CacheState state;
    return state;
}

bool endsWith(const std::string& name, std::string_view suffix) {
    return name.size() >= suffix.size() && name.ends_with(suffix);
}

// Process 4711 gets "4711.lock"; otherInstanceSince skips this name so that it does not count its
// own process.
std::string ownLockName() {
    return std::to_string(::getpid()) + ".lock";
}

// Only a regular file counts as the marker, so a link or a folder of that name does not make the
// folder ours.
bool isMarked(int dir) {
    return cachefs::statAt(dir, MARKER).kind == Kind::File;
}

// Writes the marker when it is missing and makes the folder the owner's alone.
void markFolder(int dir) {
    if (cachefs::statAt(dir, MARKER).kind == Kind::Missing)
        cachefs::writeAt(dir, MARKER, MARKER_TEXT, true);
    cachefs::makePrivateAt(dir, MARKER, 0600);
    ::fchmod(dir, 0700);
}

// Both 32 and 16 hexadecimal digits are accepted before ".parquet.part"; anything else that ends
// in ".part" is left alone.
bool unfinishedCopy(const std::string& name) {
    static const QRegularExpression pattern(
        QStringLiteral("^(?:[0-9a-f]{32}|[0-9a-f]{16})\\.parquet\\.part$"));
    return pattern.match(QString::fromStdString(name)).hasMatch();
}

// The 32 digits match what copyName cuts from its digest; the two must change together, or copies
// in an unmarked folder are no longer counted or cleared.
bool keyedCopyName(const std::string& name) {
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{32}\\.parquet$"));
    return pattern.match(QString::fromStdString(name)).hasMatch();
}

// The environment variable wins, then the platform's cache location, then the temporary folder.
// The absolute, cleaned path matters because the state is keyed by this string: "/a/b/../c" and
// "/a/c" must be one folder.
QString resolveFolder() {
    QString folder = qEnvironmentVariable("QUORVEL_CACHE_DIR");
    if (folder.isEmpty()) folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (folder.isEmpty()) folder = QDir::tempPath() + QStringLiteral("/quorvel");
    return QDir::cleanPath(QDir(folder).absolutePath());
}

// The earliest start of another running instance, when one uses the folder. A lock whose
// owner is gone can be taken; it is released (and so removed) at once.
std::optional<qint64> otherInstanceSince(const QString& folder) {
    Fd dir = cachefs::openFolder(folder);
    if (!dir) return std::nullopt;
    Fd instances = cachefs::openFolderAt(dir.get(), INSTANCES);
    // Returning 0, the earliest possible start, makes clearCache treat every copy as newer than
    // the other instance and so delete none.
    if (!instances) {
        // Something that is not our folder in its place: nobody can be proven absent.
        if (cachefs::statAt(dir.get(), INSTANCES).kind != Kind::Missing) return 0;
        return std::nullopt;
    }
    std::optional<qint64> since;
    const std::string own = ownLockName();
    for (const Entry& entry : cachefs::list(instances.get())) {
        if (entry.kind != Kind::File || !endsWith(entry.name, ".lock") || entry.name == own)
            continue;
        QLockFile other(folder + QStringLiteral("/instances/") +
                        QString::fromStdString(entry.name));
        // With 0 a lock never goes stale by age, only when its owner is dead; otherwise an
        // instance running for longer than the default time would lose its lock here.
        other.setStaleLockTime(0);
        if (other.tryLock(0)) {
            other.unlock();
            continue;
        }
        // The lock file's modification time stands for the instance's start. With locks from 5000
        // and 3000 the result is 3000, the more cautious bound.
        since = since ? std::min(*since, entry.modifiedMs) : entry.modifiedMs;
    }
    return since;
}

bool otherInstanceUses(const QString& folder) {
    return otherInstanceSince(folder).has_value();
}

void takeInstanceLock(const QString& folder, int dir) {
    ::mkdirat(dir, INSTANCES.c_str(), 0700);
    Fd instances = cachefs::openFolderAt(dir, INSTANCES);
    if (!instances) return;
    ::fchmod(instances.get(), 0700);
    // The old lock has to go first: its destructor deletes the lock file, which would otherwise be
    // the one just taken under the same name.
    cache().locks.erase(folder);
    auto lock = std::make_unique<QLockFile>(folder + QStringLiteral("/instances/") +
                                            QString::fromStdString(ownLockName()));
    lock->setStaleLockTime(0);
    // A file with this process's id can only be left by a dead process of the same id.
    if (!lock->tryLock(0)) {
        lock->removeStaleLockFile();
        lock->tryLock(0);
    }
    cache().locks[folder] = std::move(lock);
}

// Copy and sidecar go together. If only the copy is deleted, the sidecar left alone is caught by
// the last pass of sweep.
void removeCopyAt(int dir, const std::string& name) {
    cachefs::removeAt(dir, name);
    cachefs::removeAt(dir, name + ".json");
}

// Empties the spill folder of what DuckDB and the engine left there.
void sweepSpill(int dir, bool cacheMarked) {
    Fd spill = cachefs::openFolderAt(dir, SPILL);
    if (!spill) return;
    const bool spillMarked = isMarked(spill.get());
    // With neither folder marked, nothing proves that the contents are ours.
    if (!spillMarked && !cacheMarked) return;
    for (const Entry& entry : cachefs::list(spill.get())) {
        if (entry.name == MARKER || entry.kind == Kind::Link) continue;
        // A marked cache with an unmarked spill folder gives up only entries carrying DuckDB's
        // prefix; a marked spill folder is emptied of all but its marker and links.
        if (!spillMarked && !entry.name.starts_with(DUCKDB_SPILL_PREFIX)) continue;
        if (entry.kind == Kind::Folder)
            cachefs::removeTreeAt(spill.get(), entry.name);
        else
            cachefs::removeAt(spill.get(), entry.name);
    }
}

// The prefix alone is not proof, since others could use the same name; the folder must carry our
// own marker too.
bool ownedWorkFolder(int dir, const Entry& entry) {
    return entry.kind == Kind::Folder && entry.name.starts_with(CONVERT_PREFIX) &&
           cachefs::ownedFolderAt(dir, entry.name, OWN_MARKER);
}

// Every copy, every leftover of the engine and the spill folder's contents; only for a
// marked folder that no other instance uses.
void sweep(int dir) {
    // Each pass lists the folder anew, as the one before has deleted entries. Neither `inUse` nor
    // `pending` is consulted, so the caller must be sure that no copy is still needed.
    for (const Entry& entry : cachefs::list(dir))
        if (entry.kind == Kind::File && endsWith(entry.name, ".parquet"))
            removeCopyAt(dir, entry.name);
    for (const Entry& entry : cachefs::list(dir)) {
        if (ownedWorkFolder(dir, entry))
            cachefs::removeTreeAt(dir, entry.name);
        else if (entry.kind == Kind::File && unfinishedCopy(entry.name))
            cachefs::removeAt(dir, entry.name);
    }
    for (const Entry& entry : cachefs::list(dir)) {
        if (entry.kind != Kind::File || !endsWith(entry.name, ".parquet.json")) continue;
        // Dropping the five characters of ".json" gives the copy's name: "ab.parquet.json" becomes
        // "ab.parquet". A sidecar is deleted only when nothing at all has that name.
        const std::string copy = entry.name.substr(0, entry.name.size() - 5);
        if (cachefs::statAt(dir, copy).kind == Kind::Missing) cachefs::removeAt(dir, entry.name);
    }
    sweepSpill(dir, true);
}

// The copies the cache may count and delete: in a folder the person named and that is not
// ours, only those that carry our name pattern and a sidecar.
std::vector<Entry> listCopies(int dir) {
    const bool marked = isMarked(dir);
    std::vector<Entry> copies;
    for (const Entry& entry : cachefs::list(dir)) {
        if (entry.kind != Kind::File || !endsWith(entry.name, ".parquet")) continue;
        if (!marked && (!keyedCopyName(entry.name) ||
                        cachefs::statAt(dir, entry.name + ".json").kind != Kind::File))
            continue;
        copies.push_back(entry);
    }
    return copies;
}

// Selects by name only, to compare the folder before and after a run; ownership is checked
// separately before anything is deleted.
std::set<std::string> workFolders(int spill) {
    std::set<std::string> names;
    for (const Entry& entry : cachefs::list(spill))
        if (entry.kind == Kind::Folder && entry.name.starts_with(CONVERT_PREFIX))
            names.insert(entry.name);
    return names;
}

QString notUnderstood() {
    return developerBuild() ? QObject::tr(
                                  "The engine's reply wasn't understood. Is QUORVEL_CLI "
                                  "pointing at Quorvel?")
                            : QObject::tr("The engine's reply wasn't understood.");
}

QString lastLine(const QString& text) {
    // Trimming first keeps a final newline from giving an empty last line: "note\n{...}\n" yields
    // "{...}".
    return text.trimmed().section(QLatin1Char('\n'), -1);
}

// Prefers the "error" text of the engine's JSON reply, then what failureDetail makes of the run,
// then a general sentence, so the message is never empty before it is shortened.
QString engineFailure(const RunResult& result) {
    const QJsonDocument reply = QJsonDocument::fromJson(lastLine(result.output).toUtf8());
    QString error;
    if (reply.isObject() && reply.object().value(QStringLiteral("error")).isString())
        error = reply.object().value(QStringLiteral("error")).toString();
    if (error.isEmpty()) error = failureDetail(result);
    if (error.isEmpty()) error = QObject::tr("The engine failed.");
    return elideText(error, ERROR_CHARS);
}

// One copy to make: the file, the copy's name in the cache, and what the engine replied
// (its last line) or why it failed.
struct Conversion {
    QString source;
    std::string name;
    // Set only when the run succeeded; convertTogether takes its absence as failure and then reads
    // `error`.
    std::optional<QByteArray> reply;
    QString error;
};

// Runs `convert` into the cache for every conversion at once, under one busy dialog.
void runConverts(std::vector<Conversion*>& conversions, const QString& folder, int dir,
                 QWidget* parent) {
    if (conversions.empty()) return;
    // Asked for before the folder is opened below, because this call creates the spill folder when
    // it is missing.
    const QString spill = spillDir();
    Fd spillFd = cachefs::openFolderAt(dir, SPILL);
    // Work folders already here may belong to another run, so the cleanup afterwards considers
    // only names that are not in this set.
    const std::set<std::string> before =
        spillFd ? workFolders(spillFd.get()) : std::set<std::string>();
    std::vector<EngineCommand> commands;
    QStringList names;
    for (const Conversion* conversion : conversions) {
        const QString copyPath =
            folder + QLatin1Char('/') + QString::fromStdString(conversion->name);
        // Registered before the engines start and withdrawn once all have ended, so clearCache
        // skips a copy that is half written.
        cache().pending.insert(copyPath);
        commands.push_back({{QStringLiteral("convert"), conversion->source, copyPath,
                             QStringLiteral("--work-dir=") + spill}});
        names << QFileInfo(conversion->source).fileName();
    }
    const QString busyText = names.size() == 2
                                 ? QObject::tr("Reading %1 and %2…").arg(names[0], names[1])
                                 : QObject::tr("Reading %1…").arg(names.join(QStringLiteral(", ")));
    const std::vector<RunResult> results = runTogether(commands, parent, busyText, 0);
    for (const Conversion* conversion : conversions)
        cache().pending.remove(folder + QLatin1Char('/') +
                               QString::fromStdString(conversion->name));
    // A killed run leaves its work folder behind; only ours can be told from another's.
    if (spillFd && isMarked(dir) && !otherInstanceUses(folder))
        for (const std::string& work : workFolders(spillFd.get()))
            if (!before.contains(work) && cachefs::ownedFolderAt(spillFd.get(), work, OWN_MARKER))
                cachefs::removeTreeAt(spillFd.get(), work);
    // results[i] belongs to conversions[i], because the commands were built in that order.
    for (size_t i = 0; i < conversions.size(); ++i) {
        Conversion& conversion = *conversions[i];
        if (!results[i].ok) {
            // A failed run may have left a partial file under the final name, which must not be
            // taken for a finished copy.
            removeCopyAt(dir, conversion.name);
            conversion.error = engineFailure(results[i]);
        } else {
            conversion.reply = lastLine(results[i].output).toUtf8();
        }
    }
}

// The reply's object when it describes a copy that is there.
std::optional<QJsonObject> usableReply(const QByteArray& reply, int dir, const std::string& name) {
    const QJsonDocument doc = QJsonDocument::fromJson(reply);
    if (!doc.isObject()) return std::nullopt;
    const QJsonValue columns = doc.object().value(QStringLiteral("columns"));
    // A run can succeed and still print something else; a reply without columns describes no table
    // and is refused.
    if (!columns.isArray() || columns.toArray().isEmpty()) return std::nullopt;
    if (cachefs::statAt(dir, name).kind != Kind::File) return std::nullopt;
    return doc.object();
}

void writeSidecar(int dir, const std::string& name, const QByteArray& reply) {
    const std::string sidecar = name + ".json";
    const Kind kind = cachefs::statAt(dir, sidecar).kind;
    // Writing through a link would change its target, so a link or special file in the sidecar's
    // place is removed first.
    if (kind == Kind::Link || kind == Kind::Other) cachefs::removeAt(dir, sidecar);
    // The sidecar is what makes a copy reusable: a copy without one is made again at the next
    // lookup. It is written only after usableReply has accepted the reply.
    cachefs::writeAt(dir, sidecar, reply, false);
    cachefs::makePrivateAt(dir, sidecar, 0600);
    cachefs::makePrivateAt(dir, name, 0600);
}

void takeReply(CleanCopy& copy, const QJsonObject& object) {
    for (const QJsonValue& column : object.value(QStringLiteral("columns")).toArray())
        copy.columns << column.toString();
    // A missing or mistyped "rows" reads as 0 and "header_line" as 1; only the columns are
    // required.
    copy.rows = object.value(QStringLiteral("rows")).toInteger(0);
    copy.headerLine = object.value(QStringLiteral("header_line")).toInt(1);
    copy.ok = true;
    cache().inUse.insert(copy.path);
}

}  // namespace

QString cacheDir() {
    const QString folder = resolveFolder();
    // Read before mkpath, which would make every folder look as if it had been there already.
    const bool existed = QFileInfo::exists(folder);
    QDir().mkpath(folder);
    Fd dir = cachefs::openFolder(folder);
    // The path is returned even when the folder can't be opened; callers open it themselves and
    // handle the failure there.
    if (!dir) return folder;
    const bool named = !qEnvironmentVariable("QUORVEL_CACHE_DIR").isEmpty();
    // A folder the person named that already held other things is used as it is.
    if (isMarked(dir.get()) || !named || !existed) markFolder(dir.get());
    CacheState& state = cache();
    if (!state.prepared.contains(folder)) {
        state.prepared.insert(folder);
        if (isMarked(dir.get())) {
            // The lock is taken before looking for others. Two instances starting together then
            // see each other, and at worst neither sweeps; the other order could let both delete.
            takeInstanceLock(folder, dir.get());
            if (!otherInstanceUses(folder)) sweep(dir.get());
        }
    }
    return folder;
}

QString spillDir() {
    const QString folder = cacheDir();
    const QString path = folder + QStringLiteral("/spill");
    Fd dir = cachefs::openFolder(folder);
    if (!dir) return path;
    const bool cacheMarked = isMarked(dir.get());
    Kind kind = cachefs::statAt(dir.get(), SPILL).kind;
    // A link planted in our own folder is removed, never written through.
    if (kind == Kind::Link && cacheMarked) {
        cachefs::removeAt(dir.get(), SPILL);
        kind = Kind::Missing;
    }
    // Settled before mkdirat, so that a spill folder created by this call is told from one found
    // here.
    const bool existed = kind != Kind::Missing;
    ::mkdirat(dir.get(), SPILL.c_str(), 0700);
    Fd spill = cachefs::openFolderAt(dir.get(), SPILL);
    if (!spill) return path;
    const std::vector<Entry> entries = cachefs::list(spill.get());
    // Also true for an empty folder, so an empty spill folder inside a marked cache is adopted.
    const bool onlyDuckDb = std::all_of(entries.begin(), entries.end(), [](const Entry& e) {
        return e.name.starts_with(DUCKDB_SPILL_PREFIX);
    });
    // Marking lets later sweeps empty the folder, so one that holds foreign entries, or was found
    // in an unmarked cache, stays unmarked.
    if (!existed || isMarked(spill.get()) || (cacheMarked && onlyDuckDb)) markFolder(spill.get());
    return path;
}

// Hashes the first and last MiB rather than the whole file, so large files stay quick to look up.
// Returns an empty string when the file can't be read or isn't a regular file; an empty file still
// gets a real digest.
QString contentFingerprint(const QString& path) {
    // O_NONBLOCK keeps the open from hanging on a named pipe, which the S_ISREG test then refuses.
    Fd fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (!fd || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return {};
    const qint64 size = info.st_size;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    auto add = [&](qint64 offset, qint64 length) {
        QByteArray buffer(length, Qt::Uninitialized);
        qint64 got = 0;
        while (got < length) {
            const ssize_t n = ::pread(fd.get(), buffer.data() + got, length - got, offset + got);
            // A read that ends early, as when the file shrinks meanwhile, fails the whole
            // fingerprint instead of hashing unfilled buffer bytes.
            if (n <= 0) return false;
            got += n;
        }
        hash.addData(buffer);
        return true;
    };
    if (!add(0, std::min(size, SAMPLE_BYTES))) return {};
    if (size > SAMPLE_BYTES) {
        // Keeps the samples from overlapping: a file of 1.5 MiB is read again from 1 MiB for the
        // remaining 0.5 MiB and so hashed whole, while one of 5 MiB is read from 4 MiB and its
        // middle skipped.
        const qint64 tail = size > 2 * SAMPLE_BYTES ? size - SAMPLE_BYTES : SAMPLE_BYTES;
        if (!add(tail, size - tail)) return {};
    }
    return QString::fromLatin1(hash.result().toHex());
}

// Any change of path, size, modification time or sampled content gives another name, so a stale
// copy is not found rather than compared. Size and time also stand in for the middle of large
// files, which the fingerprint leaves out.
QString copyName(const QString& path) {
    const QFileInfo info(path);
    const QString key = QStringList{info.absoluteFilePath(),
                                    QString::number(info.size()),
                                    QString::number(info.lastModified().toMSecsSinceEpoch()),
                                    QString::number(KEY_FORMAT),
                                    contentFingerprint(path),
                                    QString::fromLatin1(APP_VERSION)}
                            .join(QLatin1Char('|'));
    const QByteArray digest = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256);
    // 32 of the digest's 64 hexadecimal digits, or 128 bits.
    return QString::fromLatin1(digest.toHex().left(32)) + QStringLiteral(".parquet");
}

CleanCopy convert(const QString& path, QWidget* parent) {
    // front() is valid because convertTogether returns one result for each path, even when it
    // fails.
    return convertTogether({path}, parent).front();
}

// Results keep the order of `paths`, and each ends with either `ok` or an error, so one bad file
// does not stop the others. The first loop settles missing files and reusable copies; the second
// settles those the engine had to make.
QList<CleanCopy> convertTogether(const QStringList& paths, QWidget* parent) {
    QList<CleanCopy> copies(paths.size());
    for (qsizetype i = 0; i < paths.size(); ++i) copies[i].sourcePath = paths[i];
    if (quitting()) {
        for (CleanCopy& copy : copies) copy.error = QObject::tr("Cancelled.");
        return copies;
    }
    const QString folder = cacheDir();
    Fd dir = cachefs::openFolder(folder);
    // Sized once and never grown, because `toMake` keeps pointers to its elements.
    std::vector<Conversion> conversions(paths.size());
    std::vector<Conversion*> toMake;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        CleanCopy& copy = copies[i];
        const QFileInfo info(paths[i]);
        if (!info.exists()) {
            copy.error = QObject::tr("File not found: %1").arg(paths[i]);
            continue;
        }
        const std::string name = copyName(paths[i]).toStdString();
        copy.path = folder + QLatin1Char('/') + QString::fromStdString(name);
        if (!dir) {
            copy.error = QObject::tr("Couldn't use the cache folder %1.")
                             .arg(QDir::toNativeSeparators(folder));
            continue;
        }
        Conversion& conversion = conversions[i];
        conversion.source = info.absoluteFilePath();
        conversion.name = name;
        const std::string sidecar = name + ".json";
        if (cachefs::statAt(dir.get(), name).kind == Kind::File &&
            cachefs::statAt(dir.get(), sidecar).kind == Kind::File) {
            // An unreadable sidecar becomes an empty reply, which usableReply refuses, so the copy
            // is made again.
            const QByteArray reply =
                cachefs::readAt(dir.get(), sidecar, SIDECAR_CAP_BYTES).value_or(QByteArray());
            if (const std::optional<QJsonObject> object = usableReply(reply, dir.get(), name)) {
                // Renews the modification time, by which clearCache in another instance sees that
                // the copy was reused after that instance started.
                cachefs::touchAt(dir.get(), name);
                takeReply(copy, *object);
                continue;
            }
            // Damaged behind our back: made afresh.
            removeCopyAt(dir.get(), name);
        }
        // The same file twice is made once.
        const auto same = std::find_if(toMake.begin(), toMake.end(),
                                       [&](const Conversion* c) { return c->name == name; });
        // For the paths a, a, b this holds conversions 0 and 2; result 1 later finds conversion 0
        // by its name.
        if (same == toMake.end()) toMake.push_back(&conversion);
    }
    if (toMake.empty()) return copies;
    runConverts(toMake, folder, dir.get(), parent);
    for (qsizetype i = 0; i < paths.size(); ++i) {
        CleanCopy& copy = copies[i];
        if (copy.ok || !copy.error.isEmpty()) continue;
        // The search succeeds for each path still unsettled, since the first loop either added its
        // conversion or found one with the same name.
        const auto made = std::find_if(toMake.begin(), toMake.end(), [&](const Conversion* c) {
            return c->name == conversions[i].name;
        });
        const Conversion& conversion = **made;
        if (!conversion.reply) {
            copy.error = conversion.error;
            continue;
        }
        const std::optional<QJsonObject> object =
            usableReply(*conversion.reply, dir.get(), conversion.name);
        if (!object) {
            // A new copy that is broken is a failure.
            removeCopyAt(dir.get(), conversion.name);
            copy.error = notUnderstood();
            continue;
        }
        // Only the path whose conversion was run writes the sidecar; a repeat of the same file
        // just takes the reply.
        if (&conversion == &conversions[i])
            writeSidecar(dir.get(), conversion.name, *conversion.reply);
        takeReply(copy, *object);
    }
    return copies;
}

void removeCopy(const CleanCopy& copy) {
    const QFileInfo info(copy.path);
    if (Fd dir = cachefs::openFolder(info.absolutePath()))
        removeCopyAt(dir.get(), info.fileName().toStdString());
}

CacheUsage cacheUsage() {
    CacheUsage usage;
    Fd dir = cachefs::openFolder(cacheDir());
    if (!dir) return usage;
    for (const Entry& entry : listCopies(dir.get())) {
        ++usage.copies;
        // Counts the Parquet files alone, without their sidecars.
        usage.bytes += entry.size;
    }
    return usage;
}

// Returns the number of copies deleted; sidecars, work folders and unfinished files are not
// counted.
int clearCache() {
    const QString folder = cacheDir();
    Fd dir = cachefs::openFolder(folder);
    if (!dir) return 0;
    const CacheState& state = cache();
    const std::optional<qint64> otherSince = otherInstanceSince(folder);
    int deleted = 0;
    for (const Entry& entry : listCopies(dir.get())) {
        const QString path = folder + QLatin1Char('/') + QString::fromStdString(entry.name);
        // The paths are built just as convertTogether builds them, since the sets compare plain
        // strings.
        if (state.inUse.contains(path) || state.pending.contains(path)) continue;
        // Made or reused since another instance started: it may be showing it.
        if (otherSince && entry.modifiedMs >= *otherSince) continue;
        removeCopyAt(dir.get(), entry.name);
        ++deleted;
    }
    // Leftovers below may belong to the other instance's running conversion, so they wait until
    // this instance is alone.
    if (otherSince) return deleted;
    const bool marked = isMarked(dir.get());
    for (const Entry& entry : cachefs::list(dir.get())) {
        if (entry.modifiedMs >= processStartMs) continue;
        // A work folder carries its own proof of ownership and may go from an unmarked cache too;
        // an unfinished copy has only its name, so the cache's marker is needed.
        if (ownedWorkFolder(dir.get(), entry))
            cachefs::removeTreeAt(dir.get(), entry.name);
        else if (marked && entry.kind == Kind::File && unfinishedCopy(entry.name))
            cachefs::removeAt(dir.get(), entry.name);
    }
    if (Fd spill = cachefs::openFolderAt(dir.get(), SPILL); spill && isMarked(spill.get()))
        for (const Entry& entry : cachefs::list(spill.get()))
            if (entry.modifiedMs < processStartMs && ownedWorkFolder(spill.get(), entry))
                cachefs::removeTreeAt(spill.get(), entry.name);
    return deleted;
}

// Deletes the copies of each marked folder no other instance uses, even those in `inUse`, so call
// it only when nothing reads them any more.
void releaseInstance() {
    CacheState& state = cache();
    for (auto& [folder, lock] : state.locks) {
        if (!otherInstanceUses(folder))
            if (Fd dir = cachefs::openFolder(folder); dir && isMarked(dir.get())) sweep(dir.get());
        // Released after the sweep, so that an instance starting meanwhile sees this one and does
        // not sweep as well.
        lock->unlock();
    }
    state.locks.clear();
    // Lets a later cacheDir call take the lock and sweep again as on first use.
    state.prepared.clear();
}

}  // namespace engine
