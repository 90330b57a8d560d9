// The desktop's access to DuckDB: one in-memory database with safe settings, statements
// run as text, results read as text, and the quoting every piece of SQL goes through.
// Nothing here throws: a failure is a result that carries DuckDB's message.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace duck {

struct Handles;
struct QueryResult;

// The database and its one connection, moved and never copied; empty when opening
// failed or after close().
class Connection {
  public:
    Connection() = default;
    Connection(Connection&&) noexcept = default;
    Connection& operator=(Connection&&) noexcept = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool isOpen() const { return handles_ != nullptr; }

  private:
    friend class ConnectionRef;
    friend Connection open(int threads, const QString& spillDir);
    friend void close(Connection& conn);
    friend QueryResult query(const Connection& conn, const QString& sql);
    explicit Connection(std::shared_ptr<Handles> handles) : handles_(std::move(handles)) {}
    std::shared_ptr<Handles> handles_;
};

// A reference to a connection that is safe to hold longer than the connection lives:
// views are often destroyed after the window that owns the database has closed it, and
// their clean-up must then find a closed database, not freed memory.
class ConnectionRef {
  public:
    ConnectionRef() = default;
    explicit ConnectionRef(const Connection& conn) : handles_(conn.handles_) {}
    // The connection while it is open, else an empty one.
    Connection lock() const { return Connection(handles_.lock()); }

  private:
    std::weak_ptr<Handles> handles_;
};

using Row = QList<std::optional<QString>>;

struct QueryResult {
    bool ok = false;
    QString error;
    QStringList columns;
    QList<Row> rows;  // every value in DuckDB's text form; a null is an absent value
};

struct Scalar {
    bool ok = false;
    qint64 value = 0;
};

// The settings the database is opened with, given what the machine reports (physical
// memory in MB, 0 when unknown; the number of logical processors).
QString memoryLimitSetting(qint64 physicalMb);
int threadSetting(int requested, int logicalProcessors);

// An in-memory database with extension loading off, 60 % of memory and the given thread
// count (0: chosen from the machine). DuckDB spills into `spillDir` when one is given.
Connection open(int threads = 0, const QString& spillDir = QString());
void close(Connection& conn);

QueryResult query(const Connection& conn, const QString& sql);
bool exec(const Connection& conn, const QString& sql, QString* error = nullptr);
// The first value of the first row as an integer; not ok when the query failed, gave no
// row, or the value is null or not an integer.
Scalar scalar(const Connection& conn, const QString& sql);

// Double quotes around the name, inner double quotes doubled.
QString quoteIdent(const QString& name);
// Single quotes around the text, inner single quotes doubled.
QString quoteLiteral(const QString& text);

}  // namespace duck
