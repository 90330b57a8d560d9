// The engine's stores as the desktop sees them: the saved-recipe list read in the
// background and cached until the stores may have changed, a watch on the recipe folder,
// every recipe run at once, the shared recipe library setting, and deleting all data.
// The desktop never reads a recipe file itself; it asks the engine.
#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <functional>
#include <optional>

#include "engine.h"

class QWidget;

namespace engine {

// QUORVEL_HOME when not empty, else ".quorvel" in the home folder.
QString dataHome();
// "name:size:mtime" of every regular file directly in <home>/recipes, by name, joined by "|".
QString storesFingerprint(const QString& home);

// Starts the background read of the recipe list when it is missing; returns at once.
void prefetch();
// The cached list (recipe objects as `recipes --json` prints them), or nothing while it has
// not been read. Never starts a read.
std::optional<QJsonArray> recipes();
std::optional<QStringList> recipeNames();
// The last background read of the list failed; no new one starts until a foreground run
// succeeds or the data home changes.
bool recipesUnavailable();
// The list parser: a JSON array of at most 5000 entries becomes the cached list.
bool acceptRecipeList(const QByteArray& output);

using OutputParser = std::function<bool(const QByteArray& output)>;
// One engine run nobody waits for: no dialog, no limits, no time-out, output capped.
void backgroundRead(const QStringList& args, OutputParser parser, bool markOnFailure);

// One recipe's outcome in a run-all batch; fields named after the engine's JSON keys.
struct RunAllRecipe {
    QString name;
    QString slug;
    QString status;  // "ok", "skipped" or "failed"
    QString out;
    qint64 left_rows = 0, right_rows = 0, matched = 0, different = 0, left_only = 0, right_only = 0;
    QString gap;  // empty when the recipe compares no amounts
    QString kind;
    QString message;
};

struct RunAllResult {
    bool complete = false;  // the final summary was read
    bool cancelled = false;
    int exitCode = -1;  // 1 means a recipe failed, an ordinary outcome
    QString error;      // only when no summary was read and the run was not cancelled
    QString input, out;
    int total = 0, ok = 0, failed = 0, skipped = 0;
    QList<RunAllRecipe> recipes;
};

RunAllRecipe readRunAllRecipe(const QJsonObject& object);
RunAllResult readRunAllResult(const RunResult& run);
// The update of the busy dialog for one line of run-all output, calling `onRecipe` for a
// finished recipe.
using RecipeCallback = std::function<void(const RunAllRecipe& recipe, int index, int total)>;
std::optional<BusyUpdate> runAllProgress(const QString& line, const RecipeCallback& onRecipe);
// Runs every saved recipe on the subfolders of `inputFolder`, results into `outFolder`.
RunAllResult runAll(const QString& inputFolder, const QString& outFolder, QWidget* parent,
                    const RecipeCallback& onRecipe);

struct DeleteAllResult {
    bool ok = false;
    QString error;
    QStringList removed;
    QStringList errors;
    int copiesDeleted = 0;
    int copiesKept = 0;
    int leftoversDeleted = 0;
    QStringList problems;
    int moreNotDeleted = 0;
    QStringList notes;
};

// What `delete-all-data --json` replied, or why the run failed.
DeleteAllResult readDeleteAllReply(const RunResult& run);
// The desktop's own share: cleaned copies and working leftovers.
DeleteAllResult deleteDesktopCache();
// Everything the system keeps, through the engine and the desktop; never the shared library.
DeleteAllResult deleteAllData(QWidget* parent);
// The lines of the result box.
QString deleteAllSummary(const DeleteAllResult& result);
// "Not deleted: …" for a path that stays; empty without a path.
QString problemLine(const QString& path, const QString& reason);

// The empty text, or why `folder` cannot be the shared recipe library.
QString validateFolder(const QString& folder);
// The shared recipe library in force, or empty.
QString sharedLibraryFolder();
// Whether a `sharedLibrary` value is stored at all (valid or not).
bool sharedLibraryStored();
bool setSharedLibrary(const QString& folder, QString* message);
void clearSharedLibrary();

}  // namespace engine
