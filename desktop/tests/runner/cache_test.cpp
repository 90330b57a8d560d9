// The cleaned-copy cache against the real engine (counted by a wrapper), fake engines
// that answer garbage, planted links, and a second instance run as a separate process of
// this same program.
#include "cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QTimer>
#include <cstring>
#include <iostream>

#include "engine.h"
#include "runner_support.h"

using namespace runner_test;

namespace {

// The argument that turns a fresh run of this program into the second instance. The Instance class
// passes it and main looks for it before the test framework starts.
const char* const INSTANCE_FLAG = "--cache-instance";

// Uses lstat so that a link reports itself and not its target. The lower nine mode bits come back
// as octal text, so a mode of 0100600 gives "600". "none" stands for a path that can't be read and
// never equals an expected mode.
QString permissions(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) return QStringLiteral("none");
    return QString::number(info.st_mode & 0777, 8);
}

// Makes a file or folder look an hour old, from before this process started.
void makeOld(const QString& path) {
    const timespec old = {::time(nullptr) - 3600, 0};
    const timespec times[2] = {old, old};
    // Sets both the access and the modification time. A failed comparison returns only from this
    // helper, though it still marks the running test as failed.
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

// Counts how often the word "run" occurs in the file. The numbers the tests expect hold for a
// single test, because init removes the file before each one.
int countRuns(const QString& countFile) {
    return readAll(countFile).count("run");
}

// A second instance of the application, driven line by line over its standard streams.
class Instance {
  public:
    // The child inherits this process's environment, including the variables the tests have set,
    // and differs only in the cache folder it is given. When the constructor returns with ready()
    // true, the child has already prepared that folder.
    explicit Instance(const QString& cacheFolder) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QUORVEL_CACHE_DIR"), cacheFolder);
        process_.setProcessEnvironment(env);
        process_.start(QCoreApplication::applicationFilePath(),
                       {QString::fromLatin1(INSTANCE_FLAG)});
        // The start is checked first, so a child that never came up isn't asked anything. The
        // "hello" reply is sent only after the child's cacheDir call has returned.
        ready_ = process_.waitForStarted(5000) && ask(QStringLiteral("hello")) == "ready";
    }
    // Closing the channel ends the child's input, so its read loop finishes and it returns
    // normally. The kill is for a child that hasn't ended in five seconds, and does nothing to one
    // that killHard already ended.
    ~Instance() {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(5000)) process_.kill();
    }
    bool ready() const { return ready_; }
    // Ends it the way a crash or a power cut would: no quit sequence.
    void killHard() {
        process_.kill();
        // Waits until the process is really gone, so that a test looking at its lock afterwards
        // sees the lock of a dead process.
        process_.waitForFinished(5000);
    }
    // One command gives one reply line, so calls must not overlap. It waits in short slices until
    // a whole line has arrived, for up to 60 seconds; with no reply by then the result is normally
    // empty and doesn't match what the caller expects.
    QByteArray ask(const QString& command) {
        process_.write(command.toUtf8() + '\n');
        QElapsedTimer clock;
        clock.start();
        while (!process_.canReadLine() && clock.elapsed() < 60000) process_.waitForReadyRead(100);
        return process_.readLine().trimmed();
    }

  private:
    QProcess process_;
    bool ready_ = false;
};

// The other instance: prepares the cache, converts what it is told, clears or releases.
int instanceMain(int argc, char** argv) {
    // The child shows no windows, so a core application without a display connection is enough.
    QCoreApplication app(argc, argv);
    app.setOrganizationName(QStringLiteral("quorvel"));
    app.setApplicationName(QStringLiteral("quorvel"));
    engine::setDeveloperBuild(true);
    QTextStream in(stdin);
    // Runs until the input ends, which happens when the parent closes its write channel. Each
    // command is answered with exactly one line, an empty one if it is unknown, so the parent's
    // ask stays in step.
    for (QString line; in.readLineInto(&line);) {
        QByteArray answer;
        if (line == QLatin1String("hello")) {
            // Prepares the folder before answering. Tests check what a start has swept as soon as
            // ready() is true, so this call must come before the reply.
            engine::cacheDir();
            answer = "ready";
        } else if (line.startsWith(QLatin1String("convert "))) {
            // Skips the eight characters of "convert " and takes the rest as the path, spaces
            // included. A failure is sent back with "error " in front, so the parent's check that
            // the path exists fails and prints the reason.
            const engine::CleanCopy copy = engine::convert(line.mid(8), nullptr);
            answer = copy.ok ? copy.path.toUtf8() : "error " + copy.error.toUtf8();
        } else if (line == QLatin1String("clear")) {
            answer = QByteArray::number(engine::clearCache());
        } else if (line == QLatin1String("release")) {
            // Only gives up this instance's share in the cache. The process keeps running and can
            // still answer, which lets a test tell a release from an exit.
            engine::releaseInstance();
            answer = "released";
        }
        // endl also flushes. Standard output to a pipe is buffered, so without the flush the
        // parent would wait for a reply still held in this process.
        std::cout << answer.constData() << std::endl;
    }
    return 0;
}

}  // namespace

// Qt Test runs the private slots in the order they are declared, and a "_data" slot supplies the
// rows for the test of the same name. Tests steer the engine through environment variables, which
// outlive a test: init restores the engine and the count, but a test that sets anything else has
// to unset it. Most tests take a new cache folder, so copies from one don't affect another. The
// exit test must stay last.
class CacheTest : public QObject {
    Q_OBJECT

  private:
    // Holds the sources, cache folders, logs and the engine's data home, and is deleted together
    // with the test object.
    QTemporaryDir tmp_;
    QString countFile_;
    // Numbers the cache folders: the first call to freshCache gives "cache1", the next "cache2",
    // so no folder is used twice.
    int folders_ = 0;

    // A fresh cache folder for one test (not yet existing, so it gets marked).
    QString freshCache() {
        const QString folder = tmp_.filePath(QStringLiteral("cache%1").arg(++folders_));
        // Only names the folder; the engine code creates it when it is first needed. Tests that
        // put files in it beforehand call cacheDir first.
        qputenv("QUORVEL_CACHE_DIR", folder.toUtf8());
        return folder;
    }
    QString sample(const QString& name, const QByteArray& text) {
        const QString path = tmp_.filePath(name);
        writeFile(path, text);
        return path;
    }

    // A fresh cache and engines that wait for each other, logging into the returned file.
    QString sideBySide(const QString& logName) {
        freshCache();
        useEngine(fakeEngine(QStringLiteral("side_by_side.sh")));
        const QString log = tmp_.filePath(logName);
        qputenv("FAKE_LOG", log.toUtf8());
        // Set again on each call, because twoFilesAreConvertedSideBySide lowers it to 1 and the
        // value would carry over to the next test.
        qputenv("FAKE_PEERS", "2");
        return log;
    }

  private slots:
    void initTestCase() {
        QVERIFY(tmp_.isValid());
        engine::setDeveloperBuild(true);
        countFile_ = tmp_.filePath(QStringLiteral("runs.txt"));
        // Set once for the whole run, since the path stays the same and only the file is removed
        // between tests. Child processes inherit these variables.
        qputenv("FAKE_COUNT_FILE", countFile_.toUtf8());
        qputenv("REAL_ENGINE", realEngine().toUtf8());
        qputenv("HOME", tmp_.path().toUtf8());  // the engine's data home stays in here
    }

    // Runs while the temporary folder still exists, so the last cache folder can be released
    // before tmp_ is deleted.
    void cleanupTestCase() { engine::releaseInstance(); }

    // Runs before each test and also before each data row, so every row counts engine runs from
    // zero. Tests that need another engine replace this one, and the next init puts it back.
    void init() {
        QFile::remove(countFile_);
        useEngine(fakeEngine(QStringLiteral("counting.sh")));
    }

    // The rows pin down which bytes are read: the first and the last MiB. Up to 2 MiB the two
    // parts cover the whole file; above that, a gap opens between them.
    void fingerprintSamplesHeadAndTail_data() {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<qint64>("changedByte");
        QTest::addColumn<bool>("noticed");
        const qint64 mib = 1024 * 1024;
        QTest::newRow("small file, any byte") << qint64(1000) << qint64(999) << true;
        QTest::newRow("1.5 MiB, the rest after the first MiB") << mib * 3 / 2 << mib + 10 << true;
        // The tail starts at 2 MiB - 1 MiB, which is exactly the changed byte, so head and tail
        // meet without a gap.
        QTest::newRow("exactly 2 MiB, both halves") << 2 * mib << mib << true;
        // The head ends at byte 1048575 and the tail starts at 2097153 - 1048576 = 1048577. Byte
        // 1048576 lies between them, the smallest possible gap.
        QTest::newRow("2 MiB + 1, the byte between head and tail") << 2 * mib + 1 << mib << false;
        QTest::newRow("2 MiB + 1, the last byte") << 2 * mib + 1 << 2 * mib << true;
        QTest::newRow("10 MiB, the middle is not read") << 10 * mib << 5 * mib << false;
    }
    void fingerprintSamplesHeadAndTail() {
        QFETCH(qint64, size);
        QFETCH(qint64, changedByte);
        QFETCH(bool, noticed);
        const QString path = tmp_.filePath(QStringLiteral("fingerprint.bin"));
        QByteArray bytes(size, 'a');
        writeFile(path, bytes);
        const QString before = engine::contentFingerprint(path);
        QCOMPARE(before.size(), 64);
        bytes[changedByte] = 'b';
        writeFile(path, bytes);
        // Checks both directions: a change in the sampled parts must show, and one in the gap must
        // not. The size stays the same, so only the changed byte can make a difference.
        QCOMPARE(engine::contentFingerprint(path) != before, noticed);
    }

    // Opening a pipe for reading normally waits for a writer, and there is none here, so code that
    // simply opened it would hang the test. A missing file gives the same empty result.
    void fingerprintOfAPipeIsEmptyAndNeverBlocks() {
        const QString fifo = tmp_.filePath(QStringLiteral("pipe"));
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QCOMPARE(engine::contentFingerprint(fifo), QString());
        QCOMPARE(engine::contentFingerprint(tmp_.filePath(QStringLiteral("missing"))), QString());
    }

    void unchangedFileReusesItsCopy() {
        const QString folder = freshCache();
        const QString source = sample(QStringLiteral("reuse.csv"), "id;name\n1;Müller\n2;Dupont\n");
        const engine::CleanCopy first = engine::convert(source, nullptr);
        QVERIFY2(first.ok, qPrintable(first.error));
        QCOMPARE(first.columns, QStringList({"id", "name"}));
        QCOMPARE(first.rows, 2);
        QCOMPARE(first.headerLine, 1);
        QCOMPARE(QFileInfo(first.path).absolutePath(), folder);
        // A copy's name is 32 lowercase hex digits and ".parquet". Other tests give their
        // leftovers names of this form so that they pass for copies.
        QVERIFY(QFileInfo(first.path)
                    .fileName()
                    .contains(QRegularExpression("^[0-9a-f]{32}\\.parquet$")));

        const engine::CleanCopy second = engine::convert(source, nullptr);
        QVERIFY(second.ok);
        QCOMPARE(second.path, first.path);
        QCOMPARE(second.columns, first.columns);
        // One run after two conversions shows that the second was answered from the cache without
        // starting the engine.
        QCOMPARE(countRuns(countFile_), 1);

        // A new modification time is a new file: a new copy, the old one stays until a sweep.
        QFile file(source);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // The content stays the same and the new time is earlier than the old one, so a different
        // copy name can only come from the time. Any change of time counts, not just a later one.
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                                 QFileDevice::FileModificationTime));
        file.close();
        const engine::CleanCopy third = engine::convert(source, nullptr);
        QVERIFY(third.ok);
        QVERIFY(third.path != first.path);
        QCOMPARE(countRuns(countFile_), 2);
        QVERIFY(QFileInfo::exists(first.path));
    }

    void folderAndCopiesArePrivateAndMarked() {
        const QString folder = freshCache();
        const QString source = sample(QStringLiteral("private.csv"), "a,b\n1,2\n");
        const engine::CleanCopy copy = engine::convert(source, nullptr);
        QVERIFY2(copy.ok, qPrintable(copy.error));
        QCOMPARE(permissions(folder), QStringLiteral("700"));
        QCOMPARE(permissions(copy.path), QStringLiteral("600"));
        QCOMPARE(permissions(copy.path + ".json"), QStringLiteral("600"));
        QCOMPARE(permissions(folder + "/.quorvel-cache"), QStringLiteral("600"));
        QVERIFY(readAll(folder + "/.quorvel-cache").startsWith("Quorvel cache folder: "));
        // The lock is named after the process, so process 4321 holds "instances/4321.lock".
        QVERIFY(QFileInfo(folder + "/instances/" + QString::number(::getpid()) + ".lock").isFile());
        const QJsonObject sidecar = QJsonDocument::fromJson(readAll(copy.path + ".json")).object();
        QCOMPARE(sidecar.value("rows").toInt(), 1);
        QCOMPARE(engine::cacheUsage().copies, 1);
        // The size covers the copy alone, without its sidecar, the marker or the lock.
        QCOMPARE(engine::cacheUsage().bytes, QFileInfo(copy.path).size());
    }

    // A copy deleted or damaged behind the program's back is made again, once.
    void brokenCopyIsMadeAgainOnce_data() {
        QTest::addColumn<QString>("damage");
        QTest::newRow("copy deleted") << "delete copy";
        QTest::newRow("sidecar deleted") << "delete sidecar";
        QTest::newRow("sidecar with no columns") << "empty columns";
        QTest::newRow("sidecar not JSON") << "garbage";
        QTest::newRow("sidecar is a link") << "link";
    }
    // Each row makes a good copy, damages it in one way and converts the same unchanged source
    // again.
    void brokenCopyIsMadeAgainOnce() {
        QFETCH(QString, damage);
        freshCache();
        const QString source = sample(QStringLiteral("damaged.csv"), "k,v\nx,1\ny,2\n");
        const engine::CleanCopy made = engine::convert(source, nullptr);
        QVERIFY2(made.ok, qPrintable(made.error));
        const QString sidecar = made.path + ".json";
        // Looks like a valid sidecar on purpose. If the planted link were followed, the second
        // conversion would report the column "evil" and not "k" and "v".
        const QString outside = sample(QStringLiteral("outside.json"), "{\"columns\":[\"evil\"]}");
        if (damage == "delete copy") QVERIFY(QFile::remove(made.path));
        if (damage == "delete sidecar") QVERIFY(QFile::remove(sidecar));
        if (damage == "empty columns") writeFile(sidecar, "{\"rows\":2,\"columns\":[]}");
        if (damage == "garbage") writeFile(sidecar, "not json");
        if (damage == "link") {
            QVERIFY(QFile::remove(sidecar));
            QVERIFY(QFile::link(outside, sidecar));
        }
        const engine::CleanCopy again = engine::convert(source, nullptr);
        QVERIFY2(again.ok, qPrintable(again.error));
        QCOMPARE(again.columns, QStringList({"k", "v"}));
        // One run for the first copy and one for the repair. The repaired pair must then be
        // reusable, so the count is still 2 after the third conversion below.
        QCOMPARE(countRuns(countFile_), 2);
        // The link itself must have been replaced by a plain file. Writing through it would have
        // changed the file outside, which the next check rules out.
        QVERIFY(QFileInfo(sidecar).isFile() && !QFileInfo(sidecar).isSymLink());
        QCOMPARE(readAll(outside), QByteArray("{\"columns\":[\"evil\"]}"));
        QVERIFY(engine::convert(source, nullptr).ok);
        QCOMPARE(countRuns(countFile_), 2);
    }

    // The rows cover the ways a reply can fail: a reported error is passed on word for word, an
    // exit code of 0 doesn't excuse a reply that is no JSON or has no columns, and a failure
    // without output gets a general sentence.
    void failuresLeaveNoCopy_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QByteArray>("stdoutText");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("expected");
        QTest::newRow("engine's own sentence")
            << "outcome.sh" << QByteArray("{\"error\": \"This file is empty.\"}") << 2
            << "This file is empty.";
        QTest::newRow("reply not understood")
            << "outcome.sh" << QByteArray("hello") << 0
            << "The engine's reply wasn't understood. Is QUORVEL_CLI pointing at Quorvel?";
        QTest::newRow("columns missing")
            << "outcome.sh" << QByteArray("{\"rows\": 3, \"columns\": []}") << 0
            << "The engine's reply wasn't understood. Is QUORVEL_CLI pointing at Quorvel?";
        QTest::newRow("silent failure")
            << "outcome.sh" << QByteArray() << 3 << "The engine failed.";
    }
    void failuresLeaveNoCopy() {
        QFETCH(QString, program);
        QFETCH(QByteArray, stdoutText);
        QFETCH(int, exitCode);
        QFETCH(QString, expected);
        const QString folder = freshCache();
        // Creates the folder, which freshCache has only named, so that the partial copy can be
        // written into it below.
        engine::cacheDir();
        useEngine(fakeEngine(program));
        qputenv("FAKE_STDOUT", stdoutText);
        qputenv("FAKE_EXIT", QByteArray::number(exitCode));
        const QString source = sample(QStringLiteral("fails.csv"), "a\n1\n");
        // A partial copy the engine left behind goes too.
        writeFile(folder + "/" + engine::copyName(source), "partial");
        const engine::CleanCopy copy = engine::convert(source, nullptr);
        // Unset before the checks, since a failed check returns at once and would leave the fake
        // reply in place for later tests.
        qunsetenv("FAKE_STDOUT");
        qunsetenv("FAKE_EXIT");
        QVERIFY(!copy.ok);
        QCOMPARE(copy.error, expected);
        QVERIFY(!QFileInfo::exists(copy.path));
        QVERIFY(!QFileInfo::exists(copy.path + ".json"));
    }

    // A conversion killed half-way leaves neither a copy nor its work folder; a work folder
    // that was there before (another run's) is left alone.
    void killedConversionLeavesNothing() {
        const QString folder = freshCache();
        const QString spill = engine::spillDir();
        QVERIFY(QDir().mkpath(spill + "/.convert-earlier"));
        // Gives the earlier folder the same ownership file a real work folder has, so it can't be
        // spared merely for looking foreign.
        writeFile(spill + "/.convert-earlier/.quorvel-own", "");
        useEngine(fakeEngine("killed_convert.sh"));
        const QString source = sample(QStringLiteral("killed.csv"), "a\n1\n");
        const engine::CleanCopy copy = engine::convert(source, nullptr);
        QVERIFY(!copy.ok);
        QVERIFY2(copy.error.startsWith("The engine stopped unexpectedly"), qPrintable(copy.error));
        QVERIFY(!QFileInfo::exists(spill + "/.convert-killed"));
        QVERIFY(QFileInfo::exists(spill + "/.convert-earlier"));
        QVERIFY(!QFileInfo::exists(copy.path));
        // The spill folder follows the same rules as the cache folder: open to its owner only, and
        // marked.
        QCOMPARE(permissions(spill), QStringLiteral("700"));
        QVERIFY(QFileInfo(spill + "/.quorvel-cache").isFile());
    }

    // The real engine stops itself at its time limit and says so; the sentence reaches the
    // person with the advice, and nothing of the copy is kept.
    void realEngineTimeLimitIsReported() {
        const QString folder = freshCache();
        useEngine(realEngine());
        const QString source = tmp_.filePath("large.csv");
        {
            // The block closes the file, and so writes out its last buffered rows, before the
            // engine reads it.
            QFile file(source);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("id,name,amount\n");
            // Row 12345, for example, reads "ID-12345,name 621,2345.45".
            for (int i = 0; i < 2000000; ++i)
                file.write(QStringLiteral("ID-%1,name %2,%3.%4\n")
                               .arg(i)
                               .arg(i % 977)
                               .arg(i % 10000)
                               .arg(i % 100)
                               .toLatin1());
        }
        // 0.01 minutes is 0.6 seconds, well below the five-second delay set next, so the limit is
        // reached before any row is read.
        qputenv("QUORVEL_MAX_MINUTES", "0.01");
        // The read worker waits before it reads: a fast computer copies the two million
        // rows well inside the shortest limit the app allows.
        qputenv("QUORVEL_READ_DELAY_S", "5");
        const engine::CleanCopy copy = engine::convert(source, nullptr);
        qunsetenv("QUORVEL_READ_DELAY_S");
        qunsetenv("QUORVEL_MAX_MINUTES");
        QVERIFY(!copy.ok);
        QVERIFY2(copy.error.contains("0.01"), qPrintable(copy.error));
        QVERIFY(copy.error.endsWith(
            " To work with a file this large, raise the limit in Settings → Limits."));
        // The limit message is also kept for a separate caller, and it must be the same full text,
        // advice included.
        QCOMPARE(engine::takeLimitMessage(), copy.error);
        QVERIFY(!QFileInfo::exists(copy.path));
        // Work folders start with a dot, so without the Hidden filter this list would be empty
        // even if one had been left behind.
        QCOMPARE(
            QDir(folder + "/spill").entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList());
        // The file takes up tens of megabytes, so it isn't kept until the temporary folder goes.
        QFile::remove(source);
    }

    void realEngineRefusalIsPassedOn() {
        freshCache();
        const QString source = sample(QStringLiteral("empty.csv"), "");
        const engine::CleanCopy copy = engine::convert(source, nullptr);
        QVERIFY(!copy.ok);
        QVERIFY(!copy.error.isEmpty());
        // The engine reports errors as JSON; a leading brace would mean that the raw reply was
        // shown and not the sentence inside it.
        QVERIFY2(!copy.error.startsWith('{'), qPrintable(copy.error));
        QCOMPARE(engine::convert(tmp_.filePath("nowhere.csv"), nullptr).error,
                 "File not found: " + tmp_.filePath("nowhere.csv"));
        const QString blocked = sample(QStringLiteral("a-file-not-a-folder"), "x");
        // A plain file stands where the folder should be, so the folder can't be created, and the
        // error has to name the path.
        qputenv("QUORVEL_CACHE_DIR", blocked.toUtf8());
        QCOMPARE(engine::convert(source, nullptr).error,
                 "Couldn't use the cache folder " + blocked + ".");
    }

    // A person's own folder named in QUORVEL_CACHE_DIR: copies go there, nothing else does.
    void unmarkedFolderIsUsedAsItIs() {
        const QString folder = tmp_.filePath(QStringLiteral("own-folder"));
        // The folder exists before the engine code sees it, and that is the difference from
        // freshCache: a folder the program didn't create gets no marker.
        QVERIFY(QDir().mkpath(folder));
        // Mode 750 differs from the 700 of a folder the program makes itself, so the check below
        // would notice if the permissions were tightened.
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                          QFile::ReadGroup | QFile::ExeGroup);
        qputenv("QUORVEL_CACHE_DIR", folder.toUtf8());
        writeFile(folder + "/report.parquet", "mine");
        writeFile(folder + "/report.parquet.json", "{}");
        // Has the form of an unfinished copy, which would be swept from a marked folder. Here it
        // must stay.
        writeFile(folder + "/0123456789abcdef0123456789abcdef.parquet.part", "mine too");
        const engine::CleanCopy copy =
            engine::convert(sample(QStringLiteral("own.csv"), "a\n1\n"), nullptr);
        QVERIFY2(copy.ok, qPrintable(copy.error));
        QCOMPARE(QFileInfo(copy.path).absolutePath(), folder);
        QVERIFY(!QFileInfo::exists(folder + "/.quorvel-cache"));
        QVERIFY(!QFileInfo::exists(folder + "/instances"));
        QCOMPARE(permissions(folder), QStringLiteral("750"));
        const QString stale = folder + "/fedcba9876543210fedcba9876543210.parquet";
        writeFile(stale, "an old copy");
        writeFile(stale + ".json", "{\"columns\":[\"a\"]}");
        // The new copy and the stale one; report.parquet isn't counted although it has a sidecar.
        QCOMPARE(engine::cacheUsage().copies, 2);
        // Only the stale copy goes. The new one was made by this process and counts as in use.
        QCOMPARE(engine::clearCache(), 1);
        QVERIFY(!QFileInfo::exists(stale));
        QVERIFY(QFileInfo::exists(copy.path));
        QVERIFY(QFileInfo::exists(folder + "/report.parquet"));
        QVERIFY(QFileInfo::exists(folder + "/0123456789abcdef0123456789abcdef.parquet.part"));
    }

    // Links planted in the cache folder lead nowhere: nothing outside is read, written or
    // deleted, by a conversion, a clear or the last instance's sweep.
    void plantedLinksAreNeverFollowed() {
        const QString folder = freshCache();
        engine::cacheDir();
        const QString outside = tmp_.filePath(QStringLiteral("outside"));
        QVERIFY(QDir().mkpath(outside + "/folder"));
        writeFile(outside + "/victim.parquet", "keep");
        writeFile(outside + "/folder/victim.txt", "keep");
        // Makes the outside folder look like a work folder of our own, so that following the link
        // to it would qualify it for deletion.
        writeFile(outside + "/.quorvel-own", "");
        QVERIFY(QFile::link(outside + "/victim.parquet",
                            folder + "/aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.parquet"));
        QVERIFY(QFile::link(outside, folder + "/.convert-linked"));
        QVERIFY(QDir().mkpath(folder + "/.convert-fake"));
        // A real folder whose ownership file is only a link. It must not count as ours, so
        // inside.txt has to survive, and so does .convert-plain, which has no such file at all.
        QVERIFY(QFile::link(outside + "/.quorvel-own", folder + "/.convert-fake/.quorvel-own"));
        writeFile(folder + "/.convert-fake/inside.txt", "keep");
        QVERIFY(QDir().mkpath(folder + "/.convert-plain"));
        QVERIFY(QFile::link(outside + "/folder", folder + "/spill"));

        const engine::CleanCopy copy =
            engine::convert(sample(QStringLiteral("links.csv"), "a\n1\n"), nullptr);
        QVERIFY2(copy.ok, qPrintable(copy.error));
        // The conversion needs a spill folder, so it replaces the planted link with a real one and
        // doesn't work inside the link's target.
        QVERIFY(QFileInfo(folder + "/spill").isDir() && !QFileInfo(folder + "/spill").isSymLink());
        QCOMPARE(engine::cacheUsage().copies, 1);
        // Runs both ways of deleting while the links are in place: the clear, then the sweep made
        // by the last instance to leave.
        engine::clearCache();
        engine::releaseInstance();

        QCOMPARE(readAll(outside + "/victim.parquet"), QByteArray("keep"));
        QCOMPARE(readAll(outside + "/folder/victim.txt"), QByteArray("keep"));
        QVERIFY(QFileInfo::exists(outside + "/.quorvel-own"));
        QVERIFY(QFileInfo::exists(folder + "/.convert-fake/inside.txt"));
        QVERIFY(QFileInfo::exists(folder + "/.convert-plain"));
        QVERIFY(!QFileInfo::exists(copy.path));
    }

    // Two instances share the folder; neither deletes the other's copies, and the last to
    // quit removes them all.
    void twoInstancesShareTheCache() {
        const QString folder = freshCache();
        // Converting first registers this process in the folder, so the other instance finds it in
        // use when it starts.
        const engine::CleanCopy mine =
            engine::convert(sample(QStringLiteral("mine.csv"), "a\n1\n"), nullptr);
        QVERIFY2(mine.ok, qPrintable(mine.error));

        Instance other(folder);
        QVERIFY(other.ready());
        QVERIFY(QFileInfo::exists(mine.path));  // its start found us and swept nothing
        const QString theirs = QString::fromUtf8(
            other.ask("convert " + sample(QStringLiteral("theirs.csv"), "b\n2\n")));
        QVERIFY2(QFileInfo::exists(theirs), qPrintable(theirs));

        // Our clear leaves the copy the other instance made; theirs leaves ours.
        QCOMPARE(engine::clearCache(), 0);
        QVERIFY(QFileInfo::exists(theirs));
        QVERIFY(other.ask("clear").toInt() >= 0);
        QVERIFY(QFileInfo::exists(mine.path));

        // The other instance leaves while this one stays, so nothing may be swept yet, not even
        // the copy it made itself.
        QCOMPARE(other.ask("release"), QByteArray("released"));
        QVERIFY(QFileInfo::exists(mine.path));
        QVERIFY(QFileInfo::exists(theirs));

        // Now this is the last instance. The other process is still running, but it no longer
        // counts after its release.
        engine::releaseInstance();
        QVERIFY(!QFileInfo::exists(mine.path));
        QVERIFY(!QFileInfo::exists(theirs));
        QVERIFY(!QFileInfo::exists(theirs + ".json"));
    }

    // A killed instance leaves its lock and its copies; the next start sweeps them.
    void nextStartSweepsWhatAKilledInstanceLeft() {
        const QString folder = freshCache();
        QString deadLock;
        {
            Instance killed(folder);
            QVERIFY(killed.ready());
            const QStringList locks = QDir(folder + "/instances").entryList(QDir::Files);
            // This process hasn't touched the new folder, so the only lock in it is the child's.
            QCOMPARE(locks.size(), 1);
            deadLock = folder + "/instances/" + locks.first();
            killed.killHard();
        }
        QVERIFY(QFileInfo::exists(deadLock));
        // One of each kind of leftover: a copy with its sidecar, a sidecar without a copy, a
        // partial copy, a work folder, and a temporary file and a work folder inside spill.
        const QStringList leftovers = {
            "0123456789abcdef0123456789abcdef.parquet",
            "0123456789abcdef0123456789abcdef.parquet.json",
            "11111111111111111111111111111111.parquet.json",
            "0123456789abcdef.parquet.part",
            ".convert-abc/.quorvel-own",
            ".convert-abc/copy.parquet",
            "spill/duckdb_temp_storage-0.tmp",
            "spill/.convert-def/.quorvel-own",
        };
        for (const QString& name : leftovers) {
            QDir().mkpath(QFileInfo(folder + "/" + name).absolutePath());
            writeFile(folder + "/" + name, "left");
        }
        writeFile(folder + "/notes.txt", "the person's");
        writeFile(folder + "/spill/.quorvel-cache", "marker");

        // The sweep is part of the start. ready() is true only after it, so the checks below need
        // no waiting.
        Instance next(folder);
        QVERIFY(next.ready());
        for (const QString& name : leftovers)
            QVERIFY2(!QFileInfo::exists(folder + "/" + name), qPrintable(name));
        // The work folder itself must be gone, not just the files listed above.
        QVERIFY(!QFileInfo::exists(folder + "/.convert-abc"));
        QVERIFY(!QFileInfo::exists(deadLock));
        QVERIFY(QFileInfo::exists(folder + "/notes.txt"));
        QVERIFY(QFileInfo::exists(folder + "/spill/.quorvel-cache"));
        QVERIFY(QFileInfo::exists(folder + "/.quorvel-cache"));
    }

    void clearCacheKeepsCopiesInUse() {
        const QString folder = freshCache();
        const engine::CleanCopy open =
            engine::convert(sample(QStringLiteral("open.csv"), "a\n1\n"), nullptr);
        QVERIFY(open.ok);
        const QString old = folder + "/fedcba9876543210fedcba9876543210.parquet";
        // Written just now, yet the clear removes it: copies are judged by whether they are in
        // use, while unfinished work is judged by its age.
        writeFile(old, "from an earlier run");
        writeFile(old + ".json", "{\"columns\":[\"a\"]}");
        // Leftovers from before this start go; newer ones may be a run in progress.
        const QStringList oldLeftovers = {".convert-old/.quorvel-own",
                                          "0123456789abcdef.parquet.part",
                                          "spill/.convert-old/.quorvel-own"};
        const QStringList newLeftovers = {".convert-new/.quorvel-own",
                                          "1123456789abcdef.parquet.part",
                                          "spill/.convert-new/.quorvel-own"};
        engine::spillDir();
        for (const QString& name : oldLeftovers + newLeftovers) {
            QDir().mkpath(QFileInfo(folder + "/" + name).absolutePath());
            writeFile(folder + "/" + name, "");
        }
        // Comes after the files are written, because creating a file inside a folder renews the
        // folder's time. The age is set on the work folders themselves, not on the files in them.
        for (const char* name :
             {".convert-old", "0123456789abcdef.parquet.part", "spill/.convert-old"})
            makeOld(folder + "/" + name);
        QCOMPARE(engine::cacheUsage().copies, 2);
        // The result counts copies only. The three old leftovers are removed as well but don't add
        // to it.
        QCOMPARE(engine::clearCache(), 1);
        QVERIFY(QFileInfo::exists(open.path));
        QVERIFY(!QFileInfo::exists(old));
        QVERIFY(!QFileInfo::exists(old + ".json"));
        QCOMPARE(engine::cacheUsage().copies, 1);
        for (const QString& name : oldLeftovers)
            QVERIFY2(!QFileInfo::exists(folder + "/" + name), qPrintable(name));
        for (const QString& name : newLeftovers)
            QVERIFY2(QFileInfo::exists(folder + "/" + name), qPrintable(name));
    }

    // Two files that both need a copy are converted side by side; once made, both are
    // reused and nothing runs. A missing file says so and the other is still made.
    void twoFilesAreConvertedSideBySide() {
        const QString log = sideBySide(QStringLiteral("side_by_side.txt"));
        const QString left = sample(QStringLiteral("side-left.csv"), "id,amount\n1,2.00\n");
        const QString right = sample(QStringLiteral("side-right.csv"), "ref,paid\n1,2.00\n");
        QList<engine::CleanCopy> copies = engine::convertTogether({left, right}, nullptr);
        QVERIFY2(copies[0].ok && copies[1].ok, qPrintable(copies[0].error + copies[1].error));
        QCOMPARE(copies[0].columns, QStringList({"id", "amount"}));
        QCOMPARE(copies[1].columns, QStringList({"ref", "paid"}));
        QStringList events;
        for (const QByteArray& line : readAll(log).split('\n'))
            if (!line.isEmpty()) events << QString::fromLatin1(line.split(' ').first());
        // Engines run one after the other would log start, end, start, end. Two starts in a row
        // show that they overlapped.
        QCOMPARE(events, QStringList({"start", "start", "end", "end"}));

        // With the old log removed, any engine run would create it again, so its absence below
        // proves that both copies were reused.
        QFile::remove(log);
        copies = engine::convertTogether({left, right}, nullptr);
        QVERIFY(copies[0].ok && copies[1].ok);
        QVERIFY(!QFileInfo::exists(log));

        // Only one of the next two files exists, so only one engine starts, and it must not wait
        // for a second.
        qputenv("FAKE_PEERS", "1");
        const QString missing = tmp_.filePath(QStringLiteral("side-missing.csv"));
        const QString fresh = sample(QStringLiteral("side-fresh.csv"), "code\nA\n");
        copies = engine::convertTogether({missing, fresh}, nullptr);
        // Results keep the order of the input: the missing file's error is in the first place and
        // the new copy in the second.
        QCOMPARE(copies[0].error, QStringLiteral("File not found: %1").arg(missing));
        QVERIFY(copies[1].ok);
        QCOMPARE(copies[1].columns, QStringList({"code"}));
    }

    // Cancel in the one busy dialog stops both engines, and neither leaves a copy.
    void cancelStopsBothConversions() {
        const QString log = sideBySide(QStringLiteral("side_by_side_cancel.txt"));
        qputenv("FAKE_HANG", "1");
        QWidget window;
        window.show();
        // The timer is set first because convertTogether returns only when both conversions are
        // over; it fires while that call is handling events. The 1.2 seconds give both engines
        // time to log their start.
        QTimer::singleShot(1200, &window, [&window] {
            if (auto* dialog = window.findChild<QProgressDialog*>("busyDialog"))
                QTest::mouseClick(dialog->findChild<QPushButton*>("busyCancel"), Qt::LeftButton);
        });
        const QList<engine::CleanCopy> copies =
            engine::convertTogether({sample(QStringLiteral("hang-left.csv"), "a\n1\n"),
                                     sample(QStringLiteral("hang-right.csv"), "b\n2\n")},
                                    &window);
        qunsetenv("FAKE_HANG");
        QList<qint64> pids;
        // Skips the six characters of "start " and reads the process number, so "start 4321" gives
        // 4321.
        for (const QByteArray& line : readAll(log).split('\n'))
            if (line.startsWith("start ")) pids << line.mid(6).toLongLong();
        // Both engines must have started, or the check that they are gone would prove nothing.
        QCOMPARE(pids.size(), 2);
        for (const engine::CleanCopy& copy : copies) {
            QVERIFY(!copy.ok);
            QCOMPARE(copy.error, QStringLiteral("Cancelled."));
            QVERIFY(!QFileInfo::exists(copy.path));
        }
        for (qint64 pid : pids) QVERIFY(gone(pid));
    }

    // Last: the application's exit ends the conversion in progress and every later one.
    void applicationExitStopsAConversion() {
        freshCache();
        useEngine(fakeEngine("sleeps.sh"));
        const QString pidFile = tmp_.filePath("pid");
        qputenv("FAKE_PID_FILE", pidFile.toUtf8());
        const QString source = sample(QStringLiteral("exit.csv"), "a\n1\n");
        // Fires while convert is waiting, so the exit arrives in the middle of a conversion.
        QTimer::singleShot(300, [] { QCoreApplication::exit(0); });
        const engine::CleanCopy copy = engine::convert(source, nullptr);
        QVERIFY(!copy.ok);
        QCOMPARE(copy.error, "Cancelled.");
        QVERIFY(gone(readPid(pidFile)));
        QVERIFY(!QFileInfo::exists(copy.path));
        QVERIFY(engine::quitting());
        QFile::remove(countFile_);
        // The quitting state lasts, so a later conversion is refused as well. A test placed after
        // this one would get "Cancelled." from each conversion it asked for.
        QCOMPARE(engine::convert(source, nullptr).error, "Cancelled.");
    }
};

int main(int argc, char** argv) {
    // Must come before runTests: a child that missed the flag would run the whole test suite, and
    // would start children of its own, where it should be answering commands.
    if (argc > 1 && std::strcmp(argv[1], INSTANCE_FLAG) == 0) return instanceMain(argc, argv);
    return runTests<CacheTest>(argc, argv);
}

#include "cache_test.moc"
