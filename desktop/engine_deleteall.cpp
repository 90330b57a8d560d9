// Deleting everything the system keeps: the engine's delete-all-data, the desktop's own
// cleaned copies and leftovers, the settings the running application still holds, and
// the sentences that report what went and what stayed.
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include "cache.h"
#include "cache_fs.h"
#include "engine_events.h"
#include "engine_limits.h"
#include "engine_stores.h"

namespace engine {
namespace {

constexpr int TEXT_CHARS = 400;
constexpr int MAX_PROBLEMS = 10;
constexpr int MAX_NOTES = 10;
constexpr int DELETE_TIMEOUT_MS = 120000;
const std::string CACHE_MARKER = ".quorvel-cache";
const std::string OWN_MARKER = ".quorvel-own";
const std::string CONVERT_PREFIX = ".convert-";

// Leftovers newer than this may belong to work this process still does.
const qint64 processStartMs = QDateTime::currentMSecsSinceEpoch();

// A JSON value of the reply as one text: a string as it is, an item by its label and path.
QString entryText(const QJsonValue& value) {
    if (value.isString()) return value.toString();
    const QJsonObject object = value.toObject();
    QString label;
    for (const char* key : {"what", "name", "label", "kind"}) {
        // The first non-empty key in this order wins, so an item with kind "recipes" and path
        // "/h/r" gives "recipes (/h/r)". A value that is neither string nor object ends as empty
        // text, which readDeleteAllReply skips.
        label = object.value(QLatin1String(key)).toString();
        if (!label.isEmpty()) break;
    }
    const QString path = object.value(QStringLiteral("path")).toString();
    if (label.isEmpty()) return path;
    // The two-argument arg() fills both places in one pass, so a %1 or %2 inside the label is not
    // taken for a place to fill.
    return path.isEmpty() ? label : QStringLiteral("%1 (%2)").arg(label, path);
}

// Keeps the first ten lines and only counts the rest: after 13 lines there are ten in problems and
// moreNotDeleted has gone up by three. An empty line, which problemLine gives for an entry without
// a path, is neither shown nor counted.
void addProblem(DeleteAllResult& result, const QString& line) {
    if (line.isEmpty()) return;
    if (result.problems.size() < MAX_PROBLEMS)
        result.problems << line;
    else
        ++result.moreNotDeleted;
}

// Problems and notes don't count against ok, only errors do; value(0) gives an empty text when
// there are none.
void finish(DeleteAllResult& result) {
    result.ok = result.errors.isEmpty();
    result.error = result.errors.value(0);
}

// Spill files of this process's earlier work, and its finished copies' work folders.
void deleteSpillLeftovers(DeleteAllResult& result) {
    const QString spill = cacheDir() + QStringLiteral("/spill");
    cachefs::Fd dir = cachefs::openFolder(spill);
    // Without its marker as a regular file the folder isn't taken for the cache's own spill
    // folder, and nothing in it is touched.
    if (!dir || cachefs::statAt(dir.get(), CACHE_MARKER).kind != cachefs::Kind::File) return;
    for (const cachefs::Entry& entry : cachefs::list(dir.get())) {
        // The marker stays, or the next call would refuse the folder at the check above.
        if (entry.modifiedMs >= processStartMs || entry.name == CACHE_MARKER) continue;
        if (entry.kind == cachefs::Kind::File) {
            cachefs::removeAt(dir.get(), entry.name);
            // Success is judged by looking again, not by what the removal returns, so a file that
            // vanished in the meantime counts as deleted too.
            if (cachefs::statAt(dir.get(), entry.name).kind == cachefs::Kind::Missing)
                ++result.leftoversDeleted;
            else
                result.errors << QObject::tr("Couldn't delete %1")
                                     .arg(QDir::toNativeSeparators(
                                         spill + QLatin1Char('/') +
                                         QString::fromStdString(entry.name)));
        } else if (entry.kind == cachefs::Kind::Folder && entry.name.starts_with(CONVERT_PREFIX) &&
                   cachefs::ownedFolderAt(dir.get(), entry.name, OWN_MARKER)) {
            // Reached only with both the name prefix and the ownership check met; other folders,
            // and entries that are neither file nor folder, are left alone without a message.
            cachefs::removeTreeAt(dir.get(), entry.name);
            ++result.leftoversDeleted;
        }
    }
}

}  // namespace

QString problemLine(const QString& path, const QString& reason) {
    if (path.isEmpty()) return {};
    const QString shown = elideText(QDir::toNativeSeparators(path), TEXT_CHARS);
    // The link case is recognised by words in the reason, in upper or lower case.
    // deleteDesktopCache relies on that and passes its reason untranslated, so rewording either
    // side can break the match.
    if (reason.contains(QLatin1String("symbolic link"), Qt::CaseInsensitive) ||
        reason.contains(QLatin1String("link to"), Qt::CaseInsensitive))
        return QObject::tr(
                   "Not deleted: %1 is a link to another folder; delete it yourself if you want "
                   "it gone.")
            .arg(shown);
    return QObject::tr("Not deleted: %1 (%2)").arg(shown, elideText(reason.trimmed(), TEXT_CHARS));
}

DeleteAllResult readDeleteAllReply(const RunResult& run) {
    DeleteAllResult result;
    // Exit code 3: something could not be removed, and the reply lists it.
    if (!run.ok && !(run.exitCode == 3 && !run.cancelled && run.limitHit == LimitHit::None)) {
        // Returns without finish(), which would find no errors here, set ok and replace this
        // message with an empty one.
        result.error = failureMessage(run);
        return result;
    }
    const QJsonDocument document = QJsonDocument::fromJson(run.output.trimmed().toUtf8());
    if (document.isObject()) {
        const QJsonObject reply = document.object();
        for (const QJsonValue& item : reply.value(QStringLiteral("removed")).toArray())
            if (const QString entry = entryText(item); !entry.isEmpty()) result.removed << entry;
        for (const QJsonValue& item : reply.value(QStringLiteral("problems")).toArray())
            if (const QString entry = entryText(item); !entry.isEmpty()) result.errors << entry;
        for (const QJsonValue& item : reply.value(QStringLiteral("kept")).toArray()) {
            const QJsonObject kept = item.toObject();
            addProblem(result, problemLine(kept.value(QStringLiteral("path")).toString(),
                                           kept.value(QStringLiteral("reason")).toString()));
        }
        for (const QJsonValue& item : reply.value(QStringLiteral("notes")).toArray()) {
            const QString note = elideText(item.toString().trimmed(), TEXT_CHARS);
            if (!note.isEmpty() && result.notes.size() < MAX_NOTES) result.notes << note;
        }
    } else {
        // Output that isn't a JSON object is read as plain text, each non-blank line naming one
        // removed thing.
        for (const QString& line : run.output.split(QLatin1Char('\n')))
            if (!line.trimmed().isEmpty()) result.removed << line.trimmed();
    }
    finish(result);
    return result;
}

DeleteAllResult deleteDesktopCache() {
    DeleteAllResult result;
    // Checked before the folder is prepared, which would write a marker through the link.
    const QString named = qEnvironmentVariable("QUORVEL_CACHE_DIR");
    // cacheDir() is called only when the named folder isn't a link; the check below then also
    // covers a link at the path cacheDir() gives.
    const QString folder = !named.isEmpty() && QFileInfo(named).isSymLink() ? named : cacheDir();
    if (QFileInfo(folder).isSymLink()) {
        addProblem(result, problemLine(folder, QStringLiteral("is a symbolic link")));
        finish(result);
        return result;
    }
    result.copiesDeleted = clearCache();
    result.copiesKept = cacheUsage().copies;
    deleteSpillLeftovers(result);
    finish(result);
    return result;
}

DeleteAllResult deleteAllData(QWidget* parent) {
    // The result is ignored here; the second call, after the engine's run, decides whether a
    // problem is reported.
    resetLimits();
    const RunResult run = engine::run(
        {QStringLiteral("delete-all-data"), QStringLiteral("--yes"), QStringLiteral("--json")},
        parent, QObject::tr("Deleting Quorvel data…"), DELETE_TIMEOUT_MS);
    DeleteAllResult result = readDeleteAllReply(run);
    // Taken before the desktop's errors are added, so that the engine's own outcome can still be
    // told apart below.
    const bool engineOk = result.ok;
    const QString engineError = result.error;
    clearSharedLibrary();
    const DeleteAllResult desktop = deleteDesktopCache();
    result.errors << desktop.errors;
    result.copiesDeleted = desktop.copiesDeleted;
    result.copiesKept = desktop.copiesKept;
    result.leftoversDeleted = desktop.leftoversDeleted;
    // Goes through addProblem so that the limit of ten covers the engine's and the desktop's lines
    // together.
    for (const QString& line : desktop.problems) addProblem(result, line);
    if (!resetLimits())
        addProblem(result,
                   problemLine(limitsSettingsLocation(),
                               QObject::tr("the stored Limits could not be removed; delete it "
                                           "yourself or reset them in Settings → Limits")));
    result.ok = engineOk && result.errors.isEmpty();
    result.error = !engineError.isEmpty() ? engineError : result.errors.value(0);
    if (engineOk && !desktop.ok) result.error = desktop.error;
    // Sent again although clearSharedLibrary already did, so listeners look once more after the
    // cache and the limits have been dealt with.
    notifyStoresChanged();
    return result;
}

// Joins the lines in a fixed order; the cleaned-copies line appears even for zero, while empty
// lists and the other zero counts add nothing.
QString deleteAllSummary(const DeleteAllResult& result) {
    QStringList lines;
    if (!result.removed.isEmpty())
        lines << QObject::tr("Removed: %1.").arg(result.removed.join(QStringLiteral(", ")));
    lines << QObject::tr("Cleaned copies of files deleted: %n.", nullptr, result.copiesDeleted);
    if (result.leftoversDeleted > 0)
        lines << QObject::tr("Leftover working files deleted: %n.", nullptr,
                             result.leftoversDeleted);
    if (result.copiesKept > 0)
        lines << QObject::tr(
            "%n cleaned copy is kept because a file open now reads it: close the file and "
            "delete again to remove it.",
            nullptr, result.copiesKept);
    lines << QObject::tr("Your own files and the results folders were not touched.");
    lines << result.problems;
    if (result.moreNotDeleted > 0)
        lines << QObject::tr("… and %n more not deleted.", nullptr, result.moreNotDeleted);
    lines << result.notes;
    // With no error list, as when the engine's run failed as a whole, the single message is shown.
    if (!result.ok || !result.errors.isEmpty())
        lines << QObject::tr("Not everything could be deleted: %1")
                     .arg(result.errors.isEmpty() ? result.error
                                                  : result.errors.join(QStringLiteral("; ")));
    return lines.join(QLatin1Char('\n'));
}

}  // namespace engine
