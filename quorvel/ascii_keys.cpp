/*
 * Normalises text to upper-case ASCII letters and digits, both as plain C++ calls and as DuckDB
 * scalar functions. Two per-string workers do the conversion; the C++ calls wrap them directly,
 * and a template wraps each in a loop over a DuckDB chunk. A worker returns false for input it
 * does not handle, which becomes nullopt in C++ and NULL in SQL. The SQL builders rely on that
 * NULL to fall back to a macro, so register_functions has to run on a connection before their
 * expressions can be used there.
 */
#include "ascii_keys.h"

namespace quorvel::ascii_keys {
namespace {

enum class Kind { letter, digit, other };

// Takes an unsigned char so that bytes from 0x80 up compare as large values, not negative ones;
// the test is on plain ranges and so does not depend on the locale.
Kind kind_of(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return Kind::letter;
    if (c >= '0' && c <= '9') return Kind::digit;
    return Kind::other;
}

char upper(unsigned char c) {
    return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
}

// Writes f(text) into `out`; false when the row is NULL.
using Transform = bool (*)(std::string_view text, std::string& out);

// Keeps letters and digits and drops everything else, so "ab-12" gives "AB12". One byte outside
// ASCII refuses the whole text, and so does an empty result: "--" returns false, not an empty
// string.
bool alnum_into(std::string_view text, std::string& out) {
    out.clear();
    for (unsigned char c : text) {
        if (c >= 0x80) return false;
        if (kind_of(c) != Kind::other) out.push_back(upper(c));
    }
    return !out.empty();
}

// Letters and digits never share a run: the macro splits at every change between the
// two and at every other character, then keeps one space between runs.
bool sig_alnum_into(std::string_view text, std::string& out) {
    // The buffer is shared between rows, so the text of the previous row has to go first.
    out.clear();
    Kind previous = Kind::other;
    for (unsigned char c : text) {
        if (c >= 0x80) return false;
        const Kind kind = kind_of(c);
        if (kind == Kind::other) {
            // Remembering the separator makes the next character start a new run even when it is
            // of the same kind: "12-34" gives "12 34", not "1234".
            previous = kind;
            continue;
        }
        // The space is written before a run and not after one, so none leads or trails: "-ab12--c"
        // gives "AB 12 C".
        if (kind != previous && !out.empty()) out.push_back(' ');
        out.push_back(upper(c));
        previous = kind;
    }
    // Unlike alnum_into, text without letters or digits succeeds here, with an empty result.
    return true;
}

template <Transform transform>
void run(duckdb_function_info, duckdb_data_chunk input, duckdb_vector output) {
    const idx_t rows = duckdb_data_chunk_get_size(input);
    duckdb_vector in = duckdb_data_chunk_get_vector(input, 0);
    auto* strings = static_cast<duckdb_string_t*>(duckdb_vector_get_data(in));
    const uint64_t* valid = duckdb_vector_get_validity(in);
    // An output vector may have no validity mask until this call creates one, so the pointer is
    // fetched afterwards.
    duckdb_vector_ensure_validity_writable(output);
    uint64_t* out_valid = duckdb_vector_get_validity(output);
    std::string out;
    for (idx_t row = 0; row < rows; ++row) {
        // A null mask means that every row is valid.
        if (valid && !duckdb_validity_row_is_valid(const_cast<uint64_t*>(valid), row)) {
            duckdb_validity_set_row_invalid(out_valid, row);
            continue;
        }
        // The address of the element in the vector is passed because DuckDB stores short strings
        // inside the duckdb_string_t itself; a pointer into a temporary copy would dangle.
        const std::string_view text(duckdb_string_t_data(&strings[row]),
                                    duckdb_string_t_length(strings[row]));
        if (transform(text, out))
            duckdb_vector_assign_string_element_len(output, row, out.data(), out.size());
        else
            duckdb_validity_set_row_invalid(out_valid, row);
    }
}

// Owns the handle so that it is released even when add throws; copying is deleted because two
// owners would destroy it twice.
struct LogicalType {
    LogicalType() : type(duckdb_create_logical_type(DUCKDB_TYPE_VARCHAR)) {}
    ~LogicalType() { duckdb_destroy_logical_type(&type); }
    LogicalType(const LogicalType&) = delete;
    LogicalType& operator=(const LogicalType&) = delete;
    duckdb_logical_type type;
};

struct ScalarFunction {
    ScalarFunction() : function(duckdb_create_scalar_function()) {}
    ~ScalarFunction() { duckdb_destroy_scalar_function(&function); }
    ScalarFunction(const ScalarFunction&) = delete;
    ScalarFunction& operator=(const ScalarFunction&) = delete;
    duckdb_scalar_function function;
};

bool exists(Connection& con, const char* name) {
    return con.scalar("SELECT count(*) FROM duckdb_functions() WHERE function_name = " +
                      lit(name)) != "0";
}

void add(Connection& con, const char* name, duckdb_scalar_function_t body) {
    LogicalType text;
    ScalarFunction f;
    duckdb_scalar_function_set_name(f.function, name);
    duckdb_scalar_function_add_parameter(f.function, text.type);
    duckdb_scalar_function_set_return_type(f.function, text.type);
    duckdb_scalar_function_set_function(f.function, body);
    // Registering refuses a name that exists; only then is the catalog asked, which
    // costs a scan of every function.
    if (duckdb_register_scalar_function(con.raw(), f.function) == DuckDBError && !exists(con, name))
        throw DuckError(std::string("could not register ") + name, DUCKDB_ERROR_INVALID_INPUT);
}

}  // namespace

std::optional<std::string> alnum(std::string_view text) {
    std::string out;
    if (!alnum_into(text, out)) return std::nullopt;
    return out;
}

std::optional<std::string> sig_alnum(std::string_view text) {
    std::string out;
    if (!sig_alnum_into(text, out)) return std::nullopt;
    return out;
}

void register_functions(Connection& con) {
    add(con, ALNUM_FUNCTION, run<alnum_into>);
    add(con, SIG_ALNUM_FUNCTION, run<sig_alnum_into>);
}

// The expression is pasted in twice, so it should give the same value both times. The macro
// decides whenever the function gives NULL, for non-ASCII text as well as for an empty result.
std::string alnum_sql(const std::string& sql_expr) {
    return std::string("coalesce(") + ALNUM_FUNCTION + "(" + sql_expr + "), rm_alnum(" + sql_expr +
           "))";
}

std::string sig_alnum_sql(const std::string& sql_expr) {
    return std::string("coalesce(") + SIG_ALNUM_FUNCTION + "(" + sql_expr + "), rm_sig_alnum(" +
           sql_expr + "))";
}

}  // namespace quorvel::ascii_keys
