#include "engine.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <tuple>
#include <utility>

#include "amount.h"
#include "ascii_keys.h"
#include "ascii_values.h"
#include "command_limits.h"
#include "dates.h"
#include "decimal.h"
#include "errors.h"
#include "fuzzy.h"
#include "fx.h"
#include "i18n.h"
#include "progress.h"

namespace quorvel::engine {
namespace {

// The key and text macros; they run in one batch with the amount macros.
const char* const KEY_MACROS[][2] = {
    {"rm_alnum",
     R"(NULLIF(upper(regexp_replace(nfc_normalize(x), '[^\p{L}\p{M}\p{N}]', '', 'g')), ''))"},
    {"rm_trim",
     R"(regexp_replace(nfc_normalize(x), '^[\s\x{00A0}\x{1680}\x{2000}-\x{200B}\x{202F}\x{205F}\x{3000}\x{FEFF}]+|[\s\x{00A0}\x{1680}\x{2000}-\x{200B}\x{202F}\x{205F}\x{3000}\x{FEFF}]+$', '', 'g'))"},
    {"rm_sig_alnum",
     R"(trim(regexp_replace(regexp_replace(regexp_replace(upper(regexp_replace(nfc_normalize(x), '[^\p{L}\p{M}\p{N}]+', ' ', 'g')), '([\p{L}\p{M}\p{No}\p{Nl}])(\p{Nd})', '\1 \2', 'g'), '(\p{Nd})([\p{L}\p{M}\p{No}\p{Nl}])', '\1 \2', 'g'), ' +', ' ', 'g')))"},
    {"rm_sig_nozero", R"(regexp_replace(rm_sig_alnum(x), '(^| )0+(\p{Nd})', '\1\2', 'g'))"},
    {"rm_sig_digits",
     R"(trim(regexp_replace(regexp_replace(x, '[^0-9]+', ' ', 'g'), ' +', ' ', 'g')))"},
    {"rm_text",
     R"(lower(regexp_replace(rm_trim(x), '[\s\x{00A0}\x{1680}\x{2000}-\x{200B}\x{202F}\x{205F}\x{3000}\x{FEFF}]+', ' ', 'g')))"},
};

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out += sep;
        out += parts[i];
    }
    return out;
}

std::string idx(std::string_view prefix, size_t i) {
    return std::string(prefix) + std::to_string(i);
}

bool has_structure_rule(const std::vector<std::string>& norms) {
    return std::any_of(norms.begin(), norms.end(),
                       [](const std::string& n) { return n != "exact"; });
}

// The signature macro of a key rule, empty for "exact".
std::string sig_macro(std::string_view normalize) {
    if (normalize == "alnum") return "rm_sig_alnum";
    if (normalize == "alnum_nozero") return "rm_sig_nozero";
    if (normalize == "digits") return "rm_sig_digits";
    return "";
}

// Which raw columns a fast form reads whole: every cell that is not NULL gets an answer
// from it. Such a column needs no fallback to the full reader, and is better without one:
// DuckDB evaluates a subexpression that a fallback repeats for every row, before the
// coalesce could skip it.
class Coverage {
  public:
    // Counts, in one pass over `raw`, the cells of each (function, column) that the
    // function leaves unanswered.
    Coverage(Connection& con, const std::string& raw,
             const std::vector<std::pair<std::string, std::string>>& wanted) {
        std::vector<std::pair<std::string, std::string>> asked;
        std::string sql;
        for (const auto& w : wanted) {
            if (std::find(asked.begin(), asked.end(), w) != asked.end()) continue;
            asked.push_back(w);
            const std::string c = q(w.second);
            sql += std::string(sql.empty() ? "SELECT " : ", ") + "count(*) FILTER (WHERE " + c +
                   " IS NOT NULL AND " + w.first + "(" + c + ") IS NULL)";
        }
        if (asked.empty()) return;
        quorvel::Result r = con.query(sql + " FROM " + q(raw));
        for (size_t i = 0; i < asked.size(); ++i)
            if (r.int64(i, 0).value_or(-1) == 0) whole_.push_back(asked[i]);
    }
    Coverage() = default;

    bool whole(const std::string& function, const std::string& col) const {
        return std::find(whole_.begin(), whole_.end(), std::pair{function, col}) != whole_.end();
    }

  private:
    std::vector<std::pair<std::string, std::string>> whole_;
};

// Keys in ASCII alone are read by the fast forms; the signature's fast form answers for
// every ASCII text, so it tells which columns are.
bool ascii_column(const Coverage& coverage, const std::string& col) {
    return coverage.whole(ascii_keys::SIG_ALNUM_FUNCTION, col);
}

// key_expr with the fast forms of the macros; the same values for every text.
std::string fast_key_expr(const std::string& col, std::string_view normalize,
                          const Coverage& coverage = {}) {
    const bool ascii = ascii_column(coverage, col);
    const std::string alnum = ascii ? std::string(ascii_keys::ALNUM_FUNCTION) + "(" + q(col) + ")"
                                    : ascii_keys::alnum_sql(q(col));
    if (normalize == "alnum") return alnum;
    if (normalize == "alnum_nozero") {
        // One pass over the bytes instead of a regular expression on every row.
        if (ascii) return std::string(ascii_keys::ALNUM_NOZERO_FUNCTION) + "(" + q(col) + ")";
        return "regexp_replace(" + alnum + R"(, '(^|[^0-9])0+([0-9])', '\1\2', 'g'))";
    }
    if (normalize == "digits") return std::string(ascii_keys::DIGITS_FUNCTION) + "(" + q(col) + ")";
    return key_expr(col, normalize);
}

// The structure signature of a key column under a rule that has one, else "".
std::string sig_expr(const std::string& col, std::string_view normalize, const Coverage& coverage) {
    const std::string sig = ascii_column(coverage, col)
                                ? std::string(ascii_keys::SIG_ALNUM_FUNCTION) + "(" + q(col) + ")"
                                : ascii_keys::sig_alnum_sql(q(col));
    if (normalize == "alnum") return sig;
    if (normalize == "alnum_nozero") {
        if (ascii_column(coverage, col))
            return std::string(ascii_keys::SIG_NOZERO_FUNCTION) + "(" + q(col) + ")";
        return "regexp_replace(" + sig + R"(, '(^| )0+(\p{Nd})', '\1\2', 'g'))";
    }
    const std::string macro = sig_macro(normalize);
    return macro.empty() ? "" : macro + "(" + q(col) + ")";
}

// ---- Preparing one side -------------------------------------------------------------

// Internal amount, text and date columns of a prepared side, in that order; on a
// converted side also the amounts as written, the rate and the reason.
std::vector<std::string> internal_columns(const Side& side) {
    std::vector<std::string> cols;
    for (size_t i = 0; i < side.amounts.size(); ++i) cols.push_back(idx("__a", i));
    if (side.converted()) {
        for (size_t i = 0; i < side.amounts.size(); ++i) cols.push_back(idx("__o", i));
        cols.push_back("__rate");
        cols.push_back("__fxwhy");
    }
    for (size_t i = 0; i < side.texts.size(); ++i) cols.push_back(idx("__t", i));
    for (size_t i = 0; i < side.dates.size(); ++i) cols.push_back(idx("__d", i));
    return cols;
}

bool mixed_currency(const Side& side) {
    return side.converted() && (side.fx_currency_col.has_value() || side.fx_rates != nullptr);
}

std::string combination(const Side& side, const std::string& col) {
    if (side.converted() &&
        (col.starts_with("__a") || col.starts_with("__o") || col == "__rate" || col == "__fxwhy")) {
        return fx::agg(col, mixed_currency(side));
    }
    if (col.starts_with("__a")) return "sum(" + col + ") AS " + col;
    return "min(" + col + ") AS " + col;
}

amount::DecimalStyle amount_style_of(Connection& con, Side& side, const std::string& col) {
    if (auto known = side.styles.find(col); known != side.styles.end()) return known->second;
    amount::Findings found;
    found.styles = std::move(side.styles);
    found.ambiguous = std::move(side.ambiguous);
    found.decimal_mixed = std::move(side.decimal_mixed);
    found.debits = std::move(side.debits);
    found.excess_decimals = std::move(side.excess_decimals);
    const amount::DecimalStyle style =
        amount::read_column(con, side.info.name, col, side.decimal, found);
    side.styles = std::move(found.styles);
    side.ambiguous = std::move(found.ambiguous);
    side.decimal_mixed = std::move(found.decimal_mixed);
    side.debits = std::move(found.debits);
    side.excess_decimals = std::move(found.excess_decimals);
    side.raw_nonblank.insert(found.nonblank.begin(), found.nonblank.end());
    return style;
}

dates::Reading date_style(Connection& con, Side& side, const std::string& col) {
    dates::Findings found;
    found.date_info = std::move(side.date_info);
    found.date_styles = std::move(side.date_styles);
    found.date_ambiguous = std::move(side.date_ambiguous);
    found.date_mixed = std::move(side.date_mixed);
    const dates::Reading reading =
        dates::date_style(con, side.info.name, col, side.dayfirst, found);
    side.date_info = std::move(found.date_info);
    side.date_styles = std::move(found.date_styles);
    side.date_ambiguous = std::move(found.date_ambiguous);
    side.date_mixed = std::move(found.date_mixed);
    side.raw_nonblank.insert(found.nonblank.begin(), found.nonblank.end());
    return reading;
}

void count_unreadable(Connection& con, Side& side, const std::string& parsed_table) {
    amount::ParsedColumns columns{side.info.name, side.amounts, side.dates, side.converted(),
                                  side.raw_nonblank};
    amount::ReadCounts counts;
    counts.unreadable = std::move(side.unreadable);
    counts.nonblank = std::move(side.nonblank);
    amount::count_unreadable(con, columns, parsed_table, counts);
    side.unreadable = std::move(counts.unreadable);
    side.nonblank = std::move(counts.nonblank);
}

// The keys as written, as one text, of the prepared table `alias` (with its dot, or
// empty). A side that is added up keeps it as a column, since its raw key columns are gone;
// elsewhere it is the raw key columns the prepared table holds anyway, worked out on the
// few rows that need it instead of stored for every row.
std::string kraw_sql(const Side& side, const std::string& alias) {
    if (side.aggregated) return alias + "__kraw";
    std::vector<std::string> raws;
    for (size_t i = 0; i < side.keys.size(); ++i)
        raws.push_back("coalesce(trim(" + alias + idx("__key", i) + "), '')");
    return raws.empty() ? std::string("''") : join(raws, " || ' | ' || ");
}

// The key and its structure signature as SELECT items, and on a side that is added up
// the raw key (see kraw_sql).
std::vector<std::string> key_items(const Side& side, const std::vector<std::string>& norms,
                                   const Coverage& coverage) {
    std::vector<std::string> parts, sigs, raws;
    for (size_t i = 0; i < side.keys.size(); ++i) {
        const std::string c = q(side.keys[i]);
        const std::string part = fast_key_expr(side.keys[i], norms[i], coverage);
        parts.push_back(part);
        if (const std::string sig = sig_expr(side.keys[i], norms[i], coverage); !sig.empty()) {
            sigs.push_back("coalesce(" + sig + ", '')");
        } else if (side.keys.size() > 1) {
            sigs.push_back("coalesce(" + part + ", '')");
        } else {
            sigs.push_back("''");
        }
        raws.push_back("coalesce(trim(" + c + "), '')");
    }
    std::string key = "NULL::VARCHAR";
    if (parts.size() == 1) {
        // "CASE WHEN (p) IS NOT NULL THEN concat_ws('|', p) END" is p itself; written so,
        // the key part runs once per row instead of twice.
        key = parts[0];
    } else if (!parts.empty()) {
        std::vector<std::string> present;
        for (const auto& p : parts) present.push_back("(" + p + ") IS NOT NULL");
        key = "CASE WHEN " + join(present, " AND ") + " THEN concat_ws('|', " + join(parts, ", ") +
              ") END";
    }
    std::vector<std::string> items = {
        "rowid + 1 AS __row", key + " AS __k",
        (sigs.empty() ? std::string("''") : join(sigs, " || chr(31) || ")) + " AS __ks"};
    if (side.aggregated)
        items.push_back((raws.empty() ? std::string("''") : join(raws, " || ' | ' || ")) +
                        " AS __kraw");
    return items;
}

// Amounts and dates are read through a table of each column's distinct values: an
// export repeats most amounts and every date many times, and the parse (a dozen regular
// expressions per cell) then runs once per value. The value is a function of the cell's
// text alone, so the result is that of parsing every row; a NULL cell finds no entry and
// stays NULL, as its parse would.
class Lookups {
  public:
    explicit Lookups(const load::TableInfo& info) : raw_(info.name) {
        auto unused = [&info](std::string name) {
            while (std::find(info.columns.begin(), info.columns.end(), name) !=
                   info.columns.end()) {
                name += "_";
            }
            return name;
        };
        // Unqualified names in the parse query must still find only the raw columns.
        value_ = unused("__w");
        parsed_ = unused("__v");
    }

    // The SELECT item of `col` parsed by `parse(value column)`, named `as`. With `fast`,
    // the name of a function that reads the common forms of the same values exactly as
    // `parse` does and answers NULL for the rest, the table holds only those other values.
    template <class Parse>
    std::string item(const std::string& col, Parse parse, const std::string& as,
                     const std::string& fast = "", bool fast_reads_all = false) {
        if (fast_reads_all) return fast + "(" + q(raw_) + "." + q(col) + ") AS " + as;
        const std::string alias = q("__lookup" + std::to_string(count_++) + "_" + raw_);
        const std::string cell = q(raw_) + "." + q(col);
        joins_ += " LEFT JOIN (SELECT " + q(value_) + ", " + parse(value_) + " AS " + q(parsed_) +
                  " FROM (SELECT DISTINCT " + q(col) + " AS " + q(value_) + " FROM " + q(raw_) +
                  " WHERE " + q(col) + " IS NOT NULL" +
                  (fast.empty() ? "" : " AND " + fast + "(" + q(col) + ") IS NULL") + ")) " +
                  alias + " ON " + cell + " = " + alias + "." + q(value_);
        const std::string looked_up = alias + "." + q(parsed_);
        return (fast.empty() ? looked_up
                             : "coalesce(" + fast + "(" + cell + "), " + looked_up + ")") +
               " AS " + as;
    }

    // The FROM clause of the parse query.
    std::string from() const { return q(raw_) + joins_; }

  private:
    std::string raw_, value_, parsed_, joins_;
    size_t count_ = 0;
};

void prepare(Connection& con, Side& side, const std::vector<std::string>& key_norms) {
    const std::string& raw = side.info.name;
    std::vector<amount::DecimalStyle> styles;
    std::vector<dates::Reading> readings;
    for (const auto& col : side.amounts) styles.push_back(amount_style_of(con, side, col));
    for (const auto& col : side.dates) readings.push_back(date_style(con, side, col));
    std::vector<std::pair<std::string, std::string>> fast;
    for (size_t i = 0; i < side.keys.size(); ++i) {
        if (key_norms[i] == "alnum" || key_norms[i] == "alnum_nozero")
            fast.emplace_back(ascii_keys::SIG_ALNUM_FUNCTION, side.keys[i]);
    }
    for (size_t i = 0; i < side.amounts.size(); ++i)
        fast.emplace_back(ascii_values::amount_function(styles[i]), side.amounts[i]);
    for (size_t i = 0; i < side.dates.size(); ++i)
        fast.emplace_back(ascii_values::date_function(readings[i].dayfirst), side.dates[i]);
    const Coverage coverage(con, raw, fast);

    std::vector<std::string> items = key_items(side, key_norms, coverage);
    Lookups lookups(side.info);
    for (size_t i = 0; i < side.amounts.size(); ++i) {
        const amount::DecimalStyle style = styles[i];
        const std::string function = ascii_values::amount_function(style);
        items.push_back(lookups.item(
            side.amounts[i], [&](const std::string& v) { return amount::parse_expr(style, v); },
            idx(side.converted() ? "__o" : "__a", i), function,
            coverage.whole(function, side.amounts[i])));
    }
    for (size_t i = 0; i < side.texts.size(); ++i) {
        items.push_back("rm_text(" + q(side.texts[i]) + ") AS " + idx("__t", i));
    }
    for (size_t i = 0; i < side.dates.size(); ++i) {
        const bool dayfirst = readings[i].dayfirst, serial = readings[i].serial;
        const std::string function = ascii_values::date_function(dayfirst);
        items.push_back(lookups.item(
            side.dates[i],
            [&](const std::string& v) { return dates::date_expr(v, dayfirst, serial); },
            idx("__d", i), function, coverage.whole(function, side.dates[i])));
    }
    if (side.converted()) {
        if (side.fx_rates && side.fx_date_col) date_style(con, side, *side.fx_date_col);
        fx::fx_sql(side, items);
    }
    // A column that holds the same value on every row still costs its full width in an
    // in-memory table, so a side that is not added up has no row count (always 1), and the
    // name column is there only for a name pair or for grouping.
    if (side.fuzzy || side.aggregated) {
        items.push_back((side.fuzzy ? q(*side.fuzzy) : std::string("NULL::VARCHAR")) + " AS __f");
    }
    if (!side.aggregated) {
        for (size_t i = 0; i < side.keys.size(); ++i) {
            items.push_back(q(side.keys[i]) + " AS " + idx("__key", i));
        }
        for (size_t i = 0; i < side.texts.size(); ++i) {
            items.push_back(q(side.texts[i]) + " AS " + idx("__raw_t", i));
        }
    }
    side.prepared = "__prep_" + raw;
    const std::string parse = side.converted()
                                  ? fx::select(side, items, lookups.from())
                                  : "SELECT " + join(items, ", ") + " FROM " + lookups.from();
    if (!side.aggregated) {
        con.exec("CREATE OR REPLACE TABLE " + q(side.prepared) + " AS " + parse);
        count_unreadable(con, side, side.prepared);
        return;
    }
    // Counted before grouping, so that the counts are per input row.
    const std::string base = "__base_" + raw;
    con.exec("CREATE OR REPLACE TABLE " + q(base) + " AS " + parse);
    count_unreadable(con, side, base);
    const std::vector<std::string> internal = internal_columns(side);
    std::vector<std::string> aggs;
    for (const auto& col : internal) aggs.push_back(combination(side, col));
    std::vector<std::string> columns = internal;
    columns.insert(columns.end(), {"__f", "__ks", "__kraw"});
    con.exec("CREATE OR REPLACE TABLE " + q(side.prepared) +
             " AS SELECT min(__row) AS __row, __k, count(*) AS __n" +
             (aggs.empty() ? "" : ", " + join(aggs, ", ")) +
             ", min(__f) AS __f, array_to_string(list_sort(list_distinct(list(__ks))), chr(30)) "
             "AS __ks, left(array_to_string(list_sort(list_distinct(list(__kraw))), ' / '), 200) "
             "AS __kraw FROM " +
             q(base) + " WHERE __k IS NOT NULL GROUP BY __k UNION ALL BY NAME SELECT __row, __k, " +
             "1 AS __n, " + join(columns, ", ") + " FROM " + q(base) + " WHERE __k IS NULL");
    con.exec("DROP TABLE " + q(base));
}

// Both sides prepared side by side, the right one on a connection of its own: most of a
// side's statements (the styles of its amounts and dates, which columns the fast forms
// read whole) group or count a column on too few threads to fill the computer, and each
// side reads only its own table. A side in another currency reads the rate tables as well
// and is prepared on the command's connection, after the other. The left side's failure
// is the one reported when both fail, as it would be one after the other.
void prepare_both(Connection& con, Side& L, Side& R, const std::vector<std::string>& norms) {
    if (L.converted() || R.converted()) {
        prepare(con, L, norms);
        prepare(con, R, norms);
        return;
    }
    Connection right = con.sibling();
    limits::arm(right);
    std::exception_ptr right_failed;
    std::thread beside;
    try {
        beside = std::thread([&] {
            try {
                prepare(right, R, norms);
            } catch (...) {
                right_failed = std::current_exception();
            }
        });
    } catch (const std::system_error&) {
        // No thread to spare: one side after the other.
        prepare(con, L, norms);
        prepare(con, R, norms);
        return;
    }
    std::exception_ptr left_failed;
    try {
        prepare(con, L, norms);
    } catch (...) {
        left_failed = std::current_exception();
    }
    beside.join();
    if (left_failed) std::rethrow_exception(left_failed);
    if (right_failed) std::rethrow_exception(right_failed);
}

// ---- Pairing --------------------------------------------------------------------------

// The table of a side's keys that repeat, made with the side's warnings.
std::string repeated_keys(bool left) {
    return left ? "__rep_l" : "__rep_r";
}

bool has_dups(Connection& con, Side& side) {
    if (side.dup_known) {
        side.dup = *side.dup_known;
    } else {
        quorvel::Result r = con.query("SELECT count(*) > count(DISTINCT __k) FROM " +
                                      q(side.prepared) + " WHERE __k IS NOT NULL");
        side.dup = r.text(0, 0) == std::optional<std::string>("true");
    }
    return side.dup;
}

// The pairs of equal keys when no key repeats on either side, as FROM items and a WHERE.
std::string key_join(const Side& L, const Side& R) {
    return q(L.prepared) + " l JOIN " + q(R.prepared) +
           " r ON l.__k = r.__k WHERE l.__k IS NOT NULL";
}

// The same for the keys outside __rep, the keys that repeat on either side.
std::string unique_key_join(const Side& L, const Side& R) {
    return q(L.prepared) + " l JOIN " + q(R.prepared) +
           " r ON l.__k = r.__k ANTI JOIN __rep x ON x.__k = l.__k WHERE l.__k IS NOT NULL";
}

// What pair_by_key left for the joined table to do (see build_outputs).
enum class KeyPairs {
    all,       // __pairs holds every pair made by key
    none,      // no key repeats: __pairs is empty, and every pair is one of equal keys
    repeated,  // __pairs holds the pairs of the keys that repeat; the rest are equal keys
};

// Fills __pairs with the pairs made by key. With `defer`, the pairs of keys found at most
// once on each side are left for the joined table to make from a plain join.
KeyPairs pair_by_key(Connection& con, Side& L, Side& R, bool defer) {
    const std::string lp = q(L.prepared), rp = q(R.prepared);
    const bool l_dup = has_dups(con, L);
    const bool r_dup = has_dups(con, R);
    if (!l_dup && !r_dup) {
        if (defer) return KeyPairs::none;
        con.exec("INSERT INTO __pairs SELECT l.__row, r.__row, 'key', 100 FROM " + key_join(L, R));
        return KeyPairs::all;
    }
    // Only the keys that repeat on a side need the window functions below; a key found at
    // most once on each side pairs its two rows whatever their values, as the rules below
    // would, so those pairs come from a plain join.
    con.exec("CREATE OR REPLACE TEMP TABLE __rep AS SELECT __k FROM " + repeated_keys(true) +
             " UNION SELECT __k FROM " + repeated_keys(false));
    // A key that repeats pairs rows with the same values first, so that the same set of
    // rows in another order still matches; the rest of the key pairs in file order.
    std::vector<std::string> vals;
    for (size_t i = 0; i < L.amounts.size(); ++i) vals.push_back(idx("__a", i));
    for (size_t i = 0; i < L.texts.size(); ++i) vals.push_back(idx("__t", i));
    for (size_t i = 0; i < L.dates.size(); ++i) vals.push_back(idx("__d", i));
    std::vector<std::string> part_cols = {"__k", "__ks"};
    part_cols.insert(part_cols.end(), vals.begin(), vals.end());
    const std::string part = join(part_cols, ", ");
    for (const auto& [t, prepared] : {std::pair{"__kl", lp}, std::pair{"__kr", rp}}) {
        con.exec(std::string("CREATE OR REPLACE TEMP TABLE ") + t + " AS SELECT __row, " + part +
                 ", row_number() OVER (PARTITION BY " + part + " ORDER BY __row) AS __eq FROM " +
                 prepared + " SEMI JOIN __rep USING (__k)");
    }
    std::string equal =
        "INSERT INTO __pairs SELECT l.__row, r.__row, 'key', 100 FROM __kl l JOIN "
        "__kr r ON l.__k = r.__k AND l.__eq = r.__eq";
    for (size_t i = 1; i < part_cols.size(); ++i) {
        equal += " AND l." + part_cols[i] + " IS NOT DISTINCT FROM r." + part_cols[i];
    }
    con.exec(equal);
    auto rest = [](const std::string& t, const std::string& col) {
        return "(SELECT __row, __k, row_number() OVER (PARTITION BY __k ORDER BY __row) AS __dup "
               "FROM " +
               t + " WHERE __row NOT IN (SELECT " + col + " FROM __pairs))";
    };
    con.exec("INSERT INTO __pairs SELECT l.__row, r.__row, 'key', 100 FROM " +
             rest("__kl", "lrow") + " l JOIN " + rest("__kr", "rrow") +
             " r ON l.__k = r.__k AND l.__dup = r.__dup");
    con.exec("DROP TABLE __kl; DROP TABLE __kr");
    if (defer) return KeyPairs::repeated;
    con.exec("INSERT INTO __pairs SELECT l.__row, r.__row, 'key', 100 FROM " +
             unique_key_join(L, R));
    con.exec("DROP TABLE __rep");
    return KeyPairs::all;
}

// The shortest text that reads back as the same double: the score is kept as found.
std::string shortest(double value) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

void name_pairs(Connection& con, const recipe::Recipe& recipe, const Side& L, const Side& R,
                std::vector<std::string>& warnings) {
    fuzzy::Rule rule;
    rule.threshold = recipe.fuzzy->threshold;
    rule.require_amount = recipe.fuzzy->require_amount;
    for (const auto& c : recipe.compare) {
        if (c.type == recipe::CompareType::amount) {
            rule.amount = fuzzy::AmountTolerance{c.tolerance, c.tolerance_pct};
            break;
        }
    }
    const std::vector<fuzzy::NamePair> found =
        fuzzy::fuzzy_pairs(con, rule, {L.prepared, L.label}, {R.prepared, R.label}, warnings);
    if (found.empty()) return;
    con.exec("CREATE OR REPLACE TEMP TABLE __name_pairs (l BIGINT, r BIGINT, s DOUBLE)");
    {
        Appender app(con, "__name_pairs");
        for (const auto& p : found) {
            app.append(std::to_string(p.left_row))
                .append(std::to_string(p.right_row))
                .append(shortest(p.score));
            app.end_row();
        }
        app.flush();
    }
    con.exec("INSERT INTO __pairs SELECT l, r, 'name', s FROM __name_pairs");
    con.exec("DROP TABLE __name_pairs");
}

// ---- Warnings -------------------------------------------------------------------------

int64_t count_in(const std::map<std::string, int64_t>& map, const std::string& key) {
    auto it = map.find(key);
    return it == map.end() ? 0 : it->second;
}

void merged_keys_warning(Connection& con, const Side& side, const std::vector<std::string>& norms,
                         std::vector<std::string>& warnings) {
    std::vector<std::string> normed, raws;
    for (size_t i = 0; i < side.keys.size(); ++i) {
        normed.push_back("coalesce(" + fast_key_expr(side.keys[i], norms[i]) + ", '')");
        raws.push_back("coalesce(trim(" + q(side.keys[i]) + "), '')");
    }
    if (normed.empty()) return;
    // With one key column on a side that is not summed, the prepared table already holds
    // both texts for every row, so the raw table's expressions need not run again.
    std::string source = "SELECT " + join(normed, " || '|' || ") + " AS k, " +
                         join(raws, " || '|' || ") + " AS r FROM " + q(side.info.name);
    if (side.keys.size() == 1 && !side.aggregated) {
        // There a key written in two ways is a key that repeats; with none, nothing to say,
        // and only the rows of the keys that repeat need looking at.
        if (side.dup_known == false) return;
        source = "SELECT __k AS k, " + kraw_sql(side, "") + " AS r FROM " + q(side.prepared) +
                 " SEMI JOIN " + q(side.repeated) + " USING (__k)";
    }
    // r is never NULL, so a group holds two ways of writing its key exactly when its
    // smallest and largest differ; that spares counting distinct texts per key.
    quorvel::Result r = con.query(
        "SELECT count(*), arg_min(lo, k), arg_min(hi, k) FROM (SELECT k, min(r) AS lo, max(r) AS "
        "hi FROM (" +
        source + ") WHERE k <> '' GROUP BY k HAVING min(r) <> max(r))");
    const int64_t n = r.int64(0, 0).value_or(0);
    if (n == 0) return;
    const i18n::Values values = {{"label", side.label},
                                 {"n", i18n::num(n)},
                                 {"a", r.text(1, 0).value_or("")},
                                 {"b", r.text(2, 0).value_or("")}};
    if (side.aggregated) {
        warnings.push_back(i18n::tr(
            "{label}: {n} group(s) of rows were added up although their keys are written "
            "differently (for example '{a}' and '{b}'), because --key-normalize makes them one "
            "key. If those are different records, use --key-normalize exact.",
            values));
    } else {
        warnings.push_back(i18n::tr(
            "{label}: {n} key(s) are only the same once --key-normalize is applied (for example "
            "'{a}' and '{b}'), so their rows count as one key. If those are different records, "
            "use --key-normalize exact.",
            values));
    }
}

void side_warnings(Connection& con, Side& side, bool left, const recipe::Recipe& recipe,
                   const std::vector<std::string>& norms, std::vector<std::string>& warnings) {
    const std::string decimal_flag = left ? "--decimal-left" : "--decimal-right";
    const std::string dayfirst_flag = left ? "--dayfirst-left" : "--dayfirst-right";
    // Each column once, in recipe order, however often it is compared.
    std::vector<std::string> amounts;
    for (const auto& col : side.amounts) {
        if (std::find(amounts.begin(), amounts.end(), col) == amounts.end()) amounts.push_back(col);
    }
    for (const auto& col : side.ambiguous) {
        warnings.push_back(amount::ambiguous_warning(side.label, col, decimal_flag));
    }
    for (const auto& col : side.decimal_mixed) {
        warnings.push_back(
            amount::mixed_warning(side.label, col, decimal_flag, side.styles.at(col)));
    }
    for (const auto& col : amounts) {
        if (int64_t n = count_in(side.excess_decimals, col)) {
            warnings.push_back(amount::excess_decimals_warning(side.label, col, n));
        }
    }
    for (const auto& col : amounts) {
        if (int64_t n = count_in(side.debits, col)) {
            warnings.push_back(amount::debits_warning(side.label, col, n));
        }
    }
    for (const auto& col : side.date_ambiguous) {
        warnings.push_back(dates::ambiguous_warning(side.label, col, dayfirst_flag));
    }
    for (const auto& col : side.date_mixed) {
        warnings.push_back(
            dates::mixed_warning(side.label, col, dayfirst_flag, side.date_styles.at(col)));
    }
    for (size_t i = 0; i < side.amounts.size(); ++i) {
        if (int64_t n = count_in(side.unreadable, idx("__a", i))) {
            warnings.push_back(amount::unreadable_warning(side.label, side.amounts[i], n));
        }
    }
    for (size_t i = 0; i < side.dates.size(); ++i) {
        if (int64_t n = count_in(side.unreadable, idx("__d", i))) {
            warnings.push_back(dates::unreadable_warning(side.label, side.dates[i], n));
        }
    }

    const std::string p = q(side.prepared);
    // The repeated keys are kept, with how many rows each has and what they add up to:
    // pairing sends only their rows through row numbers, and the review's facts about
    // repeated keys read them instead of grouping the prepared table again.
    const std::string repeated_table = repeated_keys(left);
    con.exec("CREATE OR REPLACE TEMP TABLE " + repeated_table + " AS SELECT __k, count(*) AS n" +
             (side.amounts.empty() ? "" : ", sum(__a0) AS total") + " FROM " + p +
             " WHERE __k IS NOT NULL GROUP BY __k HAVING count(*) > 1");
    side.repeated = repeated_table;
    // The first amount's total, for the bridge, comes in the same pass.
    quorvel::Result counts = con.query(
        "SELECT count(*) FILTER (WHERE __k IS NULL), (SELECT count(*) FROM " + repeated_table +
        ")" + (side.amounts.empty() ? "" : ", coalesce(sum(__a0), 0)") + " FROM " + p);
    if (!side.amounts.empty()) side.amount_total = counts.text(2, 0);
    const int64_t empty = counts.int64(0, 0).value_or(0);
    const int64_t repeated = counts.int64(1, 0).value_or(0);
    side.dup_known = repeated > 0;
    if (!recipe.keys.empty() && empty > 0) {
        warnings.push_back(i18n::tr("{label}: {n} row(s) have an empty key.",
                                    {{"label", side.label}, {"n", i18n::num(empty)}}));
    }
    if (repeated > 0) {
        std::string text = i18n::tr("{label}: {n} key(s) appear more than once.",
                                    {{"label", side.label}, {"n", i18n::num(repeated)}});
        if (!side.aggregated) {
            text += " " + i18n::tr(
                              "Rows with the same values were paired first, the rest in file "
                              "order; to add them up instead, use {flag} (in the app: New review → "
                              "More options → Add up repeated IDs in).",
                              {{"flag", left ? "--sum-left" : "--sum-right"}});
        }
        warnings.push_back(text);
    }
    if (!recipe.keys.empty() && has_structure_rule(norms)) {
        merged_keys_warning(con, side, norms, warnings);
    }
}

// ---- Piles ----------------------------------------------------------------------------

// A translated sentence with SQL values in it: the sentence is translated once, with
// markers in place of the values, and the values are spliced in by SQL.
const std::string MARK_N = std::string("\0N\0", 3);
const std::string MARK_A = std::string("\0A\0", 3);
const std::string MARK_B = std::string("\0B\0", 3);

std::pair<std::string, std::string> split_at(const std::string& text, const std::string& marker) {
    const size_t at = text.find(marker);
    if (at == std::string::npos) throw std::logic_error("a translation lost a placeholder");
    return {text.substr(0, at), text.substr(at + marker.size())};
}

std::string with_n(const std::string& translated, const std::string& n_sql_expr,
                   const std::string& tail) {
    const auto [before, after] = split_at(translated, MARK_N);
    return lit(before) + " || CAST(" + n_sql_expr + " AS VARCHAR) || " + lit(after + tail);
}

std::string with_two(const std::string& translated, const std::string& a_sql_expr,
                     const std::string& b_sql_expr, const std::string& tail) {
    const auto [before, rest] = split_at(translated, MARK_A);
    const auto [mid, after] = split_at(rest, MARK_B);
    return lit(before) + " || coalesce(CAST(" + a_sql_expr + " AS VARCHAR), '') || " + lit(mid) +
           " || coalesce(CAST(" + b_sql_expr + " AS VARCHAR), '') || " + lit(after + tail);
}

struct Check {
    std::string condition;
    std::string reason;
};

std::vector<Check> build_checks(const recipe::Recipe& recipe, const Side& L, const Side& R,
                                const std::vector<std::string>& norms) {
    std::vector<Check> checks;
    if (L.converted() || R.converted()) {
        std::vector<std::string> conds, reasons;
        for (const auto& [a, side] : {std::pair{"l", &L}, std::pair{"r", &R}}) {
            if (!side->converted()) continue;
            const std::string s(a);
            conds.push_back(s + ".__fxwhy IS NULL");
            reasons.push_back("CASE WHEN " + s + ".__fxwhy IS NOT NULL THEN " +
                              lit(side->label + ": ") + " || " + s +
                              ".__fxwhy || '; ' ELSE '' END");
        }
        checks.push_back({join(conds, " AND "), join(reasons, " || ")});
    }
    if (recipe.keys.size() > 1 || has_structure_rule(norms)) {
        checks.push_back(
            {"(p.method <> 'key' OR coalesce(l.__ks, '') = coalesce(r.__ks, ''))",
             with_two(i18n::tr("keys {a} and {b} pair only through the key option: the numbers in "
                               "them are grouped differently, so they may be different records",
                               {{"a", MARK_A}, {"b", MARK_B}}),
                      kraw_sql(L, "l."), kraw_sql(R, "r."), "; ")});
    }
    size_t a = 0, t = 0, d = 0;
    std::vector<Check> amount_checks, text_checks, date_checks;
    for (const auto& c : recipe.compare) {
        const std::string differs = lit(i18n::tr("{col} differs", {{"col", c.left}}) + "; ");
        if (c.type == recipe::CompareType::amount) {
            const std::string la = idx("l.__a", a), ra = idx("r.__a", a);
            amount_checks.push_back({"coalesce((" + la + " IS NULL AND " + ra +
                                         " IS NULL) OR abs(" + amount::difference_sql(la, ra) +
                                         ") <= " + amount::tolerance_sql(c, la) + ", FALSE)",
                                     differs});
            ++a;
        } else if (c.type == recipe::CompareType::text) {
            text_checks.push_back(
                {"coalesce(" + idx("l.__t", t) + ", '') = coalesce(" + idx("r.__t", t) + ", '')",
                 differs});
            ++t;
        } else {
            const std::string ld = idx("l.__d", d), rd = idx("r.__d", d);
            const std::string gap = "abs(" + ld + " - " + rd + ")";
            const std::string days = std::to_string(c.tolerance_days);
            const std::string blank_left = lit(
                i18n::tr("{col}: blank in {label}", {{"col", c.left}, {"label", L.label}}) + "; ");
            const std::string blank_right = lit(
                i18n::tr("{col}: blank in {label}", {{"col", c.left}, {"label", R.label}}) + "; ");
            const std::string one_day = with_n(
                i18n::tr("{col} differs by {n} day", {{"col", c.left}, {"n", MARK_N}}), gap, "; ");
            const std::string n_days = with_n(
                i18n::tr("{col} differs by {n} days", {{"col", c.left}, {"n", MARK_N}}), gap, "; ");
            date_checks.push_back({"coalesce((" + ld + " IS NULL AND " + rd + " IS NULL) OR " +
                                       gap + " <= " + days + ", FALSE)",
                                   "CASE WHEN " + ld + " IS NULL THEN " + blank_left + " WHEN " +
                                       rd + " IS NULL THEN " + blank_right + " WHEN " + gap +
                                       " = 1 THEN " + one_day + " ELSE " + n_days + " END"});
            ++d;
        }
    }
    for (auto* group : {&amount_checks, &text_checks, &date_checks}) {
        checks.insert(checks.end(), group->begin(), group->end());
    }
    return checks;
}

// SELECT items ("expr AS header") of a side's identifying columns in __joined.
std::vector<std::string> display_cols(const Side& side, const std::string& a) {
    std::vector<std::string> cols;
    const std::string prefix = side.label + ": ";
    if (side.aggregated) {
        cols.push_back(a + ".__k AS " + q(prefix + "key"));
        cols.push_back(a + ".__n AS " + q(prefix + "rows combined"));
    } else {
        for (size_t i = 0; i < side.keys.size(); ++i) {
            cols.push_back(a + "." + idx("__key", i) + " AS " + q(prefix + side.keys[i]));
        }
    }
    if (side.fuzzy &&
        std::find(side.keys.begin(), side.keys.end(), *side.fuzzy) == side.keys.end()) {
        cols.push_back(a + ".__f AS " + q(prefix + *side.fuzzy));
    }
    return cols;
}

// Whether the differences of each amount comparison may leave DECIMAL(18,4): only when the
// largest amounts of the two sides add up to 10^14 or more. Only then is that difference
// column widened, so that every other run's result files keep the types they always had.
std::vector<bool> wide_differences(Connection& con, const Side& L, const Side& R) {
    std::vector<bool> wide;
    for (size_t i = 0; i < L.amounts.size(); ++i) {
        auto largest = [&](const Side& side) {
            return "coalesce((SELECT max(abs(" + amount::widened_sql(idx("__a", i)) + ")) FROM " +
                   q(side.prepared) + "), 0)";
        };
        wide.push_back(con.scalar("SELECT " + largest(L) + " + " + largest(R) +
                                  " >= 100000000000000") == "true");
    }
    return wide;
}

std::vector<std::string> joined_columns(const recipe::Recipe& recipe, const Side& L, const Side& R,
                                        const std::vector<bool>& wide) {
    const std::string currency = fx::target(recipe).value_or("");
    std::vector<std::string> cols = {"p.method AS \"Matched by\"",
                                     "round(p.score) AS \"Match score\"", "l.__row AS \"Left row\"",
                                     "r.__row AS \"Right row\""};
    for (const auto& c : display_cols(L, "l")) cols.push_back(c);
    for (const auto& c : display_cols(R, "r")) cols.push_back(c);
    const std::vector<std::pair<std::string, const Side*>> sides = {{"l", &L}, {"r", &R}};
    // Amounts, then texts, then dates, each in recipe order: the same order as the checks,
    // whatever order the recipe lists its comparisons in.
    for (size_t i = 0; i < L.amounts.size(); ++i) {
        cols.push_back(idx(L.converted() ? "l.__o" : "l.__a", i) + " AS " +
                       q(L.label + ": " + L.amounts[i]));
        cols.push_back(idx(R.converted() ? "r.__o" : "r.__a", i) + " AS " +
                       q(R.label + ": " + R.amounts[i]));
        for (const auto& [alias, side] : sides) {
            if (!side->converted()) continue;
            cols.push_back(alias + idx(".__a", i) + " AS " +
                           q(side->label + ": " + side->amounts[i] + " (" + currency + ")"));
        }
        const std::string la = "coalesce(" + idx("l.__a", i) + ", 0)";
        const std::string ra = "coalesce(" + idx("r.__a", i) + ", 0)";
        cols.push_back((wide[i] ? amount::difference_sql(la, ra) : la + " - " + ra) + " AS " +
                       q("Difference (" + L.amounts[i] + ")"));
    }
    for (size_t i = 0; i < L.texts.size(); ++i) {
        for (const auto& [alias, side] : sides) {
            cols.push_back(alias + "." + idx(side->aggregated ? "__t" : "__raw_t", i) + " AS " +
                           q(side->label + ": " + side->texts[i]));
        }
    }
    for (size_t i = 0; i < L.dates.size(); ++i) {
        cols.push_back(idx("l.__d", i) + " AS " + q(L.label + ": " + L.dates[i]));
        cols.push_back(idx("r.__d", i) + " AS " + q(R.label + ": " + R.dates[i]));
        cols.push_back(idx("l.__d", i) + " - " + idx("r.__d", i) + " AS " +
                       q("Days apart (" + L.dates[i] + ")"));
    }
    for (const auto& [alias, side] : sides) {
        if (side->converted()) {
            cols.push_back(alias + ".__rate AS " + q(side->label + ": FX rate to " + currency));
        }
    }
    return cols;
}

std::string pairs_join(const Side& L, const Side& R) {
    return " FROM __pairs p JOIN " + q(L.prepared) + " l ON l.__row = p.lrow JOIN " +
           q(R.prepared) + " r ON r.__row = p.rrow";
}

// The SELECT items and the FROM clause of a side's rows as its one-side pile shows them;
// the side's prepared or raw table is `p`.
std::pair<std::string, std::string> one_side_out(const recipe::Recipe& recipe, const Side& side) {
    const std::string currency = fx::target(recipe).value_or("");
    auto conversion = [&](const std::string& x) {
        std::string out;
        if (!side.converted()) return out;
        for (size_t i = 0; i < side.amounts.size(); ++i) {
            out += ", " + x + idx(".__a", i) + " AS " + q(side.amounts[i] + " (" + currency + ")");
        }
        return out + ", " + x + ".__rate AS " + q("FX rate to " + currency);
    };
    if (side.aggregated) {
        std::string amounts;
        for (size_t i = 0; i < side.amounts.size(); ++i) {
            amounts +=
                ", p." + idx(side.converted() ? "__o" : "__a", i) + " AS " + q(side.amounts[i]);
        }
        return {"p.__row AS \"Row\", p.__k AS \"Key\", p.__n AS \"Rows combined\"" + amounts +
                    conversion("p"),
                " FROM " + q(side.prepared) + " p"};
    }
    if (!side.converted()) {
        return {"p.__row AS \"Row\", p.* EXCLUDE (__row)",
                " FROM (SELECT rowid + 1 AS __row, * FROM " + q(side.info.name) + ") p"};
    }
    return {"p.__row AS \"Row\", p.* EXCLUDE (__row)",
            " FROM (SELECT t.rowid + 1 AS __row, t.*" + conversion("f") + " FROM " +
                q(side.info.name) + " t JOIN " + q(side.prepared) + " f ON f.__row = t.rowid + 1) p"};
}

// The columns of __joined that hold each pair's left row and its first amounts and dates,
// found by position: `columns` are the table's SELECT items in order, and a header that
// two items share has been given a suffix by DuckDB, so only the table knows the name.
JoinedColumns joined_names(Connection& con, const std::vector<std::string>& columns) {
    quorvel::Result shape = con.query("SELECT * FROM __joined LIMIT 0");
    std::vector<std::string> names;
    for (idx_t c = 0; c < shape.column_count(); ++c) names.push_back(shape.column_name(c));
    auto name_of = [&](const std::string& sql_expr) -> std::string {
        for (size_t i = 0; i < columns.size() && i < names.size(); ++i) {
            if (columns[i].starts_with(sql_expr + " AS ")) return q(names[i]);
        }
        return "";
    };
    return {name_of("l.__row"), name_of("l.__a0"), name_of("r.__a0"), name_of("l.__d0"),
            name_of("r.__d0")};
}

// The view of a pile, SELECT `items` `from` with `where` (may be empty) ordered by `key`,
// and beside it the table macro `view`_part(__lo, __hi): the same rows with a key in
// [__lo, __hi), unordered, with the key as a last column, __slice_key. DuckDB writes an
// ordered CSV on one thread, and what a query computes above its ORDER BY runs on that
// thread too: the export orders each slice itself, after its own projection, and writes a
// large pile in slices side by side. The key is a row number unique within the pile, so
// the slices of consecutive ranges laid end to end are the view.
void pile_view(Connection& con, const std::string& view, const std::string& items,
               const std::string& from, const std::string& where, const std::string& key) {
    const std::string filter = where.empty() ? "" : " WHERE " + where;
    con.exec("CREATE OR REPLACE VIEW " + view + " AS SELECT " + items + from + filter +
             " ORDER BY " + key);
    con.exec("CREATE OR REPLACE MACRO " + view + "_part(__lo, __hi) AS TABLE SELECT " + items +
             ", " + key + " AS __slice_key" + from + (where.empty() ? " WHERE " : filter + " AND ") +
             key + " >= __lo AND " + key + " < __hi");
}

// When pairing left the pairs of equal keys to this step (`made` is not `all`), the joined
// table takes them straight from the key join, which DuckDB runs in well under half the
// time of joining the pairs back to both sides; only the pairs already in __pairs (those
// of keys that repeat) are joined back. __pairs is then filled from the joined table.
JoinedColumns build_outputs(Connection& con, const recipe::Recipe& recipe, Side& L, Side& R,
                            const std::vector<std::string>& norms, KeyPairs made,
                            bool release_inputs) {
    const std::vector<Check> checks = build_checks(recipe, L, R, norms);
    std::vector<std::string> conds, mismatches;
    for (const auto& c : checks) {
        conds.push_back(c.condition);
        mismatches.push_back("CASE WHEN NOT " + c.condition + " THEN " + c.reason + " ELSE '' END");
    }
    const std::string ok = conds.empty() ? "TRUE" : join(conds, " AND ");
    const std::string mismatch = mismatches.empty() ? "''" : join(mismatches, " || ");
    // Whether a pair's keys are grouped differently is noted in the same pass that builds
    // the piles; only the few pairs so marked are then joined back for their raw keys,
    // rather than every pair being joined to both sides a second time.
    const bool key_check = recipe.keys.size() > 1 || has_structure_rule(norms);
    std::string hidden = "__ok, __why";
    std::string collision_col;
    if (key_check) {
        collision_col = ", NOT (" + checks[L.converted() || R.converted()].condition + ") AS __kc";
        hidden += ", __kc";
    }
    const std::string key_pairs =
        " FROM (SELECT CAST('key' AS VARCHAR) AS method, CAST(100 AS DOUBLE) AS score) p, ";
    // No condition is ever NULL, so a pair that passes every check has no reason to show:
    // most pairs then skip building the reasons.
    const std::vector<std::string> columns =
        joined_columns(recipe, L, R, wide_differences(con, L, R));
    const std::string select = "SELECT " + join(columns, ", ") + ", (" + ok +
                               ") AS __ok, CASE WHEN " + ok + " THEN '' ELSE rtrim(" + mismatch +
                               ", '; ') END AS __why" + collision_col;
    // The rows of each side in no pair are found once: the pile, its count and total, and
    // the report's sample all read them, instead of each setting every row against the
    // pairs again. They are found before the joined table is built, from the pairs as
    // pairing left them, so that the loaded tables may go before that largest step.
    // Without all pairs in __pairs, a key that repeats on neither side pairs exactly when
    // the other side has it: one full join of the two sides' keys finds the rows of both
    // sides that have no such partner, in a single pass instead of one per side. A key
    // that repeats joins nothing there, and its rows are in no pair unless __pairs names
    // them.
    if (made != KeyPairs::all) {
        auto keys_of = [&](const Side& side) {
            const std::string amount = side.amounts.empty() ? "" : ", p.__a0";
            if (made == KeyPairs::none)
                return "(SELECT p.__row" + amount + ", p.__k FROM " + q(side.prepared) + " p)";
            return "(SELECT p.__row" + amount +
                   ", CASE WHEN x.__k IS NULL THEN p.__k END AS __k FROM " + q(side.prepared) +
                   " p LEFT JOIN __rep x ON x.__k = p.__k)";
        };
        con.exec(
            "CREATE OR REPLACE TEMP TABLE __no_partner AS SELECT l.__row AS lrow, r.__row AS rrow" +
            std::string(L.amounts.empty() ? "" : ", l.__a0 AS la") +
            (R.amounts.empty() ? "" : ", r.__a0 AS ra") + " FROM " + keys_of(L) + " l FULL JOIN " +
            keys_of(R) + " r ON l.__k = r.__k WHERE l.__row IS NULL OR r.__row IS NULL");
    }
    for (const auto& [name, side, col, amount] : {std::tuple{"__left_only", &L, "lrow", "la"},
                                                  std::tuple{"__right_only", &R, "rrow", "ra"}}) {
        side->unpaired = "__unpaired_" + side->info.name;
        const std::string c(col);
        if (made == KeyPairs::all) {
            con.exec("CREATE OR REPLACE TABLE " + q(side->unpaired) + " AS SELECT p.__row" +
                     (side->amounts.empty() ? "" : ", p.__a0") + " FROM " + q(side->prepared) +
                     " p ANTI JOIN __pairs x ON p.__row = x." + c);
        } else {
            con.exec(
                "CREATE OR REPLACE TABLE " + q(side->unpaired) + " AS SELECT u." + c + " AS __row" +
                (side->amounts.empty() ? "" : ", u." + std::string(amount) + " AS __a0") +
                " FROM __no_partner u" +
                (made == KeyPairs::repeated ? " ANTI JOIN __pairs x ON u." + c + " = x." + c : "") +
                " WHERE u." + c + " IS NOT NULL");
        }
        // The pile's rows are kept whole on their own, so that the pile, its slices and
        // the report's sample read them there, and the loaded table may go.
        const auto [items, from] = one_side_out(recipe, *side);
        const std::string rows = "__only_" + side->info.name;
        con.exec("CREATE OR REPLACE TABLE " + q(rows) + " AS SELECT p.*" + from + " SEMI JOIN " +
                 q(side->unpaired) + " x ON p.__row = x.__row");
        pile_view(con, name, items, " FROM " + q(rows) + " p", "", "p.__row");
    }
    if (made != KeyPairs::all) con.exec("DROP TABLE __no_partner");
    if (release_inputs) {
        for (const Side* side : {&L, &R}) con.exec("DROP TABLE IF EXISTS " + q(side->info.name));
    }

    std::string query;
    if (made == KeyPairs::all) query = select + pairs_join(L, R);
    if (made == KeyPairs::none) query = select + key_pairs + key_join(L, R);
    if (made == KeyPairs::repeated)
        query =
            select + key_pairs + unique_key_join(L, R) + " UNION ALL " + select + pairs_join(L, R);
    con.exec("CREATE OR REPLACE TABLE __joined AS " + query);
    if (made != KeyPairs::all) {
        // Every pair is then a key pair in the joined table, so __pairs becomes a view of
        // it rather than a second copy of every pair.
        if (made == KeyPairs::repeated) con.exec("DROP TABLE __rep");
        con.exec(
            "DROP TABLE __pairs; CREATE VIEW __pairs AS SELECT \"Left row\" AS lrow, \"Right "
            "row\" AS rrow, CAST('key' AS VARCHAR) AS method, CAST(100 AS DOUBLE) AS score FROM "
            "__joined");
    }

    JoinedColumns named = joined_names(con, columns);

    L.key_collisions = {};
    if (key_check) {
        quorvel::Result r = con.query(
            "SELECT count(*), min(" + kraw_sql(L, "l.") + "), min(" + kraw_sql(R, "r.") +
            ") FROM __joined j JOIN " + q(L.prepared) + " l ON l.__row = j.\"Left row\" JOIN " +
            q(R.prepared) + " r ON r.__row = j.\"Right row\" WHERE j.__kc");
        L.key_collisions = {r.int64(0, 0).value_or(0), r.text(1, 0), r.text(2, 0)};
    }
    if (release_inputs) {
        // Of a prepared table, the review, the summary and the report read only the row,
        // the key, the amounts and the dates; the keys as written, their signatures, the
        // texts and the rest now live in the joined table. Dropping a column is a change
        // of the table's shape, not a copy, and frees the column's memory.
        for (const Side* side : {&L, &R}) {
            quorvel::Result shape = con.query("SELECT * FROM " + q(side->prepared) + " LIMIT 0");
            for (idx_t c = 0; c < shape.column_count(); ++c) {
                const std::string col = shape.column_name(c);
                if (col == "__row" || col == "__k" || col.starts_with("__a") ||
                    col.starts_with("__d"))
                    continue;
                con.exec("ALTER TABLE " + q(side->prepared) + " DROP COLUMN " + q(col));
            }
        }
    }

    const std::string left_row = "\"Left row\"";
    pile_view(con, "__matched", "* EXCLUDE (" + hidden + ")", " FROM __joined",
              "__ok AND \"Matched by\" <> 'name'", left_row);
    pile_view(con, "__different", "__why AS \"What differs\", * EXCLUDE (" + hidden + ")",
              " FROM __joined", "NOT __ok AND \"Matched by\" <> 'name'", left_row);
    pile_view(con, "__similar", "__why AS \"What else differs\", * EXCLUDE (" + hidden + ")",
              " FROM __joined", "\"Matched by\" = 'name'", left_row);
    return named;
}

// ---- Summary --------------------------------------------------------------------------

// An exact decimal from DuckDB's text, with four decimals.
Decimal exact(const std::optional<std::string>& text) {
    if (!text) return Decimal(0, 4);
    const std::optional<Decimal> d = Decimal::parse(*text);
    if (!d) throw std::logic_error("not a decimal: " + *text);
    return d->round(4, Decimal::Rounding::half_even);
}

// The rows of a side in no pair: how many, and the sum of their first amount when the side
// has one. The one-side piles show exactly the prepared rows that no pair names.
struct Unpaired {
    int64_t rows = 0;
    Decimal total = Decimal(0, 4);
};

Unpaired unpaired(Connection& con, const Side& side) {
    quorvel::Result r = con.query(std::string("SELECT count(*)") +
                                  (side.amounts.empty() ? "" : ", coalesce(sum(__a0), 0)") +
                                  " FROM " + q(side.unpaired));
    Unpaired u;
    u.rows = r.int64(0, 0).value_or(0);
    if (!side.amounts.empty()) u.total = exact(r.text(1, 0));
    return u;
}

const recipe::Compare* first_amount(const recipe::Recipe& recipe) {
    for (const auto& c : recipe.compare)
        if (c.type == recipe::CompareType::amount) return &c;
    return nullptr;
}

// The bridge's sums over __joined, as SELECT items read from `bridge_at` on; they are
// taken in the same pass as the pile counts.
std::string bridge_items(const Side& L) {
    const std::string diff = q("Difference (" + L.amounts[0] + ")");
    return ", coalesce(sum(" + diff +
           ") FILTER (WHERE NOT __ok AND \"Matched by\" <> 'name'), "
           "0), count(*) FILTER (WHERE __ok AND \"Matched by\" <> 'name' AND " +
           diff + " <> 0), max(abs(" + diff +
           ")) FILTER (WHERE __ok AND \"Matched by\" <> 'name'), "
           "coalesce(sum(" +
           diff + ") FILTER (WHERE \"Matched by\" = 'name'), 0), coalesce(sum(" + diff + "), 0)";
}

Json bridge(Connection& con, const recipe::Recipe& recipe, const Side& L, const Side& R,
            const Unpaired& left_unpaired, const Unpaired& right_unpaired, quorvel::Result& sums,
            idx_t bridge_at) {
    const recipe::Compare* first = first_amount(recipe);
    Json b = Json::object();
    if (!first) return b;
    auto text = [&](idx_t i) { return sums.text(bridge_at + i, 0); };
    auto total = [&](const Side& side) {
        if (side.amount_total) return exact(side.amount_total);
        return exact(con.scalar("SELECT coalesce(sum(__a0), 0) FROM " + q(side.prepared)));
    };
    const Decimal left_total = total(L), right_total = total(R);
    // __joined holds one row per pair and its difference column is coalesce(l.__a0, 0) -
    // coalesce(r.__a0, 0), so its sum is that over every pair, without joining again.
    const Decimal on_matched = exact(text(4));
    const Decimal left_only = left_unpaired.total, right_only = right_unpaired.total;
    const Decimal check = (left_total - right_total) - (on_matched + left_only - right_only);

    b["differences_in_different"] = exact(text(0)).to_string();
    b["differences_in_similar"] = exact(text(3)).to_string();
    b["within_tolerance_rows"] = sums.int64(bridge_at + 1, 0).value_or(0);
    if (auto max = text(2)) {
        b["within_tolerance_max"] = exact(max).to_string();
    } else {
        b["within_tolerance_max"] = nullptr;
    }
    b["column"] = first->left + " vs " + first->right;
    b["left_column"] = first->left;
    b["right_column"] = first->right;
    b["left_total"] = left_total.to_string();
    b["right_total"] = right_total.to_string();
    b["differences_on_matched"] = on_matched.to_string();
    b["left_only_total"] = left_only.to_string();
    b["right_only_total"] = right_only.to_string();
    if (auto currency = fx::target(recipe)) b["currency"] = *currency;
    b["check"] = check.round(4, Decimal::Rounding::half_even).to_string();
    return b;
}

Json summary(Connection& con, const recipe::Recipe& recipe, const Side& L, const Side& R) {
    Json s = Json::object();
    s["left_rows"] = L.info.rows;
    s["right_rows"] = R.info.rows;
    quorvel::Result piles = con.query(
        "SELECT count(*) FILTER (WHERE __ok AND \"Matched by\" <> 'name'), count(*) FILTER (WHERE "
        "NOT __ok AND \"Matched by\" <> 'name'), count(*) FILTER (WHERE \"Matched by\" = 'name')" +
        (first_amount(recipe) ? bridge_items(L) : std::string()) + " FROM __joined");
    const int64_t by_name = piles.int64(2, 0).value_or(0);
    s["matched"] = piles.int64(0, 0).value_or(0);
    s["different"] = piles.int64(1, 0).value_or(0);
    s["similar_names"] = by_name;
    const Unpaired left_unpaired = unpaired(con, L);
    const Unpaired right_unpaired = unpaired(con, R);
    s["left_only"] = left_unpaired.rows;
    s["right_only"] = right_unpaired.rows;
    s["matched_by_name"] = by_name;
    s["left_label"] = L.label;
    s["right_label"] = R.label;
    if (recipe.fx_left || recipe.fx_right) {
        Json f = Json::object();
        f["currency"] = fx::target(recipe).value_or("");
        for (const auto& [key, side] : {std::pair{"left", &L}, std::pair{"right", &R}}) {
            if (!side->converted()) {
                f[key] = nullptr;
                continue;
            }
            f[key] = {{"conversion", fx::describe(*side->fx)},
                      {"rows_with_rate", side->fx_converted},
                      {"rows_without_rate", side->fx_missing}};
        }
        s["fx"] = f;
    }
    Json b = bridge(con, recipe, L, R, left_unpaired, right_unpaired, piles, 3);
    if (!b.empty()) s["bridge"] = b;
    return s;
}

// ---- Setting the sides up -------------------------------------------------------------

Side make_side(const load::TableInfo& info, const recipe::Recipe& recipe, bool left) {
    Side side;
    side.info = info;
    side.label = left ? recipe.left_label : recipe.right_label;
    auto pick = [left](const auto& pair) { return left ? pair.left : pair.right; };
    for (const auto& k : recipe.keys) side.keys.push_back(info.resolve(pick(k)));
    for (const auto& c : recipe.compare) {
        const std::string col = info.resolve(pick(c));
        if (c.type == recipe::CompareType::amount) {
            side.amounts.push_back(col);
        } else if (c.type == recipe::CompareType::text) {
            side.texts.push_back(col);
        } else {
            side.dates.push_back(col);
        }
    }
    if (recipe.fuzzy) side.fuzzy = info.resolve(pick(*recipe.fuzzy));
    side.aggregated = left ? recipe.sum_left : recipe.sum_right;
    return side;
}

void refuse_amount_as_date(const Side& side) {
    for (const auto& col : side.dates) {
        if (std::find(side.amounts.begin(), side.amounts.end(), col) != side.amounts.end()) {
            throw LoadError(i18n::tr(
                "{label}: '{col}' is compared both as an amount and as a date. Pick the date "
                "column for the date comparison, or remove it.",
                {{"label", side.label}, {"col", col}}));
        }
    }
}

}  // namespace

std::string macros() {
    std::string sql = amount::macros();
    for (const auto& macro : KEY_MACROS) sql += macro_statement(macro[0], macro[1]);
    return sql;
}

std::string key_expr(std::string_view col, std::string_view normalize) {
    const std::string c = q(col);
    if (normalize == "exact") return "NULLIF(rm_trim(" + c + "), '')";
    if (normalize == "alnum") return "rm_alnum(" + c + ")";
    if (normalize == "digits") return "NULLIF(regexp_replace(" + c + ", '[^0-9]', '', 'g'), '')";
    if (normalize == "alnum_nozero") {
        return "regexp_replace(rm_alnum(" + c + R"(), '(^|[^0-9])0+([0-9])', '\1\2', 'g'))";
    }
    throw std::invalid_argument("unknown key rule: " + std::string(normalize));
}

std::string key_expr_fast(std::string_view col, std::string_view normalize) {
    return fast_key_expr(std::string(col), normalize);
}

Rows Result::rows(const std::string& pile, int64_t limit) const {
    quorvel::Result r =
        con->query("SELECT * FROM " + tables.at(pile) + " LIMIT " + std::to_string(limit));
    Rows out;
    for (idx_t c = 0; c < r.column_count(); ++c) {
        out.columns.push_back(r.column_name(c));
        out.types.push_back(r.column_type(c));
    }
    out.rows = r.rows();
    return out;
}

Result reconcile(Connection& con, const load::TableInfo& left, const load::TableInfo& right,
                 const recipe::Recipe& recipe, bool release_inputs) {
    con.exec(macros());
    ascii_keys::register_functions(con);
    ascii_values::register_functions(con);
    fx::check_files(recipe);

    std::vector<std::string> warnings = left.notes;
    warnings.insert(warnings.end(), right.notes.begin(), right.notes.end());
    if (left.rows == 0 && right.rows == 0) {
        throw LoadError(i18n::tr("Both files have a header but no data rows."));
    }
    for (const auto& [info, label] :
         {std::pair{&left, &recipe.left_label}, std::pair{&right, &recipe.right_label}}) {
        if (info->rows == 0) {
            warnings.push_back(
                i18n::tr("{label}: the file has no data rows, so nothing in it could be matched.",
                         {{"label", *label}}));
        }
    }
    std::shared_ptr<fx::Rates> left_rates, right_rates;
    if (recipe.fx_left && recipe.fx_left->rates_file) {
        left_rates = fx::load_rates(con, *recipe.fx_left, "left", warnings);
    }
    if (recipe.fx_right && recipe.fx_right->rates_file) {
        right_rates = fx::load_rates(con, *recipe.fx_right, "right", warnings);
    }
    con.exec("SET preserve_insertion_order = false");

    Side L = make_side(left, recipe, true);
    Side R = make_side(right, recipe, false);
    refuse_amount_as_date(L);
    refuse_amount_as_date(R);
    if (recipe.fx_left) fx::setup_fx(L, "left", *recipe.fx_left, left_rates, recipe);
    if (recipe.fx_right) fx::setup_fx(R, "right", *recipe.fx_right, right_rates, recipe);
    L.decimal = recipe.decimal_left;
    R.decimal = recipe.decimal_right;
    L.dayfirst = recipe.dayfirst_left;
    R.dayfirst = recipe.dayfirst_right;

    std::vector<std::string> norms;
    for (const auto& k : recipe.keys)
        norms.push_back(std::string(recipe::key_rule_name(k.normalize)));
    {
        progress::Phase preparing("preparing", con);
        prepare_both(con, L, R, norms);
    }
    for (const Side* side : {&L, &R}) {
        amount::ReadCounts counts{side->unreadable, side->nonblank};
        dates::check_date_columns(side->label, side->dates, counts);
    }
    if (L.converted()) fx::fx_warnings(con, L, warnings);
    if (R.converted()) fx::fx_warnings(con, R, warnings);
    side_warnings(con, L, true, recipe, norms, warnings);
    side_warnings(con, R, false, recipe, norms, warnings);

    // An earlier reconciliation on this connection may have left __pairs as a view.
    if (con.scalar("SELECT count(*) FROM duckdb_views() WHERE view_name = '__pairs' AND NOT "
                   "temporary") != "0")
        con.exec("DROP VIEW __pairs");
    con.exec(
        "CREATE OR REPLACE TABLE __pairs (lrow BIGINT, rrow BIGINT, method VARCHAR, score DOUBLE)");
    // Name matching reads which rows are left over, so it needs the key pairs first.
    KeyPairs made = KeyPairs::all;
    {
        progress::Phase pairing("pairing", con);
        if (!recipe.keys.empty()) made = pair_by_key(con, L, R, !recipe.fuzzy);
    }
    if (recipe.fuzzy) {
        progress::Phase matching("name_matching", con);
        name_pairs(con, recipe, L, R, warnings);
    }

    const JoinedColumns joined = build_outputs(con, recipe, L, R, norms, made, release_inputs);
    if (L.key_collisions.count > 0) {
        warnings.push_back(i18n::tr(
            "{n} pair(s) were made only by the key option, and their keys are grouped differently "
            "(for example {a} and {b}). They are listed as different, not matched: check whether "
            "they are the same record.",
            {{"n", i18n::num(L.key_collisions.count)},
             {"a", L.key_collisions.left.value_or("")},
             {"b", L.key_collisions.right.value_or("")}}));
    }

    Result result;
    result.con = &con;
    result.recipe = recipe;
    result.summary = summary(con, recipe, L, R);
    result.joined = joined;
    result.warnings = std::move(warnings);
    result.tables = {{"matched", "__matched"},
                     {"different", "__different"},
                     {"left_only", "__left_only"},
                     {"right_only", "__right_only"}};
    if (recipe.fuzzy) result.tables["similar_names"] = "__similar";
    for (const auto& [pile, view] : result.tables) {
        const bool left_side = pile != "right_only";
        result.slices[pile] = {view + "_part", left_side ? L.info.rows : R.info.rows};
    }
    result.left = std::move(L);
    result.right = std::move(R);
    return result;
}

}  // namespace quorvel::engine
