// A thin RAII layer over DuckDB's C API, and the three helpers that every piece of
// SQL text the engine builds goes through: q() for identifiers, lit() for literals,
// norm() for comparing column names loosely.
#pragma once

#include <duckdb.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvel {

// An SQL identifier: the text between double quotes, inner double quotes doubled.
std::string q(std::string_view ident);
// An SQL string literal: the text between single quotes, inner single quotes doubled.
std::string lit(std::string_view text);
// Lower case with everything but a-z and 0-9 removed ("Order ID" == "order-id").
std::string norm(std::string_view text);
// "CREATE OR REPLACE MACRO name(x) AS body;" for the one-argument text macros of the engine.
std::string macro_statement(std::string_view name, std::string_view sql_expr_body);

// A failure reported by DuckDB. `type` tells interruptions and out-of-memory apart.
class DuckError : public std::runtime_error {
  public:
    DuckError(const std::string& message, duckdb_error_type type)
        : std::runtime_error(message), type(type) {}
    bool interrupted() const { return type == DUCKDB_ERROR_INTERRUPT; }
    bool out_of_memory() const { return type == DUCKDB_ERROR_OUT_OF_MEMORY; }
    // The first line of DuckDB's message, as error lines show it.
    std::string first_line() const;
    duckdb_error_type type;
};

// One chunk of a streamed result; empty after the last one.
class DataChunk {
  public:
    explicit DataChunk(duckdb_data_chunk chunk) : chunk_(chunk) {}
    DataChunk(const DataChunk&) = delete;
    DataChunk& operator=(const DataChunk&) = delete;
    ~DataChunk();
    explicit operator bool() const { return chunk_ != nullptr; }
    idx_t size() const { return duckdb_data_chunk_get_size(chunk_); }
    duckdb_vector vector(idx_t col) const { return duckdb_data_chunk_get_vector(chunk_, col); }
    duckdb_data_chunk raw() const { return chunk_; }

  private:
    duckdb_data_chunk chunk_ = nullptr;
};

// A materialised query result. Values are read as text (NULL as nullopt) or integers.
class Result {
  public:
    Result() = default;
    explicit Result(duckdb_result result) : result_(result), valid_(true) {}
    Result(Result&& other) noexcept;
    Result& operator=(Result&& other) noexcept;
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
    ~Result();

    idx_t row_count();
    idx_t column_count();
    std::string column_name(idx_t col);
    duckdb_type column_type(idx_t col);
    bool is_null(idx_t col, idx_t row);
    std::optional<std::string> text(idx_t col, idx_t row);
    std::optional<int64_t> int64(idx_t col, idx_t row);
    std::optional<double> real(idx_t col, idx_t row);
    // Every row as text cells, for small results only.
    std::vector<std::vector<std::optional<std::string>>> rows();
    // The next chunk of a streamed result (Connection::stream).
    DataChunk fetch_chunk() { return DataChunk(duckdb_fetch_chunk(result_)); }
    duckdb_result* raw() { return &result_; }

  private:
    duckdb_result result_{};
    bool valid_ = false;
};

class Prepared {
  public:
    Prepared() = default;
    explicit Prepared(duckdb_prepared_statement stmt) : stmt_(stmt) {}
    Prepared(Prepared&& other) noexcept : stmt_(std::exchange(other.stmt_, nullptr)) {}
    Prepared& operator=(Prepared&& other) noexcept;
    Prepared(const Prepared&) = delete;
    Prepared& operator=(const Prepared&) = delete;
    ~Prepared();

    // Parameters are 1-based, as in DuckDB.
    Prepared& bind(idx_t index, std::string_view text);
    Prepared& bind(idx_t index, int64_t value);
    Prepared& bind(idx_t index, double value);
    Result execute();
    duckdb_prepared_statement raw() { return stmt_; }

  private:
    duckdb_prepared_statement stmt_ = nullptr;
};

class Database {
  public:
    // An in-memory database; `options` are configuration pairs set before opening.
    explicit Database(const std::vector<std::pair<std::string, std::string>>& options = {});
    Database(Database&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    ~Database();
    duckdb_database raw() { return db_; }

  private:
    duckdb_database db_ = nullptr;
};

// Lets another thread interrupt a connection's running query for as long as the
// connection is open; once it is closed, interrupt() does nothing and says so.
class InterruptHandle {
  public:
    // False when the connection is gone.
    bool interrupt();

  private:
    friend class Connection;
    std::mutex mutex_;
    duckdb_connection con_ = nullptr;
};

class Connection {
  public:
    explicit Connection(Database& db);
    Connection(Connection&& other) noexcept
        : db_(other.db_),
          con_(std::exchange(other.con_, nullptr)),
          handle_(std::move(other.handle_)) {}
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection();

    Result query(std::string_view sql);
    // The same, but the rows arrive chunk by chunk through fetch_chunk instead of all at
    // once, so that a large result never sits in memory whole.
    Result stream(std::string_view sql);
    void exec(std::string_view sql) { query(sql); }
    Prepared prepare(std::string_view sql);
    // One text value (first column of the first row), or nullopt for NULL or no rows.
    std::optional<std::string> scalar(std::string_view sql);
    // Safe to call from another thread while a query runs.
    void interrupt();
    // Shared with the threads that may interrupt this connection; hold it weakly.
    std::shared_ptr<InterruptHandle> interrupt_handle() { return handle_; }
    duckdb_connection raw() { return con_; }
    // Another connection to the same database, for work on a thread of its own: one
    // connection runs one query at a time. The database must outlive it.
    Connection another();

  private:
    explicit Connection(duckdb_database db);
    duckdb_database db_ = nullptr;
    duckdb_connection con_ = nullptr;
    std::shared_ptr<InterruptHandle> handle_;
};

// A DuckDB type, owned.
class LogicalType {
  public:
    explicit LogicalType(duckdb_type type) : type_(duckdb_create_logical_type(type)) {}
    static LogicalType decimal(uint8_t width, uint8_t scale) {
        return LogicalType(duckdb_create_decimal_type(width, scale));
    }
    LogicalType(LogicalType&& other) noexcept : type_(std::exchange(other.type_, nullptr)) {}
    LogicalType(const LogicalType&) = delete;
    LogicalType& operator=(const LogicalType&) = delete;
    ~LogicalType() {
        if (type_) duckdb_destroy_logical_type(&type_);
    }
    duckdb_logical_type raw() const { return type_; }

  private:
    explicit LogicalType(duckdb_logical_type type) : type_(type) {}
    duckdb_logical_type type_ = nullptr;
};

// Registers `body` on the connection as the scalar function `name` of one text argument
// returning `result`; a function of that name that is already there stays.
void register_text_function(Connection& con, const char* name, const LogicalType& result,
                            duckdb_scalar_function_t body);

class Appender {
  public:
    Appender(Connection& con, const std::string& table);
    Appender(const Appender&) = delete;
    Appender& operator=(const Appender&) = delete;
    ~Appender();

    Appender& append(std::string_view text);
    Appender& append_null();
    void end_row();
    void flush();
    duckdb_appender raw() { return app_; }

  private:
    void check(duckdb_state state);
    duckdb_appender app_ = nullptr;
};

}  // namespace quorvel
