/*
 * Turns a command line into one command run and its exit code. Arguments are parsed into a Parsed
 * value, a command handler is called with those values, and exceptions are turned into messages
 * and exit codes on the way out. Help and usage errors leave the parser as a thrown ParseExit, so
 * they never reach the stage that runs commands. The language is chosen before each stage that can
 * print, since messages are translated when they are built. Both standard streams are wrapped
 * before any parsing, so that text from users' files cannot control a terminal. The escaping
 * helpers split arguments in which ':' and '=' are separators but may also occur in names.
 */
#include "cli.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <streambuf>

#include "command.h"
#include "command_limits.h"
#include "duck.h"
#include "errors.h"
#include "i18n.h"
#include "progress.h"
#include "read_worker.h"
#include "session.h"
#include "text.h"

namespace quorvel::cli {

namespace {

constexpr const char* PROG = "quorvel";
constexpr const char* DESCRIPTION = "Reconcile two big files: what matches, what doesn't, why.";
constexpr const char* LANG_HELP =
    "Language of messages, warnings, the 'What differs' reasons and report.html (default: the "
    "QUORVEL_LANG environment variable, else en). File names, result column headers and "
    "summary.json keys are always English.";

std::string trim(std::string_view s) {
    return std::string(text::trim(s, text::is_ascii_space));
}

// The characters with a meaning in arguments, plus the backslash itself. unescape, escape and
// find_unescaped all rely on this one set; if they disagreed, an escaped name would no longer read
// back as it was.
bool escapable(char c) {
    return c == ':' || c == '=' || c == '\\';
}

// ---- the terminal guard ----------------------------------------------------------------

bool control_byte(unsigned char c) {
    // Tab and newline pass because ordinary output needs them. Carriage return counts as a
    // control, since it would let later text overwrite the line already shown.
    return (c < 0x20 && c != '\t' && c != '\n') || c == 0x7f;
}

// Writes the byte as a visible four-character escape, high half first: 0x1b (ESC) becomes \x1b.
void append_hex(std::string& out, unsigned char c) {
    static const char* digits = "0123456789abcdef";
    out += "\\x";
    out += digits[c >> 4];
    out += digits[c & 0xf];
}

// Escape sequences inside the users' files must not reach a terminal raw: they could move
// the cursor, rewrite what was printed or set the window title. The C1 controls arrive as
// the two UTF-8 bytes C2 80..C2 9F, so a C2 at the end of one write waits for the next.
class TerminalSafe : public std::streambuf {
  public:
    explicit TerminalSafe(std::streambuf* target) : target_(target) {}

  protected:
    // No put area is ever set up, so single characters arrive here one by one. They take the same
    // path as blocks, which keeps the C2 state right across both kinds of write.
    int_type overflow(int_type ch) override {
        if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
        char c = traits_type::to_char_type(ch);
        return xsputn(&c, 1) == 1 ? ch : traits_type::eof();
    }

    std::streamsize xsputn(const char* data, std::streamsize count) override {
        std::string out;
        out.reserve(static_cast<size_t>(count) + 8);
        for (std::streamsize i = 0; i < count; ++i) {
            auto c = static_cast<unsigned char>(data[i]);
            // The previous byte was a C2 held back, possibly by an earlier call. C2 9B is a C1
            // control and comes out as the text \x9b, without its C2. C2 A3 is a pound sign, so
            // the C2 is written first and the A3 then goes through the checks below like any other
            // byte.
            if (pending_c2_) {
                pending_c2_ = false;
                if (c >= 0x80 && c <= 0x9f) {
                    append_hex(out, c);
                    continue;
                }
                out += '\xc2';
            }
            if (c == 0xc2) {
                pending_c2_ = true;
            } else if (control_byte(c)) {
                append_hex(out, c);
            } else {
                out += static_cast<char>(c);
            }
        }
        auto written = target_->sputn(out.data(), static_cast<std::streamsize>(out.size()));
        // The escaped text can be longer than the input, so success is reported as the caller's
        // own count. A short write by the target counts as nothing written, because its length
        // cannot be mapped back to input bytes.
        return written == static_cast<std::streamsize>(out.size()) ? count : 0;
    }

    // A C2 still waiting at a flush is not followed by a C1 control within the same
    // write; holding it longer could lose it at exit.
    int sync() override {
        if (pending_c2_) {
            pending_c2_ = false;
            if (target_->sputc('\xc2') == traits_type::eof()) return -1;
        }
        return target_->pubsync();
    }

  private:
    // Not owned: the wrapped buffer has to outlive this object.
    std::streambuf* target_;
    // True while a C2 has been taken from the caller but not yet passed on. It survives between
    // calls, so a character split over two writes is still judged as a whole.
    bool pending_c2_ = false;
};

void guard(std::ostream& stream, int fd) {
    // A stream that is already wrapped is left alone; a second layer would only repeat the work.
    // Files and pipes are not wrapped either, so they receive the bytes unchanged.
    if (dynamic_cast<TerminalSafe*>(stream.rdbuf())) return;
    if (isatty(fd) != 1) return;
    // Never destroyed: the streams flush through it until the very end of the process.
    stream.rdbuf(new TerminalSafe(stream.rdbuf()));
}

void guard_terminal() {
    guard(std::cout, STDOUT_FILENO);
    guard(std::cerr, STDERR_FILENO);
}

// ---- failures --------------------------------------------------------------------------

int unexpected(const std::exception& error) {
    debug_trace(std::current_exception());
    command::print_error(
        i18n::tr("unexpected failure ({kind}: {detail}). Set QUORVEL_DEBUG=1 to see the details.",
                 {{"kind", failure_kind(error)}, {"detail", first_line(error.what())}}));
    return code(Exit::failed);
}

// Gives the limit as JSON number text. Memory is rounded to a whole number, time to four decimals,
// and a whole result loses its fraction: 60.0 gives 60, 0.5 stays 0.5, and 1.00004 rounds to 1.
std::string limit_number(const LimitStop& stop) {
    if (stop.kind == LimitStop::Kind::memory) {
        return std::to_string(static_cast<int64_t>(std::llround(stop.limit)));
    }
    double rounded = std::round(stop.limit * 10000.0) / 10000.0;
    if (rounded == std::floor(rounded)) return std::to_string(static_cast<int64_t>(rounded));
    return nlohmann::json(rounded).dump();
}

// The message goes out through print_error in either case; the JSON object on standard output is
// extra, for a program that is reading the reply there.
int limit_stop(const LimitStop& stop, bool json_object) {
    command::print_error(stop.what());
    if (json_object) {
        nlohmann::ordered_json error;
        error["kind"] = stop.kind == LimitStop::Kind::memory ? "memory_limit" : "time_limit";
        // Parsing the text back keeps the number's form: 60 is stored as an integer and not as
        // 60.0.
        error["limit"] = nlohmann::ordered_json::parse(limit_number(stop));
        error["message"] = stop.what();
        nlohmann::ordered_json object;
        object["error"] = std::move(error);
        // The replace handler substitutes bytes that are not valid UTF-8. With the default handler
        // dump would throw here, while a failure is already being reported.
        std::cout << object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n'
                  << std::flush;
    }
    return stop.exit_code();
}

// ---- the parser ------------------------------------------------------------------------

// Where parsing ends without a command to run: --help (exit 0) or a usage error (exit 2).
struct ParseExit {
    int code;
    std::string text;
};

// Values are keyed by option name with its dashes, or by positional name. Each list keeps the
// order of the command line, so the last element is the one given last.
struct Parsed {
    const command::Command* command = nullptr;
    std::map<std::string, std::vector<std::string>> values;
};

// Returns the text unchanged when it is a finite decimal number, else nothing. The character test
// alone would let 1-2 through, so strtod must also have consumed the whole text. 1e999 overflows
// to infinity and is refused too.
std::optional<std::string> parse_number(const std::string& value) {
    // Plain decimal notation only: strtod alone would also take hexadecimal and "nan(...)".
    bool plain = std::all_of(value.begin(), value.end(), [](char c) {
        return (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E';
    });
    if (value.empty() || !plain) return std::nullopt;
    const char* begin = value.c_str();
    char* end = nullptr;
    double number = std::strtod(begin, &end);
    if (end != begin + value.size() || !std::isfinite(number)) return std::nullopt;
    return value;
}

// An option check returns the refusal text, or nothing when the value is fine. The value is
// compared as a number, so 1e3 is accepted as 1000, while 0.5 fails the comparison with its floor.
std::optional<std::string> check_memory_mb(const std::string& value) {
    bool ok = parse_number(value).has_value();
    double mb = ok ? std::strtod(value.c_str(), nullptr) : 0;
    if (!ok || mb < 0 || mb != std::floor(mb) || mb > static_cast<double>(limits::MAX_MEMORY_MB)) {
        return i18n::tr(
            "must be a whole number of megabytes, at most {max} (0 switches the limit off)",
            {{"max", i18n::num(limits::MAX_MEMORY_MB)}});
    }
    return std::nullopt;
}

// Unlike the memory limit, fractions are allowed: 0.5 means half a minute.
std::optional<std::string> check_minutes(const std::string& value) {
    bool ok = parse_number(value).has_value();
    double minutes = ok ? std::strtod(value.c_str(), nullptr) : 0;
    if (!ok || minutes < 0 || minutes > static_cast<double>(limits::MAX_MINUTES)) {
        return i18n::tr("must be a number of minutes, at most {max} (0 switches the limit off)",
                        {{"max", i18n::num(limits::MAX_MINUTES)}});
    }
    return std::nullopt;
}

// Built anew on each call. The supported codes serve both as the choices the parser enforces and
// as the placeholder in the help, so the two cannot drift apart.
command::Option lang_option() {
    const auto& codes = i18n::supported();
    std::string metavar = "{";
    for (size_t i = 0; i < codes.size(); ++i) metavar += (i ? "," : "") + codes[i];
    metavar += "}";
    return {.name = "--lang", .metavar = metavar, .help = LANG_HELP, .choices = codes};
}

// The options a command takes besides its own: --lang, --json, the limits.
std::vector<command::Option> options_of(const command::Command& command) {
    // Works on a copy, so the command's own list stays as declared. The parser, the usage line and
    // the help text all use this result, so an option added here is accepted and documented
    // together. The order here is the order in the help.
    std::vector<command::Option> options = command.options;
    if (command.json) {
        options.push_back({.name = "--json", .help = command.json_help, .flag = true});
    }
    if (command.reads_files) {
        options.push_back(
            {.name = "--max-memory-mb",
             .metavar = "MB",
             .help = "Stop (exit code 5) when reading a file needs more memory than this, checked "
                     "five times a second (default: the larger of 4096 and half of the computer's "
                     "memory; 0 = no limit). One step that asks for much more at once is stopped "
                     "later; on Windows that is at this limit plus about 1 GB plus 80 MB per core",
             .check = check_memory_mb});
        options.push_back({.name = "--max-minutes",
                           .metavar = "MIN",
                           .help = "Stop (exit code 6) when the whole command takes longer than "
                                   "this (default: 60; 0 = no limit)",
                           .check = check_minutes});
    }
    options.push_back(lang_option());
    return options;
}

// A placeholder wins over the list of choices, and the word VALUE is used when an option has
// neither. Flags show their name alone, as they take no value.
std::string option_usage(const command::Option& option) {
    if (option.flag) return option.name;
    if (!option.metavar.empty()) return option.name + " " + option.metavar;
    if (!option.choices.empty()) {
        std::string list;
        for (const auto& c : option.choices) list += (list.empty() ? "" : ",") + c;
        return option.name + " {" + list + "}";
    }
    return option.name + " VALUE";
}

// A null command stands for the program as a whole, before any command has been recognised. A
// positional that takes the rest is shown in brackets because it may be empty.
std::string usage_line(const command::Command* command) {
    if (!command) {
        return std::string("usage: ") + PROG + " [-h] " + "[" + option_usage(lang_option()) +
               "] COMMAND ...";
    }
    std::string line = std::string("usage: ") + PROG + " " + command->name + " [-h]";
    for (const auto& option : options_of(*command)) line += " [" + option_usage(option) + "]";
    for (const auto& positional : command->positionals) {
        line += positional.rest ? " [" + positional.name + " ...]" : " " + positional.name;
    }
    return line;
}

// Help texts wrapped at word boundaries into lines of at most `width` bytes.
std::vector<std::string> wrapped(const std::string& text, size_t width) {
    std::vector<std::string> lines;
    std::istringstream words(text);
    std::string word, line;
    while (words >> word) {
        // The 1 is the space that would join the word to the line. A single word longer than the
        // width is not cut; it gets a line to itself.
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            lines.push_back(line);
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

void help_entry(std::ostringstream& out, const std::string& label, const std::string& help) {
    constexpr size_t column = 24, width = 80;
    const std::string indent(column, ' ');
    out << "  " << label;
    auto lines = wrapped(help, width - column);
    // The help text starts at column 24. The label "-h, --help" has 10 characters, so with the 2
    // leading spaces it needs 12 more. The longest label that shares its line has 20 characters,
    // which leaves a gap of 2; from 21 on, the help moves to the next line.
    if (label.size() + 2 < column - 1) {
        out << std::string(column - 2 - label.size(), ' ');
    } else {
        out << '\n' << indent;
    }
    // The first line is already in position, so only the following ones are indented.
    for (size_t i = 0; i < lines.size(); ++i) out << (i ? indent : "") << lines[i] << '\n';
    if (lines.empty()) out << '\n';
}

std::string help_text(const command::Command* command) {
    std::ostringstream out;
    out << usage_line(command) << "\n\n";
    if (!command) {
        out << DESCRIPTION << "\n\ncommands:\n";
        for (const auto* c : command::all()) help_entry(out, c->name, c->help);
        out << "\noptions:\n";
        help_entry(out, "-h, --help", "show this help message and exit");
        auto lang = lang_option();
        help_entry(out, option_usage(lang), lang.help);
        return out.str();
    }
    out << (command->description.empty() ? command->help : command->description) << '\n';
    if (!command->positionals.empty()) {
        out << "\npositional arguments:\n";
        for (const auto& p : command->positionals) help_entry(out, p.name, p.help);
    }
    out << "\noptions:\n";
    help_entry(out, "-h, --help", "show this help message and exit");
    for (const auto& option : options_of(*command)) {
        help_entry(out, option_usage(option), option.help);
    }
    if (!command->epilog.empty()) {
        out << '\n';
        for (const auto& line : wrapped(command->epilog, 80)) out << line << '\n';
    }
    return out.str();
}

// Never returns, and callers depend on that: after a call they go on as if the bad case were
// excluded, for example by using an option iterator that would otherwise be the end.
[[noreturn]] void usage_error(const command::Command* command, const std::string& message) {
    std::string prog = command ? std::string(PROG) + " " + command->name : PROG;
    throw ParseExit{2, usage_line(command) + "\n" + prog + ": error: " + message + "\n"};
}

std::string quoted_list(const std::vector<std::string>& items) {
    std::string out;
    for (const auto& item : items) out += (out.empty() ? "'" : ", '") + item + "'";
    return out;
}

// A lone dash is an ordinary word. A negative number does look like an option, so it can only be
// given as a value in the form with an equals sign.
bool looks_like_option(const std::string& word) {
    return word.size() > 1 && word[0] == '-';
}

// Reads one option (and its value) starting at args[i]; returns the index after it.
size_t take_option(const command::Command* command, const std::vector<command::Option>& options,
                   const std::vector<std::string>& args, size_t i, Parsed& parsed) {
    const std::string& word = args[i];
    auto equals = word.find('=');
    // Without an equals sign the position is npos and the whole word becomes the name. With
    // --lang=X the name is --lang and X is the value. Names must match in full; abbreviations are
    // not accepted.
    std::string name = word.substr(0, equals);
    auto option = std::find_if(options.begin(), options.end(),
                               [&](const command::Option& o) { return o.name == name; });
    if (!name.starts_with("--") || option == options.end()) {
        usage_error(command, "unrecognized arguments: " + word);
    }
    if (option->flag) {
        if (equals != std::string::npos) {
            usage_error(command, "argument " + name + ": ignored explicit argument '" +
                                     word.substr(equals + 1) + "'");
        }
        // The empty entry just makes the key exist, since flags are tested by whether their name
        // is present.
        parsed.values[name].push_back("");
        return i + 1;
    }
    std::string value;
    size_t next = i + 1;
    if (equals != std::string::npos) {
        value = word.substr(equals + 1);
    } else if (next < args.size() && !looks_like_option(args[next])) {
        value = args[next++];
    } else {
        usage_error(command, "argument " + option_usage(*option) + ": expected one argument");
    }
    const auto& choices = option->choices;
    if (!choices.empty() && std::find(choices.begin(), choices.end(), value) == choices.end()) {
        usage_error(command, "argument " + name + ": invalid choice: '" + value +
                                 "' (choose from " + quoted_list(choices) + ")");
    }
    // The check runs after the choices and before anything is stored, so code that reads these
    // values later can convert them without testing them again.
    if (option->check) {
        if (auto refusal = option->check(value)) {
            usage_error(command, "argument " + name + ": " + *refusal);
        }
    }
    parsed.values[name].push_back(value);
    return next;
}

bool is_help(const std::string& word) {
    return word == "-h" || word == "--help";
}

// Works in two stages: up to the command word only --lang and help are known, after it the
// command's own options apply. Both stages fill the same map, so a --lang after the command comes
// later in the list and wins over one before it.
Parsed parse(const std::vector<std::string>& args) {
    Parsed parsed;
    const std::vector<command::Option> main_options{lang_option()};
    size_t i = 0;
    while (i < args.size() && !parsed.command) {
        const std::string& word = args[i];
        if (is_help(word)) throw ParseExit{0, help_text(nullptr)};
        if (looks_like_option(word)) {
            i = take_option(nullptr, main_options, args, i, parsed);
            continue;
        }
        parsed.command = command::find(word);
        if (!parsed.command) {
            std::vector<std::string> names;
            for (const auto* c : command::all()) names.push_back(c->name);
            usage_error(nullptr, "argument COMMAND: invalid choice: '" + word + "' (choose from " +
                                     quoted_list(names) + ")");
        }
        ++i;
    }
    if (!parsed.command) usage_error(nullptr, "the following arguments are required: COMMAND");

    const command::Command* command = parsed.command;
    const auto options = options_of(*command);
    const auto& positionals = command->positionals;
    size_t slot = 0;
    // Set by the first "--". From then on words starting with a dash, help and even another "--"
    // are taken as positionals.
    bool only_positionals = false;
    while (i < args.size()) {
        const std::string& word = args[i];
        if (!only_positionals && word == "--") {
            only_positionals = true;
            ++i;
        } else if (!only_positionals && is_help(word)) {
            throw ParseExit{0, help_text(command)};
        } else if (!only_positionals && looks_like_option(word)) {
            i = take_option(command, options, args, i, parsed);
        } else if (slot < positionals.size()) {
            parsed.values[positionals[slot].name].push_back(word);
            // A positional that takes the rest keeps its slot, so it collects all the remaining
            // words, and one declared after it would never be filled.
            if (!positionals[slot].rest) ++slot;
            ++i;
        } else {
            usage_error(command, "unrecognized arguments: " + word);
        }
    }
    std::vector<std::string> missing;
    // Slots before this one are filled. With two plain positionals and one word given, slot is 1
    // and the second is reported as missing. One that takes the rest may stay empty.
    for (size_t s = slot; s < positionals.size(); ++s) {
        if (!positionals[s].rest) missing.push_back(positionals[s].name);
    }
    if (!missing.empty()) {
        std::string list;
        for (const auto& m : missing) list += (list.empty() ? "" : ", ") + m;
        usage_error(command, "the following arguments are required: " + list);
    }
    return parsed;
}

// The language the parser's own refusals are worded in: the last well-formed --lang.
std::optional<std::string> scan_lang(const std::vector<std::string>& args) {
    std::optional<std::string> found;
    const auto& codes = i18n::supported();
    for (size_t i = 0; i < args.size(); ++i) {
        std::optional<std::string> value;
        if (args[i] == "--lang" && i + 1 < args.size()) value = args[i + 1];
        if (args[i].starts_with("--lang=")) value = args[i].substr(7);
        if (value && std::find(codes.begin(), codes.end(), *value) != codes.end()) found = value;
    }
    return found;
}

int connect_answer() {
    // clang-format off
    std::string message = i18n::tr("the QuickBooks and Xero connectors aren't part of this version of Quorvel.");
    // clang-format on
    std::cerr << i18n::tr("Error: {message}", {{"message", message}}) << '\n';
    return code(Exit::refused);
}

const command::Registration connect_registration{{
    .name = "connect",
    .help = "Connect to an accounting service (not part of this version)",
    .positionals = {{.name = "ARGS", .help = "ignored", .rest = true}},
    .handler = [](command::Context&) { return connect_answer(); },
}};

// Declared early because detail::run calls it, while its definition comes further down.
int run_command(const Parsed& parsed, command::Context::Values values);

}  // namespace

// ---- escaping --------------------------------------------------------------------------

std::string unescape(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size() && escapable(s[i + 1])) ++i;
        out += s[i];
    }
    return out;
}

// The inverse of unescape: a backslash is doubled too, so unescaping the result gives back exactly
// the original name.
std::string escape(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (char c : name) {
        if (escapable(c)) out += '\\';
        out += c;
    }
    return out;
}

// Returns the position of an unescaped ch, the first one or, with last set, the last one; npos if
// there is none. It scans forwards even for the last, because whether a character is escaped
// depends on the backslashes before it. In a\=b=c the search for '=' skips index 2 and finds index
// 4.
size_t find_unescaped(std::string_view s, char ch, bool last) {
    size_t found = std::string_view::npos;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size() && escapable(s[i + 1])) {
            ++i;
        } else if (s[i] == ch) {
            found = i;
            if (!last) break;
        }
    }
    return found;
}

// A name without a separator is paired with itself. Splitting comes before unescaping, as
// afterwards an escaped '=' would look like a separator: a\=b=c gives "a=b" and "c".
std::pair<std::string, std::string> pair(std::string_view s) {
    auto equals = find_unescaped(s, '=');
    if (equals == std::string_view::npos) {
        std::string name = unescape(trim(s));
        return {name, name};
    }
    return {unescape(trim(s.substr(0, equals))), unescape(trim(s.substr(equals + 1)))};
}

// Both parts are returned still escaped, so they can be split further.
std::pair<std::string, std::string> split_option(std::string_view value) {
    auto colon = find_unescaped(value, ':', true);
    if (colon == std::string_view::npos) return {std::string(value), ""};
    std::string_view suffix = value.substr(colon + 1);
    // An equals sign after the last colon means the colon belongs to a name and does not start a
    // suffix: a=b:x gives "a=b" and "x", while a:b=c stays whole with an empty suffix.
    if (suffix.find('=') != std::string_view::npos) return {std::string(value), ""};
    return {std::string(value.substr(0, colon)), std::string(suffix)};
}

// Prints the chain of nested exceptions from the outermost to the innermost, each one indented
// further. Any non-empty value of the variable turns it on, even 0.
void debug_trace(std::exception_ptr error) {
    const char* debug = std::getenv("QUORVEL_DEBUG");
    if (!debug || !*debug || !error) return;
    std::string indent = "";
    std::cerr << "debug: failure, most recent first:\n";
    while (error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            std::cerr << "debug: " << indent << failure_type(e) << ": " << e.what() << '\n';
            indent += "  ";
            try {
                // Throws the inner cause if there is one, and the handler below makes it the next
                // to print. If there is none, the call returns and the loop ends.
                std::rethrow_if_nested(e);
                error = nullptr;
            } catch (...) {
                error = std::current_exception();
            }
        } catch (...) {
            std::cerr << "debug: " << indent << "a failure that is not a std::exception\n";
            error = nullptr;
        }
    }
}

namespace detail {

// Skips the --lang options at the front and returns the last one's value with the index of the
// first word after them. The value is not compared with the supported codes here.
std::pair<std::optional<std::string>, size_t> leading_lang(const std::vector<std::string>& args) {
    std::optional<std::string> lang;
    size_t i = 0;
    while (i < args.size()) {
        if (args[i] == "--lang" && i + 1 < args.size() && !looks_like_option(args[i + 1])) {
            lang = args[i + 1];
            i += 2;
        } else if (args[i].starts_with("--lang=")) {
            lang = args[i].substr(7);
            i += 1;
        } else {
            break;
        }
    }
    return {lang, i};
}

// Applies the same filter as the terminal guard, but into a string. The flush matters: a C2 at the
// very end of the text is held back until then and would otherwise be missing from the result.
std::string terminal_safe(std::string_view text) {
    std::ostringstream sink;
    {
        TerminalSafe safe(sink.rdbuf());
        std::ostream out(&safe);
        out << text << std::flush;
    }
    return sink.str();
}

int run(const std::vector<std::string>& args) {
    auto [lead, taken] = leading_lang(args);
    // This command is answered before parsing, so whatever follows it, options and --help
    // included, is neither checked nor refused.
    if (taken < args.size() && args[taken] == "connect") {
        i18n::LangOverride in_language(lead);
        return connect_answer();
    }

    Parsed parsed;
    {
        // This override covers parsing only. run_command sets the language again from the parsed
        // values.
        i18n::LangOverride in_language(scan_lang(args));
        try {
            parsed = parse(args);
        } catch (const ParseExit& exit) {
            (exit.code == 0 ? std::cout : std::cerr) << exit.text << std::flush;
            return exit.code;
        }
    }
    auto values = parsed.values;
    return run_command(parsed, std::move(values));
}

}  // namespace detail

namespace {

int dispatch(const command::Command& command, command::Context::Values values) {
    // Nothing is returned when the option was not given, which is different from an explicit 0,
    // the value that switches a limit off. The lambda reads values by reference, so it must be
    // used before the map is moved into the context.
    auto limit = [&](const char* name) -> std::optional<double> {
        auto it = values.find(name);
        if (it == values.end() || it->second.empty()) return std::nullopt;
        return std::strtod(it->second.back().c_str(), nullptr);
    };
    if (!command.reads_files) {
        command::Context ctx(command, std::move(values));
        return command.handler(ctx);
    }
    limits::configure(limit("--max-memory-mb"), limit("--max-minutes"));
    // Progress goes to a program as events when it asked for JSON, to a person when
    // standard error is their terminal, and nowhere else (never into a file or a pipe).
    // detect's JSON is one reply that its readers take whole, so it keeps its one line.
    const bool events =
        command.name == "run" || command.name == "run-all" || command.name == "convert";
    // Other commands that read files still show terminal progress with --json, provided standard
    // error is a terminal.
    if (events && command.json && values.count("--json"))
        progress::set_mode(progress::Mode::json);
    else if (isatty(STDERR_FILENO))
        progress::set_mode(progress::Mode::terminal);
    session::Scope scope(session::home() / "tmp");
    // The context (and with it the DuckDB connection and its spill files) ends inside the
    // scope, so that the scope's final sweep finds nothing of this run still in use.
    command::Context ctx(command, std::move(values));
    return command.handler(ctx);
}

int run_command(const Parsed& parsed, command::Context::Values values) {
    const command::Command& command = *parsed.command;
    std::optional<std::string> lang;
    if (auto it = values.find("--lang"); it != values.end() && !it->second.empty()) {
        lang = it->second.back();
    }
    // Worked out before the values are moved into dispatch, since the handlers below still need
    // it. For convert it holds even without --json. Only limit stops use it.
    bool json_object = command.name == "convert" || (command.json && values.count("--json"));
    // Failures are reported in the chosen language too, so the scope encloses them.
    i18n::LangOverride in_language(lang);
    try {
        return dispatch(command, std::move(values));
    } catch (const LimitStop& stop) {
        return limit_stop(stop, json_object);
    } catch (const Failure& failure) {
        command::print_error(failure.what());
        return code(failure.exit);
    } catch (const DuckError& error) {
        // A database error can be the result of a limit that ran out, in which case the call
        // throws a LimitStop. It needs its own try, because an exception thrown inside a handler
        // is not caught by the other handlers of the same try.
        try {
            limits::raise_if_expired(error);
        } catch (const LimitStop& stop) {
            return limit_stop(stop, json_object);
        }
        debug_trace(std::current_exception());
        command::print_error(
            i18n::tr("the database engine failed: {detail}", {{"detail", error.first_line()}}));
        return code(Exit::failed);
    } catch (const std::exception& error) {
        return unexpected(error);
    } catch (...) {
        command::print_error(i18n::tr(
            "unexpected failure ({kind}: {detail}). Set QUORVEL_DEBUG=1 to see the details.",
            {{"kind", "unknown"}, {"detail", ""}}));
        return code(Exit::failed);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // A read worker is not a command: no parsing, no stream set-up.
    if (argc >= 2 && std::strcmp(argv[1], isolate::WORKER_FLAG) == 0) return isolate::worker_main();
    // Output is UTF-8 bytes as they are: the engine never converts through the locale, so
    // nothing can fail to encode. Arguments are taken as bytes too, which is how a label
    // such as "Zahlungsempfänger" arrives intact under LANG=C.
    guard_terminal();
    std::vector<std::string> args(argv + 1, argv + argc);
    return detail::run(args);
}

}  // namespace quorvel::cli
