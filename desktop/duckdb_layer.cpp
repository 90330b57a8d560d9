/*
 * Opens a DuckDB database, runs SQL text on it and hands the outcome back as Qt values. open()
 * puts the database and its connection into one Handles object behind a shared pointer, and
 * close() gives up the owner's share of it. exec() and scalar() both go through query(), which
 * turns a closed connection or a DuckDB error into a result whose ok is false.
 */
#include "duckdb_layer.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QThread>
#include <algorithm>

#include "duck.h"

namespace duck {

struct Handles {
    explicit Handles(const std::vector<std::pair<std::string, std::string>>& options)
        : database(options), connection(database) {}
    // Declared in this order so that the connection closes before its database.
    quorvel::Database database;
    quorvel::Connection connection;
};

namespace {

qint64 physicalMemoryMb() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0) return 0;
    // The cast comes before the multiplication, so the product is formed in 64 bits even where
    // long has 32.
    return static_cast<qint64>(pages) * pageSize / (1024 * 1024);
}

std::string utf8(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), bytes.size());
}

QString fromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

QString memoryLimitSetting(qint64 physicalMb) {
    if (physicalMb <= 0) return QStringLiteral("2048MB");
    // Sixty percent, held between 512 and 4096 MB: 4000 gives 2400MB, 500 would give 300 and is
    // raised to 512MB, 16000 would give 9600 and is cut to 4096MB.
    return QString::number(std::clamp<qint64>(physicalMb * 6 / 10, 512, 4096)) + "MB";
}

int threadSetting(int requested, int logicalProcessors) {
    if (requested >= 1) return requested;
    // Half the processors, but at least one: 8 give 4, 3 give 1, and a count of 0 or less also
    // gives 1.
    return logicalProcessors < 4 ? 1 : logicalProcessors / 2;
}

Connection open(int threads, const QString& spillDir) {
    // Extensions are never fetched or loaded behind the person's back: the desktop only
    // reads Parquet and CSV, which are built in.
    std::vector<std::pair<std::string, std::string>> options = {
        {"autoinstall_known_extensions", "false"},
        {"autoload_known_extensions", "false"},
        {"memory_limit", utf8(memoryLimitSetting(physicalMemoryMb()))},
        {"threads", std::to_string(threadSetting(threads, QThread::idealThreadCount()))},
    };
    if (!spillDir.isEmpty()) options.emplace_back("temp_directory", utf8(spillDir));
    try {
        return Connection(std::make_shared<Handles>(options));
    } catch (const quorvel::DuckError&) {
        return Connection();
    }
}

// Drops this owner's share only: a Connection taken from ConnectionRef::lock() that is still alive
// keeps the database open until it is destroyed as well.
void close(Connection& conn) {
    conn.handles_.reset();
}

QueryResult query(const Connection& conn, const QString& sql) {
    QueryResult out;
    if (!conn.handles_) {
        out.error = QCoreApplication::translate("Db", "Database not open");
        return out;
    }
    try {
        quorvel::Result result = conn.handles_->connection.query(utf8(sql));
        const idx_t columns = result.column_count();
        const idx_t rows = result.row_count();
        out.columns.reserve(static_cast<qsizetype>(columns));
        for (idx_t c = 0; c < columns; ++c) out.columns.append(fromUtf8(result.column_name(c)));
        out.rows.reserve(static_cast<qsizetype>(rows));
        for (idx_t r = 0; r < rows; ++r) {
            Row& row = out.rows.emplace_back();
            row.reserve(static_cast<qsizetype>(columns));
            for (idx_t c = 0; c < columns; ++c) {
                std::optional<std::string> value = result.text(c, r);
                if (value)
                    row.append(fromUtf8(*value));
                else
                    row.append(std::nullopt);
            }
        }
        // Set last, so that a DuckDB error while values are being read leaves ok false even when
        // some rows were already copied.
        out.ok = true;
    } catch (const quorvel::DuckError& e) {
        const std::string message = e.what();
        out.error =
            message.empty() ? QCoreApplication::translate("Db", "query failed") : fromUtf8(message);
    }
    return out;
}

bool exec(const Connection& conn, const QString& sql, QString* error) {
    QueryResult result = query(conn, sql);
    if (!result.ok && error) *error = result.error;
    return result.ok;
}

Scalar scalar(const Connection& conn, const QString& sql) {
    const QueryResult result = query(conn, sql);
    if (!result.ok || result.rows.isEmpty() || result.rows.first().isEmpty()) return {};
    const std::optional<QString>& value = result.rows.first().first();
    if (!value) return {};
    bool ok = false;
    // The value arrives as text: "42" gives 42, while "4.5" or a number beyond 64 bits fails the
    // conversion and comes back not ok.
    const qint64 number = value->toLongLong(&ok);
    return ok ? Scalar{true, number} : Scalar{};
}

QString quoteIdent(const QString& name) {
    return fromUtf8(quorvel::q(utf8(name)));
}

QString quoteLiteral(const QString& text) {
    return fromUtf8(quorvel::lit(utf8(text)));
}

}  // namespace duck
