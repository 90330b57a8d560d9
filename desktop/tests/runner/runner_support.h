// What the runner's and the cache's tests share: the fake engines beside this file, the
// real engine, and a look at /proc that is independent of the code under test.
#pragma once

#include <signal.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

namespace runner_test {

inline QString fakeEngine(const QString& name) {
    return QStringLiteral(QUORVEL_SOURCE_DIR "/desktop/tests/runner/") + name;
}

inline QString realEngine() {
    return QStringLiteral(QUORVEL_ENGINE_PATH);
}

inline void useEngine(const QString& program) {
    qputenv("QUORVEL_CLI", program.toUtf8());
}

// The process id a fake engine wrote, waiting for it up to a few seconds.
inline qint64 readPid(const QString& file) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 5000) {
        QFile f(file);
        if (f.open(QIODevice::ReadOnly)) {
            bool ok = false;
            const qint64 pid = f.readAll().trimmed().toLongLong(&ok);
            if (ok && pid > 1) return pid;
        }
        QTest::qWait(20);
    }
    return 0;
}

// Whether `pid` is a process that still runs (a zombie waiting to be reaped does not).
inline bool running(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return false;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close >= 0 && close + 2 < text.size() && text[close + 2] != 'Z' &&
           text[close + 2] != 'X';
}

// Whether the process is gone, allowing the system a moment to take it down.
inline bool gone(qint64 pid) {
    QElapsedTimer clock;
    clock.start();
    while (running(pid) && clock.elapsed() < 2000) QTest::qWait(10);
    return !running(pid);
}

inline QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// Runs the test object's slots as the application would see the world: its own names,
// and settings in a folder of their own so that nothing of the person's is read or changed.
template <class Test>
int runTests(int argc, char** argv) {
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    QApplication app(argc, argv);
    app.setOrganizationName(QStringLiteral("quorvel"));
    app.setApplicationName(QStringLiteral("quorvel"));
    Test test;
    return QTest::qExec(&test, argc, argv);
}

}  // namespace runner_test
