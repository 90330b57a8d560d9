// Every saved recipe at once: the engine's run-all behind the busy dialog, its progress
// events and its final summary read back.
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include "engine_stores.h"

namespace engine {
namespace {

constexpr int TEXT_CHARS = 400;
constexpr int PATH_CHARS = 4096;
constexpr int GAP_CHARS = 40;
constexpr qsizetype MAX_RECIPES = 5000;

// A missing field or one that isn't a string gives empty text, so callers need no checks of their
// own.
QString text(const QJsonObject& object, const char* key, int chars) {
    return elideText(object.value(QLatin1String(key)).toString(), chars);
}

qint64 count(const QJsonObject& object, const char* key) {
    return object.value(QLatin1String(key)).toInteger(0);
}

// Empty for a line that isn't a JSON object, which lets both readers pass over other output.
std::optional<QJsonObject> lineObject(const QString& line) {
    const QJsonDocument document = QJsonDocument::fromJson(line.trimmed().toUtf8());
    if (!document.isObject()) return std::nullopt;
    return document.object();
}

QString cleanAbsolute(const QString& folder) {
    return QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
}

// Used only when no summary came, while the counters still hold their starting values. The total
// is then the number of recipes gathered from the events, not the number the engine had planned.
void countByStatus(RunAllResult& result) {
    result.total = static_cast<int>(result.recipes.size());
    for (const RunAllRecipe& recipe : result.recipes) {
        if (recipe.status == QLatin1String("ok"))
            ++result.ok;
        else if (recipe.status == QLatin1String("skipped"))
            ++result.skipped;
        else
            ++result.failed;
    }
}

// The counts are the engine's own and aren't recounted from the list, which may be cut at
// MAX_RECIPES.
void readSummary(const QJsonObject& event, RunAllResult& result) {
    const QJsonObject runAll = event.value(QStringLiteral("run_all")).toObject();
    result.input = text(runAll, "input", PATH_CHARS);
    result.out = text(runAll, "out", PATH_CHARS);
    const QJsonObject counts = runAll.value(QStringLiteral("counts")).toObject();
    result.total = static_cast<int>(count(counts, "total"));
    result.ok = static_cast<int>(count(counts, "ok"));
    result.failed = static_cast<int>(count(counts, "failed"));
    result.skipped = static_cast<int>(count(counts, "skipped"));
    const QJsonArray recipes = runAll.value(QStringLiteral("recipes")).toArray();
    // The events already told every recipe; an empty list here only means none ran.
    if (!recipes.isEmpty()) {
        // The summary's list replaces the one gathered from events; appending would show a recipe
        // twice.
        result.recipes.clear();
        for (qsizetype i = 0; i < std::min(recipes.size(), MAX_RECIPES); ++i)
            result.recipes << readRunAllRecipe(recipes.at(i).toObject());
    } else if (result.total == 0) {
        // With an empty list and a total above zero the recipes from the events stay.
        result.recipes.clear();
    }
    result.complete = true;
}

}  // namespace

RunAllRecipe readRunAllRecipe(const QJsonObject& object) {
    RunAllRecipe recipe;
    recipe.name = text(object, "name", TEXT_CHARS);
    recipe.slug = text(object, "slug", TEXT_CHARS);
    recipe.status = text(object, "status", TEXT_CHARS);
    // An unknown or missing status becomes failed, so that nothing unexpected passes for a success
    // and countByStatus has just three cases.
    if (recipe.status != QLatin1String("ok") && recipe.status != QLatin1String("skipped"))
        recipe.status = QStringLiteral("failed");
    recipe.out = text(object, "out", PATH_CHARS);
    recipe.left_rows = count(object, "left_rows");
    recipe.right_rows = count(object, "right_rows");
    recipe.matched = count(object, "matched");
    recipe.different = count(object, "different");
    recipe.left_only = count(object, "left_only");
    recipe.right_only = count(object, "right_only");
    const QJsonValue gap = object.value(QStringLiteral("gap"));
    if (gap.isString()) recipe.gap = elideText(gap.toString(), GAP_CHARS);
    const QJsonObject error = object.value(QStringLiteral("error")).toObject();
    recipe.kind = text(error, "kind", TEXT_CHARS);
    // The nested error object's message is preferred; without that object the recipe's own message
    // field is used.
    recipe.message =
        error.isEmpty() ? text(object, "message", TEXT_CHARS) : text(error, "message", TEXT_CHARS);
    return recipe;
}

// Handles one output line while the engine runs. Lines other than recipe events give no update,
// and onRecipe isn't called for them.
std::optional<BusyUpdate> runAllProgress(const QString& line, const RecipeCallback& onRecipe) {
    const std::optional<QJsonObject> event = lineObject(line);
    if (!event || event->value(QStringLiteral("event")).toString() != QLatin1String("recipe"))
        return std::nullopt;
    const int index = static_cast<int>(count(*event, "index"));
    const int total = static_cast<int>(count(*event, "total"));
    const RunAllRecipe recipe = readRunAllRecipe(event->value(QStringLiteral("recipe")).toObject());
    if (onRecipe) onRecipe(recipe, index, total);
    // The name goes in last, since a later arg() would replace a %1 or %2 inside it.
    return BusyUpdate{QObject::tr("Recipe %1 of %2 finished: %3")
                          .arg(index)
                          .arg(total)
                          .arg(recipe.name.isEmpty() ? recipe.slug : recipe.name),
                      index, total};
}

// Reads the run's output afresh instead of relying on what runAllProgress saw, and so works
// without a callback. Without a summary line, as when the run was stopped early, the recipe events
// make up the result.
RunAllResult readRunAllResult(const RunResult& run) {
    RunAllResult result;
    result.cancelled = run.cancelled;
    result.exitCode = run.exitCode;
    for (const QString& line : run.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const std::optional<QJsonObject> event = lineObject(line);
        if (!event) continue;
        const QString kind = event->value(QStringLiteral("event")).toString();
        // Recipe events beyond the cap are dropped, but a summary after them is still read.
        if (kind == QLatin1String("recipe") && result.recipes.size() < MAX_RECIPES)
            result.recipes << readRunAllRecipe(event->value(QStringLiteral("recipe")).toObject());
        else if (kind == QLatin1String("summary"))
            readSummary(*event, result);
    }
    if (!result.complete) {
        countByStatus(result);
        // A cancelled run gets no error text, only the flag.
        if (!result.cancelled) result.error = failureMessage(run);
    }
    return result;
}

RunAllResult runAll(const QString& inputFolder, const QString& outFolder, QWidget* parent,
                    const RecipeCallback& onRecipe) {
    // Both folders are made absolute against the desktop's current folder, so their meaning
    // doesn't depend on where the engine runs.
    const QStringList args = {QStringLiteral("run-all"), cleanAbsolute(inputFolder),
                              QStringLiteral("--out=") + cleanAbsolute(outFolder),
                              QStringLiteral("--json")};
    const RunResult run =
        engine::run(args, parent, QObject::tr("Running every saved recipe…"), 0, {},
                    [onRecipe](const QString& line) { return runAllProgress(line, onRecipe); });
    return readRunAllResult(run);
}

}  // namespace engine
