/*
 * Builds SQL text fragments and wraps DuckDB's C handles in owning objects that turn failure
 * states into DuckError. A Database opens in memory, a Connection made from it runs SQL directly
 * or hands out a Prepared to bind and execute, and both ways give back a Result to read by cell or
 * by chunk. Error text belongs to DuckDB's handles, so it is copied into the exception before the
 * handle goes. A Connection shares an InterruptHandle with other threads, guarded by that handle's
 * mutex.
 */
#include "duck.h"

namespace quorvel {

std::string q(std::string_view ident) {
    std::string out = "\"";
    for (char c : ident) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + '"';
}

std::string lit(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') out += '\'';
        out += c;
    }
    return out + '\'';
}

// Works byte by byte, so both UTF-8 bytes of "ä" are dropped. Different names can therefore meet
// ("a-b" and "ab" both give "ab"), and a name without ASCII letters or digits gives an empty
// string.
std::string norm(std::string_view text) {
    std::string out;
    for (unsigned char c : text) {
        if (c >= 'A' && c <= 'Z')
            out += static_cast<char>(c - 'A' + 'a');
        else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            out += static_cast<char>(c);
    }
    return out;
}

// Name and body go in as written, and the body must call its argument x: "f" with "lower(x)" gives
// "CREATE OR REPLACE MACRO f(x) AS lower(x);" and a newline.
std::string macro_statement(std::string_view name, std::string_view sql_expr_body) {
    std::string sql = "CREATE OR REPLACE MACRO ";
    sql += name;
    sql += "(x) AS ";
    sql += sql_expr_body;
    sql += ";\n";
    return sql;
}

std::string DuckError::first_line() const {
    std::string message = what();
    auto end = message.find('\n');
    return end == std::string::npos ? message : message.substr(0, end);
}

// The C struct is copied bit by bit, so for a moment two objects hold the same pointers. valid_
// alone says who frees them, hence the source must lose it.
Result::Result(Result&& other) noexcept : result_(other.result_), valid_(other.valid_) {
    other.valid_ = false;
}

Result& Result::operator=(Result&& other) noexcept {
    if (this != &other) {
        if (valid_) duckdb_destroy_result(&result_);
        result_ = other.result_;
        valid_ = std::exchange(other.valid_, false);
    }
    return *this;
}

Result::~Result() {
    if (valid_) duckdb_destroy_result(&result_);
}

DataChunk::~DataChunk() {
    if (chunk_) duckdb_destroy_data_chunk(&chunk_);
}

// A default-built or moved-from Result counts as empty, so rows() on it returns no rows.
idx_t Result::row_count() {
    return valid_ ? duckdb_row_count(&result_) : 0;
}
idx_t Result::column_count() {
    return valid_ ? duckdb_column_count(&result_) : 0;
}

std::string Result::column_name(idx_t col) {
    const char* name = duckdb_column_name(&result_, col);
    return name ? name : "";
}

duckdb_type Result::column_type(idx_t col) {
    return duckdb_column_type(&result_, col);
}

bool Result::is_null(idx_t col, idx_t row) {
    return duckdb_value_is_null(&result_, col, row);
}

std::optional<std::string> Result::text(idx_t col, idx_t row) {
    if (is_null(col, row)) return std::nullopt;
    // DuckDB allocates this string for the caller, who must release it with duckdb_free once it is
    // copied.
    char* value = duckdb_value_varchar(&result_, col, row);
    if (!value) return std::nullopt;
    std::string out(value);
    duckdb_free(value);
    return out;
}

std::optional<int64_t> Result::int64(idx_t col, idx_t row) {
    // The C call returns a plain number, 0 for NULL as well, so NULL has to be sorted out first.
    if (is_null(col, row)) return std::nullopt;
    return duckdb_value_int64(&result_, col, row);
}

std::optional<double> Result::real(idx_t col, idx_t row) {
    if (is_null(col, row)) return std::nullopt;
    return duckdb_value_double(&result_, col, row);
}

std::vector<std::vector<std::optional<std::string>>> Result::rows() {
    std::vector<std::vector<std::optional<std::string>>> out;
    idx_t n = row_count(), cols = column_count();
    out.reserve(n);
    for (idx_t r = 0; r < n; ++r) {
        auto& row = out.emplace_back();
        row.reserve(cols);
        for (idx_t c = 0; c < cols; ++c) row.push_back(text(c, r));
    }
    return out;
}

Prepared& Prepared::operator=(Prepared&& other) noexcept {
    if (this != &other) {
        if (stmt_) duckdb_destroy_prepare(&stmt_);
        stmt_ = std::exchange(other.stmt_, nullptr);
    }
    return *this;
}

Prepared::~Prepared() {
    if (stmt_) duckdb_destroy_prepare(&stmt_);
}

namespace {
// Turns a failed bind into an exception. The message is read from the statement itself, where
// DuckDB keeps it.
void check_bind(duckdb_state state, duckdb_prepared_statement stmt) {
    if (state == DuckDBError) {
        const char* error = duckdb_prepare_error(stmt);
        throw DuckError(error ? error : "could not bind a parameter", DUCKDB_ERROR_INVALID_INPUT);
    }
}
}  // namespace

Prepared& Prepared::bind(idx_t index, std::string_view text) {
    // Passing the length means the view needs no terminating zero.
    check_bind(duckdb_bind_varchar_length(stmt_, index, text.data(), text.size()), stmt_);
    return *this;
}

Prepared& Prepared::bind(idx_t index, int64_t value) {
    check_bind(duckdb_bind_int64(stmt_, index, value), stmt_);
    return *this;
}

Prepared& Prepared::bind(idx_t index, double value) {
    check_bind(duckdb_bind_double(stmt_, index, value), stmt_);
    return *this;
}

Result Prepared::execute() {
    duckdb_result result;
    if (duckdb_execute_prepared(stmt_, &result) == DuckDBError) {
        // A failed result must be destroyed too. `owned` does that during unwinding, after
        // DuckError has copied the message that `error` points into.
        Result owned(result);
        const char* error = duckdb_result_error(&result);
        throw DuckError(error ? error : "query failed", duckdb_result_error_type(&result));
    }
    return Result(result);
}

Database::Database(const std::vector<std::pair<std::string, std::string>>& options) {
    duckdb_config config;
    if (duckdb_create_config(&config) == DuckDBError) {
        throw DuckError("could not create a database configuration", DUCKDB_ERROR_INTERNAL);
    }
    for (const auto& [name, value] : options) {
        if (duckdb_set_config(config, name.c_str(), value.c_str()) == DuckDBError) {
            // The configuration is a raw handle with no owner object, so it is freed by hand
            // before the throw.
            duckdb_destroy_config(&config);
            throw DuckError("unknown database option " + name, DUCKDB_ERROR_INVALID_INPUT);
        }
    }
    char* error = nullptr;
    // The null path asks for an in-memory database. The configuration is needed only for this call
    // and is freed whether or not it succeeds.
    duckdb_state state = duckdb_open_ext(nullptr, &db_, config, &error);
    duckdb_destroy_config(&config);
    if (state == DuckDBError) {
        // The message is allocated by DuckDB, so it is copied and then freed before throwing.
        std::string message = error ? error : "could not open the database";
        if (error) duckdb_free(error);
        throw DuckError(message, DUCKDB_ERROR_CONNECTION);
    }
}

Database::~Database() {
    if (db_) duckdb_close(&db_);
}

Connection::Connection(Database& db) : Connection(db.raw()) {}

Connection::Connection(duckdb_database db) : db_(db) {
    if (duckdb_connect(db_, &con_) == DuckDBError) {
        throw DuckError("could not connect to the database", DUCKDB_ERROR_CONNECTION);
    }
    handle_ = std::make_shared<InterruptHandle>();
    // No lock is needed yet, as no other thread can have the handle before the constructor ends.
    handle_->con_ = con_;
}

// Starts from the database handle rather than con_, so the new connection gets its own interrupt
// handle and shares no running query.
Connection Connection::another() {
    return Connection(db_);
}

Connection::~Connection() {
    if (handle_) {
        // Clearing the pointer under the lock waits for an interrupt in progress and makes later
        // ones return false, so none reaches the connection after the disconnect below. A
        // moved-from Connection has no handle_ and skips this.
        std::lock_guard lock(handle_->mutex_);
        handle_->con_ = nullptr;
    }
    if (con_) duckdb_disconnect(&con_);
}

// The lock is held across the DuckDB call so that the connection cannot close in the middle of it.
// True means the request was passed on, not that a query was stopped.
bool InterruptHandle::interrupt() {
    std::lock_guard lock(mutex_);
    if (!con_) return false;
    duckdb_interrupt(con_);
    return true;
}

Result Connection::query(std::string_view sql) {
    duckdb_result result;
    // The C call wants a zero-terminated string, which a string_view does not promise.
    std::string text(sql);
    if (duckdb_query(con_, text.c_str(), &result) == DuckDBError) {
        Result owned(result);
        const char* error = duckdb_result_error(&result);
        throw DuckError(error ? error : "query failed", duckdb_result_error_type(&result));
    }
    return Result(result);
}

Result Connection::stream(std::string_view sql) {
    Prepared stmt = prepare(sql);
    duckdb_pending_result pending;
    if (duckdb_pending_prepared_streaming(stmt.raw(), &pending) == DuckDBError) {
        // Copied now, because the text belongs to the pending result destroyed on the next line.
        std::string message = duckdb_pending_error(pending) ? duckdb_pending_error(pending) : "";
        duckdb_destroy_pending(&pending);
        throw DuckError(message.empty() ? "query failed" : message, DUCKDB_ERROR_INVALID_INPUT);
    }
    duckdb_result result;
    duckdb_state state = duckdb_execute_pending(pending, &result);
    duckdb_destroy_pending(&pending);
    // Taken over before the state is checked, so the result is freed on the error path as well.
    Result owned(result);
    if (state == DuckDBError) {
        const char* error = duckdb_result_error(&result);
        throw DuckError(error ? error : "query failed", duckdb_result_error_type(&result));
    }
    return owned;
}

Prepared Connection::prepare(std::string_view sql) {
    duckdb_prepared_statement stmt;
    std::string text(sql);
    if (duckdb_prepare(con_, text.c_str(), &stmt) == DuckDBError) {
        // DuckDB hands back a statement even when preparing fails, and it carries the error.
        // `owned` frees it after the message is copied.
        Prepared owned(stmt);
        const char* error = duckdb_prepare_error(stmt);
        throw DuckError(error ? error : "could not prepare a query", DUCKDB_ERROR_PARSER);
    }
    return Prepared(stmt);
}

// Runs the whole query and reads one cell, so a caller cannot tell a NULL from a missing row.
std::optional<std::string> Connection::scalar(std::string_view sql) {
    Result result = query(sql);
    if (result.row_count() == 0 || result.column_count() == 0) return std::nullopt;
    return result.text(0, 0);
}

// Takes no lock, so the connection must stay open during the call. Threads that may outlive it go
// through InterruptHandle.
void Connection::interrupt() {
    duckdb_interrupt(con_);
}

Appender::Appender(Connection& con, const std::string& table) {
    // The table is passed as a plain name, not as SQL, so it must not go through q(). The null
    // schema means the default one.
    if (duckdb_appender_create(con.raw(), nullptr, table.c_str(), &app_) == DuckDBError) {
        std::string message = duckdb_appender_error(app_) ? duckdb_appender_error(app_) : "";
        // The destructor does not run when a constructor throws, so the failed appender is
        // destroyed here, after its message is copied.
        duckdb_appender_destroy(&app_);
        throw DuckError("could not append to " + table + ": " + message, DUCKDB_ERROR_CATALOG);
    }
}

// Destroying also flushes buffered rows, but a failure at that point is not reported. Call flush()
// first to get it as a DuckError.
Appender::~Appender() {
    if (app_) duckdb_appender_destroy(&app_);
}

void Appender::check(duckdb_state state) {
    if (state == DuckDBError) {
        const char* error = duckdb_appender_error(app_);
        throw DuckError(error ? error : "append failed", DUCKDB_ERROR_INVALID_INPUT);
    }
}

// Fills the next column of the current row. Give one value per column in table order, then call
// end_row().
Appender& Appender::append(std::string_view text) {
    check(duckdb_append_varchar_length(app_, text.data(), text.size()));
    return *this;
}

Appender& Appender::append_null() {
    check(duckdb_append_null(app_));
    return *this;
}

void Appender::end_row() {
    check(duckdb_appender_end_row(app_));
}
void Appender::flush() {
    check(duckdb_appender_flush(app_));
}

namespace {

// Owns the function description while it is being filled in, so it is also freed when registration
// throws.
struct ScalarFunction {
    ScalarFunction() : function(duckdb_create_scalar_function()) {}
    ~ScalarFunction() { duckdb_destroy_scalar_function(&function); }
    ScalarFunction(const ScalarFunction&) = delete;
    ScalarFunction& operator=(const ScalarFunction&) = delete;
    duckdb_scalar_function function;
};

// Asking the binder is instant; the catalog's function list is a scan of every function.
bool function_exists(Connection& con, const char* name) {
    try {
        // NULL fits any parameter type, so binding succeeds without knowing the signature. The
        // call is also executed, and any DuckError counts as absent.
        con.exec(std::string("SELECT ") + name + "(NULL)");
        return true;
    } catch (const DuckError&) {
        return false;
    }
}

}  // namespace

void register_text_function(Connection& con, const char* name, const LogicalType& result,
                            duckdb_scalar_function_t body) {
    // Registering a name twice on the same database would fail, so a second call stops here.
    if (function_exists(con, name)) return;
    const LogicalType text(DUCKDB_TYPE_VARCHAR);
    ScalarFunction f;
    duckdb_scalar_function_set_name(f.function, name);
    duckdb_scalar_function_add_parameter(f.function, text.raw());
    duckdb_scalar_function_set_return_type(f.function, result.raw());
    duckdb_scalar_function_set_function(f.function, body);
    if (duckdb_register_scalar_function(con.raw(), f.function) == DuckDBError)
        throw DuckError(std::string("could not register ") + name, DUCKDB_ERROR_INVALID_INPUT);
}

}  // namespace quorvel
