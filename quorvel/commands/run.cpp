/*
 * Reconciles two files for the run command and reports the outcome. cmd_run loads a saved recipe
 * or builds one from the options, then hands it to reconcile_step, which opens the connection and
 * has reconcile_files load, reconcile and write. The Reconciled result is printed as one JSON line
 * or as the text of print_summary, and the recipe is saved last, only after the reconciliation
 * succeeded. Lower steps throw; reconcile_step turns read, write and out-of-memory failures into
 * error lines and exit codes and lets the rest pass to the command line.
 */
#include "run.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "cli.h"
#include "command_limits.h"
#include "decimal.h"
#include "engine.h"
#include "errors.h"
#include "export.h"
#include "fx.h"
#include "i18n.h"
#include "isolate.h"
#include "load.h"
#include "review.h"
#include "text.h"

namespace quorvel::run {

namespace {

std::string trim(std::string_view s) {
    return std::string(text::trim(s, text::is_ascii_space));
}

// A number typed into a suffix, exactly as written; nullopt when it is none.
std::optional<Decimal> suffix_number(std::string_view text) {
    // A number too large for Decimal is reported like text that is no number, so the callers have
    // one refusal to handle.
    try {
        return Decimal::parse(trim(text));
    } catch (const std::overflow_error&) {
        return std::nullopt;
    }
}

// "LEFT=RIGHT[:SUFFIX]" -> the two column names and the suffix as typed.
struct Spec {
    std::string left;
    std::string right;
    // Kept untrimmed, because the error messages quote it back as it was typed. Each caller trims
    // its own copy before reading it.
    std::string suffix;
};

// The suffix is cut off first and only the rest is split into a pair: "Amount=Net:0.05" gives
// "Amount=Net" and "0.05", then "Amount" and "Net".
Spec column_spec(std::string_view value) {
    auto [columns, suffix] = cli::split_option(value);
    auto [left, right] = cli::pair(columns);
    return {left, right, suffix};
}

// Reads the suffix as an absolute tolerance, or as a percentage when it ends in '%'.
// "Amount=Net:0.05" sets tolerance to 0.05; "Total=Gross:1%" drops the sign and sets tolerance_pct
// to 1. With no suffix, or only spaces, both keep the defaults of recipe::Compare. A lone "%"
// leaves an empty number to parse.
recipe::Compare amount_compare(const std::string& value) {
    Spec spec = column_spec(value);
    recipe::Compare compare{
        .left = spec.left, .right = spec.right, .type = recipe::CompareType::amount};
    std::string suffix = trim(spec.suffix);
    if (suffix.empty()) return compare;
    bool percent = suffix.back() == '%';
    auto number = suffix_number(percent ? std::string_view(suffix).substr(0, suffix.size() - 1)
                                        : std::string_view(suffix));
    if (!number) {
        throw UsageError(i18n::tr("Tolerance must be a number like :0.05 or :1%, not '{value}'",
                                  {{"value", spec.suffix}}));
    }
    if (percent) {
        // A percentage replaces the absolute tolerance: it is set to zero here, so no default of
        // recipe::Compare stays in force beside it.
        compare.tolerance = Decimal(0, 0);
        compare.tolerance_pct = *number;
    } else {
        compare.tolerance = *number;
    }
    return compare;
}

// Accepts a day count with an optional 'd' in either case: ":3d", ":3D" and ":3" all give 3, and
// no suffix gives 0. Signs and decimal points are refused, since only the digits 0 to 9 may remain
// once the 'd' is gone.
recipe::Compare date_compare(const std::string& value) {
    Spec spec = column_spec(value);
    std::string days = trim(spec.suffix);
    std::transform(days.begin(), days.end(), days.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (!days.empty() && days.back() == 'd') days.pop_back();
    bool digits =
        std::all_of(days.begin(), days.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!digits) {
        throw UsageError(
            i18n::tr("Date tolerance must be a whole number of days like :3d, not '{value}'",
                     {{"value", spec.suffix}}));
    }
    // More digits than fit are far beyond the recipe's bound, which then refuses them.
    int64_t tolerance = days.empty() ? 0 : days.size() > 18 ? INT64_MAX : std::stoll(days);
    return {.left = spec.left,
            .right = spec.right,
            .type = recipe::CompareType::date,
            .tolerance_days = tolerance};
}

// A missing or blank suffix leaves the threshold at the default of recipe::Fuzzy;
// "Customer=Payee:88" sets it to 88. any_amount comes from --fuzzy-any-amount and is stored
// inverted, as require_amount.
recipe::Fuzzy fuzzy_pair(const std::string& value, bool any_amount) {
    Spec spec = column_spec(value);
    recipe::Fuzzy fuzzy{.left = spec.left, .right = spec.right, .require_amount = !any_amount};
    if (!trim(spec.suffix).empty()) {
        auto number = suffix_number(spec.suffix);
        if (!number) {
            throw UsageError(
                i18n::tr("Name-match threshold must be a number like :88, not '{value}'",
                         {{"value", spec.suffix}}));
        }
        fuzzy.threshold = recipe::to_double(*number);
    }
    return fuzzy;
}

// One side's currency conversion from --fx-{side} and its companions.
std::optional<recipe::Fx> fx_from_args(const command::Context& ctx, const std::string& side) {
    // The names are put together from side, so they must match the ones fx_option and run_options
    // declare. Later code picks the companions by position: 0 is the rates file, 1 the currency
    // column, 2 the date column.
    const std::string fx_option = "--fx-" + side;
    const std::string companions[] = {"--fx-rates-" + side, "--fx-currency-" + side,
                                      "--fx-date-" + side};
    // Without the main option there is no target currency. A companion given alone is therefore
    // refused, as ignoring it would compare unconverted amounts without a word.
    auto spec_text = ctx.get(fx_option);
    if (!spec_text) {
        for (const auto& flag : companions) {
            if (ctx.given(flag)) {
                throw UsageError(
                    i18n::tr("{flag} needs {fx} \"FROM->TO\" to say which currency to convert to",
                             {{"flag", flag}, {"fx", fx_option}}));
            }
        }
        return std::nullopt;
    }
    fx::Spec spec = fx::parse_spec(*spec_text);
    std::optional<std::string> rates_file;
    // The recipe may be saved and re-run from another folder.
    if (auto rates = ctx.get(companions[0])) {
        rates_file = std::filesystem::absolute(*rates).string();
    }
    // The companions stay nullopt when not given. Which combinations make sense is not decided
    // here; the recipe is validated as a whole at the end of recipe_from_args.
    return recipe::Fx{.to_currency = spec.to,
                      .from_currency = spec.from,
                      .rate = spec.rate,
                      .rates_file = rates_file,
                      .currency_column = ctx.get(companions[1]),
                      .date_column = ctx.get(companions[2])};
}

// ---- the summary -----------------------------------------------------------------------

// Characters, not bytes: labels padded to a width must line up in every language.
size_t text_width(std::string_view text) {
    // In UTF-8 every byte after a character's first has the form 10xxxxxx, so masking with 0xc0
    // gives 0x80 and the byte is skipped. "é" is the bytes 0xC3 0xA9: the first counts, the second
    // doesn't, and the width is 1. Combining marks and double-width characters still count as one
    // each.
    return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xc0) != 0x80;
    }));
}

struct Row {
    std::string label;
    std::string number;
    std::string note = {};  // after the number, when there is one
};
using Rows = std::vector<Row>;

// How many findings the printed summary names; report.html has them all.
constexpr size_t TOP_FINDINGS = 3;

// Labels are padded on the right and numbers on the left, so the numbers end in one column. Both
// widths are minimums: label_width grows to the widest label, and a number wider than number_width
// is printed in full and pushes its own row out.
void print_table(const Rows& rows, size_t indent, size_t label_width, size_t number_width,
                 std::ostream& out) {
    for (const Row& row : rows) label_width = std::max(label_width, text_width(row.label));
    for (const Row& row : rows) {
        size_t pad_label = label_width - text_width(row.label);
        // Compared before subtracting, because size_t is unsigned and a number wider than the
        // column would otherwise wrap to a huge padding.
        size_t pad_number =
            number_width > text_width(row.number) ? number_width - text_width(row.number) : 0;
        out << std::string(indent, ' ') << row.label << std::string(pad_label, ' ') << ' '
            << std::string(pad_number, ' ') << row.number;
        if (!row.note.empty()) out << "  " << row.note;
        out << '\n';
    }
}

// A missing key or a value that is not an integer reads as 0, so a summary without some count
// still prints.
int64_t count_of(const Json& summary, const char* key) {
    auto it = summary.find(key);
    return it != summary.end() && it->is_number_integer() ? it->get<int64_t>() : 0;
}

// Returns an empty string for a missing key or a value of another type. Callers use that emptiness
// to leave out optional parts such as the currency or a hint.
std::string text_of(const Json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// An exact decimal of the bridge, written as a JSON string.
Decimal amount_of(const Json& bridge, const char* key) {
    // Falls back to zero when the text can't be parsed, so a missing total prints as zero instead
    // of stopping the summary.
    auto parsed = Decimal::parse(text_of(bridge, key));
    return parsed ? *parsed : Decimal(0, 0);
}

// The bridge's table: what makes up the gap, each part with the one sign it adds to
// the gap and the side it makes higher.
Rows bridge_rows(const Json& bridge, const std::string& left_label,
                 const std::string& right_label) {
    const review::GapParts parts = review::gap_parts(bridge);
    // The wording of review::direction becomes the row's note, which print_table puts after the
    // number.
    const auto part = [&](std::string label, const Decimal& amount) {
        return Row{std::move(label), i18n::num(amount, 2),
                   review::direction(amount, left_label, right_label)};
    };
    return {
        part(i18n::tr("differences on matched rows"), parts.on_matched),
        part(i18n::tr("only in {label}", {{"label", left_label}}), parts.left_only),
        part(i18n::tr("only in {label}", {{"label", right_label}}), parts.right_only),
    };
}

// Returns at_least when no label is wider, so short labels still get a steady column. It measures
// with text_width, as print_table does; another measure would put the two out of step.
size_t widest_label(const Rows& rows, size_t at_least) {
    for (const Row& row : rows) at_least = std::max(at_least, text_width(row.label));
    return at_least;
}

// The verdict and the findings that explain most of the gap, with their hints.
void print_review(const Json& review, std::ostream& out) {
    // The review stays null when none was built while the results were written; then nothing is
    // printed, not even the blank line.
    if (!review.is_object()) return;
    out << '\n' << text_of(review, "verdict") << '\n';
    auto findings = review.find("findings");
    if (findings == review.end() || !findings->is_array()) return;
    size_t shown = 0;
    for (const Json& finding : *findings) {
        // Tested before printing and counted up afterwards: findings one to three see 0, 1 and 2,
        // and the fourth sees 3 and ends the loop. The findings are taken in the order the review
        // lists them, with no sorting here.
        if (shown++ == TOP_FINDINGS) break;
        std::string line = "  - " + text_of(finding, "title");
        // A finding whose amount can't be parsed still gets its line, with the title alone.
        if (auto amount = Decimal::parse(text_of(finding, "amount")))
            line += ": " + i18n::num(*amount, 2);
        out << line << '\n';
        auto patterns = finding.find("patterns");
        // Only the pattern lines are skipped; the finding itself is already printed.
        if (patterns == finding.end() || !patterns->is_array()) continue;
        for (const Json& pattern : *patterns) {
            out << "      " << text_of(pattern, "text");
            if (std::string hint = text_of(pattern, "hint"); !hint.empty()) out << ' ' << hint;
            out << '\n';
        }
    }
}

// Prints the line of totals and below it the table of parts. The widths come from print_summary,
// which has fitted them to the counts table above; computing them here again would break that
// alignment.
void print_bridge(const Json& bridge, const std::string& left_label, const std::string& right_label,
                  size_t label_width, size_t number_width, std::ostream& out) {
    std::string columns = i18n::tr(
        "{left} vs {right}",
        {{"left", text_of(bridge, "left_column")}, {"right", text_of(bridge, "right_column")}});
    if (std::string currency = text_of(bridge, "currency"); !currency.empty()) {
        columns += i18n::tr(", in {currency}", {{"currency", currency}});
    }
    Decimal left_total = amount_of(bridge, "left_total");
    Decimal right_total = amount_of(bridge, "right_total");
    // The gap on the totals line comes from the same gap_parts call that bridge_rows makes, so the
    // line and the rows below it rest on one calculation rather than on a second subtraction here.
    const review::GapParts parts = review::gap_parts(bridge);
    out << "\n  "
        << i18n::tr("Totals ({col}): {left} {lt} − {right} {rt} = gap {gap}",
                    {{"col", columns},
                     {"left", left_label},
                     {"lt", i18n::num(left_total, 2)},
                     {"right", right_label},
                     {"rt", i18n::num(right_total, 2)},
                     {"gap", i18n::num(parts.gap, 2)}})
        << '\n';
    print_table(bridge_rows(bridge, left_label, right_label), 4, label_width, number_width, out);
}

// ---- reconciling and writing -----------------------------------------------------------

double seconds_since(std::chrono::steady_clock::time_point start) {
    // steady_clock doesn't jump when the system time is changed, so a duration can't come out
    // negative.
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

// Turns the options into the same Recipe that a saved file would give, so the rest of the run
// needn't know where it came from. Throws UsageError for a suffix it can't read. The value_or
// fallbacks repeat the defaults declared in run_options and must be kept in step with them.
recipe::Recipe recipe_from_args(const command::Context& ctx) {
    recipe::Recipe r;
    // The parser takes only the rules' own names.
    const recipe::KeyRule normalize =
        *recipe::key_rule(ctx.get("--key-normalize").value_or("alnum"));
    for (const auto& value : ctx.all("--key")) {
        // The one --key-normalize rule applies to every pair; the options offer no way to set it
        // for a single key.
        auto [left, right] = cli::pair(value);
        r.keys.push_back({.left = left, .right = right, .normalize = normalize});
    }
    // The comparisons are grouped by kind: amounts, then texts, then dates, each group in the
    // order typed. "--compare-date A=B --compare C=D" therefore puts C=D first in the recipe.
    for (const auto& value : ctx.all("--compare")) r.compare.push_back(amount_compare(value));
    for (const auto& value : ctx.all("--compare-text")) {
        auto [left, right] = cli::pair(value);
        r.compare.push_back({.left = left, .right = right, .type = recipe::CompareType::text});
    }
    for (const auto& value : ctx.all("--compare-date")) r.compare.push_back(date_compare(value));
    // Without --fuzzy there is no name matching at all, and --fuzzy-any-amount has no effect.
    if (auto fuzzy = ctx.get("--fuzzy")) {
        r.fuzzy = fuzzy_pair(*fuzzy, ctx.flag("--fuzzy-any-amount"));
    }
    // The name given to --save is also the recipe's name. "ad-hoc" stands in for a run that saves
    // nothing, and the summary prints it.
    r.name = ctx.get("--save").value_or("ad-hoc");
    r.left_label = ctx.get("--left-label").value_or("Left");
    r.right_label = ctx.get("--right-label").value_or("Right");
    r.sum_left = ctx.flag("--sum-left");
    r.sum_right = ctx.flag("--sum-right");
    // As with the key rule, the parser takes only the settings' own names.
    r.decimal_left = *recipe::decimal_style(ctx.get("--decimal-left").value_or("auto"));
    r.decimal_right = *recipe::decimal_style(ctx.get("--decimal-right").value_or("auto"));
    r.dayfirst_left = *recipe::day_first(ctx.get("--dayfirst-left").value_or("auto"));
    r.dayfirst_right = *recipe::day_first(ctx.get("--dayfirst-right").value_or("auto"));
    r.fx_left = fx_from_args(ctx, "left");
    r.fx_right = fx_from_args(ctx, "right");
    // Comes last because it judges the finished recipe, including the conversions of both sides.
    // Nothing has been read or written yet, so a refusal costs no work.
    r.validate();
    return r;
}

// Prints from top to bottom: the heading with row counts and times, the counts table, the bridge
// if there is one, the review, the warnings and the files. It only formats what Printed holds and
// computes no results of its own.
void print_summary(const Printed& run, std::ostream& out) {
    const Json& s = run.summary;
    const std::string left_label = text_of(s, "left_label");
    const std::string right_label = text_of(s, "right_label");
    out << i18n::tr(
               "{name}: {l} {llabel} rows vs {r} {rlabel} rows (loaded in {load}s, total {total}s)",
               {{"name", run.name},
                {"l", i18n::num(count_of(s, "left_rows"))},
                {"llabel", left_label},
                {"r", i18n::num(count_of(s, "right_rows"))},
                {"rlabel", right_label},
                {"load", i18n::num(run.load_seconds, 1)},
                {"total", i18n::num(run.total_seconds, 1)}})
        << '\n';
    Rows rows{{i18n::tr("matched"), i18n::num(count_of(s, "matched"))},
              {i18n::tr("matched, different"), i18n::num(count_of(s, "different"))}};
    // Shown only when there are such pairs, unlike the other counts, which are printed even when
    // they are 0.
    if (int64_t similar = count_of(s, "similar_names"); similar != 0) {
        rows.push_back({i18n::tr("paired by similar name (check each)"), i18n::num(similar)});
    }
    rows.push_back({i18n::tr("only in {label}", {{"label", left_label}}),
                    i18n::num(count_of(s, "left_only"))});
    rows.push_back({i18n::tr("only in {label}", {{"label", right_label}}),
                    i18n::num(count_of(s, "right_only"))});
    // Both tables end their numbers in one column: the counts table (indent 2) and the
    // bridge's (indent 4) are padded to the wider of the two.
    auto bridge = s.find("bridge");
    // The bridge is optional in the summary. Without it the counts table is sized on its own and
    // the totals are left out.
    const bool bridged = bridge != s.end() && bridge->is_object();
    const size_t counts_label = widest_label(rows, 18);
    const size_t bridge_label =
        bridged ? widest_label(bridge_rows(*bridge, left_label, right_label), 28) : 0;
    // Finds the column where the numbers end: indent, label, one space and a minimum number width
    // of 12 or 14. With labels of 18 and 28 that is max(2+18+1+12, 4+28+1+14) = max(33, 47) = 47.
    // The counts then get a number width of 47-2-18-1 = 26 and the bridge 47-4-28-1 = 14. With no
    // bridge the end is 33 and the counts get 12. Neither subtraction can go below zero, since end
    // is at least each sum.
    const size_t end = std::max(2 + counts_label + 1 + 12, bridged ? 4 + bridge_label + 1 + 14 : 0);
    print_table(rows, 2, counts_label, end - 2 - counts_label - 1, out);
    if (bridged) {
        print_bridge(*bridge, left_label, right_label, bridge_label, end - 4 - bridge_label - 1,
                     out);
    }
    print_review(run.review, out);
    for (const auto& warning : run.warnings) out << "  ! " << warning << '\n';
    std::string files;
    for (const auto& file : run.files) files += (files.empty() ? "" : ", ") + file;
    out << '\n'
        << i18n::tr("Files in {out}/: {files}", {{"out", run.out}, {"files", files}}) << '\n';
    // The hint depends on report.html being among the files really written, so it never points to
    // a report this run didn't make.
    if (std::find(run.files.begin(), run.files.end(), "report.html") != run.files.end()) {
        const std::string report = (std::filesystem::path(run.out) / "report.html").string();
        out << i18n::tr("Open {report} to see the whole review.", {{"report", report}}) << '\n';
    }
}

// Loads both files, reconciles them and writes the results folder. With started, the reads are
// already under way and are only imported here; with nullptr this function loads the files itself.
// Failures while writing leave as WriteFailure, except for limit stops, so that the caller can
// tell them from failures while reading.
Reconciled reconcile_files(Connection& con, const std::filesystem::path& left,
                           const std::filesystem::path& right, const recipe::Recipe& recipe,
                           const std::filesystem::path& out, const std::string& format, bool bom,
                           isolate::PendingReads* started) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<load::TableInfo> loaded;
    if (started) {
        loaded = started->import(con);
    } else {
        // The table names are the same ones reconcile_step gives its PendingReads, so both routes
        // ask for the same tables.
        const std::vector<isolate::TableFile> files{{left, "left_raw"}, {right, "right_raw"}};
        loaded = isolate::load_tables(con, files);
    }
    // Position decides the side: the left file is listed first and must come back first. Swapping
    // them would swap the sides of the whole reconciliation.
    load::TableInfo left_info = std::move(loaded[0]), right_info = std::move(loaded[1]);
    Reconciled done;
    // Measured from the entry to this function. Reading that started workers did before then is
    // not in this figure, though it is in the total that cmd_run measures.
    done.load_seconds = seconds_since(start);
    // Checked between the stages, so that a run past its time limit stops before the next long
    // step begins.
    limits::check_time();
    // The loaded tables are the reconciliation's alone: it drops them once it is done
    // with them, which leaves their memory to the joined table and the results.
    engine::Result result = engine::reconcile(con, left_info, right_info, recipe, true);
    limits::check_time();
    exporter::Results results = exporter::from_reconciliation(result);
    // The review is built once, while the results are written; the summary printed
    // afterwards shows the same one.
    Json review;
    if (results.review) {
        // Wraps the builder so that its result is also kept in the local review. The capture
        // copies the old builder, because results.review is about to be overwritten by this very
        // lambda. review is captured by reference and must outlive write_results, which it does as
        // a local declared before the call.
        results.review = [build = results.review, &review] {
            review = build();
            return review;
        };
    }
    // An optional, because the value is made inside the try block but read after it.
    std::optional<exporter::Written> written;
    try {
        written.emplace(exporter::write_results(
            results, out, format,
            exporter::Inputs{std::filesystem::absolute(left), std::filesystem::absolute(right)},
            bom));
    } catch (const LimitStop&) {
        // Caught first so that a stop for a limit isn't wrapped as a WriteFailure by the
        // std::exception handler below.
        throw;
    } catch (const DuckError& error) {
        // A query cut off by the time limit can surface as a DuckError. This gets the chance to
        // throw the limit's own exception; if it returns, the failure is one of writing.
        limits::raise_if_expired(error);
        throw WriteFailure(failure_detail(error));
    } catch (const std::filesystem::filesystem_error& error) {
        // Takes the bare system message, because what() of a filesystem_error may also carry the
        // paths, and the caller's line names the folder already.
        throw WriteFailure(error.code().message());
    } catch (const std::exception& error) {
        throw WriteFailure(failure_detail(error));
    }
    done.summary = result.summary;
    done.review = std::move(review);
    done.warnings = results.warnings;
    // Only the file names are kept; the folder is printed once, in front of the list.
    for (const auto& [key, path] : *written) done.files.push_back(path.filename().string());
    return done;
}

std::optional<std::filesystem::path> save_recipe_or_report(const recipe::Recipe& recipe) {
    // Asked before saving, as the file of the old recipe is overwritten by it. This is a warning
    // only, and the save goes ahead.
    if (auto old = recipe::replaced_name(recipe)) {
        std::cerr << "warning: "
                  << i18n::tr(
                         "this replaces the saved recipe '{old}' (names that differ only in "
                         "capitals or punctuation share one file)",
                         {{"old", *old}})
                  << '\n';
    }
    // A LibraryError goes on to the caller as it is. Other failures become an error line and
    // nullopt, so that a finished reconciliation isn't reported as an exception because of its
    // recipe file.
    try {
        return recipe::save_recipe(recipe);
    } catch (const LibraryError&) {
        throw;
    } catch (const std::exception& error) {
        cli::debug_trace(std::current_exception());
        command::print_error(
            i18n::tr("couldn't save the recipe: {detail}", {{"detail", failure_detail(error)}}));
        return std::nullopt;
    }
}

namespace {

// The reconciliation step of `run`, with its failures turned into error lines.
int reconcile_step(command::Context& ctx, const recipe::Recipe& recipe, Reconciled& done) {
    const std::filesystem::path left = ctx.arg("LEFT"), right = ctx.arg("RIGHT");
    const std::string out = ctx.get("--out").value_or("quorvel_out");
    // Two nested blocks, because an exception thrown from a handler is not seen by the other
    // handlers of the same try. The inner one lets an expired time limit replace a DuckError; what
    // it throws, or the DuckError itself, can then still reach the outer handlers.
    try {
        try {
            // The workers read while the engine opens its database.
            isolate::PendingReads reads({{left, "left_raw"}, {right, "right_raw"}});
            // The first connect of the run, so the sizes of both files set the default memory
            // limit and the number of threads.
            Connection& con = ctx.connect(command::input_bytes({left, right}));
            done =
                reconcile_files(con, left, right, recipe, out, ctx.get("--format").value_or("csv"),
                                !ctx.flag("--no-bom"), &reads);
            return code(Exit::ok);
        } catch (const DuckError& error) {
            limits::raise_if_expired(error);
            throw;
        }
    } catch (const WriteFailure& error) {
        // Reading and writing are told apart by type: reconcile_files has already turned write
        // errors into WriteFailure, so a filesystem_error that arrives here comes from before the
        // writing. Write failures exit with failed, unreadable files with refused.
        cli::debug_trace(std::current_exception());
        command::print_error(i18n::tr("couldn't write results to {out}: {detail}",
                                      {{"out", out}, {"detail", error.what()}}));
        return code(Exit::failed);
    } catch (const FileSystemError& error) {
        command::print_error(
            i18n::tr("couldn't read the files: {detail}", {{"detail", failure_detail(error)}}));
        return code(Exit::refused);
    } catch (const std::filesystem::filesystem_error& error) {
        command::print_error(
            i18n::tr("couldn't read the files: {detail}", {{"detail", error.code().message()}}));
        return code(Exit::refused);
    } catch (const DuckError& error) {
        if (!error.out_of_memory()) throw;  // the command line reports database failures
        command::print_error(
            i18n::tr("ran out of memory. Close other programs, or give the database a smaller "
                     "limit with --memory-limit (it then uses the disk for the rest)."));
        return code(Exit::failed);
    } catch (const std::bad_alloc&) {
        // The program's own allocations can run out as well as the database's, which reports this
        // as a DuckError above. Both give the same advice and exit code.
        command::print_error(
            i18n::tr("ran out of memory. Close other programs, or give the database a smaller "
                     "limit with --memory-limit (it then uses the disk for the rest)."));
        return code(Exit::failed);
    }
}

int save_step(const recipe::Recipe& recipe) {
    const auto saved = save_recipe_or_report(recipe);
    if (!saved) return code(Exit::failed);
    std::cout << i18n::tr("Recipe saved: {path}  (next time: quorvel run L R --recipe \"{name}\")",
                          {{"path", saved->string()}, {"name", recipe.name}})
              << '\n';
    return code(Exit::ok);
}

// The order matters: settings are settled and checked first, then the files are reconciled, then
// the outcome is printed, and only then is the recipe saved. A failed reconciliation returns early
// and leaves the saved recipes untouched.
int cmd_run(command::Context& ctx) {
    const auto start = std::chrono::steady_clock::now();
    const bool named = ctx.given("--recipe");
    // A named recipe replaces the options that describe the reconciliation, so those are not even
    // parsed. --out, --format, --no-bom and --memory-limit still apply, as they are read from ctx
    // and not from the recipe.
    recipe::Recipe recipe =
        named ? recipe::load_recipe(*ctx.get("--recipe")) : recipe_from_args(ctx);
    const bool save = ctx.given("--save") && !named;
    // A name that gives no usable file is refused before any work is done.
    if (save) recipe::recipe_path(recipe.name);
    // Problems with the rates files are found here, before the much longer work of loading the two
    // inputs.
    try {
        fx::check_files(recipe);
    } catch (const LoadError& error) {
        std::cerr << "error: " << error.what() << '\n';
        return code(Exit::refused);
    }
    Reconciled done;
    // Any code but 0 ends the run at once: the error line is already printed and done holds no
    // result to show.
    if (int code = reconcile_step(ctx, recipe, done); code != 0) return code;
    if (ctx.json()) {
        nlohmann::ordered_json event;
        event["event"] = "summary";
        event["out"] = ctx.get("--out").value_or("quorvel_out");
        event["summary"] = done.summary;
        event["files"] = done.files;
        event["warnings"] = done.warnings;
        // An indent of -1 keeps the event on one line, as readers of one object per line need. The
        // replace handler puts U+FFFD where text isn't valid UTF-8; the default handler would
        // throw after the results were written.
        std::cout << event.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n'
                  << std::flush;
        return save ? save_step(recipe) : 0;
    }
    print_summary({.name = recipe.name,
                   .summary = done.summary,
                   .warnings = done.warnings,
                   .load_seconds = done.load_seconds,
                   .total_seconds = seconds_since(start),
                   .out = ctx.get("--out").value_or("quorvel_out"),
                   .files = done.files,
                   .review = done.review},
                  std::cout);
    // The exit code is that of the save when one was asked for: a recipe that can't be saved makes
    // the command fail, although the results folder is complete.
    return save ? save_step(recipe) : 0;
}

// Has no default value, because fx_from_args takes a missing value to mean that this side needs no
// conversion.
command::Option fx_option(const std::string& side) {
    return {.name = "--fx-" + side,
            .metavar = "[FROM]->TO[=RATE]",
            .help = "Convert the " + side +
                    " file's amounts before comparing. A fixed rate: \"EUR->USD=1.0870\". Rates "
                    "by date: \"EUR->USD\" with --fx-rates-" +
                    side + ". Per-row currency: \"*->USD\" with --fx-currency-" + side +
                    ". The other file is taken to be in that currency already"};
}

// Lists the options in the order they are declared to the command line. The names are the keys
// that recipe_from_args, reconcile_step and cmd_run look up, so a renamed option must be changed
// there too.
std::vector<command::Option> run_options() {
    std::vector<command::Option> options{
        {.name = "--recipe",
         .metavar = "NAME",
         .help = "Use a saved recipe (a name or the path of a recipe file); the options that "
                 "describe the reconciliation, and --save, are then ignored"},
        {.name = "--key",
         .metavar = "LEFTCOL=RIGHTCOL",
         .help = "Column pair that identifies a row (repeatable); one name stands for both sides",
         .repeatable = true},
        {.name = "--key-normalize",
         .help = "How key values are compared (default: alnum)",
         .default_value = "alnum",
         .choices = {"exact", "alnum", "digits", "alnum_nozero"}},
        {.name = "--compare",
         .metavar = "LEFTCOL=RIGHTCOL[:TOL or :PCT%]",
         .help = "Amount columns to compare, e.g. Amount=Net:0.05 or Total=Gross:1%",
         .repeatable = true},
        {.name = "--compare-text",
         .metavar = "LEFTCOL=RIGHTCOL",
         .help = "Text columns to compare as text",
         .repeatable = true},
        {.name = "--compare-date",
         .metavar = "LEFTCOL=RIGHTCOL[:Nd]",
         .help = "Date columns to compare, with a tolerance in days, e.g. \"Order "
                 "Date=Buchungsdatum:3d\"",
         .repeatable = true},
        {.name = "--fuzzy",
         .metavar = "LEFTCOL=RIGHTCOL[:THRESHOLD]",
         .help = "Pair leftovers by similar names, e.g. Customer=Payee:88. A name pairing is a "
                 "guess, never a match: such pairs get their own pile (check each) and are not "
                 "paired when the names differ in a number"},
        {.name = "--fuzzy-any-amount", .help = "Name-match even if amounts differ", .flag = true},
        {.name = "--sum-left", .help = "Combine left rows that share a key", .flag = true},
        {.name = "--sum-right", .help = "Combine right rows that share a key", .flag = true},
    };
    // One pass per side, giving --decimal-left and --decimal-right. The choices are what allows
    // recipe_from_args to dereference the parsed style unchecked; a choice added here must be
    // known to recipe::decimal_style as well.
    for (const std::string side : {"left", "right"}) {
        options.push_back(
            {.name = "--decimal-" + side,
             .help = "How the " + side + " file writes decimals in amounts (default: auto)",
             .default_value = "auto",
             .choices = {"auto", "dot", "comma"}});
    }
    // The same bond holds here between the choices and recipe::day_first.
    for (const std::string side : {"left", "right"}) {
        options.push_back({.name = "--dayfirst-" + side,
                           .help = "Read ambiguous dates like 03/04/2024 in the " + side +
                                   " file day-first (yes) or month-first (no)",
                           .default_value = "auto",
                           .choices = {"auto", "yes", "no"}});
    }
    for (const std::string side : {"left", "right"}) {
        options.push_back(fx_option(side));
        options.push_back({.name = "--fx-rates-" + side,
                           .metavar = "FILE",
                           .help = "CSV with columns date,from,to,rate: the latest rate on or "
                                   "before each row's date is used"});
        options.push_back({.name = "--fx-currency-" + side,
                           .metavar = "COLUMN",
                           .help = "Column holding each row's currency (e.g. Currency=EUR) for "
                                   "mixed-currency files"});
        options.push_back({.name = "--fx-date-" + side,
                           .metavar = "COLUMN",
                           .help = "Column whose date picks the rate (default: this side's "
                                   "--compare-date column)"});
    }
    // --memory-limit has no default value on purpose: open_connection sizes the limit from the
    // input files only when get returns nullopt. --save has none either, and cmd_run asks whether
    // it was given.
    std::vector<command::Option> rest{
        {.name = "--left-label",
         .metavar = "TEXT",
         .help = "Name of the left file in messages and result headers (default: Left)",
         .default_value = "Left"},
        {.name = "--right-label",
         .metavar = "TEXT",
         .help = "Name of the right file in messages and result headers (default: Right)",
         .default_value = "Right"},
        {.name = "--memory-limit",
         .metavar = "SIZE",
         .help = "The database's memory cap, e.g. 2GB; beyond it the rest goes to the disk "
                 "(default: about 4x the input files, at most 40% of RAM)"},
        {.name = "--format",
         .help = "Format of the result files (default: csv)",
         .default_value = "csv",
         .choices = {"csv", "xlsx", "parquet"}},
        {.name = "--no-bom",
         .help = "Write CSV results without the UTF-8 byte-order mark. The mark is what makes "
                 "Excel on Windows read accents correctly; leave it out only for a tool that "
                 "treats it as part of the first column name",
         .flag = true},
        {.name = "--out",
         .metavar = "FOLDER",
         .help = "Results folder (default: quorvel_out)",
         .default_value = "quorvel_out"},
        {.name = "--save", .metavar = "NAME", .help = "Save these settings as a reusable recipe"},
    };
    options.insert(options.end(), rest.begin(), rest.end());
    return options;
}

// Built during static initialisation, so run_options runs before main and must not depend on
// static objects of other files being ready. It stands last because it uses cmd_run and
// run_options from above.
const command::Registration registration{{
    .name = "run",
    .help = "Reconcile two files and write the results folder",
    .epilog = "Column names that contain ':' or '=' (or a backslash): write a backslash before "
              "the character, e.g. --key 'Ref\\=No=Reference' or --compare "
              "'Total\\:EUR=Gross:0.05'. \\= is a literal '=', \\: a literal ':', \\\\ a literal "
              "backslash. Pass values as --option=value when they could start with '-' "
              "(--left-label=-foo).",
    .positionals = {{.name = "LEFT", .help = "The reference file"},
                    {.name = "RIGHT", .help = "The file to check against it"}},
    .options = run_options(),
    .reads_files = true,
    .json = true,
    .json_help = "One JSON object per line: 'progress' events as the work goes on, then the "
                 "'summary'",
    .handler = cmd_run,
}};

}  // namespace

}  // namespace quorvel::run
