/*
 * Checks an installed copy by running one small reconciliation through the engine and DuckDB, and
 * turns the outcome into an exit code. selfTest adds lines to a Report as it goes; a step that
 * fails returns through Report::fail, so later steps can rely on the earlier ones. The engine is
 * located first, then DuckDB answers a query, the engine compares two files, its summary.json is
 * read, and the left file is converted and read back through DuckDB. With fewer than two paths
 * given the built-in samples are used, and their known counts, shape and text are checked as well.
 */
#include "selftest.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTextStream>
#include <cstdio>

#include "cache.h"
#include "duckdb_layer.h"
#include "engine.h"
#include "engine_limits.h"

namespace engine {
namespace {

// Semicolons, decimal commas and a quoted amount with a thousands point on the left (CR LF),
// commas, decimal points and keys written differently on the right (LF): exactly one
// matched pair, one different pair and one row alone on each side.
constexpr char kLeftSample[] =
    "Order ID;Buyer;Net "
    "Payout\r\nORD-001;M\xc3\xbcller;\"1.234,50\"\r\nORD-002;Bob;10,00\r\nORD-003;Cy;5,00\r\n";
constexpr char kRightSample[] =
    "Referenz,Empf\xc3\xa4nger,Betrag\nord 1,M\xc3\xbcller,1234.50\nord 2,Bob,11.00\nord "
    "9,Zed,3.00\n";

// The report is written once, at the end, whether the test passed or not. Its texts are
// English and untranslated: it is read by installers and support, not shown in a window.
class Report {
  public:
    explicit Report(QString logPath) : logPath_(std::move(logPath)) {}
    void line(const QString& text) { text_ += text + QLatin1Char('\n'); }
    // Returns the exit code so that a step can end the test with one return statement. The lines
    // of the steps that passed come out before the reason.
    int fail(const QString& reason) {
        line(QStringLiteral("SELFTEST FAILED: ") + reason);
        write();
        return 1;
    }
    int pass() {
        line(QStringLiteral("SELFTEST OK"));
        write();
        return 0;
    }

  private:
    // Standard output comes first, so a log file that can't be opened costs neither the report nor
    // the exit code. An earlier log at the same path is replaced.
    void write() {
        const QByteArray bytes = text_.toUtf8();
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
        std::fflush(stdout);
        if (logPath_.isEmpty()) return;
        QFile log(logPath_);
        if (log.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Truncate))
            log.write(bytes);
    }
    QString logPath_;
    QString text_;
};

// Opened without the Text flag so that the CR LF and LF line ends reach the disk as written on
// every platform. The flush brings a write error to light here, before the engine reads the file.
bool writeSample(const QString& path, const char* text) {
    QFile file(path);
    const qint64 size = qint64(qstrlen(text));
    return file.open(QIODevice::WriteOnly) && file.write(text, size) == size && file.flush();
}

// A count of -1 means that the summary had no such number, which keeps it apart from a real count
// of 0.
struct Pile {
    qint64 matched = -1, different = -1, leftOnly = -1, rightOnly = -1;
};

// Gives nullopt when the file can't be opened. Content that isn't valid JSON gives an empty object
// instead, and so a Pile with -1 in all four counts.
std::optional<Pile> readSummary(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QJsonObject summary =
        QJsonDocument::fromJson(file.readAll()).object().value(QLatin1String("summary")).toObject();
    const auto count = [&](const char* key) {
        const QJsonValue value = summary.value(QLatin1String(key));
        return value.isDouble() ? qint64(value.toDouble()) : qint64(-1);
    };
    return Pile{count("matched"), count("different"), count("left_only"), count("right_only")};
}

}  // namespace

int selfTest(QStringList args) {
    QString logPath;
    const int logAt = args.indexOf(QStringLiteral("--log"));
    // Taking out the option together with its path leaves the input files as args[0] and args[1],
    // wherever the option stood.
    if (logAt >= 0 && logAt + 1 < args.size()) {
        logPath = args[logAt + 1];
        args.remove(logAt, 2);
    }
    // A comparison needs two files, so a single path also leads to the samples.
    const bool samples = args.size() < 2;
    Report report(logPath);
    report.line(QStringLiteral("Quorvel selftest on %1 (%2)")
                    .arg(QSysInfo::prettyProductName(), QSysInfo::currentCpuArchitecture()));
    const bool bundled = !bundledEnginePath().isEmpty();
    report.line(QStringLiteral("engine: ") + enginePath() +
                (bundled ? QStringLiteral("  (bundled)")
                         : QStringLiteral("  (development engine, not bundled)")));
    report.line(
        QStringLiteral("developer overrides (QUORVEL_CLI): ") +
        (developerBuild() ? QStringLiteral("honoured") : QStringLiteral("ignored (packaged)")));
    // Going on without a bundled engine takes both a developer build and a QUORVEL_CLI that isn't
    // empty.
    if (!bundled && !(developerBuild() && !qEnvironmentVariableIsEmpty("QUORVEL_CLI")))
        return report.fail(
            QStringLiteral("this is a packaged build but the bundled engine was not found"));

    {
        duck::Connection db = duck::open(0);
        const duck::Scalar answer = duck::scalar(db, QStringLiteral("SELECT 40 + 2"));
        if (!answer.ok || answer.value != 42)
            return report.fail(QStringLiteral("the DuckDB library didn't load or answer"));
        report.line(QStringLiteral("duckdb: ok"));
        duck::close(db);
    }

    // The folder is deleted when the function returns, on failure too, and the samples and the
    // engine's results go with it.
    QTemporaryDir folder;
    if (!folder.isValid()) return report.fail(QStringLiteral("no temporary folder"));
    QString left, right;
    if (samples) {
        left = folder.path() + QStringLiteral("/left.csv");
        right = folder.path() + QStringLiteral("/right.csv");
        if (!writeSample(left, kLeftSample) || !writeSample(right, kRightSample))
            return report.fail(QStringLiteral("couldn't write the sample files"));
    } else {
        left = args[0];
        right = args[1];
    }

    const QString out = folder.path() + QStringLiteral("/out");
    // Key and compared column have different names in the samples, so each is given as left=right.
    // Files given by the caller need these same column names.
    const RunResult run =
        engine::run({QStringLiteral("run"), left, right, QStringLiteral("--key"),
                     QStringLiteral("Order ID=Referenz"), QStringLiteral("--key-normalize"),
                     QStringLiteral("alnum_nozero"), QStringLiteral("--compare"),
                     QStringLiteral("Net Payout=Betrag:0.01"), QStringLiteral("--out"), out},
                    nullptr, QString(), 1800000);
    if (!run.ok)
        return report.fail(QStringLiteral("the engine failed (exit %1): %2 %3")
                               .arg(QString::number(run.exitCode), failureDetail(run), QString()));
    const std::optional<Pile> piles = readSummary(out + QStringLiteral("/summary.json"));
    if (!piles) return report.fail(QStringLiteral("the engine wrote no summary.json"));

    const LimitSettings limits = currentLimits();
    report.line(QStringLiteral("limits: %1 MB, %2 min; memory limit enforced from outside: not "
                               "reported on this platform")
                    .arg(QString::number(limits.memoryMb), QString::number(limits.minutes)));
    report.line(QStringLiteral("reconcile: matched %1, different %2, only left %3, only right %4")
                    .arg(QString::number(piles->matched), QString::number(piles->different),
                         QString::number(piles->leftOnly), QString::number(piles->rightOnly)));
    if (samples && (piles->matched != 1 || piles->different != 1 || piles->leftOnly != 1 ||
                    piles->rightOnly != 1))
        return report.fail(QStringLiteral("unexpected reconcile result (expected 1/1/1/1)"));
    // The right counts for the caller's own files aren't known, so here it is enough that the
    // summary held a matched count, even 0.
    if (!samples && piles->matched < 0)
        return report.fail(QStringLiteral("the summary was unreadable"));

    const CleanCopy copy = convert(left, nullptr);
    if (!copy.ok) return report.fail(QStringLiteral("convert: %1").arg(copy.error));
    duck::Connection db = duck::open(0);
    const QString source = QStringLiteral("read_parquet(%1)").arg(duck::quoteLiteral(copy.path));
    const duck::Scalar count =
        duck::scalar(db, QStringLiteral("SELECT count(*) FROM %1").arg(source));
    // Two separate counts must agree: the rows convert reported and the rows DuckDB finds in the
    // written file. For the left sample both are 3, as the header line is not a row.
    if (!count.ok || count.value != copy.rows)
        return report.fail(QStringLiteral("the cleaned file read back with the wrong row count"));
    if (samples && (count.value != 3 || copy.columns.size() != 3))
        return report.fail(QStringLiteral("unexpected sample file shape"));
    report.line(QStringLiteral("convert + duckdb read: %1 rows, %2 columns")
                    .arg(QString::number(count.value), QString::number(copy.columns.size())));
    if (samples) {
        const duck::QueryResult buyer = duck::query(
            db,
            QStringLiteral("SELECT \"Buyer\" FROM %1 WHERE \"Order ID\" = 'ORD-001'").arg(source));
        // The order of the conditions matters: each one makes the next access valid, down to the
        // cell, which is empty for a NULL.
        if (!buyer.ok || buyer.rows.isEmpty() || buyer.rows[0].isEmpty() || !buyer.rows[0][0] ||
            *buyer.rows[0][0] != QStringLiteral("M\u00fcller"))
            return report.fail(
                QStringLiteral("non-ASCII text was damaged on the way through the engine"));
    }
    // The connection is closed before the file it has read is removed, so that DuckDB holds
    // nothing of it any more.
    duck::close(db);
    removeCopy(copy);
    return report.pass();
}

}  // namespace engine
