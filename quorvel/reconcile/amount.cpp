/*
 * Builds the SQL text that turns written amounts into DECIMAL(18,4) and counts what a column's
 * values look like, leaving the work on each cell to DuckDB. The batch from macros() has to run on
 * a connection first, because the parse expressions and the DR and excess-decimal counts call its
 * rm_ macros. read_column then settles a column's style and fills the findings, whose non-blank
 * counts can be passed on to count_unreadable, which subtracts the cells that parsed from the
 * cells that held text. The tolerance and difference helpers build comparison expressions over the
 * parsed values, and the warning functions turn the counts into sentences.
 */
#include "amount.h"

#include <optional>
#include <stdexcept>

#include "decimal.h"
#include "errors.h"
#include "i18n.h"

namespace quorvel::amount {

namespace {

// Each macro body is kept on one line: the bodies are part of the engine's contract
// with everything that reads amounts, and other modules' SQL calls these names.
const char* const MACRO_BODIES[][2] = {
    {"rm_norm",
     R"(regexp_replace(trim(x), '[\x{2212}\x{2012}-\x{2015}\x{FE63}\x{FF0D}]', '-', 'g'))"},
    {"rm_dr", R"(regexp_matches(upper(rm_norm(x)), '[0-9.,)]\s*DR$'))"},
    {"rm_clean", R"(replace(regexp_replace(rm_norm(x), '[^0-9.,()-]', '', 'g'), '()', ''))"},
    {"rm_sign",
     R"(CASE WHEN rm_dr(x) OR regexp_full_match(rm_clean(x), '[(].*[)]') OR starts_with(rm_clean(x), '-') OR ends_with(rm_clean(x), '-') THEN -1 ELSE 1 END)"},
    {"rm_isexp", R"(regexp_full_match(x, '[+-]?([0-9]+[.]?[0-9]*|[.][0-9]+)[eE][+-]?[0-9]{1,3}'))"},
    {"rm_exp", R"(TRY_CAST(TRY_CAST(x AS DOUBLE) AS DECIMAL(18,4)))"},
    {"rm_iszero", R"(regexp_full_match(rm_norm(x), '([A-Z]{3})?[\s$£€¥]*-+[\s$£€¥]*([A-Z]{3})?'))"},
    {"rm_inner", R"(regexp_matches(rm_clean(x), '[0-9.,]-[0-9.,]'))"},
    {"rm_amount_dot",
     R"(CASE WHEN rm_isexp(rm_norm(x)) THEN rm_exp(rm_norm(x)) WHEN rm_iszero(x) THEN CAST(0 AS DECIMAL(18,4)) WHEN rm_inner(x) THEN NULL ELSE rm_sign(x) * TRY_CAST(NULLIF(regexp_replace(replace(rm_clean(x), ',', ''), '[()-]', '', 'g'), '') AS DECIMAL(18,4)) END)"},
    {"rm_amount_comma",
     R"(CASE WHEN rm_isexp(replace(rm_norm(x), ',', '.')) THEN rm_exp(replace(rm_norm(x), ',', '.')) WHEN rm_iszero(x) THEN CAST(0 AS DECIMAL(18,4)) WHEN rm_inner(x) THEN NULL ELSE rm_sign(x) * TRY_CAST(NULLIF(regexp_replace(replace(replace(rm_clean(x), '.', ''), ',', '.'), '[()-]', '', 'g'), '') AS DECIMAL(18,4)) END)"},
};

// The name a style's macros carry; a column is always read with a point or a comma, never
// with the setting that leaves the choice to its values.
std::string_view require_style(DecimalStyle style) {
    if (style == DecimalStyle::dot) return "dot";
    if (style == DecimalStyle::comma) return "comma";
    // Throwing here keeps a name like rm_amount_auto, which no macro in the batch has, out of the
    // SQL.
    throw std::invalid_argument("amount style must be 'dot' or 'comma', not 'auto'");
}

// `sql` must be an aggregate without GROUP BY: that yields one row even over an empty table, so
// cell (0, 0) exists. A NULL there counts as 0.
int64_t count_of(Connection& con, const std::string& sql) {
    Result result = con.query(sql);
    return result.int64(0, 0).value_or(0);
}

// The recipe validates its tolerances; checking again here keeps anything else from
// reaching SQL as a tolerance.
void require_range(const Decimal& value, const Decimal& max, const char* what,
                   const char* max_text) {
    // Both ends are accepted: 0 and exactly `max` pass.
    if (value.negative() || value > max) {
        throw UsageError(std::string(what) + " must be between 0 and " + max_text);
    }
}

// Every count below is a deterministic function of the cell's text, so it is taken over
// the column's distinct values, each weighted by how often it occurs: an export repeats
// most amounts, and the regular expressions then run once per value, not once per row.
std::string distinct_values(std::string_view table, std::string_view col) {
    const std::string c = q(col);
    // The text ends in a WHERE clause, so it goes last after FROM and a caller cannot add a second
    // WHERE. A column with "1,50" three times, "2,00" once and two blank cells gives the rows
    // ("1,50", 3) and ("2,00", 1), so sum(n) is 4 cells.
    return "(SELECT v, count(*) AS n FROM (SELECT " + c + " AS v FROM " + q(table) +
           ") GROUP BY v) WHERE v IS NOT NULL AND trim(v) <> ''";
}

// Three result columns in a fixed order: cells that show a decimal comma, cells that show a
// decimal point, and whether some value has only point-separated groups of three. "12,50" and
// "1.234,5" count for the comma, "12.50" and "1,234.5" for the point; "1.234" counts for neither
// but sets the third. The coalesce calls matter for an all-blank column, where sum and bool_or
// over no rows give NULL.
const char* const STYLE_COUNTS =
    R"(coalesce(sum(n) FILTER (WHERE regexp_matches(v, '\d,\d{1,2}\D*$') OR regexp_matches(v, '\.\d{3},\d')), 0), )"
    R"(coalesce(sum(n) FILTER (WHERE regexp_matches(v, '\d\.\d{1,2}\D*$') OR regexp_matches(v, ',\d{3}\.\d')), 0), )"
    R"(coalesce(bool_or(regexp_full_match(v, '[^\d]*-?\d{1,3}(\.\d{3})+[^\d]*')), false))";

// Reads the first three columns of any query that starts with STYLE_COUNTS. The majority of cells
// wins and a tie, including no evidence at all, goes to dot: 7 comma cells against 2 point cells
// give comma with `mixed` set.
Style style_of(Result& result) {
    const int64_t comma = result.int64(0, 0).value_or(0);
    const int64_t dot = result.int64(1, 0).value_or(0);
    const bool thousands_like = result.text(2, 0) == std::optional<std::string>("true");
    Style style;
    style.style = comma > dot ? DecimalStyle::comma : DecimalStyle::dot;
    // One clear value elsewhere removes the doubt: a single "2,50" makes the column comma, and
    // "1.234" is then read as 1234.
    style.ambiguous = comma == 0 && dot == 0 && thousands_like;
    style.mixed = comma > 0 && dot > 0;
    return style;
}

// `point` is a regex class such as "[.]", so that the point is not a wildcard. The last digit
// matched must be non-zero: "12.34567" counts, "12.34560" does not, as dropping its zero loses
// nothing. A value like 1.23456E+05 is left out because the digits of its mantissa are not its
// decimals; it reads as 123456.
std::string excess_filter(std::string_view value, std::string_view point) {
    const std::string v(value);
    return "NOT rm_isexp(rm_norm(" + v + ")) AND regexp_matches(rm_clean(" + v + "), " +
           lit(std::string(point) + "[0-9]{4}[0-9]*[1-9]") + ")";
}

}  // namespace

const std::string& macros() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const std::string batch = [] {
        std::string sql;
        // The order of MACRO_BODIES is kept: each macro is created after the ones its body calls.
        for (const auto& macro : MACRO_BODIES) sql += macro_statement(macro[0], macro[1]);
        return sql;
    }();
    return batch;
}

// Works on the raw text and needs none of the rm_ macros. A column with only blank cells comes out
// as dot with neither flag set.
Style amount_style(Connection& con, std::string_view table, std::string_view col) {
    Result result =
        con.query(std::string("SELECT ") + STYLE_COUNTS + " FROM " + distinct_values(table, col));
    return style_of(result);
}

// For comma, "(1.234,50)" gets its sign from the parentheses, loses its points, has the comma
// turned into a point and becomes -1234.5000. A lone "-" gives 0, while a hyphen between digits,
// as in "2024-05-01", gives NULL.
std::string parse_expr(DecimalStyle style, std::string_view col) {
    return "rm_amount_" + std::string(require_style(style)) + "(" + q(col) + ")";
}

// Counts rows, not distinct values. Case does not matter, but DR must come last and follow a
// digit, point, comma or closing parenthesis: "12.50 dr" counts, "DR 12.50" does not.
int64_t count_debits(Connection& con, std::string_view table, std::string_view col) {
    return count_of(con, "SELECT count(*) FILTER (WHERE rm_dr(" + q(col) + ")) FROM " + q(table));
}

int64_t count_excess_decimals(Connection& con, std::string_view table, std::string_view col,
                              DecimalStyle style) {
    // Checked before the choice below, which would otherwise treat `automatic` as comma.
    require_style(style);
    return count_of(con, "SELECT count(*) FILTER (WHERE " +
                             excess_filter(q(col), style == DecimalStyle::dot ? "[.]" : "[,]") +
                             ") FROM " + q(table));
}

DecimalStyle read_column(Connection& con, std::string_view raw_table, std::string_view col,
                         DecimalStyle decimal_setting, Findings& findings) {
    // One pass decides the style and takes the DR count and the excess-decimal counts of
    // both styles, of which the one for the style used is kept. A blank cell never ends in
    // DR nor has decimals, so the counts over the non-blank values are those of the column.
    Result result = con.query(std::string("SELECT ") + STYLE_COUNTS +
                              ", coalesce(sum(n) FILTER (WHERE rm_dr(v)), 0), coalesce(sum(n) "
                              "FILTER (WHERE " +
                              excess_filter("v", "[.]") + "), 0), coalesce(sum(n) FILTER (WHERE " +
                              excess_filter("v", "[,]") + "), 0), coalesce(sum(n), 0) FROM " +
                              distinct_values(raw_table, col));
    // Result columns: 0 to 2 are STYLE_COUNTS, 3 the DR cells, 4 and 5 the excess decimals for
    // point and comma, 6 the non-blank cells. Adding to STYLE_COUNTS shifts all the later ones.
    const std::string name(col);
    DecimalStyle style = decimal_setting;
    // A fixed setting wins over whatever the values show, and then neither ambiguity nor a mix is
    // reported.
    if (decimal_setting == DecimalStyle::automatic) {
        const Style detected = style_of(result);
        style = detected.style;
        if (detected.ambiguous) findings.ambiguous.push_back(name);
        if (detected.mixed) findings.decimal_mixed.push_back(name);
    }
    findings.styles[name] = style;
    // Stored even when 0, unlike the two counts below, so that a known empty column is not taken
    // for one still to be counted.
    findings.nonblank[name] = result.int64(6, 0).value_or(0);
    if (int64_t n = result.int64(3, 0).value_or(0); n != 0) findings.debits[name] = n;
    if (int64_t n = result.int64(style == DecimalStyle::dot ? 4 : 5, 0).value_or(0); n != 0) {
        findings.excess_decimals[name] = n;
    }
    return style;
}

std::string tolerance_sql(const Decimal& tolerance, const Decimal& tolerance_pct,
                          std::string_view left_amount_sql_expr) {
    constexpr auto half_even = Decimal::Rounding::half_even;
    // The ranges are checked before rounding, so a tiny negative such as -0.000000001 is refused
    // instead of becoming 0.
    require_range(tolerance, Decimal::from_int(1000000000000), "tolerance", "1e+12");
    require_range(tolerance_pct, Decimal::from_int(1000), "tolerance_pct", "1000");
    // The upper limit of 1e12 has 13 digits before the point; DECIMAL(24,8) has room for 16.
    std::string sql = "(CAST('" + tolerance.round(8, half_even).to_string() + "' AS DECIMAL(24,8))";
    if (!tolerance_pct.is_zero()) {
        // Dividing by 100 turns percent into a factor: tolerance 0.05 with 2 percent and a left
        // amount of -150 allows 0.05 + 0.02 * 150 = 3.05. Without abs a negative amount would
        // shrink the tolerance, and without coalesce a NULL one would make the whole sum NULL. The
        // 14 and 24 digits of the two casts add up to 38, the most a DuckDB DECIMAL holds.
        sql += " + CAST('" + tolerance_pct.divide(100, 8, half_even).to_string() +
               "' AS DECIMAL(14,8)) * CAST(abs(coalesce(" + std::string(left_amount_sql_expr) +
               ", 0)) AS DECIMAL(24,4))";
    }
    return sql + ")";
}

std::string widened_sql(std::string_view amount_sql_expr) {
    return "CAST(" + std::string(amount_sql_expr) + " AS DECIMAL(38,4))";
}

std::string difference_sql(std::string_view left_amount_sql_expr,
                           std::string_view right_amount_sql_expr) {
    std::string sql = "(";
    // Widening one operand is enough, since DuckDB brings the other to the wider type. A NULL on
    // either side makes the difference NULL.
    sql += widened_sql(left_amount_sql_expr);
    sql += " - ";
    // Inserted without parentheses, so a right side that is itself a sum must bring its own: a + b
    // would otherwise be computed as left - a + b.
    sql += right_amount_sql_expr;
    sql += ")";
    return sql;
}

// With 90 non-blank raw cells and 87 non-NULL parsed ones, 3 are unreadable. This holds only while
// both tables have the same rows and a blank cell parses to NULL.
void count_unreadable(Connection& con, const ParsedColumns& columns, std::string_view parsed_table,
                      ReadCounts& counts) {
    struct Column {
        std::string internal;  // as the parsed table names it
        std::string reported;  // as the counts name it
        std::string raw;
    };
    // Amounts first, then dates; the position in this list also indexes `present` and the columns
    // of the read query.
    std::vector<Column> all;
    for (size_t i = 0; i < columns.amounts.size(); ++i) {
        const std::string n = std::to_string(i);
        // With `converted` the cells are counted in __o{i} but still reported under __a{i}.
        all.push_back({(columns.converted ? "__o" : "__a") + n, "__a" + n, columns.amounts[i]});
    }
    for (size_t i = 0; i < columns.dates.size(); ++i) {
        const std::string n = std::to_string(i);
        all.push_back({"__d" + n, "__d" + n, columns.dates[i]});
    }
    if (all.empty()) return;

    std::string nonblank_sql, read_sql = "SELECT ";
    // -1 marks a column not counted yet, since 0 is a real count.
    std::vector<int64_t> present(all.size(), -1);
    for (size_t i = 0; i < all.size(); ++i) {
        // count(column) skips NULL, so it gives the cells that could be read.
        read_sql += (i == 0 ? "" : ", ") + std::string("count(") + q(all[i].internal) + ")";
        if (auto known = columns.nonblank.find(all[i].raw); known != columns.nonblank.end()) {
            present[i] = known->second;
            continue;
        }
        const std::string c = q(all[i].raw);
        nonblank_sql += std::string(nonblank_sql.empty() ? "SELECT " : ", ") +
                        "count(*) FILTER (WHERE " + c + " IS NOT NULL AND trim(" + c + ") <> '')";
    }
    if (!nonblank_sql.empty()) {
        Result nonblank = con.query(nonblank_sql + " FROM " + q(columns.raw_table));
        // The result holds only the columns that were not known, so k moves on only for those: if
        // the second of three is known, result columns 0 and 1 belong to entries 0 and 2.
        for (size_t i = 0, k = 0; i < all.size(); ++i)
            if (present[i] < 0) present[i] = nonblank.int64(k++, 0).value_or(0);
    }
    Result read = con.query(read_sql + " FROM " + q(parsed_table));
    for (size_t i = 0; i < all.size(); ++i) {
        counts.unreadable[all[i].reported] = present[i] - read.int64(i, 0).value_or(0);
        counts.nonblank[all[i].reported] = present[i];
    }
}

// The sentences stay whole, so that each can be found as written.
// clang-format off
std::string ambiguous_warning(std::string_view label, std::string_view col, std::string_view flag) {
    // The advice can name comma outright, because style_of sets `ambiguous` only where it has
    // fallen back to dot.
    return i18n::tr(
        "{label}: amounts in '{col}' look like '1.234' — that could mean 1.234 or 1,234. Read them as decimals; if they are thousands, run again with {flag} comma (in the app: New review → More options).",
        {{"label", std::string(label)}, {"col", std::string(col)}, {"flag", std::string(flag)}});
}

std::string mixed_warning(std::string_view label, std::string_view col, std::string_view flag,
                          DecimalStyle style) {
    // Without this check `automatic` would be described as decimal points below.
    require_style(style);
    const std::string read_as =
        style == DecimalStyle::comma ? i18n::tr("decimal commas") : i18n::tr("decimal points");
    return i18n::tr(
        "{label}: amounts in '{col}' use both decimal commas (12,50) and decimal points (12.50). Read them all with {style}, so some are wrong; fix the file, or run again with {flag} dot or comma (in the app: New review → More options).",
        {{"label", std::string(label)},
         {"col", std::string(col)},
         {"style", read_as},
         {"flag", std::string(flag)}});
}

std::string excess_decimals_warning(std::string_view label, std::string_view col, int64_t n) {
    return i18n::tr(
        "{label}: {n} value(s) in '{col}' have more than 4 decimals. Amounts are compared to 4 decimals, so the extra digits were rounded, and two values that differ only beyond the 4th decimal count as equal.",
        {{"label", std::string(label)}, {"n", i18n::num(n)}, {"col", std::string(col)}});
}

std::string debits_warning(std::string_view label, std::string_view col, int64_t n) {
    return i18n::tr(
        "{label}: {n} value(s) in '{col}' end in DR and were read as negative (money out).",
        {{"label", std::string(label)}, {"n", i18n::num(n)}, {"col", std::string(col)}});
}

// count_unreadable records zeros too, and the sentence is built for whatever `n` is given, so the
// caller has to test `n` first.
std::string unreadable_warning(std::string_view label, std::string_view col, int64_t n) {
    return i18n::tr(
        "{label}: {n} value(s) in '{col}' couldn't be read as amounts.",
        {{"label", std::string(label)}, {"n", i18n::num(n)}, {"col", std::string(col)}});
}
// clang-format on

}  // namespace quorvel::amount
