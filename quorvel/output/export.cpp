/*
 * Writes the piles, review, summary and report of a reconciliation into a staging folder, then
 * hands the list of moves and removals to the staging code, which puts them in place. Warnings
 * found while the piles are written collect in the Results object, so the summary and the report
 * come after the piles. The piles are read through one borrowed connection, whose insertion-order
 * setting is changed for that time and put back. Time checks between the steps stop the work by
 * throwing, and the staging folder is then removed. The folder lock has to be held before the
 * earlier summary is read or anything is staged.
 */
#include "export.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "command_limits.h"
#include "decimal.h"
#include "engine.h"
#include "errors.h"
#include "export_formats.h"
#include "export_slices.h"
#include "i18n.h"
#include "progress.h"
#include "review.h"
#include "session.h"
#include "smallfile.h"
#include "staging.h"

namespace quorvel::exporter {

namespace fs = std::filesystem;

namespace {

// These double as the accepted `fmt` values and as file extensions in all_outputs(). In write_all
// any value other than "parquet" and "xlsx" ends up as CSV, so a new format needs its own branch
// there.
constexpr const char* FORMATS[] = {"csv", "xlsx", "parquet"};

// An earlier summary.json larger than this is no summary the engine wrote.
constexpr size_t MAX_EARLIER_SUMMARY = 64u << 20;

// Returned by reference, so that the setter assigns the same object check_deadline() reads; as a
// local static it exists from the first call on.
std::function<void()>& deadline_hook() {
    static std::function<void()> hook;
    return hook;
}

// For new files only: create_file refuses a name that is already taken.
void write_file(const fs::path& path, std::string_view content) {
    Fd fd = create_file(path);
    write_all_bytes(fd.get(), content.data(), content.size(), path);
    // Closing a written file can report a failed write (a full disk over NFS, say).
    if (fd.close() != 0) throw fs_error(path, errno);
}

// Takes the count from the summary when it is there as an integer, which saves running the view;
// anything else, a missing key or a fraction, is counted by a query.
int64_t pile_rows(Results& r, const std::string& pile, const std::string& view) {
    if (auto it = r.summary.find(pile); it != r.summary.end() && it->is_number_integer())
        return it->get<int64_t>();
    return std::stoll(r.con->scalar("SELECT count(*) FROM " + q(view)).value_or("0"));
}

std::string summary_text(const Results& r,
                         const nlohmann::ordered_map<std::string, std::string>& files,
                         const std::optional<Inputs>& inputs) {
    Json doc = Json::object();
    doc["recipe"] = r.recipe;
    doc["summary"] = r.summary;
    doc["warnings"] = r.warnings;
    Json listed = Json::object();
    for (const auto& [key, name] : files) listed[key] = name;
    doc["files"] = listed;
    if (inputs) {
        doc["inputs"] = {{"left", fs::absolute(inputs->left).string()},
                         {"right", fs::absolute(inputs->right).string()}};
    }
    return doc.dump(2, ' ', true, Json::error_handler_t::replace) + "\n";
}

// Unlike the summary, this keeps non-ASCII characters as UTF-8.
std::string review_text(const Json& review) {
    return review.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

// Checks each name any format could produce, not just those of this run, because a file left by an
// earlier run may be removed too: an input called matched.xlsx matters even when writing CSV.
void guard_inputs(const fs::path& out_dir, const std::optional<Inputs>& inputs) {
    if (!inputs) return;
    for (const fs::path& input : {inputs->left, inputs->right}) {
        for (const std::string& name : all_outputs()) {
            std::error_code ec;
            const fs::path candidate = out_dir / name;
            if (!fs::exists(candidate, ec) || !fs::exists(input, ec)) continue;
            // Compares the files themselves, not their paths, so a link or another spelling of the
            // same path is caught. A pair that cannot be compared counts as different.
            if (fs::equivalent(candidate, input, ec) && !ec) {
                throw LoadError(
                    i18n::tr("{file} is one of the files being reconciled, and a results file "
                             "has the same name. Choose another results folder.",
                             {{"file", input.filename().string()}}));
            }
        }
    }
}

// The files an earlier run listed in its summary.json; only these are ever removed.
std::vector<std::string> earlier_files(const fs::path& out_dir) {
    std::vector<std::string> names;
    try {
        Json doc =
            Json::parse(smallfile::read_small_text(out_dir / "summary.json", MAX_EARLIER_SUMMARY));
        const auto& known = all_outputs();
        if (!doc.is_object() || !doc.contains("files") || !doc["files"].is_object()) return names;
        for (const auto& [key, value] : doc["files"].items()) {
            if (!value.is_string()) continue;
            std::string name = value.get<std::string>();
            // The names come from a file anyone may have edited, and they end up in the list of
            // removals. An entry such as "../notes.txt" is not a known output and is dropped.
            if (std::find(known.begin(), known.end(), name) != known.end()) names.push_back(name);
        }
    } catch (const std::exception&) {
        // A summary that is missing or does not parse means that nothing is removed; names
        // gathered before the fault are dropped as well.
        names.clear();
    }
    return names;
}

fs::path results_folder(const fs::path& out_dir) {
    std::error_code ec;
    fs::create_directories(out_dir, ec);
    if (ec) throw FileSystemError(out_dir.string() + ": " + ec.message());
    if (!fs::is_directory(out_dir, ec)) throw fs_error(out_dir, ENOTDIR);
    return out_dir;
}

struct Staged {
    nlohmann::ordered_map<std::string, std::string> files;  // key -> file name
};

// The piles are views that end in their ORDER BY. The reconciliation lets DuckDB drop
// insertion order for speed, and then nothing promises that a COPY or a stream over such
// a view keeps the view's order once many threads share the work: the piles are written
// with it on, and the connection gets back what it had.
class KeepOrder {
  public:
    // The old value is read in the initialiser list, before the body overwrites it.
    explicit KeepOrder(Connection& con)
        : con_(con),
          was_(con.scalar("SELECT current_setting('preserve_insertion_order')").value_or("true")) {
        con_.exec("SET preserve_insertion_order = true");
    }
    // Destructors are noexcept, so an exception leaving this one would end the process, even
    // during the clean-up after another error.
    ~KeepOrder() {
        try {
            con_.exec("SET preserve_insertion_order = " +
                      std::string(was_ == "false" ? "false" : "true"));
        } catch (...) {
            // An interrupted connection refuses statements; the order matters no more then.
        }
    }
    KeepOrder(const KeepOrder&) = delete;
    KeepOrder& operator=(const KeepOrder&) = delete;

  private:
    Connection& con_;
    std::string was_;
};

Staged write_all(Results& r, const fs::path& staging, std::string_view fmt, bool bom,
                 const std::optional<Inputs>& inputs) {
    Staged staged;
    Connection& con = *r.con;
    // Declared before `finishing`, so it is destroyed after it and the setting changes back last.
    const KeepOrder keep_order(con);
    Finishing finishing;
    for (const auto& [pile, view] : r.tables) {
        check_deadline();
        progress::Phase writing("writing", con, pile);
        int64_t n = pile_rows(r, pile, view);
        std::string name;
        if (fmt == "parquet") {
            name = pile + ".parquet";
            write_parquet(con, view, staging / name);
        } else if (fmt == "xlsx" && n < load::EXCEL_MAX_ROWS) {
            name = pile + ".xlsx";
            int64_t cut = write_xlsx(con, view, pile, staging / name, staging, finishing);
            if (cut > 0) {
                r.warnings.push_back(i18n::tr(
                    "{n} cell(s) in '{pile}' were longer than Excel allows ({max} characters) "
                    "and were cut; the CSV or Parquet format keeps them whole.",
                    {{"n", i18n::num(cut)}, {"pile", pile}, {"max", i18n::num(EXCEL_MAX_CELL)}}));
            }
        } else {
            if (fmt == "xlsx") {
                r.warnings.push_back(
                    i18n::tr("'{pile}' has {n} rows — too many for Excel, written as CSV instead.",
                             {{"pile", pile}, {"n", i18n::num(n)}}));
            }
            name = pile + ".csv";
            if (auto sliced = r.slices.find(pile); sliced != r.slices.end()) {
                write_csv_slices(con, view, sliced->second, slice_count(con, n), staging / name,
                                 bom);
            } else {
                write_csv(con, view, staging / name, bom);
            }
        }
        // Records the name really used, which is a .csv for a pile too long for Excel.
        staged.files[pile] = name;
    }

    check_deadline();
    // Without a review builder review.json still gets written, as an empty object, while the
    // report is given a null pointer and so can tell the two apart.
    Json review = r.review ? r.review() : Json::object();
    check_deadline();
    write_file(staging / "review.json", review_text(review));

    // The summary lists this map, so its own name and the review's go in before its text is made.
    staged.files["summary"] = "summary.json";
    staged.files["review"] = "review.json";
    write_file(staging / "summary.json", summary_text(r, staged.files, inputs));
    write_file(staging / "report.html",
               render_report(r, REPORT_SAMPLE, r.review ? &review : nullptr));
    staged.files["report"] = "report.html";
    // write_xlsx was given `finishing` for work of its own; that must be over before the caller
    // starts moving files.
    finishing.wait_all();
    return staged;
}

// summary.json goes last: it is the index readers start from, so it never names a file
// that is not in place yet.
std::vector<std::string> move_order(const Staged& staged) {
    // Staged as matched.csv, summary.json, review.json, report.html, the files move as
    // matched.csv, review.json, report.html, summary.json.
    std::vector<std::string> names;
    for (const auto& [key, name] : staged.files)
        if (name != "summary.json") names.push_back(name);
    names.push_back("summary.json");
    return names;
}

// A folder in a file's place would stop the moves half-way; find it before any move.
void check_places(const fs::path& out_dir, const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        struct stat st {};
        // lstat looks at the name itself, so a link to a folder is not taken for a folder. A name
        // that does not exist yet passes too.
        if (::lstat((out_dir / name).c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            throw fs_error(out_dir / name, EISDIR);
    }
}

// Files an earlier run listed that this one does not write (a previous similar_names.csv
// when the recipe no longer has a name pair, matched.xlsx when the format is now CSV).
std::vector<std::string> left_over(const std::vector<std::string>& earlier, const Staged& staged) {
    // Compares file names, not keys: with matched.xlsx and review.json from before and matched.csv
    // and review.json staged, only matched.xlsx is left over, though both runs used the key
    // "matched".
    std::set<std::string> written;
    for (const auto& [key, name] : staged.files) written.insert(name);
    std::vector<std::string> out;
    for (const std::string& name : earlier)
        if (!written.contains(name)) out.push_back(name);
    return out;
}

SideView side_view(const engine::Side& side) {
    // Filled by position: reordering the string members of SideView would still compile and mix
    // them up.
    return {side.label, side.info.path.filename().string(), side.aggregated, side.prepared,
            side.unpaired};
}

}  // namespace

// Unqualified calls in this namespace reach this wrapper rather than limits::check_deadline(),
// which is what lets the hook see them.
void check_deadline() {
    limits::check_deadline();
    if (const auto& hook = deadline_hook()) hook();
}

FileSystemError fs_error(const fs::path& path, int err) {
    return FileSystemError(path.string() + ": " + std::strerror(err));
}

Fd create_file(const fs::path& path) {
    // O_EXCL makes the call fail when the name exists, even as a dangling link, so nothing is
    // overwritten. The umask narrows 0666, and O_CLOEXEC keeps the descriptor out of programs
    // started meanwhile.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) throw fs_error(path, errno);
    return Fd(fd);
}

void write_all_bytes(int fd, const char* data, size_t size, const fs::path& path) {
    // posix::write_all returns an errno value, with 0 for success.
    if (int err = posix::write_all(fd, std::string_view(data, size))) throw fs_error(path, err);
}

std::vector<Column> describe(Connection& con, const std::string& view) {
    // DuckDB answers with one row per column of the view: its name first, its type second.
    Result res = con.query("DESCRIBE SELECT * FROM " + q(view));
    std::vector<Column> columns;
    for (idx_t row = 0; row < res.row_count(); ++row)
        columns.push_back({res.text(0, row).value_or(""), res.text(1, row).value_or("")});
    return columns;
}

namespace detail {
void set_deadline_hook(std::function<void()> hook) {
    deadline_hook() = std::move(hook);
}
}  // namespace detail

const std::vector<std::string>& all_outputs() {
    // Built once, on the first call. The pile "matched" gives matched.csv, matched.xlsx and
    // matched.parquet. guard_inputs and earlier_files know only these names, so a file written
    // under another would be neither guarded nor cleared away later.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const char* pile : engine::PILES)
            for (const char* ext : FORMATS) out.push_back(std::string(pile) + "." + ext);
        out.insert(out.end(), {"summary.json", "review.json", "report.html"});
        return out;
    }();
    return names;
}

Written write_results(Results& r, const fs::path& out_dir, std::string_view fmt,
                      const std::optional<Inputs>& inputs, bool bom) {
    // Both argument checks come before the folder is created, so a wrong call leaves nothing on
    // disk.
    if (std::find(std::begin(FORMATS), std::end(FORMATS), fmt) == std::end(FORMATS))
        throw std::invalid_argument("unknown results format: " + std::string(fmt));
    if (!r.con) throw std::invalid_argument("results without a connection");

    const fs::path folder = results_folder(out_dir);
    // Another run into this folder finishes first; what a killed one left is settled.
    const staging::FolderLock lock(folder);
    staging::settle_unfinished(folder);
    guard_inputs(folder, inputs);
    // Read under the lock and after the settling, so it describes the folder this run really
    // starts from, and before the moves replace summary.json.
    const std::vector<std::string> earlier = earlier_files(folder);

    const staging::Journal journal(folder);
    const fs::path staging_dir = session::make_folder(staging::PREFIX, folder);
    Staged staged;
    try {
        staged = write_all(r, staging_dir, fmt, bom, inputs);
        // The last time check; from here on the limit is not looked at in this function.
        check_deadline();
        const std::vector<std::string> moves = move_order(staged);
        const std::vector<std::string> removals = left_over(earlier, staged);
        check_places(folder, moves);
        // The plan is recorded before finish() acts on it, with the same two lists. Recorded
        // afterwards, it could say nothing of a run killed among the moves.
        staging::record_complete(staging_dir, moves, removals);
        staging::finish(staging_dir, folder, moves, removals);
    } catch (const DuckError& e) {
        std::error_code ignored;
        // The error_code form does not throw for a failed removal, which would hide the error
        // being handled. It runs before raise_if_expired, which may leave by throwing.
        fs::remove_all(staging_dir, ignored);
        // A query interrupted at the deadline is the time limit, not a database failure.
        limits::raise_if_expired(e);
        throw;
    } catch (...) {
        std::error_code ignored;
        fs::remove_all(staging_dir, ignored);
        throw;
    }

    Written out;
    // Points at the final places, since the staged paths no longer hold the files.
    for (const auto& [key, name] : staged.files) out[key] = folder / name;
    return out;
}

Results from_reconciliation(const engine::Result& result) {
    Results r;
    r.con = result.con;
    r.recipe_name = result.recipe.name;
    r.recipe = result.recipe.to_dict();
    r.left = side_view(result.left);
    r.right = side_view(result.right);
    r.summary = result.summary;
    r.warnings = result.warnings;
    for (const auto& [pile, view] : result.tables) r.tables[pile] = view;
    for (const auto& [pile, slices] : result.slices) r.slices[pile] = {slices.macro, slices.keys};
    // Captures `result` by reference and is called only later, while writing, so the returned
    // Results must not outlive `result`.
    r.review = [&result] {
        progress::Phase reviewing("review", *result.con);
        return review::build(result);
    };
    return r;
}

Written write_results(engine::Result& result, const fs::path& out_dir, std::string_view fmt,
                      const std::optional<Inputs>& inputs, bool bom) {
    Results r = from_reconciliation(result);
    Written written = write_results(r, out_dir, fmt, inputs, bom);
    // `r.warnings` began as a copy of these, so replacing the list repeats none: two before and
    // one found while writing make three. When writing throws, `result.warnings` stays as it was.
    result.warnings = std::move(r.warnings);
    return written;
}

}  // namespace quorvel::exporter
