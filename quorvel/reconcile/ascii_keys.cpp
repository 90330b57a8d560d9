#include "ascii_keys.h"

namespace quorvel::ascii_keys {
namespace {

enum class Kind { letter, digit, other };

// Fixed ranges keep the result independent of the locale. Bytes from 0x80 up count as other, so a
// transform that must refuse them has to test for them itself.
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

bool alnum_into(std::string_view text, std::string& out) {
    out.clear();
    for (unsigned char c : text) {
        // What was written so far stays in the buffer: "Zoë-1" leaves "ZO" behind. Callers must
        // ignore the buffer when the answer is false.
        if (c >= 0x80) return false;
        if (kind_of(c) != Kind::other) out.push_back(upper(c));
    }
    return !out.empty();
}

// Letters and digits never share a run: the macro splits at every change between the
// two and at every other character, then keeps one space between runs.
bool sig_alnum_into(std::string_view text, std::string& out) {
    out.clear();
    Kind previous = Kind::other;
    for (unsigned char c : text) {
        if (c >= 0x80) return false;
        const Kind kind = kind_of(c);
        if (kind == Kind::other) {
            previous = kind;
            continue;
        }
        // The space is written only when the next run begins, so marks at the start or the end of
        // the text leave none behind: "--A1-" gives "A 1".
        if (kind != previous && !out.empty()) out.push_back(' ');
        out.push_back(upper(c));
        previous = kind;
    }
    // Text without letters or digits is still a valid answer here, the empty string, where
    // alnum_into would say NULL.
    return true;
}

// The white space the macro's \s removes, within ASCII.
bool space(unsigned char c) {
    // The vertical tab is not in the list, so " \r\f\v" is trimmed to "\v" and not to nothing.
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

bool trimmed_into(std::string_view text, std::string& out) {
    // The whole text is checked before trimming, since a byte beyond ASCII anywhere in it leaves
    // the answer to the macro.
    for (unsigned char c : text)
        if (c >= 0x80) return false;
    size_t begin = 0, end = text.size();
    while (begin < end && space(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && space(static_cast<unsigned char>(text[end - 1]))) --end;
    out.assign(text.substr(begin, end - begin));
    return !out.empty();
}

// Every run of digits loses its leading zeros but keeps its last digit, as
// "(^|[^0-9])0+([0-9])" replaced by "\1\2" does.
bool alnum_nozero_into(std::string_view text, std::string& out) {
    // Reused from row to row to save allocations, and one per thread because DuckDB may run the
    // function on several threads at once.
    thread_local std::string alnum;
    if (!alnum_into(text, alnum)) return false;
    out.clear();
    for (size_t i = 0; i < alnum.size(); ++i) {
        const auto digit_at = [&](size_t at) {
            return kind_of(static_cast<unsigned char>(alnum[at])) == Kind::digit;
        };
        // Zeros are skipped only where a run of digits starts, and only while another digit
        // follows: "0070" becomes "70" and "00" keeps one "0". Marks are already gone, so digits
        // they separated form one run.
        if (digit_at(i) && (i == 0 || !digit_at(i - 1))) {
            while (alnum[i] == '0' && i + 1 < alnum.size() && digit_at(i + 1)) ++i;
        }
        out.push_back(alnum[i]);
    }
    return true;
}

// rm_sig_nozero for ASCII text: the signature, each number without its leading zeros (a
// number made of zeros keeps one), as "(^| )0+(\p{Nd})" replaced by "\1\2" does. In an
// ASCII signature every run of digits starts the text or follows a space, and the only
// digits are 0 to 9, so dropping each run's leading zeros is that replacement.
bool sig_nozero_into(std::string_view text, std::string& out) {
    thread_local std::string sig;
    if (!sig_alnum_into(text, sig)) return false;
    out.clear();
    for (size_t i = 0; i < sig.size(); ++i) {
        const auto digit_at = [&](size_t at) {
            return kind_of(static_cast<unsigned char>(sig[at])) == Kind::digit;
        };
        if (digit_at(i) && (i == 0 || sig[i - 1] == ' ')) {
            while (sig[i] == '0' && i + 1 < sig.size() && digit_at(i + 1)) ++i;
        }
        out.push_back(sig[i]);
    }
    return true;
}

bool digits_into(std::string_view text, std::string& out) {
    out.clear();
    for (unsigned char c : text)
        if (kind_of(c) == Kind::digit) out.push_back(static_cast<char>(c));
    return !out.empty();
}

template <Transform transform>
void run(duckdb_function_info, duckdb_data_chunk input, duckdb_vector output) {
    const idx_t rows = duckdb_data_chunk_get_size(input);
    duckdb_vector in = duckdb_data_chunk_get_vector(input, 0);
    auto* strings = static_cast<duckdb_string_t*>(duckdb_vector_get_data(in));
    // DuckDB returns a null pointer here when every row is valid, hence the test of valid before
    // each lookup.
    const uint64_t* valid = duckdb_vector_get_validity(in);
    // This must come before the output mask is fetched, which may not exist until then; the rows
    // marked NULL below are written into it.
    duckdb_vector_ensure_validity_writable(output);
    uint64_t* out_valid = duckdb_vector_get_validity(output);
    std::string out;
    for (idx_t row = 0; row < rows; ++row) {
        if (valid && !duckdb_validity_row_is_valid(const_cast<uint64_t*>(valid), row)) {
            duckdb_validity_set_row_invalid(out_valid, row);
            continue;
        }
        // Short strings are stored inside the duckdb_string_t itself, so the address of the row's
        // own entry is passed; a view into a local copy would not outlive the copy.
        const std::string_view text(duckdb_string_t_data(&strings[row]),
                                    duckdb_string_t_length(strings[row]));
        if (transform(text, out))
            duckdb_vector_assign_string_element_len(output, row, out.data(), out.size());
        else
            duckdb_validity_set_row_invalid(out_valid, row);
    }
}

template <Transform transform>
std::optional<std::string> answer(std::string_view text) {
    std::string out;
    if (!transform(text, out)) return std::nullopt;
    return out;
}

}  // namespace

std::optional<std::string> alnum(std::string_view text) {
    return answer<alnum_into>(text);
}

std::optional<std::string> digits(std::string_view text) {
    return answer<digits_into>(text);
}

std::optional<std::string> trimmed(std::string_view text) {
    return answer<trimmed_into>(text);
}

std::optional<std::string> alnum_nozero(std::string_view text) {
    return answer<alnum_nozero_into>(text);
}

std::optional<std::string> sig_alnum(std::string_view text) {
    return answer<sig_alnum_into>(text);
}

std::optional<std::string> sig_nozero(std::string_view text) {
    return answer<sig_nozero_into>(text);
}

void register_functions(Connection& con) {
    const LogicalType text(DUCKDB_TYPE_VARCHAR);
    register_text_function(con, ALNUM_FUNCTION, text, run<alnum_into>);
    register_text_function(con, SIG_ALNUM_FUNCTION, text, run<sig_alnum_into>);
    register_text_function(con, DIGITS_FUNCTION, text, run<digits_into>);
    register_text_function(con, TRIMMED_FUNCTION, text, run<trimmed_into>);
    register_text_function(con, ALNUM_NOZERO_FUNCTION, text, run<alnum_nozero_into>);
    register_text_function(con, SIG_NOZERO_FUNCTION, text, run<sig_nozero_into>);
}

// The expression is written into the SQL twice, so it has to give the same value both times.
std::string alnum_sql(const std::string& sql_expr) {
    return std::string("coalesce(") + ALNUM_FUNCTION + "(" + sql_expr + "), rm_alnum(" + sql_expr +
           "))";
}

std::string sig_alnum_sql(const std::string& sql_expr) {
    return std::string("coalesce(") + SIG_ALNUM_FUNCTION + "(" + sql_expr + "), rm_sig_alnum(" +
           sql_expr + "))";
}

}  // namespace quorvel::ascii_keys
