/*
 * Converts the amounts of one side into another currency, mostly by building SQL. parse_spec()
 * reads a conversion given as text, and load_rates() turns a rates file into a calendar table with
 * one rate per currency and day. For a side, setup_fx() comes first, fx_sql() then adds currency
 * and date columns to the parse items, select() wraps the items in the converting query, and
 * fx_warnings() counts the outcome in the prepared table. The side holds the shared state, from
 * which plan_of() builds a fresh Plan each time. A row without a usable rate gets a NULL amount
 * and a reason in __fxwhy.
 */
#include "fx.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "command_limits.h"
#include "errors.h"
#include "i18n.h"
#include "isolate.h"
#include "load.h"
#include "text.h"

namespace quorvel::fx {
namespace {

namespace fs = std::filesystem;
using i18n::tr;

// Amounts in these currencies are rounded to whole units. minor_units() gives 3 decimals to the
// codes in the next table and 2 to a code in neither. The array size is part of the type, so
// adding a code means raising the count too.
constexpr std::array<std::string_view, 17> NO_DECIMALS = {"BIF", "CLP", "DJF", "GNF", "ISK", "JPY",
                                                          "KMF", "KRW", "PYG", "RWF", "UGX", "UYI",
                                                          "VND", "VUV", "XAF", "XOF", "XPF"};
constexpr std::array<std::string_view, 7> THREE_DECIMALS = {"BHD", "IQD", "JOD", "KWD",
                                                            "LYD", "OMR", "TND"};

// A rate in a rates file above this is a typing error, not a rate.
constexpr std::string_view MAX_FILE_RATE = "1000000.0";
// The DECIMAL(18,4) an amount is held in: at most 14 digits before the point.
const Decimal AMOUNT_LIMIT(static_cast<__int128>(100000000000000LL) * 10000, 4);

// Rates and conversion specifications are trimmed of plain spaces, tabs and line ends.
bool is_spec_space(char32_t c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string trim(std::string_view s) {
    return std::string(text::trim(s, is_spec_space));
}

std::string file_name(const std::string& path) {
    return fs::path(path).filename().string();
}

// The rate of a row already in the target currency, typed like the other rates so that the
// branches of a CASE agree.
std::string one() {
    return "CAST(1 AS DECIMAL(18,8))";
}

// fx.rate must be set; rate_expr() comes here only for a conversion without a rates file.
std::string fixed_rate(const recipe::Fx& fx) {
    // A validated Decimal: plain digits and at most one point, never outside text.
    return "CAST(" + fx.rate->to_shortest() + " AS DECIMAL(18,8))";
}

// A placeholder whose value is only known when the query runs.
std::string marker(std::string_view name) {
    // The zero bytes are added as characters, because a literal holding just a zero byte counts as
    // empty when read as a C string. sql_text() finds the name between them.
    std::string m(1, '\0');
    m += name;
    m += '\0';
    return m;
}

// A translated sentence holding SQL values (placeholders given by marker()) as one SQL
// text expression: the literal pieces and the values joined with ||, in whatever order
// the translation puts them.
std::string sql_text(const std::string& sentence,
                     const std::map<std::string, std::string>& values) {
    // "no rate for {cur}" with a marker for cur becomes ('no rate for ' || CAST(m.__fxc AS
    // VARCHAR)). In SQL, || gives NULL as soon as one operand is NULL, so the caller has to rule
    // out NULL values first, as why_expr() does.
    std::vector<std::string> parts;
    size_t at = 0;
    while (at < sentence.size()) {
        const size_t open = sentence.find('\0', at);
        if (open == std::string::npos) {
            parts.push_back(lit(sentence.substr(at)));
            break;
        }
        if (open > at) parts.push_back(lit(sentence.substr(at, open - at)));
        const size_t close = sentence.find('\0', open + 1);
        if (close == std::string::npos) throw std::logic_error("unterminated SQL value marker");
        const std::string name = sentence.substr(open + 1, close - open - 1);
        // at() throws for a marker without a value, so the mistake shows here and not as broken
        // SQL.
        parts.push_back("CAST(" + values.at(name) + " AS VARCHAR)");
        at = close + 1;
    }
    if (parts.empty()) return "''";
    std::string sql = "(";
    for (size_t i = 0; i < parts.size(); ++i) sql += (i ? " || " : "") + parts[i];
    return sql + ")";
}

// The code as the recipe module reads currency codes, refused as an option value.
std::string spec_code(std::string_view value, const std::string& what) {
    try {
        return recipe::currency_code(value, what);
    } catch (const LoadError& error) {
        throw UsageError(error.what());
    }
}

// Drops the work tables of a rates file when loading ends, however it ends.
class DropOnExit {
  public:
    // Holds the connection by reference, so the guard must go before the connection does. Tables
    // can be listed before they exist, since the drop uses IF EXISTS.
    DropOnExit(Connection& con, std::vector<std::string> tables)
        : con_(con), tables_(std::move(tables)) {}
    ~DropOnExit() {
        for (const auto& table : tables_) {
            // An exception leaving a destructor ends the program. With a try for each table, one
            // failed drop does not prevent the next.
            try {
                con_.exec("DROP TABLE IF EXISTS " + q(table));
            } catch (...) {
                // The connection is failing already; the first error is the one reported.
            }
        }
    }
    // Takes a table off the list so that it survives the guard; load_rates() does this for the
    // calendar once its last query has succeeded.
    void keep(const std::string& table) { std::erase(tables_, table); }
    DropOnExit(const DropOnExit&) = delete;
    DropOnExit& operator=(const DropOnExit&) = delete;

  private:
    Connection& con_;
    std::vector<std::string> tables_;
};

// The three kinds of error caught here become one sentence that tells the user what a rates file
// must look like; the original message is dropped.
load::TableInfo load_raw(Connection& con, const std::string& path, const std::string& table) {
    const std::string unusable =
        tr("Couldn't use {file} as a rates file. It must be a CSV, Excel or Parquet file with the "
           "columns date, from, to and rate.",
           {{"file", file_name(path)}});
    try {
        return isolate::load_table(con, path, table);
    } catch (const LoadError&) {
        throw LoadError(unusable);
    } catch (const FileSystemError&) {
        throw LoadError(unusable);
    } catch (const DuckError& error) {
        // Comes before the general message, so that an expired limit can surface as its own error
        // and not as an unusable file.
        limits::raise_if_expired(error);
        throw LoadError(unusable);
    }
}

std::string rates_column(const load::TableInfo& info, const std::string& wanted,
                         const std::string& path) {
    try {
        return info.resolve(wanted);
    } catch (const LoadError&) {
        throw LoadError(tr("Column '{col}' not found in {file}.",
                           {{"col", wanted}, {"file", file_name(path)}}) +
                        " " + tr("A rates file needs the columns date, from, to and rate."));
    }
}

// Reads row 0 of the result. An SQL NULL becomes 0, as for min(n) when no row matched.
int64_t integer(Result& r, idx_t col) {
    return r.int64(col, 0).value_or(0);
}

void check_rows(Connection& con, const std::string& parsed, const std::string& file) {
    // The coalesce around f and t matters: regexp_matches() on NULL gives NULL, NOT leaves it
    // NULL, and a row without a currency would slip through the WHERE. Rows with all four columns
    // empty have an empty blank column and are skipped.
    Result bad = con.query("SELECT count(*), min(n) FROM " + q(parsed) +
                           " WHERE blank <> '' AND (d IS NULL OR r IS NULL OR r <= 0 OR r > " +
                           std::string(MAX_FILE_RATE) +
                           " OR NOT regexp_matches(coalesce(f, ''), '^[A-Z]{3}$') OR NOT "
                           "regexp_matches(coalesce(t, ''), '^[A-Z]{3}$'))");
    if (const int64_t n = integer(bad, 0); n > 0) {
        // clang-format off
        throw LoadError(tr("Rates file {file}: {n} row(s) have an unreadable date, currency or rate (first: data row {first}). Columns must be date, from, to, rate; rates must be positive numbers.",
                           {{"file", file}, {"n", i18n::num(n)}, {"first", i18n::num(integer(bad, 1))}}));
        // clang-format on
    }
    // Has to run after the first check, which refuses rows without a date, currency or rate, so
    // the texts read below have values. A repeated line with the same rate is accepted, while 1.08
    // and 1.09 for one pair and day are not.
    Result clash = con.query("SELECT f, t, strftime(d, '%Y-%m-%d') FROM " + q(parsed) +
                             " WHERE blank <> '' GROUP BY f, t, d HAVING count(DISTINCT r) > 1 "
                             "ORDER BY d, f, t LIMIT 1");
    if (clash.row_count() > 0) {
        throw LoadError(tr("Rates file {file} has two different rates for {pair} on {date}.",
                           {{"file", file},
                            {"pair", *clash.text(0, 0) + "->" + *clash.text(1, 0)},
                            {"date", *clash.text(2, 0)}}));
    }
}

std::string parse_query(const std::string& parsed, const std::string& raw,
                        const std::string& date_sql, const std::string& date_col,
                        const std::string& from_col, const std::string& to_col,
                        const std::string& rate_col) {
    const std::string rate = "trim(" + q(rate_col) + ")";
    // n is the data row counted from 1, since rowid starts at 0. A rate is digits with at most one
    // point or comma: 1,0870 becomes 1.0870, but 1,234.56 does not match and gives NULL. TRY_CAST
    // also gives NULL for a number that does not fit, and check_rows() then refuses the row.
    return "CREATE OR REPLACE TABLE " + q(parsed) + " AS SELECT rowid + 1 AS n, upper(trim(" +
           q(from_col) + ")) AS f, upper(trim(" + q(to_col) + ")) AS t, " + date_sql +
           " AS d, CASE WHEN regexp_matches(" + rate + ", '^[0-9]+([.,][0-9]+)?$') THEN " +
           "TRY_CAST(replace(" + rate + ", ',', '.') AS DECIMAL(18,8)) END AS r, coalesce(trim(" +
           q(date_col) + "), '') || coalesce(trim(" + q(from_col) + "), '') || coalesce(trim(" +
           q(to_col) + "), '') || coalesce(" + rate + ", '') AS blank FROM " + q(raw);
}

// For every source currency and every day from the file's first to its last rate day,
// the latest rate of that currency on or before that day. A day before a currency's
// first rate has no row, so a lookup by (currency, day) is one equality join.
void build_calendar(Connection& con, const std::string& parsed, const std::string& sparse,
                    const std::string& calendar, const std::string& target) {
    // any_value() has no real choice, because check_rows() has ensured one rate per pair and day.
    // Rates of the target into itself are left out; rate_expr() uses 1 for such rows.
    con.exec("CREATE OR REPLACE TABLE " + q(sparse) +
             " AS SELECT f AS cur, d, any_value(r) AS rate FROM " + q(parsed) +
             " WHERE blank <> '' AND t = " + lit(target) + " AND f <> t GROUP BY f, d");
    // With EUR rates of 1.08 on day 1 and 1.09 on day 4, days 1 to 3 get 1.08 and day 4 gets 1.09.
    // The series yields timestamps, hence the cast back to DATE. An empty sparse table gives an
    // empty calendar.
    con.exec("CREATE OR REPLACE TABLE " + q(calendar) +
             " AS SELECT cal.cur, cal.d, r.rate FROM (SELECT c.cur, CAST(g.d AS DATE) AS d FROM "
             "(SELECT DISTINCT cur FROM " +
             q(sparse) +
             ") c CROSS JOIN (SELECT unnest(generate_series(min(d), max(d), INTERVAL 1 DAY)) AS d "
             "FROM " +
             q(sparse) + ") g) cal ASOF JOIN " + q(sparse) +
             " r ON cal.cur = r.cur AND cal.d >= r.d");
}

std::string pair_list(const std::string& target, const std::vector<std::string>& codes) {
    std::string pairs;
    for (const auto& code : codes) pairs += (pairs.empty() ? "" : ", ") + target + "->" + code;
    return pairs;
}

// why and row describe the first row concerned, so the other rows counted in n may have failed for
// a different reason.
std::string missing_warning(const Plan& plan, std::string_view label, int64_t n,
                            const std::string& why, int64_t row) {
    const i18n::Values values{
        {"label", std::string(label)}, {"n", i18n::num(n)}, {"why", why}, {"row", i18n::num(row)}};
    // clang-format off
    std::string text = plan.aggregated
        ? tr("{label}: {n} key(s) (rows combined) could not be converted ({why}, first at row {row}). Their amounts were not converted: they are listed as different, with that reason, if they were paired, and are left out of the converted totals.", values)
        : tr("{label}: {n} row(s) could not be converted ({why}, first at row {row}). Their amounts were not converted: they are listed as different, with that reason, if they were paired, and are left out of the converted totals.", values);
    // clang-format on
    if (!plan.fx.rates_file || !plan.rates) return text;
    const std::string file = file_name(*plan.fx.rates_file);
    // This is the earliest day over all source currencies. A currency whose own rates begin later
    // can lack a rate even after that day.
    if (plan.rates->first) {
        text += " " + tr("The earliest rate in {file} is {date}.",
                         {{"file", file}, {"date", *plan.rates->first}});
    }
    // count is the number of rates into the target. If there are none but the file has rates out
    // of it, the direction is reversed, and for USD the text names pairs such as USD->EUR.
    if (plan.rates->count == 0 && !plan.rates->inverse_pairs.empty()) {
        // clang-format off
        text += " " + tr("The file only has rates the other way round ({pairs}); Quorvel doesn't invert rates, so add rows into {currency}.",
                         {{"pairs", pair_list(plan.fx.to_currency, plan.rates->inverse_pairs)}, {"currency", plan.fx.to_currency}});
        // clang-format on
    }
    return text;
}

}  // namespace

// Takes SOURCE->TARGET with an optional =RATE. A missing rate leaves spec.rate empty, and a
// missing source or * leaves spec.from empty.
Spec parse_spec(std::string_view spec_text) {
    std::string text(spec_text);
    // The arrow character takes three bytes in UTF-8, which is the 3 in replace(). The loop ends
    // because the replacement contains no such arrow.
    for (size_t at; (at = text.find("\u2192")) != std::string::npos;) text.replace(at, 3, "->");
    const size_t arrow = text.find("->");
    if (arrow == std::string::npos) {
        throw UsageError(
            tr("Currency conversion must look like EUR->USD=1.0870 or EUR->USD, not '{spec}'",
               {{"spec", std::string(spec_text)}}));
    }
    Spec spec;
    const std::string source = trim(text.substr(0, arrow));
    const std::string rest = text.substr(arrow + 2);
    const size_t equals = rest.find('=');
    if (!source.empty() && source != "*") spec.from = spec_code(source, tr("The source currency"));
    // Without an equals sign, substr(0, npos) is the whole rest, so one line covers both forms.
    spec.to = spec_code(rest.substr(0, equals), tr("The target currency"));
    if (equals == std::string::npos) return spec;

    std::string rate = trim(rest.substr(equals + 1));
    std::replace(rate.begin(), rate.end(), ',', '.');
    const i18n::Values values{{"spec", std::string(spec_text)}};
    // Lets through only characters a decimal number can contain, which turns away words such as
    // nan or inf before parsing. Signs pass, so that -1 reaches the message about rates greater
    // than zero.
    const bool plain = !rate.empty() && std::all_of(rate.begin(), rate.end(), [](char c) {
        return (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E';
    });
    std::optional<Decimal> value;
    try {
        if (plain) value = Decimal::parse(rate);
    } catch (const std::overflow_error&) {
        // A number too large for Decimal is reported like one that cannot be read.
        value.reset();
    }
    if (!value) throw UsageError(tr("The rate in '{spec}' must be a number like 1.0870", values));
    if (value->negative() || value->is_zero()) {
        throw UsageError(tr("The rate in '{spec}' must be greater than zero", values));
    }
    spec.rate = *value;
    return spec;
}

void check_files(const recipe::Recipe& recipe) {
    for (const auto* fx : {&recipe.fx_left, &recipe.fx_right}) {
        if (!*fx || !(*fx)->rates_file) continue;
        const std::string& path = *(*fx)->rates_file;
        std::error_code error;
        // With an error_code the call returns false instead of throwing, so a path that cannot be
        // examined gets the same message as a missing file or a directory.
        if (!fs::is_regular_file(path, error)) {
            throw LoadError(
                tr("Rates file not found: {path}. Check the path, or give a fixed rate instead.",
                   {{"path", path}}));
        }
    }
}

// The data passes through four tables: raw as loaded, parsed with typed columns, sparse with the
// rates into the target, and the calendar used for lookups. On success the calendar stays, under
// the name in Rates::table, until another load for the same side replaces it. A file without rates
// into the target brings a warning, not an error.
std::shared_ptr<Rates> load_rates(Connection& con, const recipe::Fx& fx, const std::string& which,
                                  std::vector<std::string>& warnings) {
    // The value becomes part of the table names, which keeps the tables of the two sides apart.
    if (which != "left" && which != "right")
        throw std::invalid_argument("side must be left or right");
    if (!fx.rates_file) throw std::invalid_argument("the conversion has no rates file");
    const std::string& path = *fx.rates_file;
    const std::string file = file_name(path);
    const std::string raw = "__fxraw_" + which, parsed = "__fxparsed_" + which,
                      sparse = "__fxsparse_" + which, calendar = "__fxrates_" + which;
    // Set up before the first table exists, so a failure at a later step drops what was created up
    // to then, the calendar included.
    DropOnExit work(con, {raw, parsed, sparse, calendar});

    const load::TableInfo info = load_raw(con, path, raw);
    const std::string date_col = rates_column(info, "date", path);
    const std::string from_col = rates_column(info, "from", path);
    const std::string to_col = rates_column(info, "to", path);
    const std::string rate_col = rates_column(info, "rate", path);

    const dates::Style style = dates::detect_style(con, raw, date_col);
    if (style.ambiguous) {
        // clang-format off
        warnings.push_back(tr("Rates file {file}: dates like 03/04/2024 could be day-first or month-first; read day-first. Use ISO dates (2024-04-03) to be safe.", {{"file", file}}));
        // clang-format on
    }
    // Loading goes on after this warning. A date that comes out as NULL is refused by
    // check_rows().
    if (style.mixed) {
        warnings.push_back(
            tr("Rates file {file} mixes day-first and month-first dates; fix the file.",
               {{"file", file}}));
    }
    con.exec(parse_query(parsed, raw, dates::date_expr(date_col, style.dayfirst, style.serial),
                         date_col, from_col, to_col, rate_col));
    check_rows(con, parsed, file);
    build_calendar(con, parsed, sparse, calendar, fx.to_currency);

    auto rates = std::make_shared<Rates>();
    rates->table = calendar;
    // Rates out of the target are not used for converting. Their currencies are kept so that
    // missing_warning() can point out the reversed direction.
    Result inverse =
        con.query("SELECT DISTINCT t FROM " + q(parsed) +
                  " WHERE blank <> '' AND f = " + lit(fx.to_currency) + " AND t <> f ORDER BY t");
    for (idx_t i = 0; i < inverse.row_count(); ++i)
        rates->inverse_pairs.push_back(*inverse.text(0, i));
    // Counts the sparse table, so the number is that of rates given and not of calendar days. If
    // it is empty, min and max are NULL, and first and last stay without a value.
    Result span = con.query(
        "SELECT count(*), strftime(min(d), '%Y-%m-%d'), strftime(max(d), "
        "'%Y-%m-%d') FROM " +
        q(sparse));
    rates->count = integer(span, 0);
    rates->first = span.text(1, 0);
    rates->last = span.text(2, 0);
    work.keep(calendar);
    if (rates->count == 0) {
        warnings.push_back(
            tr("Rates file {file} has no rates into {currency}; nothing can be converted.",
               {{"file", file}, {"currency", fx.to_currency}}));
    }
    return rates;
}

// Ignores case: jpy gives 0, KWD 3 and EUR 2. The cast to unsigned char is needed because
// toupper() is undefined for negative values other than EOF.
int minor_units(std::string_view currency) {
    std::string code(currency);
    for (auto& c : code) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (std::find(NO_DECIMALS.begin(), NO_DECIMALS.end(), code) != NO_DECIMALS.end()) return 0;
    if (std::find(THREE_DECIMALS.begin(), THREE_DECIMALS.end(), code) != THREE_DECIMALS.end()) {
        return 3;
    }
    return 2;
}

// If both sides convert, the left target is returned without comparing it with the right one.
std::optional<std::string> target(const recipe::Recipe& recipe) {
    if (recipe.fx_left) return recipe.fx_left->to_currency;
    if (recipe.fx_right) return recipe.fx_right->to_currency;
    return std::nullopt;
}

// With a currency column cur and a file rates.csv the line reads "each row's currency (cur)->USD
// by date from rates.csv".
std::string describe(const recipe::Fx& fx) {
    const std::string source =
        fx.from_currency ? *fx.from_currency
                         : "each row's currency (" + fx.currency_column.value_or("") + ")";
    const std::string pair = source + "->" + fx.to_currency;
    if (fx.rates_file) return pair + " by date from " + file_name(*fx.rates_file);
    std::string line = pair + " at " + (fx.rate ? fx.rate->to_shortest() : std::string("?"));
    if (fx.currency_column) line += ", rows already in " + fx.to_currency + " unchanged";
    return line;
}

// Follows the arithmetic of the SQL in select_sql() for a single amount. 10.05 at 1.1 is 11.055,
// which gives 11.06 in USD and 11 in JPY. The limit is tested after rounding, which can carry a
// value up to it: 99999999999999.995 becomes 100000000000000.00 and gives nullopt.
std::optional<Decimal> convert(const Decimal& amount, const Decimal& rate,
                               std::string_view currency) {
    const Decimal converted =
        (amount * rate).round(minor_units(currency), Decimal::Rounding::half_away_from_zero);
    if (converted.abs() >= AMOUNT_LIMIT) return std::nullopt;
    return converted;
}

// A CASE without ELSE gives NULL, so a cell that is not three letters after trimming has no
// currency: " eur " gives EUR, Euro gives NULL. Without a currency column, each row gets the same
// literal.
std::string currency_expr(const recipe::Fx& fx, const std::optional<std::string>& currency_col) {
    if (!currency_col) return lit(fx.from_currency.value_or(""));
    const std::string c = "upper(trim(" + q(*currency_col) + "))";
    return "(CASE WHEN regexp_matches(" + c + ", '^[A-Z]{3}$') THEN " + c + " END)";
}

// A NULL rate marks a row that cannot be converted. With EUR->USD=1.087 read per row, EUR rows get
// 1.087, USD rows 1 and GBP rows NULL; with a rates file, NULL means the join found no calendar
// day. x is the innermost query in select_sql().
std::string rate_expr(const recipe::Fx& fx, bool per_row) {
    const std::string target = lit(fx.to_currency);
    if (fx.rates_file)
        return "(CASE WHEN x.__fxc = " + target + " THEN " + one() + " ELSE r.rate END)";
    if (!per_row) return fixed_rate(fx);
    return "(CASE WHEN x.__fxc = " + lit(fx.from_currency.value_or("")) + " THEN " +
           fixed_rate(fx) + " WHEN x.__fxc = " + target + " THEN " + one() + " END)";
}

// select_sql() applies this only where __rate is NULL, so the branches need not test the rate.
// Currency and date are tested for NULL before the sentences that join them with ||. One fixed
// rate for all rows cannot be missing, hence nullopt.
std::optional<std::string> why_expr(const recipe::Fx& fx, bool per_row) {
    if (!fx.rates_file && !per_row) return std::nullopt;
    const std::string none = lit(tr("no valid currency code in the row"));
    if (fx.rates_file) {
        const std::map<std::string, std::string> values{
            {"pair", "m.__fxc || " + lit("->" + fx.to_currency)}, {"date", "m.__fxd"}};
        const std::string no_date = sql_text(
            tr("no readable date for the {pair} rate", {{"pair", marker("pair")}}), values);
        const std::string no_rate =
            sql_text(tr("no {pair} rate on or before {date}",
                        {{"pair", marker("pair")}, {"date", marker("date")}}),
                     values);
        return "CASE WHEN m.__fxc IS NULL THEN " + none + " WHEN m.__fxd IS NULL THEN " + no_date +
               " ELSE " + no_rate + " END";
    }
    // A GBP row under EUR->USD gets "no rate for GBP (only EUR->USD was given)". The given pair is
    // fixed text, while the row's code is filled in by the query.
    const std::string given = fx.from_currency.value_or("") + "->" + fx.to_currency;
    const std::string other = sql_text(tr("no rate for {cur} (only {given} was given)",
                                          {{"cur", marker("cur")}, {"given", given}}),
                                       {{"cur", "m.__fxc"}});
    return "CASE WHEN m.__fxc IS NULL THEN " + none + " ELSE " + other + " END";
}

// Aggregates skip NULL, so one failed row is enough to give its whole key a reason, and min()
// settles on one text if there are several. A key keeps its rate only if the rates agree: 1.08 and
// 1.09 give NULL.
std::string agg(std::string_view col_name, bool mixed_currency) {
    const std::string col(col_name);
    if (col == "__rate")
        return "CASE WHEN min(__rate) = max(__rate) THEN min(__rate) END AS __rate";
    if (col == "__fxwhy") return "min(__fxwhy) AS __fxwhy";
    const std::string c = q(col);
    // EUR 10 and USD 10 added up are not 20 of anything: the amount as written is blank.
    if (mixed_currency && col.starts_with("__o")) {
        // Needs __fxc in the rows being grouped, which is why select_sql() leaves that column in
        // for aggregated sides.
        return "CASE WHEN count(DISTINCT __fxc) <= 1 THEN sum(" + c + ") END AS " + c;
    }
    return "sum(" + c + ") AS " + c;
}

// select_sql() refers to __fxc and __fxd by name, so the conditions here must match those under
// which it uses and excludes them.
std::vector<std::string> parse_items(const Plan& plan) {
    std::vector<std::string> items;
    if (plan.per_row() || plan.fx.rates_file) {
        items.push_back(currency_expr(plan.fx, plan.currency_col) + " AS __fxc");
    }
    if (plan.fx.rates_file) {
        if (!plan.date_col) throw std::logic_error("a rates file needs a rate-date column");
        items.push_back(
            dates::date_expr(*plan.date_col, plan.date_reading.dayfirst, plan.date_reading.serial) +
            " AS __fxd");
    }
    return items;
}

// Nests four queries, each using columns of the one inside it: x parses the raw columns, m adds
// __rate, t adds the converted amounts and the reason for a missing rate, and the outermost adds
// the reason for an amount too large. items must supply the columns of parse_items() and __o0,
// __o1 and so on, one for each of plan.amounts.
std::string select_sql(const Plan& plan, const std::vector<std::string>& items,
                       std::string_view raw_sql) {
    std::string parse = "SELECT ";
    for (size_t i = 0; i < items.size(); ++i) parse += (i ? ", " : "") + items[i];
    parse += " FROM " + std::string(raw_sql);

    std::string join;
    if (plan.fx.rates_file) {
        if (!plan.rates) throw std::logic_error("a rates file must be loaded before it is used");
        // A row dated after the last rate takes the last rate. least() would also give a
        // row without a date the last rate, so the cap is spelled out.
        std::string day = "x.__fxd";
        // With the last rate on day 4, a row of day 9 looks up day 4. A row before the first rate
        // is not moved and stays without a rate.
        if (plan.rates->last) {
            const std::string last = "DATE " + lit(*plan.rates->last);
            day = "(CASE WHEN x.__fxd > " + last + " THEN " + last + " ELSE x.__fxd END)";
        }
        // LEFT JOIN keeps rows without a rate so that they can be reported. The calendar has at
        // most one row per currency and day, so the join does not multiply rows.
        join = " LEFT JOIN " + q(plan.rates->table) + " r ON x.__fxc = r.cur AND " + day + " = r.d";
    }
    const std::string mid = "SELECT x.*, " + rate_expr(plan.fx, plan.per_row()) +
                            " AS __rate FROM (" + parse + ") x" + join;

    std::vector<std::string> auxiliary;
    // EXCLUDE fails for a column that is not there, so each helper is listed only if parse_items()
    // has added it.
    if ((plan.per_row() || plan.fx.rates_file) && !plan.aggregated) auxiliary.push_back("__fxc");
    if (plan.fx.rates_file) auxiliary.push_back("__fxd");
    std::string exclude;
    for (size_t i = 0; i < auxiliary.size(); ++i) exclude += (i ? ", " : "") + auxiliary[i];
    if (!exclude.empty()) exclude = " EXCLUDE (" + exclude + ")";

    const std::string dp = std::to_string(minor_units(plan.fx.to_currency));
    std::string converted, any_amount, too_big;
    for (size_t i = 0; i < plan.amounts; ++i) {
        const std::string n = std::to_string(i), o = "__o" + n, a = "__a" + n;
        // 23 + 15 = 38 digits is the widest DECIMAL, and 4 + 8 = 12 decimals hold the product
        // exactly, so nothing is lost before rounding. The rate has seven digits before the point,
        // enough for MAX_FILE_RATE. TRY_CAST turns a result that does not fit into NULL instead of
        // failing the query.
        converted += ", TRY_CAST(round(CAST(m." + o +
                     " AS DECIMAL(23,4)) * CAST(m.__rate AS "
                     "DECIMAL(15,8)), " +
                     dp + ") AS DECIMAL(18,4)) AS " + a;
        any_amount += (i ? " OR " : "") + std::string("m.") + o + " IS NOT NULL";
        // An amount and a rate without a result mean that the TRY_CAST above did not fit.
        too_big += (i ? " OR " : "") + std::string("(t.") + o +
                   " IS NOT NULL AND t.__rate IS NOT NULL AND t." + a + " IS NULL)";
    }
    // Without amounts the loop adds nothing, and FALSE keeps both conditions valid SQL.
    if (any_amount.empty()) any_amount = "FALSE";
    if (too_big.empty()) too_big = "FALSE";

    const auto why = why_expr(plan.fx, plan.per_row());
    // Only a row with an amount to convert has something to explain.
    const std::string reason =
        why ? "CASE WHEN (" + any_amount + ") AND m.__rate IS NULL THEN " + *why + " END"
            : std::string("CAST(NULL AS VARCHAR)");
    const std::string top =
        "SELECT m.*" + exclude + converted + ", " + reason + " AS __fxwhy0 FROM (" + mid + ") m";
    // The two reasons exclude each other: the first needs a NULL rate, the second a rate that is
    // present.
    return "SELECT t.* EXCLUDE (__fxwhy0), coalesce(t.__fxwhy0, CASE WHEN " + too_big + " THEN " +
           lit(tr("converted amount is too large to hold")) + " END) AS __fxwhy FROM (" + top +
           ") t";
}

Counts warn_missing(Connection& con, const Plan& plan, std::string_view label,
                    std::string_view prepared, std::vector<std::string>& warnings) {
    Result counts = con.query(
        "SELECT count(*) FILTER (WHERE __fxwhy IS NOT NULL), count(*) FILTER (WHERE __rate IS NOT "
        "NULL) FROM " +
        q(prepared));
    // The query returns the missing count first, so the columns are read in reverse. A row with
    // neither an amount nor a rate has no reason and is in neither count.
    Counts result{integer(counts, 1), integer(counts, 0)};
    if (result.missing == 0) return result;
    Result first = con.query("SELECT __row, __fxwhy FROM " + q(prepared) +
                             " WHERE __fxwhy IS NOT NULL ORDER BY __row LIMIT 1");
    warnings.push_back(missing_warning(plan, label, result.missing, first.text(1, 0).value_or(""),
                                       first.int64(0, 0).value_or(0)));
    return result;
}

namespace {

// side.fx must be set. For a rates file, date_info must already hold the reading of the rate-date
// column, or the lookup below throws.
Plan plan_of(const engine::Side& side) {
    Plan plan;
    plan.fx = *side.fx;
    plan.rates = side.fx_rates;
    plan.currency_col = side.fx_currency_col;
    plan.date_col = side.fx_date_col;
    plan.amounts = side.amounts.size();
    plan.aggregated = side.aggregated;
    if (plan.fx.rates_file) {
        const auto reading = side.date_info.find(plan.date_col.value_or(""));
        if (reading == side.date_info.end()) {
            throw std::logic_error("the rate-date column must be read before it is used");
        }
        plan.date_reading = reading->second;
    }
    return plan;
}

}  // namespace

void setup_fx(engine::Side& side, const std::string&, const recipe::Fx& fx,
              std::shared_ptr<Rates> rates, const recipe::Recipe&) {
    side.fx = fx;
    side.fx_why = true;
    // For a fixed rate the rates passed in are ignored, so the side holds a table of rates only
    // together with a rates file.
    side.fx_rates = fx.rates_file ? std::move(rates) : nullptr;
    side.fx_currency_col.reset();
    side.fx_date_col.reset();
    if (fx.currency_column) side.fx_currency_col = side.info.resolve(*fx.currency_column);
    if (!fx.rates_file) return;
    // A date column named by the conversion wins; otherwise the first date comparison of the side
    // gives the day of the rate.
    if (fx.date_column) {
        side.fx_date_col = side.info.resolve(*fx.date_column);
    } else if (!side.dates.empty()) {
        side.fx_date_col = side.dates.front();
    } else {
        throw std::logic_error("a rates file needs a date column or a date comparison");
    }
}

// The list extended here has to be the one later handed to select(), whose SQL reads these columns
// by name.
void fx_sql(const engine::Side& side, std::vector<std::string>& items) {
    for (auto& item : parse_items(plan_of(side))) items.push_back(std::move(item));
}

std::string select(const engine::Side& side, const std::vector<std::string>& items,
                   std::string_view raw_sql) {
    return select_sql(plan_of(side), items, raw_sql);
}

// Needs the prepared table to be filled. The counts are stored even when nothing is missing, so no
// older value stays in the side.
void fx_warnings(Connection& con, engine::Side& side, std::vector<std::string>& warnings) {
    const Counts counts = warn_missing(con, plan_of(side), side.label, side.prepared, warnings);
    side.fx_converted = counts.converted;
    side.fx_missing = counts.missing;
}

}  // namespace quorvel::fx
