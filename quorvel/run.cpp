/*
 * Turns typed reconciliation options into a validated recipe and, after a run, turns its JSON
 * summary into aligned text. On the way in, a comparison or name pair is split into two columns
 * and a suffix, and the suffix is read by the rule of its kind. On the way out, counts and exact
 * decimals are read leniently from the summary, formatted for the language in effect and padded by
 * character count. The two directions share no state. A suffix that can't be read raises
 * UsageError, while rules that span several options are left to the recipe's own validation at the
 * end.
 */
#include "run.h"

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "cli.h"
#include "decimal.h"
#include "errors.h"
#include "i18n.h"

namespace quorvel::run {

namespace {

// Strips spaces and the characters from tab to carriage return, whatever the locale. Text made
// only of blanks gives an empty string, because begin stops at end.
std::string trim(std::string_view s) {
    auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    size_t begin = 0, end = s.size();
    while (begin < end && space(s[begin])) ++begin;
    while (end > begin && space(s[end - 1])) --end;
    return std::string(s.substr(begin, end - begin));
}

// A number typed into a suffix, exactly as written; nullopt when it is none.
std::optional<Decimal> suffix_number(std::string_view text) {
    try {
        // Trimming here lets "1 %" through: the caller cuts the percent sign and passes "1 ",
        // which reads as 1.
        return Decimal::parse(trim(text));
    } catch (const std::overflow_error&) {
        // A number too large for Decimal counts as no number, so the user gets the caller's
        // message about the suffix instead of a stray exception.
        return std::nullopt;
    }
}

// "LEFT=RIGHT[:SUFFIX]" -> the two column names and the suffix as typed.
struct Spec {
    std::string left;
    std::string right;
    // Stays untrimmed so that a refusal can quote it as typed; the parsers trim a copy.
    std::string suffix;
};

// The suffix has to come off before the columns are paired, or "Net=Gross:0.05" would leave
// ":0.05" in the right column's name.
Spec column_spec(std::string_view value) {
    auto [columns, suffix] = cli::split_option(value);
    auto [left, right] = cli::pair(columns);
    return {left, right, suffix};
}

recipe::Compare amount_compare(const std::string& value) {
    Spec spec = column_spec(value);
    recipe::Compare compare{.left = spec.left, .right = spec.right, .type = "amount"};
    std::string suffix = trim(spec.suffix);
    // Without a suffix the recipe's default tolerance stands. Returning here also guarantees
    // back() a character to read.
    if (suffix.empty()) return compare;
    bool percent = suffix.back() == '%';
    auto number = suffix_number(percent ? std::string_view(suffix).substr(0, suffix.size() - 1)
                                        : std::string_view(suffix));
    if (!number) {
        throw UsageError(i18n::tr("Tolerance must be a number like :0.05 or :1%, not '{value}'",
                                  {{"value", spec.suffix}}));
    }
    if (percent) {
        // A percentage replaces the absolute default instead of joining it: ":1%" gives tolerance
        // 0 and tolerance_pct 1.
        compare.tolerance = Decimal(0, 0);
        compare.tolerance_pct = *number;
    } else {
        compare.tolerance = *number;
    }
    return compare;
}

recipe::Compare date_compare(const std::string& value) {
    Spec spec = column_spec(value);
    std::string days = trim(spec.suffix);
    std::transform(days.begin(), days.end(), days.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Only one d comes off, after lowercasing: " 3D " becomes "3", while "3dd" keeps a d and is
    // refused.
    if (!days.empty() && days.back() == 'd') days.pop_back();
    // An empty string passes all_of, so a missing suffix becomes 0 days. A minus sign is no digit
    // and is refused. The check also keeps letters away from stoll, and any 18 digits fit in
    // int64_t.
    bool digits =
        std::all_of(days.begin(), days.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!digits) {
        throw UsageError(
            i18n::tr("Date tolerance must be a whole number of days like :3d, not '{value}'",
                     {{"value", spec.suffix}}));
    }
    // More digits than fit are far beyond the recipe's bound, which then refuses them.
    int64_t tolerance = days.empty() ? 0 : days.size() > 18 ? INT64_MAX : std::stoll(days);
    return {.left = spec.left, .right = spec.right, .type = "date", .tolerance_days = tolerance};
}

recipe::Fuzzy fuzzy_pair(const std::string& value, bool any_amount) {
    Spec spec = column_spec(value);
    // The flag is stored inverted: a name pair requires the amount unless the caller asks for any
    // amount.
    recipe::Fuzzy fuzzy{.left = spec.left, .right = spec.right, .require_amount = !any_amount};
    if (!trim(spec.suffix).empty()) {
        auto number = suffix_number(spec.suffix);
        if (!number) {
            throw UsageError(
                i18n::tr("Name-match threshold must be a number like :88, not '{value}'",
                         {{"value", spec.suffix}}));
        }
        // Set only when a threshold was typed; a blank suffix keeps the recipe's default.
        fuzzy.threshold = recipe::to_double(*number);
    }
    return fuzzy;
}

// ---- the summary -----------------------------------------------------------------------

// Characters, not bytes: labels padded to a width must line up in every language.
size_t text_width(std::string_view text) {
    // UTF-8 continuation bytes start with the bits 10 and are skipped, so the two bytes of "ä"
    // count once.
    return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xc0) != 0x80;
    }));
}

using Rows = std::vector<std::pair<std::string, std::string>>;

// Both widths are minimums. The first pass widens the label column to the longest label; a number
// wider than its column is printed whole and sticks out to the right.
void print_table(const Rows& rows, size_t indent, size_t label_width, size_t number_width,
                 std::ostream& out) {
    for (const auto& [label, number] : rows) label_width = std::max(label_width, text_width(label));
    for (const auto& [label, number] : rows) {
        size_t pad_label = label_width - text_width(label);
        // Compared before subtracting, because an unsigned difference below zero would wrap to a
        // huge padding.
        size_t pad_number =
            number_width > text_width(number) ? number_width - text_width(number) : 0;
        out << std::string(indent, ' ') << label << std::string(pad_label, ' ') << ' '
            << std::string(pad_number, ' ') << number << '\n';
    }
}

// A missing, null or non-integer count reads as 0, so a partial summary still prints.
int64_t count_of(const Json& summary, const char* key) {
    auto it = summary.find(key);
    return it != summary.end() && it->is_number_integer() ? it->get<int64_t>() : 0;
}

// Null reads as empty text just like a missing field, which is how print_bridge sees that there is
// no currency.
std::string text_of(const Json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// An exact decimal of the bridge, written as a JSON string.
Decimal amount_of(const Json& bridge, const char* key) {
    // Amounts travel as text so that their digits never pass through a double. Text that is no
    // number counts as zero.
    auto parsed = Decimal::parse(text_of(bridge, key));
    return parsed ? *parsed : Decimal(0, 0);
}

void print_bridge(const Json& bridge, const std::string& left_label, const std::string& right_label,
                  std::ostream& out) {
    std::string columns = i18n::tr(
        "{left} vs {right}",
        {{"left", text_of(bridge, "left_column")}, {"right", text_of(bridge, "right_column")}});
    if (std::string currency = text_of(bridge, "currency"); !currency.empty()) {
        columns += i18n::tr(", in {currency}", {{"currency", currency}});
    }
    // The gap is taken from the exact totals and rounded only for display, so rounding each side
    // first can't shift it.
    Decimal left_total = amount_of(bridge, "left_total");
    Decimal right_total = amount_of(bridge, "right_total");
    out << "\n  "
        << i18n::tr("Totals ({col}): {left} {lt} − {right} {rt} = gap {gap}",
                    {{"col", columns},
                     {"left", left_label},
                     {"lt", i18n::num(left_total, 2)},
                     {"right", right_label},
                     {"rt", i18n::num(right_total, 2)},
                     {"gap", i18n::num(left_total - right_total, 2)}})
        << '\n';
    // The right-only total is negated so that the rows add up to left minus right: 12.00 + 600.25
    // - 112.00 = 500.25, the gap of 10,500.50 and 10,000.25.
    Rows rows{
        {i18n::tr("differences on matched rows"),
         i18n::num(amount_of(bridge, "differences_on_matched"), 2)},
        {i18n::tr("only in {label}", {{"label", left_label}}),
         i18n::num(amount_of(bridge, "left_only_total"), 2)},
        {i18n::tr("only in {label}", {{"label", right_label}}),
         i18n::num(-amount_of(bridge, "right_only_total"), 2)},
    };
    print_table(rows, 4, 28, 14, out);
}

}  // namespace

recipe::Recipe recipe_from_args(const command::Context& ctx) {
    recipe::Recipe r;
    // One rule serves all key pairs; it can't be set per pair.
    const std::string normalize = ctx.get("--key-normalize").value_or("alnum");
    for (const auto& value : ctx.all("--key")) {
        auto [left, right] = cli::pair(value);
        r.keys.push_back({.left = left, .right = right, .normalize = normalize});
    }
    // Comparisons are grouped by kind, amounts, then texts, then dates, whatever the order on the
    // command line. Text pairs and keys take no suffix, so they skip column_spec.
    for (const auto& value : ctx.all("--compare")) r.compare.push_back(amount_compare(value));
    for (const auto& value : ctx.all("--compare-text")) {
        auto [left, right] = cli::pair(value);
        r.compare.push_back({.left = left, .right = right, .type = "text"});
    }
    for (const auto& value : ctx.all("--compare-date")) r.compare.push_back(date_compare(value));
    if (auto fuzzy = ctx.get("--fuzzy")) {
        r.fuzzy = fuzzy_pair(*fuzzy, ctx.flag("--fuzzy-any-amount"));
    }
    r.name = ctx.get("--save").value_or("ad-hoc");
    r.left_label = ctx.get("--left-label").value_or("Left");
    r.right_label = ctx.get("--right-label").value_or("Right");
    r.sum_left = ctx.flag("--sum-left");
    r.sum_right = ctx.flag("--sum-right");
    r.decimal_left = ctx.get("--decimal-left").value_or("auto");
    r.decimal_right = ctx.get("--decimal-right").value_or("auto");
    r.dayfirst_left = ctx.get("--dayfirst-left").value_or("auto");
    r.dayfirst_right = ctx.get("--dayfirst-right").value_or("auto");
    // Must come last, since it judges fields together, such as the two labels or the need for a
    // key or name pair.
    r.validate();
    return r;
}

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
    // Shown only when such pairs exist, as they call for a manual check; the other counts print
    // even at 0.
    if (int64_t similar = count_of(s, "similar_names"); similar != 0) {
        rows.push_back({i18n::tr("paired by similar name (check each)"), i18n::num(similar)});
    }
    rows.push_back({i18n::tr("only in {label}", {{"label", left_label}}),
                    i18n::num(count_of(s, "left_only"))});
    rows.push_back({i18n::tr("only in {label}", {{"label", right_label}}),
                    i18n::num(count_of(s, "right_only"))});
    print_table(rows, 2, 18, 12, out);
    // A bridge that is absent or null is skipped, and the counts are followed directly by the
    // warnings.
    if (auto bridge = s.find("bridge"); bridge != s.end() && bridge->is_object()) {
        print_bridge(*bridge, left_label, right_label, out);
    }
    for (const auto& warning : run.warnings) out << "  ! " << warning << '\n';
    std::string files;
    for (const auto& file : run.files) files += (files.empty() ? "" : ", ") + file;
    out << '\n'
        << i18n::tr("Files in {out}/: {files}", {{"out", run.out}, {"files", files}}) << '\n';
}

}  // namespace quorvel::run
