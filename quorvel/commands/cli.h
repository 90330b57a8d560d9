// The engine's front door: parses the command line, picks the language, fixes the
// limits, runs one sub-command and turns every failure into an error line and an exit code.
// Also the escaping of column names inside column specifications, which the commands
// that take "LEFT=RIGHT:SUFFIX" options share.
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvel::cli {

int main(int argc, char** argv);

// Column names may contain ':', '=' and backslashes; a backslash before one of those three
// stands for the character itself. A backslash before anything else stays as it is.
std::string unescape(std::string_view s);
// The inverse, for names printed into a command line.
std::string escape(std::string_view name);
// Index of the first (with `last`, the last) `ch` that no backslash protects, or npos.
size_t find_unescaped(std::string_view s, char ch, bool last = false);
// "L=R" split at the first unprotected '=', each side trimmed and unescaped; without '='
// the one name stands for both sides.
std::pair<std::string, std::string> pair(std::string_view s);
// "L=R:SUFFIX" split into the column pair (still escaped, for pair()) and the suffix.
// A colon followed later by '=' belongs to a column name ("a:b=c" has no suffix).
std::pair<std::string, std::string> split_option(std::string_view value);

// With QUORVEL_DEBUG set, prints the failure's chain of causes to stderr; for errors that
// are reported in words only.
void debug_trace(std::exception_ptr error);

namespace detail {

// Everything after the process-wide stream set-up: parse, dispatch, report failures.
int run(const std::vector<std::string>& args);

// Leading "--lang X" / "--lang=X" words: their last value and how many words they took.
std::pair<std::optional<std::string>, size_t> leading_lang(const std::vector<std::string>& args);

// Writes `text` for a terminal: every control character except tab and line feed (also
// the C1 controls U+0080..U+009F) as \xNN.
std::string terminal_safe(std::string_view text);

}  // namespace detail

}  // namespace quorvel::cli
