// The program as a person or an installer starts it: the self-test's report and failure
// lines, and a command line the window mode does not know.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// start() fills this by position, so the order of the fields has to match its return statement.
struct Outcome {
    int exitCode = -1;
    QString out;
    QString err;
    // Trimming comes first because output ending in a newline would otherwise give an empty last
    // section: "a\nb\n" yields "b".
    QString lastLine() const { return out.trimmed().section(QLatin1Char('\n'), -1); }
};

class StartupTest : public QObject {
    Q_OBJECT
    QTemporaryDir home_;

    // Runs the program to its end and collects what it printed. A null engine takes QUORVEL_CLI
    // out of the child's environment, so a value set in the surrounding shell can't leak in.
    Outcome start(const QStringList& args, const QString& engine) {
        QProcess desktop;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home_.path() + QStringLiteral("/config"));
        env.insert(QStringLiteral("QUORVEL_CACHE_DIR"), home_.path() + QStringLiteral("/cache"));
        env.insert(QStringLiteral("QUORVEL_HOME"), home_.path() + QStringLiteral("/home"));
        // Lets the child start on a machine without a display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        if (engine.isNull())
            env.remove(QStringLiteral("QUORVEL_CLI"));
        else
            env.insert(QStringLiteral("QUORVEL_CLI"), engine);
        desktop.setProcessEnvironment(env);
        desktop.start(QStringLiteral(QUORVEL_DESKTOP_PATH), args);
        // The child sees the end of its input at once and can't sit waiting for some.
        desktop.closeWriteChannel();
        // A child still running after two minutes is killed. The second wait lets the killed
        // process end before its exit code and output are read; after a normal finish it returns
        // immediately.
        if (!desktop.waitForFinished(120000)) desktop.kill();
        desktop.waitForFinished();
        return {desktop.exitCode(), QString::fromUtf8(desktop.readAllStandardOutput()),
                QString::fromUtf8(desktop.readAllStandardError())};
    }

    // A stand-in engine: a shell script that runs the real engine for the commands it
    // does not fake.
    QString fakeEngine(const QString& name, const QString& body) {
        const QString path = home_.path() + QStringLiteral("/") + name;
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) return QString();
        // Both placeholders are filled in one pass, so a %1 inside the body would stay as it is.
        // The body can reach the real engine through $real.
        file.write(QStringLiteral("#!/bin/sh\nreal='%1'\n%2\n")
                       .arg(QStringLiteral(QUORVEL_ENGINE_PATH), body)
                       .toUtf8());
        // Closed before use, so that the script is completely written and the system doesn't
        // refuse to run a file still open for writing.
        file.close();
        // A newly created file isn't executable, and the program couldn't start it without this.
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                            QFileDevice::ExeOwner);
        return path;
    }

  private slots:
    void initTestCase() { QVERIFY(home_.isValid()); }

    void selfTestPassesWithTheRealEngine() {
        const QString log = home_.path() + QStringLiteral("/selftest.log");
        // "--selftest" is found after other arguments, and only what follows it counts.
        const Outcome run = start(
            {QStringLiteral("--bogus"), QStringLiteral("--selftest"), QStringLiteral("--log"), log},
            QStringLiteral(QUORVEL_ENGINE_PATH));
        QCOMPARE(run.exitCode, 0);
        const QStringList lines = run.out.trimmed().split(QLatin1Char('\n'));
        // Checked before any line is picked by index; on failure the child's whole output is
        // shown.
        QVERIFY2(lines.size() == 8, qPrintable(run.out + run.err));
        QVERIFY(lines[0].startsWith(QStringLiteral("Quorvel selftest on ")));
        QCOMPARE(lines[1], QStringLiteral("engine: %1  (bundled)").arg(QUORVEL_ENGINE_PATH));
        QVERIFY(lines[2].contains(QStringLiteral("QUORVEL_CLI")) &&
                lines[2].endsWith(QStringLiteral("honoured")));
        QCOMPARE(lines[3], QStringLiteral("duckdb: ok"));
        QVERIFY(lines[4].startsWith(QStringLiteral("limits: ")) &&
                lines[4].endsWith(QStringLiteral(
                    " min; memory limit enforced from outside: not reported on this platform")));
        QCOMPARE(lines[5],
                 QStringLiteral("reconcile: matched 1, different 1, only left 1, only right 1"));
        QCOMPARE(lines[6], QStringLiteral("convert + duckdb read: 3 rows, 3 columns"));
        QCOMPARE(lines[7], QStringLiteral("SELFTEST OK"));
        QFile written(log);
        QVERIFY(written.open(QIODevice::ReadOnly));
        // The log must hold the same text as standard output, down to the last newline.
        QCOMPARE(QString::fromUtf8(written.readAll()), run.out);
        // The sample's copy went with the test.
        QCOMPARE(QDir(home_.path() + QStringLiteral("/cache"))
                     .entryList({QStringLiteral("*.parquet*")}, QDir::Files),
                 QStringList());
    }

    void selfTestNamesWhatFailed_data() {
        QTest::addColumn<QString>("engineScript");
        QTest::addColumn<QString>("failure");
        QTest::newRow("engine missing")
            << QString()
            << "SELFTEST FAILED: the engine failed (exit -1): Couldn't start the Quorvel engine "
               "(%1). "
               "Reinstall the app, or set QUORVEL_CLI to the engine's path.";
        QTest::newRow("engine fails with a message")
            << "echo 'error: the disk is full' >&2; exit 3"
            << "SELFTEST FAILED: the engine failed (exit 3): error: the disk is full";
        // Exit code 0 alone isn't enough: the self-test also looks for the summary file.
        QTest::newRow("engine answers garbage and writes nothing")
            << "echo 'hello there'; exit 0"
            << "SELFTEST FAILED: the engine wrote no summary.json";
        // The script walks through its arguments to find the folder after --out and leaves a
        // readable summary there, with 2 matched and 0 different where the samples give 1 and 1.
        QTest::newRow("engine counts wrongly")
            << "while [ $# -gt 0 ]; do [ \"$1\" = --out ] && out=\"$2\"; shift; done; mkdir -p "
               "\"$out\"; "
               "echo '{\"summary\": {\"matched\": 2, \"different\": 0, \"left_only\": 1, "
               "\"right_only\": 1}}' > "
               "\"$out/summary.json\""
            << "SELFTEST FAILED: unexpected reconcile result (expected 1/1/1/1)";
        // Only convert is faked. Other commands go on to the real engine, so the reconcile step
        // passes and the failure comes from the conversion.
        QTest::newRow("conversion answers garbage")
            << "case \"$1\" in convert) echo 'not json'; exit 0;; esac; exec \"$real\" \"$@\""
            << "SELFTEST FAILED: convert: The engine's reply wasn't understood. Is QUORVEL_CLI "
               "pointing at Quorvel?";
    }
    void selfTestNamesWhatFailed() {
        QFETCH(QString, engineScript);
        QFETCH(QString, failure);
        // Nothing creates this file, so starting it as an engine fails.
        const QString missing = home_.path() + QStringLiteral("/no-engine-here");
        // The row's name becomes the script's file name, as in "engine-counts-wrongly", which
        // gives each row a script of its own.
        const QString engine =
            engineScript.isNull()
                ? missing
                : fakeEngine(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-'),
                             engineScript);
        const Outcome run = start({QStringLiteral("--selftest")}, engine);
        QCOMPARE(run.exitCode, 1);
        // Only the row for the missing engine has a placeholder, and arg() warns when it finds
        // none to fill.
        QCOMPARE(run.lastLine(),
                 failure.contains(QStringLiteral("%1")) ? failure.arg(missing) : failure);
        // The failure is reported once, not repeated by each step that could have followed.
        QCOMPARE(run.out.count(QStringLiteral("SELFTEST FAILED")), 1);
    }

    // "--log" with nothing after it is not an option: it stays as a file argument, and one
    // file argument means the built-in samples.
    void logWithoutPathCountsAsAFileArgument() {
        const Outcome run = start({QStringLiteral("--selftest"), QStringLiteral("--log")},
                                  QStringLiteral(QUORVEL_ENGINE_PATH));
        QCOMPARE(run.exitCode, 0);
        // These are the counts of the built-in samples, which shows that the lone argument wasn't
        // read as a file to compare.
        QVERIFY(run.out.contains(
            QStringLiteral("reconcile: matched 1, different 1, only left 1, only right 1")));
    }

    void ownFilesAreReconciledWithTheSameColumns() {
        const QString left = QStringLiteral(QUORVEL_SOURCE_DIR "/examples/payouts.csv");
        const QString right = QStringLiteral(QUORVEL_SOURCE_DIR "/examples/bank.csv");
        const Outcome run =
            start({QStringLiteral("--selftest"), left, right}, QStringLiteral(QUORVEL_ENGINE_PATH));
        QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
        // The counts depend on the example files and are left open; what matters is that the run
        // got as far as a result.
        QVERIFY(run.out.contains(QStringLiteral("reconcile: matched ")));
    }

    void unknownOptionEndsBeforeAnyWindow() {
        // start() waits for the program to end, so one that opened a window and stayed would run
        // into the time limit.
        const Outcome run =
            start({QStringLiteral("--no-such-option")}, QStringLiteral(QUORVEL_ENGINE_PATH));
        QCOMPARE(run.exitCode, 1);
        // The message names the option without its dashes and goes to the error stream.
        QVERIFY2(run.err.contains(QStringLiteral("Unknown option 'no-such-option'.")),
                 qPrintable(run.err));
    }
};

}  // namespace

// The tests only start processes, so a core application is enough and this program needs no
// display itself.
QTEST_GUILESS_MAIN(StartupTest)
#include "startup_test.moc"
