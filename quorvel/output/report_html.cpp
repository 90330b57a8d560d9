// report.html: one self-contained page that runs no script and loads nothing.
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

#include "decimal.h"
#include "engine.h"
#include "errors.h"
#include "export_formats.h"
#include "i18n.h"
#include "recipe.h"
#include "review.h"

namespace quorvel::exporter {

namespace fs = std::filesystem;

namespace {

namespace report {

// Builds the reconciliation report as one HTML string from a Results and, when there is one, a
// review in JSON. render_report runs the card writers in page order, and they append to one shared
// stream: head opens the body and main elements, and render_report closes them at the end. The
// cards above the piles read the summary and the review through small lookups that turn a missing
// or mistyped field into an empty value. The pile cards query the database through r.con, so the
// connection and the views named in r.tables must still exist while the page is built. Text from
// data, recipe or translation goes through esc where it is written, and the helpers return it
// unescaped.
constexpr const char* POLICY =
    "default-src 'none'; style-src 'unsafe-inline'; base-uri 'none'; form-action 'none'";

// Colours never rely on red against green: matched is blue, different amber, one side
// magenta.
constexpr const char* STYLE =
    R"css(:root{--bg:#F7F7F2;--card:#fff;--ink:#16202A;--muted:#56616C;--line:#D9D9CE;--ok:#0A6EA8;--warn:#A35400;--bad:#A63D82}
@media (prefers-color-scheme: dark){:root{--bg:#12171C;--card:#1A2128;--ink:#ECE8DF;--muted:#9AA5B1;--line:#2E3741;--ok:#5BB3E6;--warn:#F0B04A;--bad:#E58CC0}}
body{margin:0;background:var(--bg);color:var(--ink);font:15px/1.5 "IBM Plex Sans","Segoe UI",system-ui,sans-serif}
.verdict{font-size:21px;font-weight:700;margin:0 0 10px;line-height:1.3}
.findings{list-style:none;margin:0;padding:0;display:grid;gap:8px}
.f{border:1px solid var(--line);border-left:4px solid var(--muted);border-radius:6px;padding:8px 12px}
.f.warn{border-left-color:var(--warn)}
.f.bad{border-left-color:var(--bad)}
.fh{display:flex;justify-content:space-between;gap:16px;flex-wrap:wrap}
.f ul{margin:4px 0 0;padding-left:18px}
.amt{font-variant-numeric:tabular-nums;font-weight:600;white-space:nowrap}
main{max-width:1100px;margin:0 auto;padding:16px}
.card{background:var(--card);border:1px solid var(--line);border-radius:10px;padding:16px;margin-bottom:16px}
.grid{display:grid;grid-template-columns:repeat(auto-fit,minmax(180px,1fr));gap:12px}
.n{font-size:28px;font-weight:700}
.ok{color:var(--ok)}
.warn{color:var(--warn)}
.bad{color:var(--bad)}
.muted{color:var(--muted)}
table{border-collapse:collapse;width:100%;font-size:13px}
th,td{text-align:left;padding:6px;border-bottom:1px solid var(--line);white-space:nowrap}
td.num{text-align:right;font-variant-numeric:tabular-nums}
.wrap{overflow-x:auto}
h1.title{margin:0 0 4px;font-size:20px}
table.bridge td:first-child{white-space:normal}
)css";

// HTML-escaped text; control characters and U+FFFE/U+FFFF, which no HTML or XML text
// may hold, are left out so that a stray byte in the data cannot spoil the page.
std::string esc(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Dropped before any escaping. Tab, line feed and carriage return pass this test, and so
        // do the bytes from 0x80 up, so multi-byte characters are copied unchanged.
        if (xml_forbidden(static_cast<unsigned char>(c))) continue;
        if (xml_forbidden_nonchar(text, i)) {
            // The character is three bytes long: two are skipped here and the third by the loop's
            // own step.
            i += 2;
            continue;
        }
        // Both kinds of quote are escaped as well, so the result can stand inside an attribute
        // value and not only between tags; head relies on this for the language and the policy.
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// An amount for people: two decimals in the active language, an en dash for none.
std::string money(const std::optional<std::string>& value) {
    // No amount is shown differently from an amount of zero, which is formatted as a number.
    if (!value) return "\u2013";
    return i18n::num(std::string_view(*value), 2);
}

// Brings a JSON value to decimal text, or to nothing when it is neither a string nor a number. A
// string is passed on as it is, without a check that it reads as a number, so a caller that
// calculates with it has to parse it, as gap_of does.
std::optional<std::string> amount_of(const Json& value) {
    if (value.is_string()) return value.get<std::string>();
    // Comes before the general number test, which integers pass too: an integer is written out
    // directly and never goes through a double.
    if (value.is_number_integer()) return std::to_string(value.get<int64_t>());
    if (value.is_number()) {
        // A double without an exact decimal falls through to no amount, rather than being shown
        // with an invented rounding.
        if (auto exact = recipe::exact_decimal(value.get<double>())) return exact->to_string();
    }
    return std::nullopt;
}

// The key is looked for first because operator[] on a const object requires it to be there. An
// absent key and an unusable value both come back as no amount.
std::optional<std::string> amount_at(const Json& object, const char* key) {
    if (!object.is_object() || !object.contains(key)) return std::nullopt;
    return amount_of(object[key]);
}

// Gives an empty string for a missing key, a value that is not a string or a parent that is not an
// object. Callers use that emptiness to leave out optional parts such as hints and the currency.
std::string text_at(const Json& object, const char* key) {
    if (!object.is_object() || !object.contains(key) || !object[key].is_string()) return "";
    return object[key].get<std::string>();
}

// Anything but an integer counts as 0, a floating-point 5.0 included. render_report leaves out a
// pile whose count is 0, so a missing count hides that pile's card.
int64_t count_at(const Json& object, const std::string& key) {
    if (!object.is_object() || !object.contains(key) || !object[key].is_number_integer()) return 0;
    return object[key].get<int64_t>();
}

// Plain text, not yet escaped: title_card escapes the whole phrase, the translated words included.
std::string rows_text(int64_t n) {
    return i18n::tr("{n} rows", {{"n", i18n::num(n)}});
}

void head(std::ostringstream& html, const Results& r) {
    // STYLE is the one piece written without esc: a style element's content is not decoded for
    // entities, so the escaped quotes around its font names would break the rule. The policy is an
    // attribute, where the browser turns the entities back into quotes. Its 'unsafe-inline' for
    // styles is what lets this inline sheet apply.
    html << "<!doctype html><html lang=\"" << esc(i18n::lang()) << "\"><head>"
         << "<meta charset=\"utf-8\" />"
         << "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\" />"
         << "<meta http-equiv=\"Content-Security-Policy\" content=\"" << esc(POLICY) << "\" />"
         << "<title>" << esc(i18n::tr("Reconciliation")) << " \u00b7 " << esc(r.recipe_name)
         << "</title><style>" << STYLE << "</style></head><body><main>\n";
}

void title_card(std::ostringstream& html, const Results& r) {
    // Labels, file names and the recipe's name are each escaped on their own, while the markup
    // between them is literal. A row count missing from the summary shows as 0 rows.
    html << "<div class=\"card\"><h1 class=\"title\">" << esc(r.recipe_name) << "</h1>"
         << "<div class=\"muted\">" << esc(r.left.label) << ": " << esc(r.left.file_name) << " ("
         << esc(rows_text(count_at(r.summary, "left_rows"))) << ") \u00b7 " << esc(r.right.label)
         << ": " << esc(r.right.file_name) << " ("
         << esc(rows_text(count_at(r.summary, "right_rows"))) << ")</div></div>\n";
}

// Writes the verdict first, then a single list holding the findings, the notes and the remainder
// in that order. Every part is optional, and a missing verdict leaves its paragraph empty.
void review_card(std::ostringstream& html, const Json& review) {
    html << "<div class=\"card review\"><p class=\"verdict\">" << esc(text_at(review, "verdict"))
         << "</p>";
    // Stands in for a missing list. It has to be a named object that outlives the two references
    // below; as both branches of each conditional are const Json objects, the references bind
    // without copying a list.
    const Json empty = Json::array();
    const Json& findings =
        review.contains("findings") && review["findings"].is_array() ? review["findings"] : empty;
    const Json& notes =
        review.contains("notes") && review["notes"].is_array() ? review["notes"] : empty;
    const bool remainder = review.contains("remainder") && review["remainder"].is_object();
    // With nothing to list, the card is closed here, so that no empty list follows the verdict.
    if (findings.empty() && notes.empty() && !remainder) {
        html << "</div>\n";
        return;
    }
    html << "<ul class=\"findings\">";
    for (const Json& finding : findings) {
        const std::string pile = text_at(finding, "pile");
        // Each tone starts with a space because it is appended to the class "f". The colours agree
        // with count_cards: amber for paired rows to look at, magenta for rows on one side only. A
        // finding of any other pile keeps the muted border.
        const char* tone = pile == "different" || pile == "similar_names" ? " warn"
                           : pile == "left_only" || pile == "right_only"  ? " bad"
                                                                          : "";
        html << "<li class=\"f" << tone << "\"><div class=\"fh\"><b>"
             << esc(text_at(finding, "title")) << "</b>";
        // A finding without an amount gets no amount element at all, where money alone would have
        // put an en dash.
        if (auto amount = amount_at(finding, "amount"))
            html << "<span class=\"amt\">" << esc(money(amount)) << "</span>";
        html << "</div>";
        // The inner list is opened only when there is at least one pattern to put in it.
        if (finding.contains("patterns") && finding["patterns"].is_array() &&
            !finding["patterns"].empty()) {
            html << "<ul>";
            for (const Json& pattern : finding["patterns"]) {
                html << "<li>" << esc(text_at(pattern, "text"));
                if (std::string hint = text_at(pattern, "hint"); !hint.empty())
                    html << " <span class=\"muted\">" << esc(hint) << "</span>";
                html << "</li>";
            }
            html << "</ul>";
        }
        html << "</li>";
    }
    // Notes carry no tone and no amount. Their hint goes on a line of its own, while a pattern's
    // hint continues the pattern's line.
    for (const Json& note : notes) {
        html << "<li class=\"f\"><div class=\"fh\">" << esc(text_at(note, "text")) << "</div>";
        if (std::string hint = text_at(note, "hint"); !hint.empty())
            html << "<div class=\"muted\">" << esc(hint) << "</div>";
        html << "</li>";
    }
    if (remainder)
        html << "<li class=\"f\"><div class=\"fh\">" << esc(text_at(review["remainder"], "text"))
             << "</div></li>";
    html << "</ul></div>\n";
}

void count_cards(std::ostringstream& html, const Results& r) {
    // The summary's count for this pile is used only when the pile has a table. Without one the
    // card still appears and shows 0, so the grid keeps the same five cards.
    const bool name_pair = r.tables.find("similar_names") != r.tables.end();
    // Labels are translated here but escaped only in the loop below, since two of them contain a
    // side's label. The tone is a class of the style sheet and colours the number, not the words.
    const struct {
        std::string label;
        int64_t n;
        const char* tone;
    } cards[] = {
        {i18n::tr("Matched"), count_at(r.summary, "matched"), "ok"},
        {i18n::tr("Matched but different"), count_at(r.summary, "different"), "warn"},
        {i18n::tr("Paired by similar name, check each"),
         name_pair ? count_at(r.summary, "similar_names") : 0, "warn"},
        {i18n::tr("Only in {label}", {{"label", r.left.label}}), count_at(r.summary, "left_only"),
         "bad"},
        {i18n::tr("Only in {label}", {{"label", r.right.label}}), count_at(r.summary, "right_only"),
         "bad"},
    };
    html << "<div class=\"grid\">";
    for (const auto& card : cards)
        html << "<div class=\"card\"><div class=\"n " << card.tone << "\">"
             << esc(i18n::num(card.n)) << "</div><div>" << esc(card.label) << "</div></div>";
    html << "</div>\n";
}

void notes_card(std::ostringstream& html, const Results& r) {
    if (r.warnings.empty()) return;
    html << "<div class=\"card\"><b>" << esc(i18n::tr("Notes")) << "</b><ul>";
    for (const std::string& warning : r.warnings) html << "<li>" << esc(warning) << "</li>";
    html << "</ul></div>\n";
}

std::optional<std::string> gap_of(const Json& bridge) {
    auto left = amount_at(bridge, "left_total");
    auto right = amount_at(bridge, "right_total");
    if (!left || !right) return std::nullopt;
    // A failure in parsing or subtracting ends as no gap as well, so that one bad total costs the
    // page a figure and not the whole report.
    try {
        auto a = Decimal::parse(*left);
        auto b = Decimal::parse(*right);
        if (a && b) return (*a - *b).to_string();
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

void bridge_card(std::ostringstream& html, const Results& r) {
    // The card depends on the summary having a bridge object; the conversion note further down
    // belongs to the card and goes with it.
    if (!r.summary.contains("bridge") || !r.summary["bridge"].is_object()) return;
    const Json& bridge = r.summary["bridge"];
    html << "<div class=\"card\"><b>" << esc(i18n::tr("Why the totals differ")) << "</b> "
         << "<span class=\"muted\">("
         << esc(i18n::tr("{left} vs {right}", {{"left", text_at(bridge, "left_column")},
                                               {"right", text_at(bridge, "right_column")}}));
    if (std::string currency = text_at(bridge, "currency"); !currency.empty())
        html << esc(i18n::tr(", in {currency}", {{"currency", currency}}));
    html << ")</span><table class=\"bridge\">";
    // Each part of the gap shows with the one sign it adds to left - right, and a word
    // says which side it makes higher, so a negative part never reads as a double minus.
    const auto row = [&](const std::string& label, const std::string& amount, bool bold,
                         const std::string& way) {
        // Takes plain text and escapes all three cells itself, so callers must not escape
        // beforehand. Bold covers the label and the amount but not the direction.
        html << "<tr><td>" << (bold ? "<b>" : "") << esc(label) << (bold ? "</b>" : "")
             << "</td><td class=\"num\">" << (bold ? "<b>" : "") << esc(amount)
             << (bold ? "</b>" : "") << "</td><td class=\"muted\">" << esc(way) << "</td></tr>";
    };
    // The parts come from the review's own breakdown, while the two totals and the gap's figure
    // are read from the bridge's totals. Only the direction beside the gap is taken from
    // parts.gap.
    const review::GapParts parts = review::gap_parts(bridge);
    const auto part = [&](const std::string& label, const Decimal& amount) {
        row(label, i18n::num(amount, 2), false,
            review::direction(amount, r.left.label, r.right.label));
    };
    // The totals are given no direction: only the gap and its parts push the difference one way or
    // the other.
    row(i18n::tr("{label} total", {{"label", r.left.label}}),
        money(amount_at(bridge, "left_total")), false, "");
    row(i18n::tr("{label} total", {{"label", r.right.label}}),
        money(amount_at(bridge, "right_total")), false, "");
    const std::optional<std::string> gap = gap_of(bridge);
    // When gap_of finds no gap, the amount is an en dash and the direction stays empty, so that no
    // side is called higher without a figure beside it.
    row(i18n::tr("Gap"), money(gap), true,
        gap ? review::direction(parts.gap, r.left.label, r.right.label) : "");
    part(i18n::tr("\u2026 from differences on matched rows"), parts.on_matched);
    part(i18n::tr("\u2026 from rows only in {label}", {{"label", r.left.label}}), parts.left_only);
    part(i18n::tr("\u2026 from rows only in {label}", {{"label", r.right.label}}),
         parts.right_only);
    html << "</table>";
    if (r.summary.contains("fx") && r.summary["fx"].is_object()) {
        const Json& fx = r.summary["fx"];
        std::string how;
        // Collects the sides that were converted, left before right, with a separator only between
        // two. With labels Bank and Ledger the text is "Bank: ..." for one side and "Bank: ...;
        // Ledger: ..." for both.
        for (const auto& [key, side] : {std::pair{"left", &r.left}, std::pair{"right", &r.right}}) {
            if (!fx.contains(key) || !fx[key].is_object()) continue;
            if (!how.empty()) how += "; ";
            how += side->label + ": " + text_at(fx[key], "conversion");
        }
        const std::string currency = text_at(fx, "currency");
        html << "<p class=\"muted\">"
             << esc(i18n::tr("Amounts converted to {currency} before comparing ({how}); the other "
                             "file is taken to be in {currency} already. Rows without a rate are "
                             "not in these totals.",
                             {{"currency", currency}, {"how", how}}))
             << "</p>";
    }
    html << "</div>\n";
}

// Headers that a summed side builds from its label, as sentences of the active language.
std::map<std::string, std::string> label_headers(const Results& r) {
    // Keys are the headers exactly as the tables carry them, in English, and values are what the
    // page shows. For a summed side labelled Bank the keys are "Bank: key" and "Bank: rows
    // combined"; a side that is not summed adds none. pile_card hands the map to display_header.
    std::map<std::string, std::string> extra;
    for (const SideView* side : {&r.left, &r.right}) {
        if (!side->summed) continue;
        extra[side->label + ": key"] = i18n::tr("{label}: key", {{"label", side->label}});
        extra[side->label + ": rows combined"] =
            i18n::tr("{label}: rows combined", {{"label", side->label}});
    }
    return extra;
}

// The last line takes every name not tested before it, so a new kind of pile would be titled as
// rows only in the right side until it has a case here. The wording repeats that of count_cards,
// so a card and its table can be matched by eye.
std::string pile_title(const Results& r, const std::string& pile) {
    if (pile == "different") return i18n::tr("Matched but different");
    if (pile == "similar_names") return i18n::tr("Paired by similar name, check each");
    if (pile == "left_only") return i18n::tr("Only in {label}", {{"label", r.left.label}});
    return i18n::tr("Only in {label}", {{"label", r.right.label}});
}

// Integer columns are left out on purpose of the page: row numbers and counts would otherwise be
// printed with two decimals by money.
bool is_amount_type(duckdb_type type) {
    return type == DUCKDB_TYPE_DECIMAL || type == DUCKDB_TYPE_DOUBLE || type == DUCKDB_TYPE_FLOAT;
}

// The recipe's columns of one kind ("amount", "date") or its keys, as (left, right).
std::vector<std::pair<std::string, std::string>> recipe_columns(const Results& r,
                                                                const char* kind) {
    std::vector<std::pair<std::string, std::string>> found;
    // "key" reads the recipe's keys; any other kind reads the compared columns and is then matched
    // against their type. Keys are not filtered by type.
    const char* list = std::string_view(kind) == "key" ? "keys" : "compare";
    auto it = r.recipe.find(list);
    if (it == r.recipe.end() || !it->is_array()) return found;
    for (const Json& c : *it) {
        // An entry without both column names is passed over. The others keep the recipe's order,
        // on which sample_query relies when it takes the first amount.
        if (!c.is_object() || !c.contains("left") || !c.contains("right")) continue;
        if (std::string_view(list) == "compare" && c.value("type", "") != kind) continue;
        if (!c["left"].is_string() || !c["right"].is_string()) continue;
        found.emplace_back(c["left"].get<std::string>(), c["right"].get<std::string>());
    }
    return found;
}

// The pile's columns as a person reads them: the keys, the compared amounts with their
// difference, the dates with their distance, what differs, and only then the columns
// that say how the rows were paired and everything else, in file order.
std::vector<std::string> shown_columns(const Results& r, const std::string& pile,
                                       const std::vector<std::string>& names) {
    const bool paired = pile == "different" || pile == "similar_names";
    const SideView& side = pile == "right_only" ? r.right : r.left;
    std::vector<std::string> wanted;
    // A paired row carries both sides, so its headers have the side's label in front. With labels
    // Bank and Ledger, an amount compared as Amt and Total adds "Bank: Amt", "Ledger: Total" and
    // "Difference (Amt)"; the measure is named after the left column. In a pile of one side the
    // same pair adds just "Amt" or just "Total".
    auto add = [&](const std::string& left, const std::string& right, const char* measure) {
        if (paired) {
            wanted.push_back(r.left.label + ": " + left);
            wanted.push_back(r.right.label + ": " + right);
            if (measure) wanted.push_back(std::string(measure) + " (" + left + ")");
        } else {
            wanted.push_back(&side == &r.left ? left : right);
        }
    };
    for (const auto& [left, right] : recipe_columns(r, "key")) add(left, right, nullptr);
    for (const auto& [left, right] : recipe_columns(r, "amount")) add(left, right, "Difference");
    for (const auto& [left, right] : recipe_columns(r, "date")) add(left, right, "Days apart");
    wanted.push_back("What differs");
    wanted.push_back("What else differs");
    std::vector<std::string> order;
    // The wanted names are only candidates: one that the pile lacks is dropped here, and one
    // wanted twice keeps its first place. That is why the lines above can add names without asking
    // whether this pile has them.
    for (const std::string& name : wanted)
        if (std::find(names.begin(), names.end(), name) != names.end() &&
            std::find(order.begin(), order.end(), name) == order.end())
            order.push_back(name);
    // Appends what is left in the pile's own order, so no column of the pile is lost by the
    // sorting.
    for (const std::string& name : names)
        if (std::find(order.begin(), order.end(), name) == order.end()) order.push_back(name);
    return order;
}

// The sample: the rows that move the gap most come first. A paired row moves it by its
// difference, an unmatched one by its own amount (read from the side's prepared table).
std::string sample_query(const Results& r, const std::string& pile, const std::string& view,
                         const std::vector<std::string>& names,
                         const std::vector<std::string>& order, int64_t sample) {
    std::string select;
    // Every column is qualified with v, because the queries below may join a second table whose
    // columns could otherwise make a name ambiguous.
    for (const std::string& name : order) select += (select.empty() ? "" : ", ") + ("v." + q(name));
    std::string from = " FROM " + q(view) + " v";
    std::string by;
    const auto amounts = recipe_columns(r, "amount");
    const auto has = [&](const std::string& name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    // Only the recipe's first amount ranks the rows. Sizes are compared without their sign, so
    // -500 comes before 20, and rows without an amount come last. With no amount column the sample
    // simply follows the row numbers.
    if (!amounts.empty()) {
        const std::string difference = "Difference (" + amounts.front().first + ")";
        const SideView& side = pile == "right_only" ? r.right : r.left;
        if (has(difference)) {
            by = "abs(v." + q(difference) + ") DESC NULLS LAST, ";
        } else if ((pile == "left_only" || pile == "right_only") && has("Row") &&
                   !side.unpaired.empty() && !side.summed) {
            // The sample's rows are picked among the side's unpaired rows alone, and only
            // they are looked up in the pile.
            from = " FROM (SELECT __row, __a0 FROM " + q(side.unpaired) +
                   " ORDER BY abs(__a0) DESC NULLS LAST, __row LIMIT " +
                   std::to_string(std::max<int64_t>(0, sample)) + ") p JOIN " + q(view) +
                   " v ON v." + q("Row") + " = p.__row";
            by = "abs(p.__a0) DESC NULLS LAST, ";
        } else if ((pile == "left_only" || pile == "right_only") && has("Row") &&
                   !side.prepared.empty() && !side.summed) {
            // A left join, so that a pile row without a counterpart in the prepared table stays in
            // the sample; its amount is null and sorts last.
            from += " LEFT JOIN " + q(side.prepared) + " p ON p.__row = v." + q("Row");
            by = "abs(p.__a0) DESC NULLS LAST, ";
        }
    }
    // Ties keep the pile's own order, by row number.
    const std::string tie = has("Left row") ? "v." + q("Left row")
                            : has("Row")    ? "v." + q("Row")
                                            : "";
    // Nothing to sort by, so the query must not get an ORDER BY with an empty list. A negative
    // sample size is raised to 0 here and in the other limits.
    if (by.empty() && tie.empty())
        return "SELECT " + select + from + " LIMIT " + std::to_string(std::max<int64_t>(0, sample));
    // Each ranking above ends in a comma and a space to make room for the row number. Without a
    // row number those two characters have to go; the return above ensures that there is a ranking
    // to cut.
    if (tie.empty()) by.resize(by.size() - 2);
    // The order is stated again even where an inner query has already picked the rows, since a
    // join does not promise to keep its input's order.
    return "SELECT " + select + from + " ORDER BY " + by + tie + " LIMIT " +
           std::to_string(std::max<int64_t>(0, sample));
}

void pile_card(std::ostringstream& html, const Results& r, const std::string& pile,
               const std::string& view, int64_t sample,
               const std::map<std::string, std::string>& extra) {
    const int64_t total = count_at(r.summary, pile);
    std::vector<std::string> names;
    {
        // Reads the column names without fetching a row. They are needed first, because both the
        // order of the columns and the choice of ranking in sample_query depend on which columns
        // the pile has.
        Result shape = r.con->query("SELECT * FROM " + q(view) + " LIMIT 0");
        for (idx_t c = 0; c < shape.column_count(); ++c) names.push_back(shape.column_name(c));
    }
    const std::vector<std::string> order = shown_columns(r, pile, names);
    Result rows = r.con->query(sample_query(r, pile, view, names, order, sample));
    const idx_t columns = rows.column_count();
    html << "<div class=\"card\"><b>" << esc(pile_title(r, pile))
         << "</b><div class=\"wrap\"><table><tr>";
    // Settled once per column from the raw name and type. The test for "Matched by" has to use the
    // name before display_header translates it.
    std::vector<bool> method_column(columns), amount_column(columns);
    for (idx_t c = 0; c < columns; ++c) {
        const std::string name = rows.column_name(c);
        method_column[c] = name == "Matched by";
        amount_column[c] = is_amount_type(rows.column_type(c));
        html << "<th>" << esc(i18n::display_header(name, extra)) << "</th>";
    }
    html << "</tr>";
    for (idx_t row = 0; row < rows.row_count(); ++row) {
        html << "<tr>";
        for (idx_t c = 0; c < columns; ++c) {
            // A null leaves the cell empty in every column, amounts included, so the en dash of
            // money does not occur in these tables.
            auto value = rows.text(c, row);
            if (!value)
                html << "<td></td>";
            else if (amount_column[c])
                html << "<td class=\"num\">" << esc(money(value)) << "</td>";
            else if (method_column[c])
                html << "<td>" << esc(i18n::display_method(*value)) << "</td>";
            else
                html << "<td>" << esc(*value) << "</td>";
        }
        html << "</tr>";
    }
    html << "</table></div>";
    const int64_t shown = static_cast<int64_t>(rows.row_count());
    // The total comes from the summary and not from the sample query: with 137 rows in the pile
    // and a sample of 50, the line says 50 of 137. When the sample holds the whole pile, the line
    // is left out.
    if (total > shown) {
        html << "<p class=\"muted\">"
             << esc(i18n::tr(
                    "Showing {shown} of {total}. Full list in the {pile} file.",
                    {{"shown", i18n::num(shown)}, {"total", i18n::num(total)}, {"pile", pile}}))
             << "</p>";
    }
    html << "</div>\n";
}

}  // namespace report

}  // namespace

// The caller gets the finished page as a string, and an exception from a query passes through
// before anything is returned, so there is no half-written page to handle. A null review, or one
// that is not an object, leaves out the review card and nothing else.
std::string render_report(const Results& r, int64_t sample, const Json* review) {
    using namespace report;
    std::ostringstream html;
    head(html, r);
    title_card(html, r);
    if (review && review->is_object()) review_card(html, *review);
    count_cards(html, r);
    notes_card(html, r);
    bridge_card(html, r);
    const auto extra = label_headers(r);
    // Cards follow the engine's order of piles. Matched rows appear only as a count, and a pile is
    // queried only when it has a table and its count in the summary is not 0.
    for (const char* pile : engine::PILES) {
        if (std::string_view(pile) == "matched") continue;
        auto it = r.tables.find(pile);
        if (it == r.tables.end() || count_at(r.summary, pile) == 0) continue;
        pile_card(html, r, pile, it->second, sample, extra);
    }
    html << "</main></body></html>\n";
    return html.str();
}

}  // namespace quorvel::exporter
