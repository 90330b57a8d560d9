// How a sub-command of the engine declares itself. Each command lives in its own
// module's .cpp and registers itself there with a static Registration; the command line
// finds it by name, parses its arguments and hands it a Context. A command that is not
// registered simply does not exist.
//
//   namespace {
//   int cmd_count(quorvel::command::Context& ctx) {
//       quorvel::Connection& con = ctx.connect(quorvel::command::input_bytes({ctx.arg("FILE")}));
//       ...
//       std::cout << ... << '\n';  // results on stdout, through std::cout only
//       return 0;
//   }
//   const quorvel::command::Registration registration{{
//       .name = "count",
//       .help = "Count the rows of a file",
//       .positionals = {{"FILE", "The file to count"}},
//       .options = {{.name = "--top", .metavar = "N", .help = "How many", .default_value = "5",
//                    .check = quorvel::command::check_integer}},
//       .reads_files = true,  // adds --max-memory-mb/--max-minutes, limits and the spill scope
//       .json = true,         // adds --json; ctx.json() tells whether it was given
//       .json_help = "Print the counts as JSON",
//       .handler = cmd_count,
//   }};
//   }  // namespace
//
// Every command also takes --lang and --help. A handler returns its exit code; failures
// are thrown as the exception kinds of errors.h (or DuckError) and turned into an error
// line and exit code by the command line. Results go to std::cout and error lines to
// std::cerr (use print_error), so that the terminal guard sees everything.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "duck.h"

namespace quorvel::command {

// Looks at one option value; returns the refusal (a sentence naming no option: the
// parser puts the option in front) or nullopt when the value is fine.
using Checker = std::function<std::optional<std::string>(const std::string& value)>;

struct Option {
    std::string name{};     // with its dashes: "--rows"
    std::string metavar{};  // shown in the usage: "N"; unused for a flag
    std::string help{};
    std::optional<std::string> default_value{};
    std::vector<std::string> choices{};  // empty: any value
    Checker check{};                     // empty: no check
    bool flag = false;                   // takes no value
    bool repeatable = false;             // every value is kept, in order (else the last wins)
};

struct Positional {
    std::string name{};  // "FILE", also the key for Context::arg
    std::string help{};
    bool rest = false;  // takes every remaining word (possibly none); last positional only
};

class Context;
using Handler = std::function<int(Context&)>;

struct Command {
    std::string name{};
    std::string help{};         // one line in the list of commands
    std::string description{};  // above the options in --help (default: help)
    std::string epilog{};       // below the options in --help
    std::vector<Positional> positionals{};
    std::vector<Option> options{};
    bool reads_files = false;
    bool json = false;
    std::string json_help = "Print the result as JSON";
    Handler handler{};
};

// Registers a command at start-up. Two commands of one name abort the program.
class Registration {
  public:
    explicit Registration(Command command);
};

// The registered command of that name, or nullptr.
const Command* find(std::string_view name);
// Every registered command, by name.
std::vector<const Command*> all();

// Checkers for common values.
std::optional<std::string> check_integer(const std::string& value);  // a whole number >= 0

// Summed size of the paths that are regular files; anything else counts 0.
uint64_t input_bytes(const std::vector<std::filesystem::path>& paths);

// One error line on stderr: the catalog prefix "error: " around an already translated
// message.
void print_error(const std::string& message);

// A DuckDB database with one connection, set up as a command's connection is (see
// Context::connect). The connection goes before its database.
struct OwnedConnection {
    std::unique_ptr<Database> db;
    std::unique_ptr<Connection> con;
};
// Opens a fresh one: for commands that need one connection per piece of work (run-all
// keeps every recipe's tables apart). `memory_limit` as typed by the person (UsageError
// when it is not a size); without it, the default sized from `input_bytes`.
OwnedConnection open_connection(const std::optional<std::string>& memory_limit,
                                uint64_t input_bytes);

// What a handler gets: its parsed arguments and, on first use, the command's DuckDB
// connection.
class Context {
  public:
    // Every value given, keyed by positional name or option name ("--rows"), in order.
    using Values = std::map<std::string, std::vector<std::string>>;
    Context(const Command& command, Values values);
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    const Command& command() const { return command_; }
    // A positional argument's value (for a rest positional: its first word, or "").
    const std::string& arg(std::string_view name) const;
    // Every word of a positional argument.
    const std::vector<std::string>& args(std::string_view name) const;
    // An option's value: the last one given, else its default.
    std::optional<std::string> get(std::string_view option) const;
    // Every value given for a repeatable option, in order.
    const std::vector<std::string>& all(std::string_view option) const;
    // Whether the option was given on the command line.
    bool given(std::string_view option) const;
    bool flag(std::string_view option) const { return given(option); }
    // An option checked with check_integer (its default when not given).
    int64_t integer(std::string_view option) const;
    // --json was given.
    bool json() const;
    // The command's limits as given (nullopt: the default applies).
    std::optional<double> max_memory_mb() const;
    std::optional<double> max_minutes() const;

    // The command's one DuckDB connection, opened on first use: extensions never fetched
    // or loaded, spill into <home>/tmp (at most 15GiB), the memory limit from the
    // command's --memory-limit or else sized from `input_bytes`, and the time limit armed.
    // A --memory-limit that is not a size throws UsageError.
    Connection& connect(uint64_t input_bytes = 0);

  private:
    const std::vector<std::string>& values(std::string_view key) const;

    const Command& command_;
    Values values_;
    std::unique_ptr<Database> db_;
    std::unique_ptr<Connection> con_;
};

}  // namespace quorvel::command
