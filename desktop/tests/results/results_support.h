// What the results tests share: results folders written by the real engine from small
// input files, and an independent reading of CSV files (Python's csv module).
#pragma once

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QTest>

namespace results_test {

inline QString example(const QString& name) {
    return QStringLiteral(QUORVEL_SOURCE_DIR "/examples/") + name;
}

inline QString fixture(const QString& name) {
    return QStringLiteral(QUORVEL_SOURCE_DIR "/desktop/tests/results/fixtures/") + name;
}

inline void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(file.write(bytes), bytes.size());
}

inline QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs the real engine with its data home in `home`; the exit code, -1 when it did not end.
inline int runEngine(const QStringList& args, const QString& home, QString* err = nullptr) {
    QProcess engine;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QUORVEL_HOME", home);
    env.insert("QUORVEL_LANG", "en");
    engine.setProcessEnvironment(env);
    engine.start(QStringLiteral(QUORVEL_ENGINE_PATH), args);
    if (!engine.waitForFinished(120000)) return -1;
    if (err) *err = QString::fromUtf8(engine.readAllStandardError());
    return engine.exitStatus() == QProcess::NormalExit ? engine.exitCode() : -1;
}

// The example pair as the demo reconciles it, with `extra` options, into `out`.
inline QStringList demoArgs(const QString& out, const QStringList& extra = {}) {
    return QStringList{"run",
                       example("payouts.csv"),
                       example("bank.csv"),
                       "--key",
                       "Order ID=Referenz",
                       "--compare",
                       "Net Payout=Betrag:0.01",
                       "--compare-date",
                       "Payout Date=Buchungstag:2d",
                       "--decimal-right",
                       "comma",
                       "--dayfirst-right",
                       "yes",
                       "--left-label",
                       "Marketplace",
                       "--right-label",
                       "Bank",
                       "--out",
                       out} +
           extra;
}

inline QJsonObject readJson(const QString& path) {
    return QJsonDocument::fromJson(readFile(path)).object();
}

// Every row of a CSV file (header first) as Python's csv module reads it.
inline QList<QStringList> csvRows(const QString& path) {
    QProcess python;
    python.start("python3", {"-c",
                             "import csv, json, sys\n"
                             "with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:\n"
                             "    print(json.dumps(list(csv.reader(f))))\n",
                             path});
    python.waitForFinished(30000);
    QList<QStringList> rows;
    for (const QJsonValue& row : QJsonDocument::fromJson(python.readAllStandardOutput()).array()) {
        QStringList cells;
        for (const QJsonValue& cell : row.toArray()) cells.append(cell.toString());
        rows.append(cells);
    }
    return rows;
}

}  // namespace results_test
