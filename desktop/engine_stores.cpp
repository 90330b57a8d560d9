/*
 * Keeps the desktop's copy of the saved recipe list, fetches it with engine processes in the
 * background and watches the data home for changes. prefetch() starts a read when nothing is
 * cached; the answer lands in StoreState, and changed() tells listeners that recipes() is worth
 * asking again. Dropping the cache raises a generation number, so a read begun before a change
 * can't store its old answer. The shared library folder lives in QSettings instead, and setting or
 * clearing it sends the same notification.
 */
#include "engine_stores.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QJsonDocument>
#include <QPointer>
#include <QProcess>
#include <QSettings>
#include <memory>

#include "engine_events.h"

namespace engine {
namespace {

constexpr qsizetype BACKGROUND_CAP_BYTES = 16 * 1024 * 1024;
constexpr qsizetype MAX_RECIPES = 5000;
constexpr int MAX_FOLDER_CHARS = 1000;
const QString SHARED_LIBRARY_KEY = QStringLiteral("sharedLibrary");

// Touched only by the GUI thread.
struct StoreState {
    // Unset means not read yet; an empty array is a real answer, no saved recipes.
    std::optional<QJsonArray> recipes;
    // Set by a failed read so that prefetch doesn't retry on every call; cleared by
    // clearRecipesUnavailable or by a change of data home.
    bool unavailable = false;
    quint64 generation = 0;
    int runningReads = 0;
    std::optional<QString> homeSeen;
    QString fingerprint;
    QPointer<QFileSystemWatcher> watcher;
};

StoreState& stores() {
    static StoreState state;
    return state;
}

void dropCachedAnswers() {
    StoreState& s = stores();
    s.recipes.reset();
    ++s.generation;
}

// The data home and its recipe folder when they exist. A home that does not exist yet is
// made by the first engine command, so its parent is watched until then: otherwise a
// recipe saved into a fresh home would never be noticed.
QStringList pathsToWatch(const QString& home) {
    QStringList paths;
    for (const QString& path : {home, home + QStringLiteral("/recipes")})
        if (QFileInfo(path).isDir()) paths << path;
    if (paths.isEmpty()) {
        const QString parent = QFileInfo(home).absolutePath();
        if (QFileInfo(parent).isDir()) paths << parent;
    }
    return paths;
}

void watchHome(const QString& home) {
    QFileSystemWatcher& watcher = *stores().watcher;
    const QStringList wanted = pathsToWatch(home);
    const QStringList watched = watcher.directories();
    if (watched == wanted) return;
    if (!watched.isEmpty()) watcher.removePaths(watched);
    watcher.addPaths(wanted);
}

// Another instance or a terminal may have saved a recipe: only a changed listing counts,
// since the watcher also reports the engine's own spill traffic in the data home.
void checkForChange() {
    StoreState& s = stores();
    if (!s.homeSeen) return;
    // The watch is moved before the listing is taken, so a file added in between can still raise a
    // signal.
    if (s.watcher) watchHome(*s.homeSeen);
    if (storesFingerprint(*s.homeSeen) != s.fingerprint) notifyStoresChanged();
}

void refreshStoreWatcher() {
    StoreState& s = stores();
    const QString home = dataHome();
    if (s.homeSeen == home) {
        if (!QCoreApplication::instance()) return;
    } else {
        // Another home, as when QUORVEL_HOME changed, makes the cached list, a running read's
        // answer and the unavailable mark invalid.
        dropCachedAnswers();
        s.homeSeen = home;
        s.fingerprint = storesFingerprint(home);
        s.unavailable = false;
        if (!QCoreApplication::instance()) return;
    }
    if (!s.watcher) {
        s.watcher = new QFileSystemWatcher(QCoreApplication::instance());
        QObject::connect(s.watcher, &QFileSystemWatcher::directoryChanged, s.watcher,
                         [] { checkForChange(); });
    }
    watchHome(home);
}

// What one background read has gathered so far.
struct BackgroundOutput {
    QByteArray out;
    qsizetype errBytes = 0;
    bool overflow = false;

    // Both streams are drained even after an overflow, when the data is thrown away. Each may
    // reach 16777216 bytes; one byte more kills the process, and the overflow flag makes the
    // finished handler reject the output.
    void read(QProcess& process) {
        const QByteArray more = process.readAllStandardOutput();
        const qsizetype errMore = process.readAllStandardError().size();
        if (overflow) return;
        out += more;
        errBytes += errMore;
        if (out.size() > BACKGROUND_CAP_BYTES || errBytes > BACKGROUND_CAP_BYTES) {
            overflow = true;
            out.clear();
            process.kill();
        }
    }
};

bool hasControlCharacter(const QString& text) {
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c.unicode() < 32 || c.unicode() == 127; });
}

}  // namespace

QString dataHome() {
    const QString fromEnvironment = qEnvironmentVariable("QUORVEL_HOME");
    if (!fromEnvironment.isEmpty()) return fromEnvironment;
    return QDir::homePath() + QStringLiteral("/.quorvel");
}

// One name:size:time entry per file, as in a.json:120:1700000000000, sorted by name so that equal
// listings give equal texts. Links are skipped, and a missing folder gives the same empty text as
// an empty one.
QString storesFingerprint(const QString& home) {
    QDir recipes(home + QStringLiteral("/recipes"));
    QStringList parts;
    const QFileInfoList entries = recipes.entryInfoList(
        QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        if (entry.isSymLink()) continue;
        parts << QStringLiteral("%1:%2:%3")
                     .arg(entry.fileName())
                     .arg(entry.size())
                     .arg(entry.lastModified().toMSecsSinceEpoch());
    }
    return parts.join(QLatin1Char('|'));
}

void notifyStoresChanged() {
    if (Events::closed()) return;
    StoreState& s = stores();
    // The cache is dropped before the signal, so a listener that asks at once doesn't get the old
    // list. The new fingerprint keeps the watcher from reporting the same change again.
    dropCachedAnswers();
    if (s.homeSeen) s.fingerprint = storesFingerprint(*s.homeSeen);
    if (Events* events = Events::instance()) emit events->changed();
}

void clearRecipesUnavailable() {
    stores().unavailable = false;
}

std::optional<QJsonArray> recipes() {
    refreshStoreWatcher();
    return stores().recipes;
}

std::optional<QStringList> recipeNames() {
    const std::optional<QJsonArray> list = recipes();
    if (!list) return std::nullopt;
    QStringList names;
    // An entry without a name gives an empty text instead of being skipped, so positions match the
    // recipe array.
    for (const QJsonValue& entry : *list)
        names << entry.toObject().value(QStringLiteral("name")).toString();
    return names;
}

bool recipesUnavailable() {
    return stores().unavailable;
}

bool acceptRecipeList(const QByteArray& output) {
    const QJsonDocument document = QJsonDocument::fromJson(output);
    // On false nothing is stored, and backgroundRead treats the read as failed.
    if (!document.isArray() || document.array().size() > MAX_RECIPES) return false;
    stores().recipes = document.array();
    return true;
}

void prefetch() {
    refreshStoreWatcher();
    const StoreState& s = stores();
    // A call during a running read starts nothing; the changed() sent when reading ends gives
    // listeners the chance to call again.
    if (s.runningReads > 0 || s.unavailable || quitting()) return;
    if (!s.recipes)
        backgroundRead({QStringLiteral("recipes"), QStringLiteral("--json")}, acceptRecipeList,
                       true);
}

void backgroundRead(const QStringList& args, OutputParser parser, bool markOnFailure) {
    if (quitting() || Events::closed()) return;
    Events* events = Events::instance();
    if (!events) return;
    StoreState& s = stores();
    const quint64 generation = s.generation;
    // A child of the Events object, so teardown destroys it too; the handlers check closed()
    // before they touch shared state or emit.
    auto* process = new QProcess(events);
    trackBackgroundProcess(process);
    prepareChild(*process, std::nullopt);
    process->setProgram(enginePath());
    process->setArguments(args);
    process->setProcessEnvironment(engineEnvironment());
    // Raised once per read and lowered once: after FailedToStart QProcess sends no finished(), and
    // the other errors are left to the finished handler.
    ++s.runningReads;

    auto output = std::make_shared<BackgroundOutput>();
    const auto read = [process, output] { output->read(*process); };
    QObject::connect(process, &QProcess::readyReadStandardOutput, process, read);
    QObject::connect(process, &QProcess::readyReadStandardError, process, read);
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, markOnFailure](QProcess::ProcessError error) {
                         if (error != QProcess::FailedToStart || Events::closed()) return;
                         StoreState& state = stores();
                         --state.runningReads;
                         if (markOnFailure) state.unavailable = true;
                         emit Events::instance()->changed();
                         process->deleteLater();
                     });
    QObject::connect(process, &QProcess::finished, process,
                     [process, output, parser, markOnFailure, generation](
                         int exitCode, QProcess::ExitStatus status) {
                         if (Events::closed()) return;
                         StoreState& state = stores();
                         --state.runningReads;
                         // Picks up what arrived after the last ready signal, before the output is
                         // parsed.
                         output->read(*process);
                         process->deleteLater();
                         // A stale answer is thrown away, but changed() is still sent unless
                         // another read is running, which is then left to send it.
                         if (state.generation != generation) {
                             // The stores changed while it ran: its answer may be stale.
                             if (state.runningReads > 0) return;
                         } else {
                             // The parser runs last and only when the other checks passed, so
                             // output of a failed run never reaches the cache.
                             const bool failed = output->overflow ||
                                                 status != QProcess::NormalExit || exitCode != 0 ||
                                                 !parser(output->out);
                             if (failed && markOnFailure) state.unavailable = true;
                         }
                         emit Events::instance()->changed();
                     });
    process->start(QIODevice::ReadWrite);
    // The engine gets an end of input instead of waiting for data that never comes.
    process->closeWriteChannel();
}

QString validateFolder(const QString& folder) {
    if (folder.isEmpty()) return QObject::tr("Choose a folder.");
    if (folder.size() > MAX_FOLDER_CHARS) return QObject::tr("The folder's path is too long.");
    if (hasControlCharacter(folder))
        return QObject::tr("The folder's name has characters a folder name can't have.");
    if (QDir::isRelativePath(folder))
        return QObject::tr("Choose the folder with the folder picker: its path must be complete.");
    return {};
}

bool sharedLibraryStored() {
    return QSettings().contains(SHARED_LIBRARY_KEY);
}

QString sharedLibraryFolder() {
    QSettings settings;
    // A stored value wins even when it is invalid: it gives an empty folder and the environment
    // isn't asked.
    if (settings.contains(SHARED_LIBRARY_KEY)) {
        const QString stored = settings.value(SHARED_LIBRARY_KEY).toString();
        return validateFolder(stored).isEmpty() ? QDir::cleanPath(stored) : QString();
    }
    if (developerBuild()) {
        const QString fromEnvironment = qEnvironmentVariable("QUORVEL_RECIPES_DIR");
        if (validateFolder(fromEnvironment).isEmpty()) return QDir::cleanPath(fromEnvironment);
    }
    return {};
}

bool setSharedLibrary(const QString& folder, QString* message) {
    // The message becomes empty on success; a rejected folder leaves the stored one as it was and
    // sends no notification.
    const QString reason = validateFolder(folder);
    if (message) *message = reason;
    if (!reason.isEmpty()) return false;
    QSettings settings;
    settings.setValue(SHARED_LIBRARY_KEY, QDir::cleanPath(folder));
    settings.sync();
    notifyStoresChanged();
    return true;
}

void clearSharedLibrary() {
    QSettings settings;
    settings.remove(SHARED_LIBRARY_KEY);
    settings.sync();
    notifyStoresChanged();
}

}  // namespace engine
