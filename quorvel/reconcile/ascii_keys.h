// Fast forms of the key macros for keys written in plain ASCII, which is nearly every
// order number, invoice number and reference there is. The macros normalise through
// Unicode-aware regular expressions, four of them for a structure signature; for ASCII
// text the same result is a single pass over the bytes. Each function answers NULL
// when the text is not ASCII (or the macro's answer is NULL), so that
// "coalesce(fast(x), macro(x))" is the macro's result for every text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "duck.h"

namespace quorvel::ascii_keys {

// rm_alnum for ASCII text: the letters and digits, upper-cased; nullopt when the text
// is not ASCII or holds no letter or digit.
std::optional<std::string> alnum(std::string_view text);

// rm_sig_alnum for ASCII text: the runs of letters and the runs of digits, upper-cased,
// joined by single spaces; nullopt when the text is not ASCII.
std::optional<std::string> sig_alnum(std::string_view text);

// The "digits" key rule: the digits 0 to 9 in order; nullopt when there are none. Those
// bytes never occur inside a longer UTF-8 character, so this answers for every text.
std::optional<std::string> digits(std::string_view text);

// The "exact" key rule for ASCII text: the text without the white space at either end
// (rm_trim); nullopt when the text is not ASCII or holds nothing else.
std::optional<std::string> trimmed(std::string_view text);

// The "alnum_nozero" key rule for ASCII text: alnum, with the leading zeros of every
// number dropped (a number made of zeros keeps one); nullopt where alnum is.
std::optional<std::string> alnum_nozero(std::string_view text);

// rm_sig_nozero for ASCII text: sig_alnum, with the leading zeros of every number dropped
// (a number made of zeros keeps one); nullopt where sig_alnum is.
std::optional<std::string> sig_nozero(std::string_view text);

// The SQL names of the functions above once registered.
inline constexpr const char* ALNUM_FUNCTION = "rm_alnum_ascii";
inline constexpr const char* TRIMMED_FUNCTION = "rm_trim_ascii";
inline constexpr const char* ALNUM_NOZERO_FUNCTION = "rm_alnum_nozero_ascii";
inline constexpr const char* SIG_ALNUM_FUNCTION = "rm_sig_alnum_ascii";
inline constexpr const char* SIG_NOZERO_FUNCTION = "rm_sig_nozero_ascii";
inline constexpr const char* DIGITS_FUNCTION = "rm_digits_fast";

// Registers them as scalar functions of the connection; a second call does nothing.
void register_functions(Connection& con);

// "coalesce(rm_alnum_ascii(x), rm_alnum(x))" and the same for the signature, with
// `sql_expr` in place of x.
std::string alnum_sql(const std::string& sql_expr);
std::string sig_alnum_sql(const std::string& sql_expr);

}  // namespace quorvel::ascii_keys
