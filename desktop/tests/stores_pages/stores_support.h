// What the tests of the engine stores and the pages share: private settings, data home,
// cache and results folders for every test program, the real engine, and small files of
// the kind a person reconciles.
#pragma once

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "cache.h"
#include "engine.h"
#include "engine_events.h"

namespace stores_test {

inline QString realEngine() {
    return QStringLiteral(QUORVEL_ENGINE_PATH);
}

inline void useEngine(const QString& program) {
    qputenv("QUORVEL_CLI", program.toUtf8());
}

inline void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

inline QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline const QByteArray LEFT_CSV = "Order,Amount\nA1,10.00\nA2,20.00\nA3,5.00\n";
inline const QByteArray RIGHT_CSV = "Ref,Paid\nA1,10.00\nA2,21.00\nA4,7.00\n";

// Runs the engine the way a person does in a terminal, with the test's data home.
inline int engineCommand(const QStringList& args, QByteArray* output = nullptr) {
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(realEngine(), args);
    if (!process.waitForFinished(120000)) return -1;
    if (output) *output = process.readAllStandardOutput();
    return process.exitCode();
}

// Saves a recipe named `name` pairing Order with Ref and comparing Amount with Paid.
inline int saveRecipe(const QString& folder, const QString& name) {
    writeFile(folder + QStringLiteral("/left.csv"), LEFT_CSV);
    writeFile(folder + QStringLiteral("/right.csv"), RIGHT_CSV);
    return engineCommand({"run", folder + "/left.csv", folder + "/right.csv", "--key", "Order=Ref",
                          "--compare", "Amount=Paid", "--out", folder + "/out", "--save", name});
}

// Waits for the next engine::Events::changed that leaves `ready` true.
template <class Ready>
bool waitFor(Ready ready, int ms = 20000) {
    QElapsedTimer clock;
    clock.start();
    while (!ready()) {
        if (clock.elapsed() > ms) return false;
        QTest::qWait(20);
    }
    return true;
}

template <class Test>
int runTests(int argc, char** argv) {
    QTemporaryDir root;
    const QString base = root.path();
    qputenv("XDG_CONFIG_HOME", (base + "/config").toUtf8());
    qputenv("XDG_CACHE_HOME", (base + "/cache").toUtf8());
    qputenv("QUORVEL_CACHE_DIR", (base + "/cache/quorvel").toUtf8());
    qputenv("QUORVEL_HOME", (base + "/home").toUtf8());
    qputenv("QUORVEL_RESULTS_DIR", (base + "/results").toUtf8());
    qputenv("QUORVEL_TEST_ROOT", base.toUtf8());
    qunsetenv("QUORVEL_LANG");
    qunsetenv("QUORVEL_RECIPES_DIR");
    qunsetenv("QUORVEL_APPEARANCE");
    useEngine(realEngine());
    // Test mode keeps settings under $HOME/.qttest, which every test program would share
    // while ctest runs them side by side: each gets a home of its own.
    qputenv("HOME", base.toUtf8());
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    app.setOrganizationName(QStringLiteral("quorvel"));
    app.setApplicationName(QStringLiteral("quorvel"));
    Test test;
    const int failed = QTest::qExec(&test, argc, argv);
    // The instance lock lives in the test's folder, which goes before static teardown.
    engine::waitForEngines();
    engine::releaseInstance();
    return failed;
}

inline QString testRoot() {
    return qEnvironmentVariable("QUORVEL_TEST_ROOT");
}

}  // namespace stores_test
