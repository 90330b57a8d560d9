// The `detect` command: which columns of two files line up, as sentences for people
// (with the command line that would run the reconciliation) or as the JSON reply that the
// desktop builds its match card on; optionally saved as a recipe.
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli.h"
#include "command.h"
#include "command_limits.h"
#include "detect.h"
#include "errors.h"
#include "i18n.h"
#include "isolate.h"
#include "load.h"
#include "recipe.h"
#include "run.h"

namespace quorvel::detect {

namespace {

// ---- Shell words -----------------------------------------------------------------------

bool plain_shell_char(char c) {
    // Explicit ASCII ranges keep the answer independent of the locale. A byte outside them, such
    // as part of a UTF-8 letter, makes the word quoted.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("_@%+=:,./-").find(c) != std::string_view::npos;
}

// A POSIX shell word that reaches the program exactly as `arg`.
std::string shell(std::string_view arg) {
    // An empty argument has to be quoted, since without the quotes the word would vanish from the
    // command line.
    bool plain = !arg.empty();
    for (char c : arg) plain = plain && plain_shell_char(c);
    if (plain) return std::string(arg);
    std::string out = "\"";
    for (char c : arg) {
        // These four characters keep a special meaning inside double quotes, so each gets a
        // backslash: Net $USD becomes "Net \$USD". Other characters, spaces included, are literal
        // there.
        if (c == '"' || c == '\\' || c == '$' || c == '`') out += '\\';
        out += c;
    }
    return out + "\"";
}

// One word "--name=value": a value that starts with "-" is never read as an option.
std::string shell_opt(std::string_view name, std::string_view value) {
    // Name and value are quoted as one word, which gives "--left-label=Shop payouts" with the
    // quotes around the whole.
    return shell(std::string(name) + "=" + std::string(value));
}

// A file name that starts with "-" would be read as an option.
std::string shell_path(const std::string& path) {
    // The name -bank.csv becomes ./-bank.csv, which is the same file but no longer looks like an
    // option.
    return shell(path.starts_with("-") ? "./" + path : path);
}

// Each side is escaped on its own and the "=" is added afterwards, so the sign that joins the two
// columns is not itself escaped. Callers append the tolerance.
std::string column_pair(const recipe::Compare& c) {
    return cli::escape(c.left) + "=" + cli::escape(c.right);
}

// Turns the recipe back into the options of `run`. Each piece goes through one of the shell
// helpers unless it is a fixed word, so the line can be pasted into a POSIX shell.
std::string run_command_line(const recipe::Recipe& r, const std::string& left,
                             const std::string& right) {
    std::vector<std::string> words{"quorvel", "run", shell_path(left), shell_path(right)};
    for (const recipe::KeyPair& k : r.keys) {
        words.push_back(shell_opt("--key", cli::escape(k.left) + "=" + cli::escape(k.right)));
        // Written directly after its --key, so that with several keys the rules stay in the same
        // order as the pairs.
        words.push_back(shell_opt("--key-normalize", recipe::key_rule_name(k.normalize)));
    }
    for (const recipe::Compare& c : r.compare) {
        // Amounts get the fixed tolerance 0.01. Any other type is written as a date with its own
        // tolerance, for example --compare-date=Paid=Booked:1d, so a new compare type needs a
        // branch here.
        if (c.type == recipe::CompareType::amount) {
            words.push_back(shell_opt("--compare", column_pair(c) + ":0.01"));
        } else {
            words.push_back(shell_opt(
                "--compare-date", column_pair(c) + ":" + std::to_string(c.tolerance_days) + "d"));
        }
    }
    if (r.sum_left) words.push_back("--sum-left");
    if (r.sum_right) words.push_back("--sum-right");
    words.push_back(shell_opt("--left-label", r.left_label));
    words.push_back(shell_opt("--right-label", r.right_label));
    std::string line;
    for (const auto& word : words) line += (line.empty() ? "" : " ") + word;
    return line;
}

// ---- The text ------------------------------------------------------------------------

std::string text(const Json& j, const char* key) {
    // Throws if the key is absent or its value isn't a string, so callers must rule out a null
    // object first.
    return j.at(key).get<std::string>();
}

// Takes a share from 0 to 1 and keeps one decimal: 0.985 is shown as 98.5.
std::string percent(const Json& share) {
    return i18n::num(share.get<double>() * 100.0, 1);
}

// The last sentence serves every name not listed above it. A new rule needs its own line, or it
// would be described as comparing digits.
std::string rule_text(const std::string& rule) {
    if (rule == "exact") return i18n::tr("exactly the same text");
    if (rule == "alnum") return i18n::tr("ignoring case, spaces and punctuation");
    if (rule == "alnum_nozero") return i18n::tr("ignoring case, punctuation and leading zeros");
    return i18n::tr("comparing only the digits");
}

// The caller passes `what` already translated. With no options the sentence says "none found"
// rather than ending after the colon.
std::string unsure(const std::string& what, const std::vector<std::string>& options) {
    std::string joined;
    for (const auto& o : options) joined += (joined.empty() ? "" : "; ") + o;
    return i18n::tr(
        "Not sure which columns hold the {what}. Candidates: {options}",
        {{"what", what}, {"options", joined.empty() ? i18n::tr("none found") : joined}});
}

// The pointer refers into `detection`, so it is good only while that object lives and its
// questions are left alone. Null means that no question has this field.
const Json* first_question(const Json& detection, const char* field) {
    for (const Json& question : detection.at("questions"))
        if (question.at("field") == field) return &question;
    return nullptr;
}

// Prints nothing without a saved path, so callers needn't check whether --save was given or a
// recipe came out.
void print_saved(const std::optional<std::filesystem::path>& saved, const std::string& name) {
    if (!saved) return;
    std::cout << i18n::tr("Recipe saved: {path}  (next time: quorvel run L R --recipe \"{name}\")",
                          {{"path", saved->string()}, {"name", name}})
              << '\n';
}

// Tells two cases apart: a null key means that nothing paired up at all, otherwise the question's
// options are listed with their shares.
void print_key_question(const Json& detection, const Json& question) {
    if (detection.at("key").is_null()) {
        std::cout << i18n::tr("No pair of columns holds the same IDs in both files.") << '\n';
        return;
    }
    std::vector<std::string> options;
    for (const Json& o : question.at("options")) {
        options.push_back(i18n::tr("{left} = {right} ({pct}% of IDs pair up)",
                                   {{"left", text(o, "left")},
                                    {"right", text(o, "right")},
                                    {"pct", percent(o.at("paired"))}}));
    }
    std::cout << unsure(i18n::tr("IDs"), options) << '\n';
}

// Needs a key that isn't null, because its fields are read without a check. cmd_detect comes here
// only when there is no question about the key; amount and date may be null and are then skipped.
void print_choices(const Json& detection, const std::string& left_label,
                   const std::string& right_label) {
    const Json& key = detection.at("key");
    std::cout << i18n::tr(
                     "Rows are the same when {left} = {right} ({rule}): {pct}% of IDs pair up "
                     "(a pair written differently underneath is listed as different)",
                     {{"left", text(key, "left")},
                      {"right", text(key, "right")},
                      {"rule", rule_text(text(key, "normalize"))},
                      {"pct", percent(key.at("paired"))}})
              << '\n';
    if (const Json& amount = detection.at("amount"); !amount.is_null()) {
        std::cout << i18n::tr(
                         "Compare amounts {left} = {right}: they agree on {pct}% of the rows "
                         "paired so far",
                         {{"left", text(amount, "left")},
                          {"right", text(amount, "right")},
                          {"pct", percent(amount.at("agree"))}})
                  << '\n';
    }
    if (const Json& date = detection.at("date"); !date.is_null()) {
        std::cout << i18n::tr("Compare dates {left} = {right}, up to {n} days apart",
                              {{"left", text(date, "left")},
                               {"right", text(date, "right")},
                               {"n", i18n::num(date.at("tolerance_days").get<int64_t>())}})
                  << '\n';
    }
    // The flag doubles as the JSON key. The labels are held by pointer, so the strings aren't
    // copied into the list.
    for (const auto& [flag, label] :
         {std::pair{"sum_left", &left_label}, {"sum_right", &right_label}}) {
        if (detection.at(flag).get<bool>()) {
            std::cout << i18n::tr("Add up rows with the same ID in {label} before comparing",
                                  {{"label", *label}})
                      << '\n';
        }
    }
    // A question about the key is left to print_key_question. Whatever else is asked gets the
    // wording for amounts, so a question on another field would need its own text.
    for (const Json& question : detection.at("questions")) {
        if (question.at("field") == "key") continue;
        std::vector<std::string> options;
        for (const Json& o : question.at("options"))
            options.push_back(text(o, "left") + " = " + text(o, "right"));
        std::cout << unsure(i18n::tr("amounts"), options) << '\n';
    }
}

// ---- The command ---------------------------------------------------------------------

struct Loaded {
    // Both sides are filled together: load_both returns the pair or nothing, never one table
    // alone.
    load::TableInfo left;
    load::TableInfo right;
};

// Loads both files; a file-system failure is an error line and exit 2.
std::optional<Loaded> load_both(Connection& con, const std::filesystem::path& left,
                                const std::filesystem::path& right) {
    // Only file-system failures are handled here. A DuckError passes through to cmd_detect, and
    // other exceptions leave the command.
    try {
        // Read side by side, as `run` reads them; failures still come in the files' order.
        auto tables = isolate::load_tables(con, {{left, "left_raw"}, {right, "right_raw"}});
        // The results come in the order of the request, so index 0 is the left file. Swapping the
        // two entries above would swap the sides.
        return Loaded{std::move(tables[0]), std::move(tables[1])};
    } catch (const FileSystemError& error) {
        command::print_error(
            i18n::tr("couldn't read the files: {detail}", {{"detail", failure_detail(error)}}));
    } catch (const std::filesystem::filesystem_error& error) {
        // Uses the system's message alone, since what() would typically add the operation and the
        // paths.
        command::print_error(
            i18n::tr("couldn't read the files: {detail}", {{"detail", error.code().message()}}));
    }
    return std::nullopt;
}

// Checks the name, loads, detects, builds a recipe, saves it if asked and only then prints, so
// both output forms can name the saved file. Uncertain or empty detections still return 0; 2
// stands for files that couldn't be read and 3 for a recipe that couldn't be saved.
int cmd_detect(command::Context& ctx) {
    const std::string left = ctx.arg("LEFT"), right = ctx.arg("RIGHT");
    const std::optional<std::string> save = ctx.get("--save");
    // A name that gives no usable file is refused before anything is read.
    if (save) recipe::recipe_path(*save);

    Connection& con = ctx.connect(command::input_bytes({left, right}));
    Json detection;
    try {
        auto loaded = load_both(con, left, right);
        if (!loaded) return 2;
        limits::check_time();
        detection = detect(con, loaded->left, loaded->right);
    } catch (const DuckError& error) {
        // May replace the engine's error with one of its own; if it returns, the original error is
        // passed on unchanged.
        limits::raise_if_expired(error);
        throw;
    }

    // The two labels are local copies, so each can be replaced by its option while the other keeps
    // its default.
    auto [left_label, right_label] = labels(left, right);
    left_label = ctx.get("--left-label").value_or(left_label);
    right_label = ctx.get("--right-label").value_or(right_label);
    const std::string name = save.value_or("ad-hoc");
    // May be empty, as when no key was found. Then the JSON holds a null recipe, --save writes
    // nothing and no command line is printed.
    const std::optional<recipe::Recipe> recipe =
        to_recipe(detection, name, left_label, right_label);
    // Added after detection, so labels, recipe and saved come last in the reply, in this order.
    // The tests pin that order.
    detection["labels"] = {{"left", left_label}, {"right", right_label}};
    detection["recipe"] = recipe_dict(recipe);
    std::optional<std::filesystem::path> saved;
    if (save && recipe) {
        saved = run::save_recipe_or_report(*recipe);
        if (!saved) return 3;
        detection["saved"] = saved->string();
    }
    // The JSON reply goes out before any of the text. Non-ASCII letters stay as UTF-8 here, and
    // invalid bytes are replaced instead of causing an exception.
    if (ctx.json()) {
        std::cout << detection.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)
                  << '\n';
        return 0;
    }
    // With the key in doubt the rest depends on a guess, so amounts, dates and the command line
    // are left out even if a recipe exists.
    if (const Json* question = first_question(detection, "key")) {
        print_key_question(detection, *question);
        // A recipe saved on request is worth saying even when the key is uncertain.
        print_saved(saved, name);
        return 0;
    }
    print_choices(detection, left_label, right_label);
    // A recipe can exist while the detection isn't confident, for instance with two candidate
    // amount columns. The choices are then shown without a command line to run.
    if (recipe && detection.at("confident").get<bool>()) {
        std::cout << i18n::tr("Run it with:") << ' ' << run_command_line(*recipe, left, right)
                  << '\n';
    }
    print_saved(saved, name);
    return 0;
}

// Constructing this static object hands the handler and its options to the command line; no other
// code in this file calls cmd_detect.
const command::Registration registration{{
    .name = "detect",
    .help = "Find which columns of two files hold the key, the amounts and the dates",
    .positionals = {{.name = "LEFT", .help = "The reference file"},
                    {.name = "RIGHT", .help = "The file to check against it"}},
    .options = {{.name = "--left-label",
                 .metavar = "TEXT",
                 .help = "Name of the left file (default: from its file name)"},
                {.name = "--right-label",
                 .metavar = "TEXT",
                 .help = "Name of the right file (default: from its file name)"},
                {.name = "--save",
                 .metavar = "NAME",
                 .help = "Save the detected settings as a reusable recipe"}},
    .reads_files = true,
    .json = true,
    .json_help = "Print the detection, with its scores, as JSON",
    .handler = cmd_detect,
}};

}  // namespace

}  // namespace quorvel::detect
