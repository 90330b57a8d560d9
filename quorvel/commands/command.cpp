/*
 * Keeps the table of sub-commands and gives a running one its arguments and its DuckDB connection.
 * Registration objects fill the table, and find and all hand out pointers into it. A Context holds
 * the parsed values of one command; its lookups end in the private values method, which turns a
 * missing key into an empty list, so callers test for emptiness rather than for a missing entry.
 * connect opens the database on its first call through open_connection and returns the same
 * connection after that.
 */
#include "command.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <stdexcept>

#include "command_limits.h"
#include "i18n.h"
#include "session.h"

namespace quorvel::command {

namespace {

// The map lives inside the function so that it is built on first use. Registrations are static
// objects in several .cpp files, whose order of initialisation is not defined, and a plain global
// could still be unbuilt when the first one runs. std::less<> lets find look up a string_view
// without making a string.
std::map<std::string, Command, std::less<>>& registry() {
    static std::map<std::string, Command, std::less<>> commands;
    return commands;
}

const std::vector<std::string>& empty_values() {
    static const std::vector<std::string> none;
    return none;
}

// Goes through get, so an option's default counts as well; nullopt means neither a value nor a
// default exists.
std::optional<double> limit_value(const Context& ctx, std::string_view option) {
    auto value = ctx.get(option);
    if (!value) return std::nullopt;
    // The parser's checker already refused anything that is not a finite number.
    return std::strtod(value->c_str(), nullptr);
}

}  // namespace

Registration::Registration(Command command) {
    // Copied first, because command is moved from in the next statement and the message still
    // needs the name.
    std::string name = command.name;
    if (!registry().emplace(name, std::move(command)).second) {
        std::fprintf(stderr, "two commands are registered as '%s'\n", name.c_str());
        std::abort();
    }
}

// The pointer stays valid as more commands are added, since a std::map does not move its nodes.
const Command* find(std::string_view name) {
    auto it = registry().find(name);
    return it == registry().end() ? nullptr : &it->second;
}

std::vector<const Command*> all() {
    std::vector<const Command*> out;
    for (const auto& [name, command] : registry()) out.push_back(&command);
    return out;
}

// Follows the Checker convention: text means refused, nullopt means accepted. Eighteen digits at
// most, so that the largest accepted value, 999999999999999999, fits an int64_t. Leading zeros
// count towards the 18.
std::optional<std::string> check_integer(const std::string& value) {
    bool digits = !value.empty() && std::all_of(value.begin(), value.end(),
                                                [](char c) { return c >= '0' && c <= '9'; });
    if (!digits || value.size() > 18) return "must be a whole number of 0 or more";
    return std::nullopt;
}

uint64_t input_bytes(const std::vector<std::filesystem::path>& paths) {
    uint64_t total = 0;
    for (const auto& path : paths) {
        std::error_code ec;
        // The error_code overloads do not throw for a path that is missing or can't be examined:
        // it just adds nothing, and the later read reports the problem.
        if (!std::filesystem::is_regular_file(path, ec)) continue;
        auto size = std::filesystem::file_size(path, ec);
        if (!ec) total += size;
    }
    return total;
}

void print_error(const std::string& message) {
    std::cerr << i18n::tr("error: {message}", {{"message", message}}) << '\n' << std::flush;
}

Context::Context(const Command& command, Values values)
    : command_(command), values_(std::move(values)) {}

// The connection must go before its database.
Context::~Context() {
    con_.reset();
    db_.reset();
}

const std::vector<std::string>& Context::values(std::string_view key) const {
    auto it = values_.find(std::string(key));
    return it == values_.end() ? empty_values() : it->second;
}

const std::string& Context::arg(std::string_view name) const {
    static const std::string none;
    const auto& words = args(name);
    return words.empty() ? none : words.front();
}

// An undeclared name is a mistake in the handler, not in what the person typed, hence logic_error.
// A declared one with no words gives an empty list.
const std::vector<std::string>& Context::args(std::string_view name) const {
    bool declared = std::any_of(command_.positionals.begin(), command_.positionals.end(),
                                [&](const Positional& p) { return p.name == name; });
    if (!declared) throw std::logic_error("no positional argument " + std::string(name));
    return values(name);
}

// With a default of "5", typing --top 3 --top 7 gives "7" and typing nothing gives "5".
std::optional<std::string> Context::get(std::string_view option) const {
    const auto& given_values = values(option);
    if (!given_values.empty()) return given_values.back();
    for (const Option& o : command_.options)
        if (o.name == option) return o.default_value;
    return std::nullopt;
}

const std::vector<std::string>& Context::all(std::string_view option) const {
    return values(option);
}

bool Context::given(std::string_view option) const {
    return !values(option).empty();
}

// Checks again because the default, or an option declared without the checker, may not be a
// number. After the check std::stoll can't overflow.
int64_t Context::integer(std::string_view option) const {
    auto value = get(option);
    if (!value || check_integer(*value)) {
        throw std::logic_error("option " + std::string(option) + " is not a checked integer");
    }
    return std::stoll(*value);
}

bool Context::json() const {
    return command_.json && given("--json");
}

std::optional<double> Context::max_memory_mb() const {
    return limit_value(*this, "--max-memory-mb");
}

std::optional<double> Context::max_minutes() const {
    return limit_value(*this, "--max-minutes");
}

OwnedConnection open_connection(const std::optional<std::string>& memory_limit,
                                uint64_t input_bytes) {
    std::optional<std::string> limit;
    if (memory_limit) {
        limit = limits::parse_memory(*memory_limit);
        limits::note_typed_database_limit(limit);
    } else {
        limit = limits::default_database_limit(input_bytes, limits::physical_memory_bytes());
    }
    // If a later statement throws, this local owner closes what was opened, the connection first,
    // as members are destroyed in reverse order.
    OwnedConnection opened;
    // The engine never fetches or loads extensions: everything it needs is built in.
    // At most as many threads as the cores the engine is given: DuckDB would start one for
    // every core of the computer, and on two cores of fifteen the extra threads only wait.
    // Small inputs get fewer: their steps take the same time on a few threads, and every
    // thread keeps buffers of its own for each parallel join and grouping.
    opened.db = std::make_unique<Database>(std::vector<std::pair<std::string, std::string>>{
        {"autoinstall_known_extensions", "false"},
        {"autoload_known_extensions", "false"},
        {"threads", std::to_string(limits::database_threads(input_bytes))}});
    opened.con = std::make_unique<Connection>(*opened.db);
    Connection& con = *opened.con;
    con.exec("SET temp_directory = " + lit((session::home() / "tmp").string()));
    con.exec("SET max_temp_directory_size = " + lit(limits::SPILL_PARENT));
    if (limit) con.exec("SET memory_limit = " + lit(*limit));
    limits::arm(con);
    return opened;
}

// Only the call that opens the connection uses input_bytes; later calls ignore theirs. The members
// are set after open_connection succeeds, so a refused --memory-limit leaves the context
// unconnected.
Connection& Context::connect(uint64_t input_bytes) {
    if (con_) return *con_;
    OwnedConnection opened = open_connection(get("--memory-limit"), input_bytes);
    db_ = std::move(opened.db);
    con_ = std::move(opened.con);
    return *con_;
}

}  // namespace quorvel::command
