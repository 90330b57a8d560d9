// engine::run against the real engine and against fake engines that hang, flood, crash
// or stop in the middle of a line; the limits and the sentences people see.
#include <QApplication>
#include <QLabel>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include "engine.h"
#include "engine_events.h"
#include "engine_limits.h"
#include "runner_support.h"

using namespace runner_test;

namespace {

// The tail expected behind the limit sentences below, which are compared as whole strings. It is
// the English wording, so a test that switches the interface language has to switch back to "en"
// before one of these runs.
const QString ADVICE =
    QStringLiteral("To work with a file this large, raise the limit in Settings → Limits.");

// Sets environment variables for one test and takes them away again.
class Env {
  public:
    // Sets the variables in the test process itself, from where they pass on to the engine's
    // environment, so the object has to stay in scope until engine::run has returned.
    Env(std::initializer_list<std::pair<const char*, QByteArray>> values) {
        for (const auto& [name, value] : values) {
            names_.push_back(name);
            qputenv(name, value);
        }
    }
    // Unsets the names instead of putting earlier values back. A variable that later code still
    // relies on, such as HOME, which is set once in initTestCase, should therefore not be passed
    // here.
    ~Env() {
        for (const char* name : names_) qunsetenv(name);
    }

  private:
    // Holds bare pointers and no copies of the text: each name must outlive the object. String
    // literals do, and a QByteArray does when it is declared before the Env.
    std::vector<const char*> names_;
};

// Writes the keys directly, without the range check of engine::saveLimits, so that a test can
// store a pair and see how engine::currentLimits reads it. The values stay until the next init()
// resets them.
void storeLimits(qint64 memoryMb, double minutes) {
    QSettings settings;
    settings.setValue("limitsMemoryMb", memoryMb);
    settings.setValue("limitsMinutes", minutes);
    // Writes pending changes out to the settings file at once instead of leaving that to the event
    // loop.
    settings.sync();
}

}  // namespace

// Qt Test runs the private slots in the order of their declaration and calls a test once for each
// row of its _data function. The tests share one process, and with it the environment, the stored
// settings, the developer flag and the interface language; init() resets the first-needed part of
// that and each test undoes the rest. The order matters at the end: the last test puts the engine
// code into its quitting state for good.
class RunnerTest : public QObject {
    Q_OBJECT

  private:
    QTemporaryDir tmp_;
    // Where the fake engines are told to write a process id, through FAKE_PID_FILE. One path
    // serves several tests, so it has to be removed before each new use.
    QString pidFile_;

  private slots:
    // Runs once before the tests. A failed QVERIFY here makes Qt Test skip the test functions, so
    // none runs without a usable folder.
    void initTestCase() {
        QVERIFY(tmp_.isValid());
        engine::setDeveloperBuild(true);
        pidFile_ = tmp_.filePath("pid");
        // Anything that looks for the home folder through HOME, here or in a child process, lands
        // in the temporary folder.
        qputenv("HOME", tmp_.path().toUtf8());
    }

    // Runs before each data row, not just before each test function. Without the removal readPid
    // could return the id an earlier engine left behind, and without the reset a row could see
    // limits stored by the row before it. It also puts QUORVEL_CLI back after tests that point it
    // elsewhere or unset it.
    void init() {
        QFile::remove(pidFile_);
        engine::setDeveloperBuild(true);
        engine::resetLimits();
        useEngine(fakeEngine("outcome.sh"));
    }

    // Lengths count UTF-16 units. The emoji takes two, so "ab", emoji, "cd" is six units long: a
    // cut at 3 would fall inside the pair and moves back to "ab", while a cut at 4 falls just
    // behind it. The ellipsis comes on top of n.
    void elideText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("expected");
        QTest::newRow("fits") << "abc" << 3 << "abc";
        QTest::newRow("cut") << "abcdef" << 3 << "abc…";
        QTest::newRow("pair not split")
            << QString("ab") + QString::fromUcs4(U"\U0001F600") + "cd" << 3 << "ab…";
        QTest::newRow("pair kept whole")
            << QString("ab") + QString::fromUcs4(U"\U0001F600") + "cd" << 4
            << QString("ab") + QString::fromUcs4(U"\U0001F600") + "…";
    }
    void elideText() {
        QFETCH(QString, text);
        QFETCH(int, n);
        QFETCH(QString, expected);
        QCOMPARE(engine::elideText(text, n), expected);
    }

    // Both ends of each range are allowed: 4194304 MB is 4 × 1024 × 1024, or 4 TB, and 10080
    // minutes are 7 × 24 × 60, or a week. The row with two bad values expects the memory message,
    // which fixes the order of the checks.
    void validateLimits_data() {
        QTest::addColumn<qint64>("memoryMb");
        QTest::addColumn<double>("minutes");
        QTest::addColumn<QString>("message");
        const QString memory = "The memory limit must be between 64 MB and 4 TB.";
        const QString time = "The time limit must be between a fraction of a minute and a week.";
        QTest::newRow("smallest") << qint64(64) << 0.01 << "";
        QTest::newRow("largest") << qint64(4194304) << 10080.0 << "";
        QTest::newRow("memory too small") << qint64(63) << 60.0 << memory;
        QTest::newRow("memory too large") << qint64(4194305) << 60.0 << memory;
        QTest::newRow("memory tested first") << qint64(0) << 0.0 << memory;
        QTest::newRow("minutes too short") << qint64(4096) << 0.009 << time;
        QTest::newRow("more than a week") << qint64(4096) << 10080.5 << time;
        // NaN compares false with everything, so a check written only as "too small or too large"
        // would let it through; this row holds the code to rejecting it.
        QTest::newRow("not a number") << qint64(4096) << qQNaN() << time;
        QTest::newRow("infinite") << qint64(4096) << qInf() << time;
    }
    void validateLimits() {
        QFETCH(qint64, memoryMb);
        QFETCH(double, minutes);
        QFETCH(QString, message);
        // Starts with a text that no row expects, so a valid pair passes only if the call really
        // empties the message.
        QString got = "unset";
        QCOMPARE(engine::validateLimits(memoryMb, minutes, &got), message.isEmpty());
        QCOMPARE(got, message);
        QCOMPARE(engine::saveLimits({memoryMb, minutes}, &got), message.isEmpty());
        // A rejected pair must leave nothing in the settings. This only proves something because
        // init() has cleared them before the row.
        QCOMPARE(engine::limitsStored(), message.isEmpty());
    }

    // Follows one set of stored limits through its life: nothing stored gives the defaults, a
    // valid pair is used, a damaged pair falls back, and a reset clears it.
    void limitsSettingsRoundTrip() {
        const engine::LimitSettings defaults = engine::defaultLimits();
        QVERIFY(defaults.memoryMb >= 4096);
        QCOMPARE(defaults.minutes, 60.0);
        QVERIFY(!engine::limitsStored());
        storeLimits(6000, 0.5);
        QCOMPARE(engine::currentLimits().memoryMb, 6000);
        QCOMPARE(engine::currentLimits().minutes, 0.5);
        // The minutes no longer read as a number while 6000 is still stored for the memory, so the
        // check that follows would see 6000 if only the bad half were replaced.
        QSettings().setValue("limitsMinutes", "soon");
        QCOMPARE(engine::currentLimits().memoryMb, defaults.memoryMb);  // both or neither
        // Adds a key inside a "limits" group to the two flat keys, so the reset has both forms in
        // front of it when limitsStored() must turn false.
        QSettings().setValue("limits/old", 1);
        QVERIFY(engine::limitsStored());
        QVERIFY(engine::resetLimits());
        QVERIFY(!engine::limitsStored());
        QVERIFY(engine::limitsSettingsLocation().endsWith(" (Limits)"));
    }

    // Each row starts from the same stored pair, 2048 MB and 0.5 minutes. A shipped build raises
    // the memory to 4096 and leaves the minutes alone; a developer build takes 2048 as it is. An
    // empty variable counts as no override.
    void limitsInForce_data() {
        QTest::addColumn<bool>("developer");
        QTest::addColumn<QByteArray>("memoryEnv");
        QTest::addColumn<QByteArray>("minutesEnv");
        QTest::addColumn<qint64>("memoryMb");
        QTest::addColumn<double>("minutes");
        QTest::newRow("shipped: stored 2048 MB works as 4096")
            << false << QByteArray() << QByteArray() << qint64(4096) << 0.5;
        QTest::newRow("shipped: the environment is ignored")
            << false << QByteArray("8000") << QByteArray("2") << qint64(4096) << 0.5;
        QTest::newRow("developer: stored value as it is")
            << true << QByteArray() << QByteArray() << qint64(2048) << 0.5;
        QTest::newRow("developer: the environment wins")
            << true << QByteArray("8000") << QByteArray("2") << qint64(8000) << 2.0;
        // 12 is below the 64 MB minimum and "lots" is no number, so each override is dropped and
        // the stored value stays in force.
        QTest::newRow("developer: an invalid override is ignored")
            << true << QByteArray("12") << QByteArray("lots") << qint64(2048) << 0.5;
    }
    void limitsInForce() {
        QFETCH(bool, developer);
        QFETCH(QByteArray, memoryEnv);
        QFETCH(QByteArray, minutesEnv);
        QFETCH(qint64, memoryMb);
        QFETCH(double, minutes);
        storeLimits(2048, 0.5);
        // init() has switched the developer build on, so the shipped rows need this, and the next
        // init() switches it on again.
        engine::setDeveloperBuild(developer);
        Env env{{"QUORVEL_MAX_MEMORY_MB", memoryEnv}, {"QUORVEL_MAX_MINUTES", minutesEnv}};
        QCOMPARE(engine::currentLimits().memoryMb, memoryMb);
        QCOMPARE(engine::currentLimits().minutes, minutes);
    }

    // The deadline is the limit in milliseconds plus a grace of 15 seconds: 0.5 minutes give 30000
    // + 15000 = 45000. A week gives 604800000 + 15000, which still fits a 32-bit int.
    void deadlineAndAddressSpace() {
        QCOMPARE(engine::timeLimitDeadlineMs({4096, 0.5}), 45000);
        QCOMPARE(engine::timeLimitDeadlineMs({4096, 10080}), 604800000 + 15000);
        {
            // The inner block keeps the zero grace to this one check. The variable has an effect
            // here because init() has chosen the developer build.
            Env env{{"QUORVEL_LIMIT_GRACE_MS", "0"}};
            QCOMPARE(engine::timeLimitDeadlineMs({4096, 0.5}), 30000);
        }
        // The 64-bit type carries the sums below: with 8 threads the first is 2048 + 640 + 1024 +
        // 512 = 4224 MB, which is more than 32 bits can hold once it is shifted into bytes.
        const quint64 threads = std::max(1, QThread::idealThreadCount());
        QCOMPARE(engine::addressSpaceBytes(2048), (2048 + 80 * threads + 1024 + 512) << 20);
        // The last term is not fixed but a quarter of the memory limit in both cases: 512 for 2048
        // and 2048 for 8192.
        QCOMPARE(engine::addressSpaceBytes(8192), (8192 + 80 * threads + 1024 + 2048) << 20);
    }

    // What the engine is given: limits for the commands that read files, nothing for others.
    void limitArgumentsReachTheEngine_data() {
        // The options follow the caller's own arguments, whose order is unchanged, memory before
        // minutes.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QStringList>("given");
        QTest::newRow("convert") << QStringList{"convert", "in.csv", "out.parquet"}
                                 << QStringList{"convert", "in.csv", "out.parquet",
                                                "--max-memory-mb=5000", "--max-minutes=0.5"};
        QTest::newRow("run-all") << QStringList{"run-all", "folder"}
                                 << QStringList{"run-all", "folder", "--max-memory-mb=5000",
                                                "--max-minutes=0.5"};
        QTest::newRow("recipes") << QStringList{"recipes", "--json"}
                                 << QStringList{"recipes", "--json"};
        QTest::newRow("delete-all-data")
            << QStringList{"delete-all-data", "--yes"} << QStringList{"delete-all-data", "--yes"};
    }
    void limitArgumentsReachTheEngine() {
        QFETCH(QStringList, args);
        QFETCH(QStringList, given);
        storeLimits(5000, 0.5);
        const QString argsFile = tmp_.filePath("args");
        Env env{{"FAKE_ARGS_FILE", argsFile.toUtf8()}};
        // No window, no label and a time-out of 0, which means that the caller sets none. Most
        // tests below call the engine this way.
        const engine::RunResult result = engine::run(args, nullptr, {}, 0);
        QVERIFY2(result.ok, qPrintable(result.error));
        // The fake engine's file is read as one argument per line; skipping empty parts drops the
        // one behind the final line break.
        QCOMPARE(QString::fromUtf8(readAll(argsFile)).split('\n', Qt::SkipEmptyParts), given);
    }

    // Each row puts one variable into the test's own environment and states what the engine gets:
    // another value, the same value, or nothing. The tuning variables are removed in a shipped
    // build only, as the developer row shows with the same name and value.
    void environmentOfTheEngine_data() {
        QTest::addColumn<bool>("developer");
        QTest::addColumn<QString>("variable");
        QTest::addColumn<QString>("inherited");
        QTest::addColumn<QString>("given");  // "-" when it is removed
        QTest::newRow("language") << false << "QUORVEL_LANG"
                                  << "fr"
                                  << "de";
        QTest::newRow("UTF-8 streams") << false << "LC_ALL"
                                       << "C"
                                       << "C.UTF-8";
        QTest::newRow("shipped: limit tuning") << false << "QUORVEL_MAX_MEMORY_MB"
                                               << "100"
                                               << "-";
        QTest::newRow("shipped: read tuning") << false << "quorvel_read_threads"
                                              << "1"
                                              << "-";
        QTest::newRow("shipped: grace") << false << "QUORVEL_LIMIT_GRACE_MS"
                                        << "0"
                                        << "-";
        QTest::newRow("shipped: allocator tuning") << false << "MALLOC_ARENA_MAX"
                                                   << "1"
                                                   << "-";
        QTest::newRow("shipped: recipes folder") << false << "QUORVEL_RECIPES_DIR"
                                                 << "/x"
                                                 << "-";
        QTest::newRow("developer: limit tuning") << true << "QUORVEL_MAX_MEMORY_MB"
                                                 << "100"
                                                 << "100";
        QTest::newRow("other variables pass") << false << "QUORVEL_HOME"
                                              << "/h"
                                              << "/h";
    }
    void environmentOfTheEngine() {
        QFETCH(bool, developer);
        QFETCH(QString, variable);
        QFETCH(QString, inherited);
        QFETCH(QString, given);
        engine::setDeveloperBuild(developer);
        engine::setInterfaceLanguage("de");
        // Must be declared before the Env, which keeps only the pointer: locals are destroyed in
        // reverse order, so the name is still there when the destructor unsets it.
        const QByteArray name = variable.toUtf8();
        Env env{{name.constData(), inherited.toUtf8()}};
        const QProcessEnvironment environment = engine::engineEnvironment();
        // Comes before the comparison because a failing QCOMPARE leaves the function at once, and
        // later tests expect English texts.
        engine::setInterfaceLanguage("en");
        QCOMPARE(environment.contains(variable) ? environment.value(variable) : QString("-"),
                 given);
    }

    // Every engine leads a process group of its own; only limited commands get the
    // address-space limit, a margin above the engine's own memory limit.
    void childSetUp_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("limited");
        QTest::newRow("convert") << "convert" << true;
        QTest::newRow("recipes") << "recipes" << false;
    }
    // The fake engine reports three fields. The last two must be equal, as the process id and the
    // group id are for a group leader, and the first is its address-space limit.
    void childSetUp() {
        QFETCH(QString, command);
        QFETCH(bool, limited);
        storeLimits(6000, 1);
        Env env{{"FAKE_REPORT", "1"}};
        const engine::RunResult result = engine::run({command}, nullptr, {}, 0);
        QVERIFY2(result.ok, qPrintable(result.error));
        const QStringList fields = result.output.trimmed().split(' ');
        QCOMPARE(fields.size(), 3);
        QCOMPARE(fields[1], fields[2]);
        // The report counts in units of 1024 bytes, hence the division. Resource limits are
        // inherited, so the "unlimited" cases need a test process that has no address-space limit
        // of its own. Where capsAddressSpace() is false, limited commands are expected to be
        // unlimited too.
        const QString expected = limited && engine::capsAddressSpace()
                                     ? QString::number(engine::addressSpaceBytes(6000) / 1024)
                                     : QString("unlimited");
        QCOMPARE(fields[0], expected);
    }

    // The dynamic loader would search LD_LIBRARY_PATH for the engine as well, so the package's own
    // library folder must not be handed down.
    void relocatablePackageDropsLibraryPath() {
        Env env{{"APPDIR", "/tmp/app"}, {"LD_LIBRARY_PATH", "/tmp/app/lib"}};
        QVERIFY(!engine::engineEnvironment().contains("LD_LIBRARY_PATH"));
    }

    void extraEnvironmentReachesTheEngine() {
        const QString envFile = tmp_.filePath("env");
        Env env{{"FAKE_ENV_FILE", envFile.toUtf8()}};
        QVERIFY(engine::run({"recipes"}, nullptr, {}, 0, {{"QUORVEL_HOME", "/elsewhere"}}).ok);
        // The line breaks on both sides make this match a whole line, not the end of a longer name
        // or the start of a longer value.
        QVERIFY(readAll(envFile).contains("\nQUORVEL_HOME=/elsewhere\n"));
        // The extra pairs are added to the usual environment and do not replace it.
        QVERIFY(readAll(envFile).contains("\nQUORVEL_LANG=en\n"));
    }

    // How an ended engine is judged. Memory 4096 MB and 0.5 minutes are configured.
    void outcome_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QByteArray>("out");
        QTest::addColumn<QByteArray>("err");
        QTest::addColumn<QByteArray>("exitCode");
        QTest::addColumn<QByteArray>("signal");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("limitHit");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("output");
        using L = engine::LimitHit;
        QTest::newRow("success") << "run" << QByteArray("done") << QByteArray() << QByteArray("0")
                                 << QByteArray() << true << int(L::None) << ""
                                 << "done\n";
        QTest::newRow("refused file")
            << "run" << QByteArray("partial") << QByteArray("error: no such column")
            << QByteArray("2") << QByteArray() << false << int(L::None) << "error: no such column\n"
            << "partial\n";
        // The exit code alone is enough for a memory verdict. With no object to name a limit, the
        // sentence uses the configured 4096 MB.
        QTest::newRow("exit 5 without an object")
            << "convert" << QByteArray() << QByteArray() << QByteArray("5") << QByteArray() << false
            << int(L::Memory)
            << "The engine reached the memory limit (4096 MB) and was stopped. " + ADVICE << "";
        // The engine's own message is preferred to the built-in sentence and gets the advice
        // behind it. The error stream repeats the words, but they appear only once in the result.
        QTest::newRow("time limit object with the engine's words")
            << "convert"
            << QByteArray(
                   R"({"error": {"kind": "time_limit", "limit": 0.5, "message": "Reading took too long."}})")
            << QByteArray("error: Reading took too long.") << QByteArray("6") << QByteArray()
            << false << int(L::Time) << "Reading took too long. " + ADVICE << "";
        // The kind in the object outranks the exit code, which alone would not mean memory. The
        // empty message brings back the built-in sentence, with the 5000 from the object and not
        // the configured 4096.
        QTest::newRow("memory object wins over exit 6")
            << "detect"
            << QByteArray(R"({"error": {"kind": "memory_limit", "limit": 5000, "message": ""}})")
            << QByteArray() << QByteArray("6") << QByteArray() << false << int(L::Memory)
            << "The engine reached the memory limit (5000 MB) and was stopped. " + ADVICE << "";
        // Neither the exit code 3 nor the output points to a limit here; the std::bad_alloc text
        // on the error stream decides.
        QTest::newRow("out-of-memory words")
            << "run" << QByteArray("rows") << QByteArray("terminate: std::bad_alloc")
            << QByteArray("3") << QByteArray() << false << int(L::Memory)
            << "The engine reached the memory limit (4096 MB) and was stopped. " + ADVICE << "";
        // A signal gives no certain cause, so a command that runs under limits gets the more
        // careful "most likely" wording.
        QTest::newRow("crash of a limited command")
            << "inspect" << QByteArray() << QByteArray("segfault") << QByteArray()
            << QByteArray("SEGV") << false << int(L::Memory)
            << "The engine stopped unexpectedly, most likely at the memory limit (4096 MB). " +
                   ADVICE
            << "";
        // 137 is 128 + 9, the shell's way to report a kill by signal 9. This command runs without
        // limits, so it stays an ordinary failure with the engine's own text.
        QTest::newRow("exit 137 of an unlimited command")
            << "recipes" << QByteArray() << QByteArray("Killed") << QByteArray("137")
            << QByteArray() << false << int(L::None) << "Killed\n"
            << "";
        // The 300 characters are cut to 250 and an ellipsis; the advice is added after the cut, so
        // it is never shortened.
        QTest::newRow("long limit message is cut")
            << "run"
            << QByteArray(R"({"error": {"kind": "memory_limit", "limit": 4096, "message": ")") +
                   QByteArray(300, 'x') + "\"}}"
            << QByteArray() << QByteArray("5") << QByteArray() << false << int(L::Memory)
            << QString(250, 'x') + "… " + ADVICE << "";
    }
    void outcome() {
        QFETCH(QString, command);
        QFETCH(QByteArray, out);
        QFETCH(QByteArray, err);
        QFETCH(QByteArray, exitCode);
        QFETCH(QByteArray, signal);
        QFETCH(bool, ok);
        QFETCH(int, limitHit);
        QFETCH(QString, error);
        QFETCH(QString, output);
        storeLimits(4096, 0.5);
        Env env{{"FAKE_STDOUT", out},
                {"FAKE_STDERR", err},
                {"FAKE_EXIT", exitCode},
                {"FAKE_SIGNAL", signal}};
        // Throws away a message that an earlier row may have left when it failed before its own
        // take, because the pending message outlives a single run.
        engine::takeLimitMessage();
        const engine::RunResult result = engine::run({command}, nullptr, {}, 0);
        QCOMPARE(result.ok, ok);
        QVERIFY(!result.cancelled);
        QCOMPARE(int(result.limitHit), limitHit);
        QCOMPARE(result.error, error);
        QCOMPARE(result.output, output);
        // The message can be taken once: the first call returns it and the second finds nothing.
        // Ordinary failures must not leave one at all.
        QCOMPARE(engine::takeLimitMessage(), limitHit ? error : QString());
        QCOMPARE(engine::takeLimitMessage(), QString());
    }

    // The message is the short sentence, the detail the trimmed full text. In the first row the
    // warning line is passed over and "error: " is removed, which leaves "the file is empty",
    // while the detail keeps both lines.
    void failureMessage_data() {
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("detail");
        QTest::newRow("English error line") << "warning: slow\nerror: the file is empty\n"
                                            << ""
                                            << "the file is empty"
                                            << "warning: slow\nerror: the file is empty";
        QTest::newRow("German error line") << "Fehler: Datei leer"
                                           << ""
                                           << "Datei leer"
                                           << "Fehler: Datei leer";
        // French puts a no-break space before the colon, so the prefix is not simply a word
        // followed directly by ":".
        QTest::newRow("French error line")
            << QString("Erreur\u00a0: fichier vide") << ""
            << "fichier vide" << QString("Erreur\u00a0: fichier vide");
        QTest::newRow("output when there is no error") << ""
                                                       << "{\"error\": \"x\"}\n"
                                                       << "{\"error\": \"x\"}"
                                                       << "{\"error\": \"x\"}";
        QTest::newRow("nothing at all") << ""
                                        << ""
                                        << "The engine failed (exit 3)."
                                        << "";
        // The message is cut at 400 characters and the detail at 2000, each with an ellipsis on
        // top, so 500 characters shorten only the message and 2500 shorten both.
        QTest::newRow("long line")
            << QString(500, 'y') << "" << QString(400, 'y') + "…" << QString(500, 'y');
        QTest::newRow("long detail")
            << QString(2500, 'z') << "" << QString(400, 'z') + "…" << QString(2000, 'z') + "…";
    }
    void failureMessage() {
        QFETCH(QString, error);
        QFETCH(QString, output);
        QFETCH(QString, message);
        QFETCH(QString, detail);
        // The result is filled in by hand and no engine runs; the exit code 3 only shows in the
        // row that has no text at all.
        engine::RunResult result;
        result.exitCode = 3;
        result.error = error;
        result.output = output;
        QCOMPARE(engine::failureMessage(result), message);
        QCOMPARE(engine::failureDetail(result), detail);
    }

    // A failed start is neither a success nor a cancellation. The exit code is -1 because no
    // process ever ended, and the sentence names the path that was tried.
    void missingEngineCannotStart() {
        useEngine(tmp_.filePath("no-engine-here"));
        const engine::RunResult result = engine::run({"recipes"}, nullptr, {}, 0);
        QVERIFY(!result.ok && !result.cancelled);
        QCOMPARE(result.exitCode, -1);
        QCOMPARE(result.error,
                 "Couldn't start the Quorvel engine (" + tmp_.filePath("no-engine-here") +
                     "). Reinstall the app, or set QUORVEL_CLI to the engine's path.");
    }

    // With QUORVEL_CLI unset and no engine beside the test program, bundledEnginePath() is empty,
    // yet enginePath() still names the place where one would be, so a failed start can report a
    // path.
    void bundledEngineIsFoundBesideTheProgram() {
        qunsetenv("QUORVEL_CLI");
        QCOMPARE(engine::bundledEnginePath(), QString());
        const QString expected = QCoreApplication::applicationDirPath() + "/engine/quorvel-engine";
        QCOMPARE(engine::enginePath(), QFileInfo(expected).absoluteFilePath());
    }

    // Ties the assumptions of the fake engines to the real one: exit code 2 for a file it cannot
    // read, the "error" or "Fehler: " prefix, and UTF-8 output. The 60 seconds only end a run that
    // hangs.
    void realEngineAnswers() {
        useEngine(realEngine());
        const QString payouts = QStringLiteral(QUORVEL_SOURCE_DIR "/examples/payouts.csv");
        const engine::RunResult inspected = engine::run({"inspect", payouts}, nullptr, {}, 60000);
        QVERIFY2(inspected.ok, qPrintable(inspected.error));
        QVERIFY(inspected.output.contains("Order ID"));
        QVERIFY(inspected.output.contains("Müller"));  // UTF-8 whatever the locale

        const engine::RunResult missing =
            engine::run({"inspect", tmp_.filePath("missing.csv")}, nullptr, {}, 60000);
        QVERIFY(!missing.ok);
        QCOMPARE(missing.exitCode, 2);
        QCOMPARE(missing.limitHit, engine::LimitHit::None);
        QVERIFY(!engine::failureMessage(missing).startsWith("error"));
        QVERIFY(engine::failureMessage(missing).contains("missing.csv"));

        engine::setInterfaceLanguage("de");
        const engine::RunResult german =
            engine::run({"inspect", tmp_.filePath("missing.csv")}, nullptr, {}, 60000);
        // Set back before the checks, for they leave the function when they fail.
        engine::setInterfaceLanguage("en");
        QVERIFY2(german.error.startsWith("Fehler: "), qPrintable(german.error));
        QVERIFY(!engine::failureMessage(german).startsWith("Fehler"));
    }

    // Only complete lines reach the parser, in order, and its updates reach the dialog.
    void progressLinesAreParsedWhole() {
        useEngine(fakeEngine("partial.sh"));
        QWidget window;
        window.show();
        QStringList seen;
        QString lastLabel;
        const engine::RunResult result =
            engine::run({"run"}, &window, "Reading…", 0, {}, [&](const QString& line) {
                seen << line;
                // The callback runs before its own update is shown, so the label it reads comes
                // from the line before. At "step 2 of 3" it finds "step 1 of 3", which proves that
                // the first update reached the dialog.
                if (auto* dialog = window.findChild<QProgressDialog*>("busyDialog"))
                    lastLabel = dialog->labelText();
                return std::optional<engine::BusyUpdate>({line, int(seen.size()), 3});
            });
        QVERIFY(result.ok);
        // The empty line and the unfinished "step 3 of" are not passed to the callback, although
        // the collected output checked below keeps both.
        QCOMPARE(seen, QStringList({"step 1 of 3", "step 2 of 3"}));
        QCOMPARE(lastLabel, "step 1 of 3");
        QCOMPARE(result.output, "step 1 of 3\n\nstep 2 of 3\nstep 3 of");
    }

    // Cancel in the busy dialog stops the engine and the worker it started.
    void cancelKillsTheWholeGroup() {
        useEngine(fakeEngine("grandchild.sh"));
        Env env{{"FAKE_PID_FILE", pidFile_.toUtf8()}};
        QWidget window;
        window.show();
        bool dialogShown = false;
        bool dialogEarly = false;
        qint64 worker = 0;
        // The timers fire while engine::run is still waiting, since it keeps the event loop
        // turning. At 150 ms the dialog must not be visible yet, so that a quick command does not
        // make it flash up; at 900 ms it must be.
        QTimer::singleShot(150, [&] {
            auto* dialog = window.findChild<QProgressDialog*>("busyDialog");
            dialogEarly = dialog && dialog->isVisible();
        });
        QTimer::singleShot(900, [&] {
            // The id is read before the click, while the engine and its worker are still running;
            // this may wait a little inside the timer's handler.
            worker = readPid(pidFile_);
            auto* dialog = window.findChild<QProgressDialog*>("busyDialog");
            auto* label = dialog ? dialog->findChild<QLabel*>("busyLabel") : nullptr;
            // The label is given as markup on purpose: in plain-text format the tags appear as
            // typed, so text from a file name cannot change the look of the dialog.
            dialogShown =
                dialog && dialog->isVisible() && dialog->labelText() == "<b>Working</b>" && label &&
                label->textFormat() == Qt::PlainText && dialog->windowModality() == Qt::WindowModal;
            if (dialog)
                QTest::mouseClick(dialog->findChild<QPushButton*>("busyCancel"), Qt::LeftButton);
        });
        const engine::RunResult result = engine::run({"recipes"}, &window, "<b>Working</b>", 0);
        QVERIFY(!dialogEarly);
        QVERIFY(dialogShown);
        QVERIFY(result.cancelled);
        QCOMPARE(result.error, "Cancelled.");
        QVERIFY(worker > 1);
        // The worker is a child of the engine, so ending the engine alone would leave it running;
        // that it is gone shows that the whole group was stopped.
        QVERIFY(gone(worker));
        QVERIFY(!window.findChild<QProgressDialog*>("busyDialog"));
    }

    void plainTimeoutStopsTheGroup() {
        useEngine(fakeEngine("grandchild.sh"));
        Env env{{"FAKE_PID_FILE", pidFile_.toUtf8()}};
        const engine::RunResult result = engine::run({"recipes"}, nullptr, {}, 1500);
        QVERIFY(result.cancelled);
        QCOMPARE(result.limitHit, engine::LimitHit::None);
        // Whole seconds are shown and the rest is dropped: 1500 ms become "1 s".
        QCOMPARE(result.error, "The engine took longer than 1 s and was stopped.");
        QVERIFY(gone(readPid(pidFile_)));
    }

    // A caller's time-out shorter than the limit stays a plain time-out; without one the
    // desktop's own timer stops an engine that ignores its time limit.
    void timeLimitTimer() {
        useEngine(fakeEngine("sleeps.sh"));
        // 0.01 minutes are 600 ms, and with the grace set to 0 that is the whole deadline. The
        // first run's 300 ms end before it and the second run has no time-out of its own, so only
        // there the limit decides.
        storeLimits(4096, 0.01);
        Env env{{"FAKE_PID_FILE", pidFile_.toUtf8()}, {"QUORVEL_LIMIT_GRACE_MS", "0"}};
        const engine::RunResult shorter = engine::run({"run"}, nullptr, {}, 300);
        QVERIFY(shorter.cancelled);
        QCOMPARE(shorter.limitHit, engine::LimitHit::None);
        QCOMPARE(shorter.error, "The engine took longer than 0 s and was stopped.");
        QVERIFY(gone(readPid(pidFile_)));

        // The path is used twice in this test. Without the removal the last check could read the
        // first engine's id and pass without looking at the second.
        QFile::remove(pidFile_);
        const engine::RunResult limited = engine::run({"run"}, nullptr, {}, 0);
        // Reaching a limit is not a cancellation, unlike the caller's time-out above, so the two
        // flags tell the cases apart.
        QVERIFY(!limited.cancelled && !limited.ok);
        QCOMPARE(limited.limitHit, engine::LimitHit::Time);
        QCOMPARE(limited.error,
                 "The engine reached the time limit (0.01 minutes) and was stopped. " + ADVICE);
        QCOMPARE(engine::takeLimitMessage(), limited.error);
        QVERIFY(gone(readPid(pidFile_)));
    }

    void floodIsCutAtTheCap_data() {
        QTest::addColumn<QByteArray>("stream");
        QTest::newRow("standard output") << QByteArray("out");
        QTest::newRow("standard error") << QByteArray("err");
    }
    // The cap counts for either stream and ends the run as cancelled with the output thrown away.
    // The 60 seconds are only there in case the cap fails to act.
    void floodIsCutAtTheCap() {
        QFETCH(QByteArray, stream);
        useEngine(fakeEngine("floods.sh"));
        Env env{{"FAKE_STREAM", stream}};
        QWidget window;
        window.show();
        int lines = 0;
        const engine::RunResult result =
            engine::run({"recipes"}, &window, "Reading…", 60000, {}, [&](const QString&) {
                ++lines;
                // An empty optional means that the line changes nothing in the dialog.
                return std::optional<engine::BusyUpdate>();
            });
        QVERIFY(result.cancelled);
        QCOMPARE(result.error, "The engine wrote more than 16 MB of output and was stopped.");
        QVERIFY(result.output.isEmpty());
        // Only standard output is split into lines for the callback, so a flood on standard error
        // must leave the count at 0.
        QCOMPARE(lines > 0, stream == "out");
    }

    // For "detect" the arguments decide and not the command alone: it is announced only with
    // --save.
    void storeChangingRunsAreAnnounced_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("announced");
        QTest::newRow("run") << QStringList{"run", "a", "b"} << true;
        QTest::newRow("delete-all-data") << QStringList{"delete-all-data", "--yes"} << true;
        QTest::newRow("detect --save") << QStringList{"detect", "a", "b", "--save", "n"} << true;
        QTest::newRow("detect") << QStringList{"detect", "a", "b"} << false;
        QTest::newRow("convert") << QStringList{"convert", "a", "b"} << false;
        QTest::newRow("recipes") << QStringList{"recipes"} << false;
    }
    void storeChangingRunsAreAnnounced() {
        QFETCH(QStringList, args);
        QFETCH(bool, announced);
        int changes = 0;
        // Connected without a receiver object, so nothing ends the connection by itself. It refers
        // to a local variable and must be cut before the function returns, which is why the
        // disconnect comes before the comparison.
        auto connection = connect(engine::Events::instance(), &engine::Events::changed,
                                  [&changes] { ++changes; });
        engine::run(args, nullptr, {}, 0);
        disconnect(connection);
        QCOMPARE(changes, announced ? 1 : 0);
    }

    // Last: the quit sequence ends this process's use of the engine for good.
    void waitForEnginesStopsRunsInProgress() {
        useEngine(fakeEngine("grandchild.sh"));
        Env env{{"FAKE_PID_FILE", pidFile_.toUtf8()}};
        const QString backgroundPidFile = tmp_.filePath("background-pid");
        QProcess background;
        // A process started outside engine::run has to go through the same steps by hand: prepare
        // it before the start, give it the engine's environment, and register it afterwards so
        // that waitForEngines() knows of it.
        engine::prepareChild(background, std::nullopt);
        QProcessEnvironment backgroundEnv = engine::engineEnvironment();
        // Replaces the path taken over from the Env above; with one shared file the ids of the two
        // workers could not be told apart.
        backgroundEnv.insert("FAKE_PID_FILE", backgroundPidFile);
        background.setProcessEnvironment(backgroundEnv);
        background.start(fakeEngine("grandchild.sh"), {"recipes"});
        QVERIFY(background.waitForStarted(5000));
        engine::trackBackgroundProcess(&background);
        const qint64 backgroundWorker = readPid(backgroundPidFile);

        bool allEnded = false;
        qint64 worker = 0;
        // waitForEngines() is called from inside the event loop of the engine::run below, as a
        // quit during a run would do. It has to stop that engine and the background one and return
        // while run is still waiting further up the stack.
        QTimer::singleShot(300, [&] {
            worker = readPid(pidFile_);
            allEnded = engine::waitForEngines();
        });
        const engine::RunResult result = engine::run({"run"}, nullptr, {}, 0);
        QVERIFY(allEnded);
        QCOMPARE(background.state(), QProcess::NotRunning);
        QVERIFY(backgroundWorker > 1 && gone(backgroundWorker));
        QVERIFY(result.cancelled);
        QCOMPARE(result.error, "Cancelled.");
        QVERIFY(worker > 1 && gone(worker));
        QVERIFY(engine::quitting());

        // Once quitting, engine::run refuses before it starts anything. The old file must go
        // first, because its absence at the end is the proof that no new engine ran.
        QFile::remove(pidFile_);
        const engine::RunResult refused = engine::run({"run"}, nullptr, {}, 0);
        QVERIFY(refused.cancelled);
        QCOMPARE(refused.error, "Cancelled.");
        QCOMPARE(refused.exitCode, -1);
        QVERIFY(!QFileInfo::exists(pidFile_));
    }
};

// runTests sets up the separate settings folder and the application's names before it creates the
// test object, so each QSettings used above already refers to that folder.
int main(int argc, char** argv) {
    return runTests<RunnerTest>(argc, argv);
}

#include "runner_test.moc"
