#include <duckdb.h>

#include "detect_internal.h"

namespace quorvel::detect {
namespace {

constexpr const char* RAW_FUNCTION = "__fp_raw";
constexpr const char* ANY_FUNCTION = "__fp";
// The raw fingerprint of a cell that cannot be judged before normalising. A real
// fingerprint that happens to be 0 only lets a cell through that the key rules then
// judge, as they judge every cell that passes.
constexpr uint64_t UNKNOWN = 0;

bool is_digit(unsigned char c) {
    return c >= '0' && c <= '9';
}

// FNV-1a leaves its low bits poorly mixed, and the bucket is taken modulo a small number,
// so the sum is finished with a 64-bit mixer.
uint64_t finished(uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    return h ^ (h >> 33);
}

template <bool raw>
void fingerprint_rows(duckdb_function_info, duckdb_data_chunk input, duckdb_vector output) {
    const idx_t rows = duckdb_data_chunk_get_size(input);
    duckdb_vector in = duckdb_data_chunk_get_vector(input, 0);
    auto* strings = static_cast<duckdb_string_t*>(duckdb_vector_get_data(in));
    const uint64_t* valid = duckdb_vector_get_validity(in);
    auto* out = static_cast<uint64_t*>(duckdb_vector_get_data(output));
    duckdb_vector_ensure_validity_writable(output);
    uint64_t* out_valid = duckdb_vector_get_validity(output);
    for (idx_t row = 0; row < rows; ++row) {
        if (valid && !duckdb_validity_row_is_valid(const_cast<uint64_t*>(valid), row)) {
            duckdb_validity_set_row_invalid(out_valid, row);
            continue;
        }
        const std::string_view text(duckdb_string_t_data(&strings[row]),
                                    duckdb_string_t_length(strings[row]));
        // A raw cell that cannot be judged gets UNKNOWN, which is in every bucket and
        // every set of fingerprints, so that one filter without an OR keeps it.
        out[row] = fingerprint(text, raw).value_or(UNKNOWN);
    }
}

}  // namespace

std::optional<uint64_t> fingerprint(std::string_view text, bool raw) {
    bool digits = false, ascii = true;
    for (unsigned char c : text) {
        ascii = ascii && c < 0x80;
        digits = digits || is_digit(c);
    }
    // The digits of a text are its fingerprint whatever else it holds, and no key rule
    // adds, drops or reorders them (no composed character is built on an ASCII digit, so
    // Unicode normalisation keeps them too). Only a text without digits and beyond ASCII
    // may change its letters under a rule.
    if (raw && !ascii && !digits) return std::nullopt;
    uint64_t h = 14695981039346656037ULL;
    for (unsigned char c : text) {
        // Zeros go too, since alnum_nozero drops the leading zeros of every number.
        const bool kept = digits ? is_digit(c) && c != '0'
                                 : (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 0x80;
        if (!kept) continue;
        h ^= (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c;
        h *= 1099511628211ULL;
    }
    return finished(h);
}

void register_fingerprint_functions(Connection& con) {
    const LogicalType hash(DUCKDB_TYPE_UBIGINT);
    register_text_function(con, RAW_FUNCTION, hash, fingerprint_rows<true>);
    register_text_function(con, ANY_FUNCTION, hash, fingerprint_rows<false>);
}

std::string raw_in_bucket(const std::string& col, int64_t bucket) {
    return std::string(RAW_FUNCTION) + "(" + q(col) + ") % " + std::to_string(bucket) + " = 0";
}

std::string value_in_bucket(const std::string& sql_expr, int64_t bucket) {
    return std::string(ANY_FUNCTION) + "(" + sql_expr + ") % " + std::to_string(bucket) + " = 0";
}

std::string may_hold_key(const std::string& col, const std::string& rule,
                         const std::string& keys_sql) {
    // The fast form of the rule is the key itself where it answers; a cell it leaves (text
    // beyond ASCII, or no key at all) stands for any key, so one semi-join decides.
    const std::string any = "chr(1)";
    return "coalesce(" + key_column(col, rule).fast + "(" + q(col) + "), CASE WHEN " + q(col) +
           " IS NOT NULL THEN " + any + " END) IN (SELECT __k FROM " + keys_sql +
           " WHERE __k IS NOT NULL UNION ALL SELECT " + any + ")";
}

}  // namespace quorvel::detect
