#include "recipecache.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include "engine.h"
#include "engine_events.h"

namespace {

// A list of recipes is a few KB each; a reply far beyond that is not a list to trust.
constexpr qint64 kReplyCap = 8 * 1024 * 1024;
constexpr int kFetchNowMs = 10000;

QStringList recipeArgs() {
    return {QStringLiteral("recipes"), QStringLiteral("--json")};
}

}  // namespace

RecipeCache* RecipeCache::instance() {
    // Never destroyed, like the events it follows.
    static RecipeCache* cache = new RecipeCache;
    return cache;
}

RecipeCache::RecipeCache() {
    // What was read may be out of date now; the next read replaces it.
    connect(engine::Events::instance(), &engine::Events::changed, this, [this] {
        recipes_.reset();
        prefetch();
    });
}

QStringList RecipeCache::names() const {
    QStringList out;
    if (!recipes_) return out;
    for (const QJsonValue& value : *recipes_)
        out << value.toObject().value(QStringLiteral("name")).toString();
    return out;
}

std::optional<QJsonArray> RecipeCache::parseReply(const QByteArray& output) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(output.trimmed(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) return std::nullopt;
    return document.array();
}

void RecipeCache::take(bool finishedWell, const QByteArray& output) {
    std::optional<QJsonArray> list;
    if (finishedWell && output.size() <= kReplyCap) list = parseReply(output);
    unavailable_ = !list.has_value();
    if (list) recipes_ = list;
    emit loaded();
}

void RecipeCache::prefetch() {
    if (running_ || engine::quitting()) return;
    running_ = true;
    auto* process = new QProcess(this);
    engine::prepareChild(*process, std::nullopt);
    process->setProcessEnvironment(engine::engineEnvironment());
    process->setStandardInputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::SeparateChannels);
    engine::trackBackgroundProcess(process);
    auto finish = [this, process](bool well) {
        if (!running_) return;
        running_ = false;
        const QByteArray output = well ? process->readAllStandardOutput() : QByteArray();
        process->deleteLater();
        take(well, output);
    };
    connect(process, &QProcess::finished, this,
            [process, finish](int code, QProcess::ExitStatus how) {
                finish(how == QProcess::NormalExit && code == 0 &&
                       process->bytesAvailable() <= kReplyCap);
            });
    connect(process, &QProcess::errorOccurred, this, [finish](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) finish(false);
    });
    process->start(engine::enginePath(), recipeArgs());
}

// A background read may still be on its way; this one does not wait for it, and the
// later of the two replies is kept.
bool RecipeCache::fetchNow() {
    QProcess process;
    engine::prepareChild(process, std::nullopt);
    process.setProcessEnvironment(engine::engineEnvironment());
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(engine::enginePath(), recipeArgs());
    const bool finished = process.waitForFinished(kFetchNowMs);
    if (!finished) {
        process.kill();
        process.waitForFinished(1000);
    }
    const bool well =
        finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    take(well, well ? process.readAllStandardOutput() : QByteArray());
    return recipes_.has_value();
}
