/*
 * Reconciles a left and a right file for every saved recipe, one after another, and turns each
 * outcome into a JSON entry with status ok, failed or skipped. The command handler builds the
 * arguments and an output callback, the public `run_all` supplies a function that opens a
 * connection and reconciles one pair, and `detail::run_all` loops over the recipes with it. An
 * error inside one reconciliation ends up in that recipe's entry, so the loop goes on. A time
 * limit stop is remembered across iterations through `time_stopped`, which keeps later recipes
 * from starting. Entries are emitted as they finish, then gathered into the summary file, which is
 * written before the closing event.
 */
#include "runall.h"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <memory>
#include <system_error>
#include <vector>

#include "command_limits.h"
#include "decimal.h"
#include "duck.h"
#include "errors.h"
#include "fx.h"
#include "i18n.h"
#include "run.h"

namespace quorvel::runall {

namespace fs = std::filesystem;

namespace {

std::string lower(std::string text) {
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char can hold for bytes above 127.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The extension is lowered with its dot still on, so "left.CSV" is looked up as ".csv". Entries of
// READABLE therefore have to be lower case and start with a dot to match.
bool readable(const fs::path& file) {
    std::string ext = lower(file.extension().string());
    return std::any_of(std::begin(READABLE), std::end(READABLE),
                       [&](const char* known) { return ext == known; });
}

std::string joined(const std::vector<std::string>& items) {
    std::string out;
    // The separator is chosen by whether anything has been written yet, so "a", "b" gives "a, b"
    // and an empty list gives an empty string.
    for (const auto& item : items) out += (out.empty() ? "" : ", ") + item;
    return out;
}

// Lists the regular files in `dir` whose extension is exactly ".json"; the comparison is
// case-sensitive, so "x.JSON" is passed over. A folder that is missing or can't be opened becomes
// a LoadError, while an empty one gives an empty list.
std::vector<fs::path> recipe_files(const fs::path& dir) {
    std::vector<fs::path> files;
    try {
        for (const auto& entry : fs::directory_iterator(dir)) {
            if (entry.path().extension() == ".json" && entry.is_regular_file()) {
                files.push_back(entry.path());
            }
        }
    } catch (const fs::filesystem_error& error) {
        throw LoadError(i18n::tr("couldn't read the saved recipes: {detail}",
                                 {{"detail", error.code().message()}}));
    }
    // Directory iteration has no specified order; sorting keeps recipe numbering and the summary
    // in the same order from run to run.
    std::sort(files.begin(), files.end());
    return files;
}

// `kind` is a fixed, untranslated word for programs that read the JSON, while `message` is the
// text shown to people.
struct Failure {
    std::string kind;
    std::string message;
};

// Takes the entry by value and hands it back, so the name and slug already set survive next to the
// error. Callers move their entry in and use the returned one.
Json failed(Json entry, const Failure& failure) {
    entry["status"] = "failed";
    Json error;
    error["kind"] = failure.kind;
    error["message"] = failure.message;
    entry["error"] = std::move(error);
    return entry;
}

// Any stop that isn't a memory stop is reported as "time_limit".
Failure limit_failure(const LimitStop& stop) {
    return {stop.kind == LimitStop::Kind::memory ? "memory_limit" : "time_limit", stop.what()};
}

// Left total minus right total, rounded half to even to cents; null without a bridge.
Json gap_of(const Json& summary) {
    auto bridge = summary.find("bridge");
    if (bridge == summary.end() || !bridge->is_object()) return nullptr;
    // An amount that is absent, not a string or not parseable counts as zero, so a bridge holding
    // just a right total of "5" still yields a gap of minus five.
    auto amount = [&](const char* key) {
        auto it = bridge->find(key);
        auto parsed = it != bridge->end() && it->is_string()
                          ? Decimal::parse(it->get<std::string>())
                          : std::optional<Decimal>();
        return parsed ? *parsed : Decimal(0, 0);
    };
    // The subtraction is done on decimals before the single rounding, so no cents are lost on the
    // way: 100.125 minus 100 is 0.125, which goes to the even cent, 0.12, while 0.135 would go to
    // 0.14.
    Decimal gap = amount("left_total") - amount("right_total");
    return gap.round(2, Decimal::Rounding::half_even).to_string();
}

Json ok_entry(Json entry, const fs::path& out, const Json& summary) {
    entry["status"] = "ok";
    entry["out"] = out.string();
    // These keys are copied under the same names that `describe` reads later. A count that is
    // missing or not an integer becomes 0, so each key is present in every ok entry.
    for (const char* key : {"left_rows", "right_rows", "matched", "different", "similar_names",
                            "left_only", "right_only"}) {
        auto it = summary.find(key);
        entry[key] = it != summary.end() && it->is_number_integer() ? it->get<int64_t>() : 0;
    }
    entry["gap"] = gap_of(summary);
    return entry;
}

// One recipe's reconciliation, with every failure confined to its entry. Sets
// `time_stopped` when the time limit ended it.
Json reconcile_entry(Json entry, const recipe::Recipe& recipe, const detail::Inputs& inputs,
                     const fs::path& out, const detail::ReconcileOne& reconcile_one,
                     bool& time_stopped) {
    // Only a time stop sets the flag. After a memory stop the following recipes still get their
    // turn.
    auto limit = [&](const LimitStop& stop) {
        if (stop.kind == LimitStop::Kind::time) time_stopped = true;
        return failed(std::move(entry), limit_failure(stop));
    };
    try {
        // The inner try exists because an exception thrown from a handler isn't seen by the other
        // handlers of the same try. A LimitStop raised while handling the DuckError thus reaches
        // the outer LimitStop handler; otherwise the rethrown DuckError is reported as "engine".
        try {
            // `entry` is copied here, not moved: if the reconciliation throws, the handlers below
            // still need its name and slug.
            return ok_entry(entry, out, reconcile_one(recipe, inputs, out));
        } catch (const DuckError& error) {
            limits::raise_if_expired(error);
            throw;
        }
    } catch (const LimitStop& stop) {
        return limit(stop);
    } catch (const run::WriteFailure& error) {
        return failed(std::move(entry),
                      {"write", i18n::tr("couldn't write results to {out}: {detail}",
                                         {{"out", out.string()}, {"detail", error.what()}})});
    } catch (const LoadError& error) {
        return failed(std::move(entry), {"load", error.what()});
    } catch (const FileSystemError& error) {
        return failed(std::move(entry), {"load", i18n::tr("couldn't read the files: {detail}",
                                                          {{"detail", failure_detail(error)}})});
    } catch (const fs::filesystem_error& error) {
        return failed(std::move(entry), {"load", i18n::tr("couldn't read the files: {detail}",
                                                          {{"detail", error.code().message()}})});
    } catch (const DuckError& error) {
        return failed(std::move(entry), {"engine", i18n::tr("the database engine failed: {detail}",
                                                            {{"detail", failure_detail(error)}})});
    } catch (const std::exception& error) {
        return failed(std::move(entry),
                      {"unexpected", i18n::tr("unexpected failure ({kind}: {detail})",
                                              {{"kind", failure_kind(error)},
                                               {"detail", first_line(error.what())}})});
    }
}

// The summary goes under a temporary name first, so that a reader never sees half of it.
void write_summary(const fs::path& out, const Json& run_all) {
    Json document;
    document["run_all"] = run_all;
    // The temporary file sits in the output folder itself, so the rename stays within one
    // directory and doesn't have to cross file systems.
    const fs::path tmp = out / ".run-all-summary.json.tmp";
    {
        std::ofstream file(tmp, std::ios::binary | std::ios::trunc);
        // With the `replace` handler, bytes that aren't valid UTF-8, for instance from a file
        // name, become replacement characters; the default handler would throw.
        file << document.dump(2, ' ', false, Json::error_handler_t::replace) << '\n';
        // Closing before the check flushes the buffer, so a write that fails only at the end still
        // shows in the stream state, and the file is closed before it is renamed.
        file.close();
        if (!file) {
            std::error_code ignored;
            fs::remove(tmp, ignored);
            throw FileSystemError(std::error_code(errno, std::generic_category()).message());
        }
    }
    std::error_code ec;
    fs::rename(tmp, out / SUMMARY_FILE, ec);
    if (ec) {
        // A failed clean-up is ignored so that the error reported is the one from the rename.
        std::error_code ignored;
        fs::remove(tmp, ignored);
        throw FileSystemError(ec.message());
    }
}

}  // namespace

namespace detail {

// Decides whether a recipe file's stem may be used as the name of its input and output subfolders.
bool is_slug(std::string_view stem) {
    // [a-z0-9]+(-[a-z0-9]+)*: no leading, trailing or doubled hyphen.
    if (stem.empty() || stem.front() == '-' || stem.back() == '-') return false;
    for (size_t i = 0; i < stem.size(); ++i) {
        char c = stem[i];
        bool alnum = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        // Reading `stem[i - 1]` is in range because a hyphen at index 0 was refused above. In
        // "a--b" the hyphen at index 2 follows another one, so the result is false; "a-b" passes.
        if (!alnum && !(c == '-' && stem[i - 1] != '-')) return false;
    }
    return true;
}

// Finds exactly one readable file per side or throws a LoadError naming the folder. Failing to
// list the folder throws fs::filesystem_error instead, which the caller handles separately.
Inputs find_inputs(const fs::path& folder) {
    std::vector<fs::path> entries;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.is_regular_file() && readable(entry.path())) entries.push_back(entry.path());
    }
    // Sorted by name so that the list in the "more than one" message doesn't depend on directory
    // order.
    std::sort(entries.begin(), entries.end(),
              [](const fs::path& a, const fs::path& b) { return a.filename() < b.filename(); });
    const std::string folder_name = folder.filename().string();
    Inputs inputs;
    for (const char* side : {"left", "right"}) {
        std::vector<fs::path> candidates;
        std::vector<std::string> names;
        for (const auto& file : entries) {
            // The stem loses just the last extension and case is ignored: "LEFT.csv" and
            // "left.xlsx" both count as left and clash, while "left.old.csv" has the stem
            // "left.old" and is ignored.
            if (lower(file.stem().string()) == side) {
                candidates.push_back(file);
                names.push_back(file.filename().string());
            }
        }
        if (candidates.size() > 1) {
            throw LoadError(
                i18n::tr("{folder} holds more than one {side} file: {names}.",
                         {{"folder", folder_name}, {"side", side}, {"names", joined(names)}}));
        }
        if (candidates.empty()) {
            throw LoadError(i18n::tr(
                "{folder} has no {side} file (it should be named {side}.csv, {side}.xlsx, ...).",
                {{"folder", folder_name}, {"side", side}}));
        }
        (std::string(side) == "left" ? inputs.left : inputs.right) = candidates.front();
    }
    return inputs;
}

// Problems with the input folder, the recipe folder or the output folder throw before any event is
// emitted. From then on the loop yields one entry and one event per recipe file, so the three
// status counts add up to the total.
int run_all(const Args& args, const ReconcileOne& reconcile_one, const Emit& emit) {
    std::error_code ec;
    if (!fs::is_directory(args.input, ec)) {
        throw LoadError(i18n::tr("{path} is not a folder.", {{"path", args.input.string()}}));
    }
    const fs::path input = fs::absolute(args.input);
    const fs::path out = fs::absolute(args.out);
    const std::vector<fs::path> files = recipe_files(recipe::recipes_dir());
    // An output folder that already exists is not an error here.
    fs::create_directories(out, ec);
    if (ec) throw FileSystemError(ec.message());

    const auto total = static_cast<int64_t>(files.size());
    Json entries = Json::array();
    Json counts;
    counts["total"] = total;
    counts["ok"] = 0;
    counts["failed"] = 0;
    counts["skipped"] = 0;
    bool time_stopped = false;
    for (int64_t index = 1; index <= total; ++index) {
        const fs::path& file = files[static_cast<size_t>(index - 1)];
        const std::string slug = file.stem().string();
        Json entry;
        entry["name"] = slug;
        entry["slug"] = slug;
        // Stays empty when the name or the content of the recipe file is refused; the entry is
        // then already marked failed and the branches below leave it alone.
        std::optional<recipe::Recipe> recipe;
        if (!is_slug(slug)) {
            entry = failed(std::move(entry),
                           {"recipe", i18n::tr("{name} is not a name Quorvel gives a recipe file.",
                                               {{"name", file.filename().string()}})});
        } else {
            try {
                recipe = recipe::load_recipe(file.string());
                // Until the recipe loads, the slug stands in as the name, so a recipe that can't
                // be read is still identifiable.
                entry["name"] = recipe->name;
            } catch (const LoadError& error) {
                entry = failed(std::move(entry), {"recipe", error.what()});
            }
        }
        const fs::path folder = input / slug;
        if (!recipe) {
            // the entry already says why
        } else if (!fs::is_directory(folder, ec)) {
            entry["status"] = "skipped";
            entry["reason"] = "no_inputs";
            entry["message"] =
                i18n::tr("No folder named {slug} in the input folder.", {{"slug", slug}});
        } else if (time_stopped) {
            entry = failed(std::move(entry),
                           {"time_limit",
                            i18n::tr("not run: the time limit of the whole command was reached")});
        } else {
            std::optional<Inputs> inputs;
            try {
                inputs = find_inputs(folder);
            } catch (const LoadError& error) {
                entry = failed(std::move(entry), {"load", error.what()});
            } catch (const fs::filesystem_error& error) {
                entry = failed(std::move(entry),
                               {"load", i18n::tr("couldn't read the files: {detail}",
                                                 {{"detail", error.code().message()}})});
            }
            // Empty when the search failed, in which case the entry already carries its "load"
            // error.
            if (inputs) {
                entry = reconcile_entry(std::move(entry), *recipe, *inputs, out / slug,
                                        reconcile_one, time_stopped);
            }
        }
        // Every branch above has set a status by now, and its value doubles as the key in
        // `counts`. A new status would need its own counter initialised to 0 before the loop,
        // because `get` throws on a null value.
        const std::string status = entry["status"].get<std::string>();
        counts[status] = counts[status].get<int64_t>() + 1;
        Json event;
        event["event"] = "recipe";
        event["index"] = index;
        event["total"] = total;
        // The event takes a copy, since the entry itself is moved into the list on the next line.
        event["recipe"] = entry;
        entries.push_back(std::move(entry));
        emit(event);
    }

    Json run_all;
    run_all["input"] = input.string();
    run_all["out"] = out.string();
    run_all["counts"] = counts;
    run_all["recipes"] = std::move(entries);
    // Written before the summary event goes out, so whoever receives that event can open the file.
    // If writing throws, no summary event is emitted.
    write_summary(out, run_all);
    Json event;
    event["event"] = "summary";
    event["run_all"] = std::move(run_all);
    emit(event);
    // Skipped recipes don't affect the exit code; one failed recipe is enough for `some_failed`.
    return code(counts["failed"].get<int64_t>() > 0 ? Exit::some_failed : Exit::ok);
}

}  // namespace detail

// Builds the text line for one entry, such as "[2/5] name: ..." followed by the outcome. Any
// status other than ok or skipped is worded as a failure.
std::string describe(const Json& entry, int64_t index, int64_t total) {
    auto count = [&](const char* key) {
        auto it = entry.find(key);
        return i18n::num(it != entry.end() && it->is_number_integer() ? it->get<int64_t>() : 0);
    };
    // Built step by step: GCC 12 warns falsely (-Wrestrict) about one long concatenation.
    std::string line = "[";
    line += std::to_string(index);
    line += '/';
    line += std::to_string(total);
    line += "] ";
    line += entry.value("name", std::string());
    line += ": ";
    const std::string status = entry.value("status", std::string());
    if (status == "ok") {
        line += i18n::tr("done") + " - " +
                i18n::tr(
                    "{matched} matched, {different} different, {left_only} only in the left "
                    "file, {right_only} only in the right file",
                    {{"matched", count("matched")},
                     {"different", count("different")},
                     {"left_only", count("left_only")},
                     {"right_only", count("right_only")}});
        if (entry.value("similar_names", int64_t{0}) != 0) {
            line += i18n::tr(", {n} paired by similar name (check each)",
                             {{"n", count("similar_names")}});
        }
        // The gap is null when the summary had no bridge, and the phrase is then left out.
        if (auto gap = entry.find("gap"); gap != entry.end() && gap->is_string()) {
            line += i18n::tr(", gap {gap}", {{"gap", i18n::num(gap->get<std::string>(), 2)}});
        }
    } else if (status == "skipped") {
        line += i18n::tr("skipped") + " - " + entry.value("message", std::string());
    } else {
        std::string message;
        if (auto error = entry.find("error"); error != entry.end() && error->is_object()) {
            message = error->value("message", std::string());
        }
        line += i18n::tr("failed") + " - " + message;
    }
    return line;
}

std::string totals_line(const Json& counts, const std::string& out) {
    auto count = [&](const char* key) { return i18n::num(counts.value(key, int64_t{0})); };
    return i18n::tr(
        "{ok} done, {failed} failed, {skipped} skipped. Results and run-all-summary.json are in "
        "{out}",
        {{"ok", count("ok")},
         {"failed", count("failed")},
         {"skipped", count("skipped")},
         {"out", out}});
}

int run_all(const Args& args, const Connect& connect, const Emit& emit) {
    // Captures by reference, which holds because `detail::run_all` calls it before this function
    // returns.
    auto reconcile_one = [&](const recipe::Recipe& recipe, const detail::Inputs& inputs,
                             const fs::path& out) {
        // Comes before the connection is opened, so a recipe that makes it throw costs no
        // connection and is recorded as that recipe's failure.
        fx::check_files(recipe);
        // Its own connection, closed whatever happens, so one recipe's tables never meet
        // another's.
        command::OwnedConnection opened =
            connect(std::nullopt, command::input_bytes({inputs.left, inputs.right}));
        return run::reconcile_files(*opened.con, inputs.left, inputs.right, recipe, out,
                                    args.format, !args.no_bom)
            .summary;
    };
    return detail::run_all(args, reconcile_one, emit);
}

namespace {

// Chooses between JSON lines and plain text, and maps a FileSystemError from creating the output
// folder or writing the summary to `Exit::failed`. A LoadError, such as for an input that isn't a
// folder, is left to the caller.
int cmd_run_all(command::Context& ctx) {
    const Args args{.input = ctx.arg("INPUT_FOLDER"),
                    .out = ctx.get("--out").value_or("quorvel_all_out"),
                    .format = ctx.get("--format").value_or("csv"),
                    .no_bom = ctx.flag("--no-bom")};
    const bool json = ctx.json();
    auto emit = [&](const Json& event) {
        if (json) {
            // An indent of -1 keeps the whole event on one line, which the one-object-per-line
            // output depends on.
            std::cout << event.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n';
        } else if (event["event"] == "recipe") {
            std::cout << describe(event["recipe"], event["index"].get<int64_t>(),
                                  event["total"].get<int64_t>())
                      << '\n';
        } else {
            const Json& summary = event["run_all"];
            std::cout << totals_line(summary["counts"], summary["out"].get<std::string>()) << '\n';
        }
        // Flushed after each event so that progress shows at once even when the output goes to a
        // pipe.
        std::cout << std::flush;
    };
    try {
        return run_all(args, command::open_connection, emit);
    } catch (const FileSystemError& error) {
        command::print_error(i18n::tr("couldn't write {out}: {detail}",
                                      {{"out", args.out.string()}, {"detail", error.what()}}));
        return code(Exit::failed);
    }
}

// A namespace-scope object, so it is constructed without any explicit call. The defaults listed
// here repeat the fallbacks in `cmd_run_all`, so a change to one has to be made in both.
const command::Registration registration{{
    .name = "run-all",
    .help = "Run every saved recipe over a folder of files, one subfolder per recipe",
    .description = "Run every saved recipe at once: the files of the recipe saved as "
                   "{slug}.json are INPUT_FOLDER/{slug}/left.* and right.*; the results go "
                   "into OUT_FOLDER/{slug}/ and OUT_FOLDER/run-all-summary.json.",
    .positionals = {{.name = "INPUT_FOLDER", .help = "The folder with one subfolder per recipe"}},
    .options = {{.name = "--out",
                 .metavar = "OUT_FOLDER",
                 .help = "Results folder (default: quorvel_all_out)",
                 .default_value = "quorvel_all_out"},
                {.name = "--format",
                 .help = "Format of the result files (default: csv)",
                 .default_value = "csv",
                 .choices = {"csv", "xlsx", "parquet"}},
                {.name = "--no-bom",
                 .help = "Write CSV results without the UTF-8 byte-order mark",
                 .flag = true}},
    .reads_files = true,
    .json = true,
    .json_help = "One JSON object per line: a 'recipe' event as each finishes, then a 'summary'",
    .handler = cmd_run_all,
}};

}  // namespace

}  // namespace quorvel::runall
