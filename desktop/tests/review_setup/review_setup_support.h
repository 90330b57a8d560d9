// What the reconcile form's and the start page's tests share: private settings, cache,
// engine data home and results home, the real engine, and small files to reconcile.
#pragma once

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "cache.h"
#include "engine.h"
#include "theme.h"

namespace review_test {

inline void usePrivateHome(const QTemporaryDir& home) {
    const QString root = home.path();
    qputenv("XDG_CONFIG_HOME", (root + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_CACHE_HOME", (root + QStringLiteral("/cache")).toUtf8());
    qputenv("QUORVEL_CACHE_DIR", (root + QStringLiteral("/cache/quorvel")).toUtf8());
    qputenv("QUORVEL_HOME", (root + QStringLiteral("/data")).toUtf8());
    qputenv("QUORVEL_RESULTS_DIR", (root + QStringLiteral("/results")).toUtf8());
    qputenv("QUORVEL_CLI", QUORVEL_ENGINE_PATH);
    qunsetenv("QUORVEL_RECIPES_DIR");
    qunsetenv("QUORVEL_LANG");
    qunsetenv("QUORVEL_APPEARANCE");
    // Test mode keeps settings under $HOME/.qttest, which every test program would share
    // while ctest runs them side by side: each gets a home of its own.
    qputenv("HOME", root.toUtf8());
    QStandardPaths::setTestModeEnabled(true);
    engine::setDeveloperBuild(true);
    theme::init(*qApp);
}

inline QString writeFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) return QString();
    return path;
}

inline QString example(const char* name) {
    return QStringLiteral(QUORVEL_SOURCE_DIR "/examples/") + QLatin1String(name);
}

// Runs the real engine once with `args` and waits for it; its exit code.
inline int runEngine(const QStringList& args) {
    QProcess process;
    process.start(QStringLiteral(QUORVEL_ENGINE_PATH), args);
    process.waitForFinished(60000);
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

}  // namespace review_test
